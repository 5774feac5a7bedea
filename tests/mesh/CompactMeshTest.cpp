/*
 * Checks that CompactMesh keeps its vertex channels, triangle data and listeners consistent when
 * it is filled, resized, copied, swapped or given bad input. Most tests copy a ready-made mesh,
 * change the copy and compare it with the untouched original, so an expectation says what was
 * kept, what became zero and what was refused. Listener turns a mesh's signals into plain records;
 * it has to be connected before the mesh sends, and has to outlive the sending. Separate tests
 * cover the invalid range of a single channel and the row order of GridMesh.
 */
#include "MeshCheck.h"
#include "MeshShapes.h"

#include <kp/Vector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/GridMesh.h>
#include <kpMesh/MeshModification.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace kpGeom;

namespace {

// Records every notice a mesh sends.
struct Listener {
    // The answers are taken while the callback runs, because the callback receives just a
    // reference to the notice. `remap` is a bare pointer, so what it points at must still exist
    // when a test reads the record.
    struct Notice {
        int type;
        const MeshRemap* remap;
        bool normalsModified;
        bool uvsValid;
        MeshAttributeNames attributes;
    };
    std::vector<Notice> notices;
    int deletions = 0;
    // Both callbacks are registered under this one client.
    kpRTB::SignalClient client;

    void listenTo(PointMesh& mesh)
    {
        // Reads the notice out into a record instead of keeping it, so later changes to the
        // sender's object don't alter what the test sees.
        struct OnModified : kpRTB::FunctionArg<EntityModification&> {
            Listener& listener;
            explicit OnModified(Listener& l) : listener(l) { }
            void invoke(EntityModification& modification) override
            {
                // The signal passes the base type. A notice of another kind makes this reference
                // cast throw std::bad_cast instead of being recorded wrongly.
                auto& notice = dynamic_cast<MeshModification&>(modification);
                listener.notices.push_back(
                    {notice.getType(), notice.getRemap(), notice.isModified(MeshModification::MeshArray::normals),
                        notice.isValid(MeshModification::MeshArray::uvs), notice.getModifiedAttributes()});
            }
        };
        struct OnDeleted : kpRTB::FunctionArg<Entity*> {
            int& count;
            explicit OnDeleted(int& c) : count(c) { }
            void invoke(Entity*) override { ++count; }
        };
        // The callbacks refer to this Listener and to its `deletions` counter, so a Listener must
        // stay at its address while a mesh can still signal it.
        mesh.modificationSignal().addCallback(new OnModified(*this), client);
        mesh.deletionSignal().addCallback(new OnDeleted(deletions), client);
    }
};

} // namespace

TEST(CompactMesh, HostArraysGoInAndComeBack)
{
    // The corners of a unit square: 12 floats make 4 vertices, and the 6 corner indices below make
    // 2 triangles. Triangle 1 is therefore entries 3 to 5, which are 0, 2, 3.
    const std::vector<float> positions {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const kp::vector<int> corners {0, 1, 2, 0, 2, 3};
    CompactMesh mesh(positions, corners);
    EXPECT_EQ(mesh.getNumVertices(), 4);
    EXPECT_EQ(mesh.getNumTriangles(), 2);
    EXPECT_TRUE(std::ranges::equal(mesh.vertexCoordinates(), positions));
    EXPECT_TRUE(std::ranges::equal(mesh.triangleIndices(), corners));
    EXPECT_EQ(mesh.getTriangles()[1], (MeshTriangle {{0, 2, 3}}));
    EXPECT_EQ(mesh.getVertices()[2].asPoint(), kpLinear::Point(1, 1, 0));
    EXPECT_EQ(kpTest::checkMesh(mesh), "");

    // Four vertices have indices 0 to 3, so 4 is the first index out of range. The four floats on
    // the next line fail for another reason: they aren't a multiple of three.
    const std::vector<int> badIndex {0, 1, 4};
    const std::vector<float> notTriples {0, 0, 0, 1};
    EXPECT_THROW(mesh.assign(positions, badIndex), std::invalid_argument);
    EXPECT_THROW(mesh.assign(notTriples, corners), std::invalid_argument);
    EXPECT_THROW(mesh.copyTriangles(1, badIndex.data()), std::invalid_argument);
    EXPECT_TRUE(std::ranges::equal(mesh.triangleIndices(), corners)) << "a refused input changes nothing";
    EXPECT_EQ(mesh.getNumVertices(), 4);
}

TEST(CompactMesh, ResizeVertexArrayKeepsThePrefixOfEveryChannel)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int n = original->getNumVertices();
    // Growing, shrinking, emptying and keeping the size. The last is worth a case of its own
    // because a resize to the same count must lose nothing.
    for (const int count : {n + 7, n - 5, 0, n}) {
        SCOPED_TRACE(count);
        CompactMesh mesh(*original);
        mesh.resizeVertexArray(count);
        ASSERT_EQ(mesh.getNumVertices(), count);
        ASSERT_EQ(mesh.getNumAttributes(), original->getNumAttributes());
        for (int c = 0; c < original->getNumAttributes(); ++c) {
            const MeshAttributes& before = *original->getAttributes(c);
            // Looked up by name, so the comparison doesn't depend on both meshes listing their
            // channels in the same order.
            const MeshAttributes& after = *mesh.getAttributes(before.getName());
            ASSERT_EQ(after.getNumElements(), count) << before.getName().str();
            // Elements past the old count must read zero. The test `v < n` comes first in the
            // condition, which keeps the original from being read beyond its end when the copy has
            // grown.
            for (int v = 0; v < count; ++v)
                for (int j = 0; j < before.getNumComponents(); ++j)
                    ASSERT_EQ(after.element(v)[j], v < n ? before.element(v)[j] : 0.0f)
                        << before.getName().str() << " of vertex " << v;
        }
        ASSERT_EQ(mesh.getSelectedVertices().size(), count);
        // Selection follows the same rule as the channels: old bits stay and new vertices start
        // unselected.
        for (int v = 0; v < count; ++v)
            EXPECT_EQ(mesh.getSelectedVertices().test(v), v < n && original->getSelectedVertices().test(v));
    }
}

TEST(CompactMesh, CopyVerticesTakesThePositionsAndResizesEveryChannel)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int n = original->getNumVertices();
    for (const int count : {n + 2, 3, 0}) {
        SCOPED_TRACE(count);
        std::vector<MeshVertex> positions(count);
        for (int v = 0; v < count; ++v)
            positions[v].set(float(v), -float(v), 0.5f);
        CompactMesh mesh(*original);
        // A new mesh may already have a range marked as changed. Clearing it first makes the range
        // checked below the work of `copyVertices` alone.
        mesh.getAttributes(PointMesh::VerticesName)->clearInvalidRange();
        // A null pointer is accepted when the count is 0, since nothing is read; the same pointer
        // with a count of 2 is refused below.
        mesh.copyVertices(count, count > 0 ? positions.data() : nullptr);
        ASSERT_EQ(mesh.getNumVertices(), count);
        for (int v = 0; v < count; ++v)
            EXPECT_EQ(mesh.getVertices()[v], positions[v]) << v;
        // The whole new array counts as changed, including the part that was there before. With a
        // count of 0 this is the empty range (0, 0).
        EXPECT_EQ(mesh.getAttributes(PointMesh::VerticesName)->getInvalidRange(), std::make_pair(0, count));
        // The other channels are resized as by `resizeVertexArray`: the prefix kept, new vertices zero.
        const MeshAttributes& uvs = *mesh.getAttributes(PointMesh::UVsName);
        ASSERT_EQ(uvs.getNumElements(), count);
        for (int v = 0; v < count; ++v)
            EXPECT_EQ(uvs.element(v)[0], v < n ? original->getUVs()[v].u : 0.0f) << v;
    }

    CompactMesh mesh(*original);
    EXPECT_THROW(mesh.copyVertices(-1, nullptr), std::invalid_argument);
    EXPECT_THROW(mesh.copyVertices(2, nullptr), std::invalid_argument);
    EXPECT_EQ(mesh.getNumVertices(), n) << "a refused copy changes nothing";
}

TEST(CompactMesh, ResizeTriangleArrayCarriesTriangleData)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int t = original->getNumTriangles();
    CompactMesh mesh(*original);
    // Goes from t to t + 3, then to 2, then to 5, so the same mesh sees growth, a cut and growth
    // again.
    mesh.resizeTriangleArray(t + 3);
    ASSERT_EQ(mesh.getSelectedTriangles().size(), t + 3);
    EXPECT_EQ(mesh.getTriangleNormals()[t - 1], original->getTriangleNormals()[t - 1]);
    EXPECT_EQ(mesh.getTriangleNormals()[t + 2], (MeshNormal {0, 0, 0}));
    // An added triangle has vertex 0 at its three corners until a caller fills it in.
    EXPECT_EQ(mesh.getTriangles()[t + 2], (MeshTriangle {{0, 0, 0}}));
    EXPECT_FALSE(mesh.getSelectedTriangles().test(t + 2));
    mesh.resizeTriangleArray(2);
    EXPECT_EQ(mesh.getSelectedTriangles().size(), 2);
    // Relies on the fully loaded mesh having triangle 0 selected.
    EXPECT_TRUE(mesh.getSelectedTriangles().test(0));
    // Once the normals are deleted, growing the triangle array must not bring them back as zeros.
    mesh.deleteTriangleNormals();
    EXPECT_EQ(mesh.getTriangleNormals(), nullptr);
    mesh.resizeTriangleArray(5);
    EXPECT_EQ(mesh.getTriangleNormals(), nullptr) << "absent triangle normals stay absent";
}

TEST(CompactMesh, ChannelsHaveTheirWidths)
{
    CompactMesh mesh(3);
    EXPECT_EQ(mesh.getNormals(), nullptr);
    // The names the mesh itself uses have fixed widths, so uvs can't be 3 wide nor vertices 2. The
    // name "wide" is free, but 5 components are too many for a channel.
    EXPECT_THROW(mesh.allocAttributes(PointMesh::UVsName, 3), std::invalid_argument);
    EXPECT_THROW(mesh.allocAttributes(PointMesh::VerticesName, 2), std::invalid_argument);
    EXPECT_THROW(mesh.allocAttributes("wide", 5), std::invalid_argument);
    // The positions define how many vertices there are, so this channel can't be removed, unlike
    // the uvs further down.
    EXPECT_THROW(mesh.deleteAttributes(PointMesh::VerticesName), std::invalid_argument);

    MeshAttributes& weights = mesh.allocAttributes("weights", 2);
    weights.element(1)[1] = 7.0f;
    EXPECT_EQ(mesh.allocAttributes("weights", 2).element(1)[1], 7.0f) << "the same width keeps the values";
    EXPECT_EQ(mesh.allocAttributes("weights", 3).element(1)[1], 0.0f) << "another width starts afresh";
    // The channel is 3 wide by now, so a view of it as two-float uvs gives null.
    EXPECT_EQ(mesh.getAttributes("weights")->asMeshUV(), nullptr);
    // Written through one view and read through another: component 1 of element 2 is 0.25 in both,
    // as they share storage.
    mesh.allocUVArray()[2] = {0.5f, 0.25f};
    EXPECT_EQ(mesh.getAttributes(PointMesh::UVsName)->asFloat2()[2][1], 0.25f);

    // "wide" is missing from the names, so the refused allocation left no channel behind.
    EXPECT_EQ(mesh.getAttributeNames(), (MeshAttributeNames {"uvs", "vertices", "weights"}));
    int walked = 0;
    // `getAttributes` with an index gives null past the last channel, which is what ends this
    // walk.
    while (mesh.getAttributes(walked))
        ++walked;
    EXPECT_EQ(walked, 3);
    mesh.deleteUVs();
    EXPECT_EQ(mesh.getUVs(), nullptr);
    EXPECT_EQ(mesh.getNumAttributes(), 2);
}

TEST(MeshAttributes, InvalidRangeCoversWhatChanged)
{
    MeshAttributes channel("heights", 1, 10);
    EXPECT_EQ(channel.getInvalidRange(), std::make_pair(0, 0));
    channel.invalidateRange(2, 3);
    // Ranges are half-open and kept as one span. The two calls merge into it, the gap between them
    // included, and the end is cut from beyond 100 elements to the 10 that exist, giving (2, 10).
    channel.invalidateRange(8, 100);
    EXPECT_EQ(channel.getInvalidRange(), std::make_pair(2, 10));
    // Shrinking cuts the end of the range down to the new size, so it can't point past the data.
    channel.resize(6);
    EXPECT_EQ(channel.getInvalidRange(), std::make_pair(2, 6));
    channel.clearInvalidRange();
    channel.resize(9);
    EXPECT_EQ(channel.getInvalidRange(), std::make_pair(6, 9)) << "new elements count as changed";
}

TEST(CompactMesh, CopyingCopiesDataNotConnections)
{
    kpTest::MeshRef original = kpTest::fullyLoaded();
    Listener listener;
    listener.listenTo(*original);

    CompactMesh copy(*original);
    CompactMesh assigned;
    Listener ofAssigned;
    ofAssigned.listenTo(assigned);
    assigned = *original;
    // A new or assigned mesh has no references of its own; the count of 1 belongs to the original
    // object and isn't copied.
    EXPECT_EQ(copy.refCount(), 0);
    EXPECT_EQ(assigned.refCount(), 0);
    EXPECT_EQ(original->refCount(), 1);
    EXPECT_EQ(kpTest::checkFollowsVertices(copy, *original), "");
    EXPECT_EQ(kpTest::checkFollowsVertices(assigned, *original), "");
    EXPECT_EQ(copy.getTriStrips(), original->getTriStrips());

    MeshModification ofCopy(copy, MeshModification::dataChanged);
    copy.modified(ofCopy);
    MeshModification ofAssignment(assigned, MeshModification::dataChanged);
    assigned.modified(ofAssignment);
    EXPECT_TRUE(listener.notices.empty()) << "the copies did not take the original's listeners";
    EXPECT_EQ(ofAssigned.notices.size(), 1u) << "the assigned mesh kept its own";

    // Writing through the copy shows that the arrays were duplicated rather than shared.
    copy.getVertices()[0].x = 42.0f;
    copy.getNormals()[0].x = 42.0f;
    EXPECT_NE(original->getVertices()[0].x, 42.0f);
    EXPECT_NE(original->getNormals()[0].x, 42.0f);
    // This was the one reference counted above, so the mesh is destroyed here and its deletion
    // signal fires once.
    original.reset();
    EXPECT_EQ(listener.deletions, 1);
}

TEST(CompactMesh, SwapExchangesContentsNotListeners)
{
    CompactMesh a(*kpTest::fullyLoaded());
    CompactMesh b(*kpTest::grid(1, 1));
    // Taken before the swap, as both meshes change and nothing else would hold the old contents.
    const CompactMesh aBefore(a), bBefore(b);
    Listener ofA;
    ofA.listenTo(a);
    a.swap(b);
    EXPECT_EQ(kpTest::checkFollowsVertices(b, aBefore), "");
    EXPECT_TRUE(std::ranges::equal(a.triangleIndices(), bBefore.triangleIndices()));
    // The small grid has a single channel, so none of the loaded mesh's extra channels may stay
    // behind in `a`.
    EXPECT_EQ(a.getNumAttributes(), 1);
    MeshModification notice(a, MeshModification::structureChanged);
    a.modified(notice);
    b.modified(notice);
    EXPECT_EQ(ofA.notices.size(), 1u);
}

TEST(CompactMesh, NoticesReachListenersWithTypeAndRemap)
{
    kpTest::MeshRef mesh = kpTest::grid(2, 2);
    Listener listener;
    listener.listenTo(*mesh);

    kp::Reference<Remap> vertexMap(new Remap(9, 9));
    vertexMap->setSequential();
    // The triangle side is left null, and the listener must see it as null rather than as an empty
    // map.
    const MeshRemap remap(vertexMap, nullptr);
    MeshModification withRemap(*mesh, MeshModification::structureChanged, remap);
    withRemap.uvsValid().vertexAttribsModified("heights");
    mesh->modified(withRemap);
    MeshModification plain(*mesh, MeshModification::dataChanged);
    plain.normalsModified();
    mesh->modified(plain);

    ASSERT_EQ(listener.notices.size(), 2u);
    // Pins the numeric values of the types: structureChanged reads as 1 and dataChanged as 2.
    EXPECT_EQ(listener.notices[0].type, 1);
    ASSERT_NE(listener.notices[0].remap, nullptr);
    // The recorded pointer is followed after `modified` has returned. That works because `remap`
    // and `withRemap` live until the end of the test.
    EXPECT_EQ(listener.notices[0].remap->vertexMap(), vertexMap.get());
    EXPECT_EQ(listener.notices[0].remap->triangleMap(), nullptr);
    EXPECT_TRUE(listener.notices[0].uvsValid);
    EXPECT_FALSE(listener.notices[0].normalsModified);
    EXPECT_EQ(listener.notices[0].attributes, (MeshAttributeNames {"heights"}));
    EXPECT_EQ(listener.notices[1].type, 2);
    EXPECT_EQ(listener.notices[1].remap, nullptr);
    EXPECT_TRUE(listener.notices[1].normalsModified);
    EXPECT_EQ(withRemap.getMesh(), mesh.get());
}

TEST(GridMesh, VerticesComeInRows)
{
    GridMesh grid(4, 3);
    EXPECT_EQ(grid.getNumVertices(), 12);
    // Vertices are numbered row by row: row 2, column 1 in a grid of 4 columns is 2 * 4 + 1 = 9.
    EXPECT_EQ(grid.index(2, 1), 9);
    GridMesh copy(grid);
    EXPECT_EQ(copy.getNumColumns(), 4);
    EXPECT_EQ(copy.getNumRows(), 3);
    EXPECT_THROW(GridMesh(-1, 2), std::invalid_argument);
}
