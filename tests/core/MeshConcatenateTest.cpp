/*
 * Checks how meshConcatenate joins placed source meshes into a destination: vertices and triangles
 * follow source by source, and corner indices are raised by the number of vertices before them. A
 * source can be flipped, which reverses its triangles, rewrites its strips and fans and negates
 * its normals, but leaves positions where the placement puts them. Without a list of names, only
 * the channels common to all sources are carried over. The last test covers testDeterminants,
 * which fills one flag per placement, set where the matrix mirrors.
 */
#include "NoticeLog.h"

#include <kpGeom/core/MeshConcatenate.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshNormal;
using kpGeom::MeshPlacement;
using kpGeom::MeshSequence;
using kpGeom::MeshTriangle;

// Copies the runs into plain vectors, in order, so that they can be compared with literal lists.
std::vector<std::vector<int>> listsOf(const MeshSequence& sequence)
{
    std::vector<std::vector<int>> lists;
    for (const auto points : sequence)
        lists.emplace_back(points.begin(), points.end());
    return lists;
}

// A fan around vertex 7 of the vertices 0 ... 7 (1, 2, 3 on a circle about it), and a strip of length 6 over
// vertices 0, 4, 1, 5, 2, 6, with their triangles and a normal per vertex.
kpTest::MeshRef fanAndStrip()
{
    // Two rows of four: vertex v starts at (v % 4, v / 4, 0).
    std::vector<float> positions;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            positions.insert(positions.end(), {float(x), float(y), 0});
    // Three floats per vertex, so these are x and y of vertex 7, which moves from (3, 1) to (1.5,
    // -1), below the row of 1, 2 and 3.
    positions[3 * 7 + 0] = 1.5f;
    positions[3 * 7 + 1] = -1;
    // The first two triangles are the fan's, the other four the strip's. Every second strip
    // triangle has its first two corners swapped to keep one orientation: the strip's 4, 1, 5 is
    // listed as 1, 4, 5.
    const std::vector<int> corners = {7, 1, 2, 7, 2, 3, 0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6};
    const kpTest::MeshRef mesh(new CompactMesh(positions, corners));
    mesh->getTriFans() = MeshSequence({{7, 1, 2, 3}});
    mesh->getTriStrips() = MeshSequence({{0, 4, 1, 5, 2, 6}});
    MeshNormal* normals = mesh->allocNormalArray();
    for (int v = 0; v < 8; ++v)
        normals[v] = {1, 1, 0};
    return mesh;
}

kpLinear::AffineMatrixFlt stretchAndMove()
{
    // Starts as the identity. The translation sits in row 3, so x becomes 2x + 5 and z becomes z -
    // 1.
    kpLinear::AffineMatrixFlt matrix;
    matrix(0, 0) = 2;
    matrix(3, 0) = 5;
    matrix(3, 2) = -1;
    return matrix;
}

TEST(MeshConcatenate, AnEmptyListChangesNothing)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    kpTest::NoticeLog notices(*mesh);
    kpGeom::meshConcatenate(*mesh, {});
    EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *kpTest::fullyLoaded()), "");
    EXPECT_EQ(notices.count(), 0);
}

TEST(MeshConcatenate, SourcesFollowEachOtherAndFlipsTurnThemOver)
{
    const kpTest::MeshRef first = kpTest::grid(1, 1); // 4 vertices
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const CompactMesh second(positions, std::vector<int> {0, 1, 2});
    // The null source adds nothing, yet it still takes a place in the flips, so the flag for the
    // second mesh is the third one.
    const kp::list<MeshPlacement> sources = {{{}, first.get()}, {{}, nullptr}, {{}, &second}};
    for (const bool flip : {false, true}) {
        CompactMesh destination;
        const kp::vector<bool> flips = {false, false, flip};
        kpGeom::meshConcatenate(destination, sources, nullptr, &flips);
        ASSERT_EQ(destination.getNumVertices(), 7);
        ASSERT_EQ(destination.getNumTriangles(), 3);
        EXPECT_EQ(destination.getTriangles()[0], first->getTriangles()[0]);
        // The corners 0, 1, 2 are raised by the 4 vertices of the grid to 4, 5, 6; a flip reverses
        // their order.
        EXPECT_EQ(destination.getTriangles()[2], flip ? (MeshTriangle {{6, 5, 4}}) : (MeshTriangle {{4, 5, 6}}));
        EXPECT_EQ(destination.getVertices()[5], second.getVertices()[1]);
    }
}

TEST(MeshConcatenate, FlippedStripsAndFansStandForTheTurnedTriangles)
{
    const kpTest::MeshRef source = fanAndStrip();
    const kp::list<MeshPlacement> sources = {{{}, source.get()}, {{}, source.get()}};
    const kp::vector<bool> flips = {false, true};
    CompactMesh destination;
    kpTest::NoticeLog notices(destination);
    kpGeom::meshConcatenate(destination, sources, nullptr, &flips);
    // The second source's indices are raised by 8. A flipped fan keeps its centre, 15, in front
    // and runs through the rest backwards.
    EXPECT_EQ(listsOf(destination.getTriFans()), (std::vector<std::vector<int>> {{7, 1, 2, 3}, {15, 11, 10, 9}}));
    // Reversing a strip of even length would keep its orientation, so the flipped strip 8, 12, 9,
    // 13, 10, 14 is split. Its first triangle stands alone, reversed, as 9, 12, 8; dropping vertex
    // 8 from the front shifts the alternation by one, which turns over all the triangles that
    // remain.
    EXPECT_EQ(listsOf(destination.getTriStrips()),
        (std::vector<std::vector<int>> {{0, 4, 1, 5, 2, 6}, {9, 12, 8}, {12, 9, 13, 10, 14}}));
    EXPECT_EQ(kpTest::checkMesh(destination), "");
    // One notice covers the whole call, although two sources were added.
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_TRUE(notices.meshNotices[0].isModified(kpGeom::MeshModification::MeshArray::stripsAndFans));
}

TEST(MeshConcatenate, StripsAndFansOnlyWhenEverySourceHasThem)
{
    const kpTest::MeshRef withStrips = fanAndStrip();
    const kpTest::MeshRef without = kpTest::grid(1, 1);
    const kpTest::MeshRef destination = kpTest::fullyLoaded();
    // The destination starts with lines, strips and polygons of its own, so the checks below also
    // show that its old contents are cleared.
    kpGeom::meshConcatenate(*destination, {{{}, withStrips.get()}, {{}, without.get()}});
    EXPECT_TRUE(destination->getTriStrips().empty());
    EXPECT_TRUE(destination->getTriFans().empty());
    EXPECT_EQ(destination->getNumLines(), 0);
    EXPECT_TRUE(destination->getPolys().empty() && destination->getLineStrips().empty());
    EXPECT_FALSE(destination->hasTriangleNormals());
    // The one attribute left is the positions, which count as a channel named "vertices".
    EXPECT_EQ(destination->getNumAttributes(), 1) << "the normals are not common to both";
    EXPECT_EQ(kpTest::checkMesh(*destination), "");
}

TEST(MeshConcatenate, PlacementsMoveNormalsByTheNormalMatrix)
{
    // Stretching x by 2 takes the normal (1, 1, 0) to (1/2, 1, 0); turned over, to (-1/2, -1, 0).
    const kpTest::MeshRef source = fanAndStrip();
    struct Case {
        const char* name;
        kpLinear::AffineMatrixFlt matrix;
        bool flip;
        // Compared as it stands, so the result must not be scaled to unit length: (0.5, 1, 0) is
        // longer than 1.
        MeshNormal normal;
        // Vertex 7 at (1.5, -1, 0) goes to (2 * 1.5 + 5, -1, 0 - 1) = (8, -1, -1), flipped or not.
        kpGeom::MeshVertex vertex7;
    };
    const Case cases[] = {
        {"as it is", {}, false, {1, 1, 0}, {1.5f, -1, 0}},
        {"turned over", {}, true, {-1, -1, 0}, {1.5f, -1, 0}},
        {"stretched", stretchAndMove(), false, {0.5f, 1, 0}, {8, -1, -1}},
        {"stretched and turned over", stretchAndMove(), true, {-0.5f, -1, 0}, {8, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompactMesh destination;
        const kp::vector<bool> flips = {c.flip};
        kpGeom::meshConcatenate(destination, {{c.matrix, source.get()}}, nullptr, &flips);
        EXPECT_EQ(destination.getNormals()[7], c.normal);
        EXPECT_EQ(destination.getVertices()[7], c.vertex7);
    }
}

TEST(MeshConcatenate, TheNamedChannels)
{
    const kpTest::MeshRef source = kpTest::fullyLoaded();
    const kpTest::MeshRef before = kpTest::grid(2, 2);
    // Makes sure that the destination has to grow, so that the loop below meets both kept and new
    // vertices.
    ASSERT_LT(before->getNumVertices(), source->getNumVertices());
    CompactMesh destination = *before;
    const kpGeom::MeshAttributeNames names = {"normals", "flow"};
    kpGeom::meshConcatenate(destination, {{{}, source.get()}}, &names);
    EXPECT_EQ(destination.getAttributeNames(), (kpGeom::MeshAttributeNames {"vertices", "normals", "flow"}));
    ASSERT_EQ(destination.getNumVertices(), source->getNumVertices());
    for (int v = 0; v < destination.getNumVertices(); ++v) {
        // Positions not asked for are what the resize of the destination's vertices leaves.
        const kpGeom::MeshVertex left = v < before->getNumVertices() ? before->getVertices()[v] : kpGeom::MeshVertex {};
        EXPECT_EQ(destination.getVertices()[v], left);
        EXPECT_EQ(destination.getNormals()[v], source->getNormals()[v]);
    }

    const kpGeom::MeshAttributeNames missing = {"vertices", "pressure", "velocity"};
    // A name that the source lacks makes the call throw, even though "vertices" in the same list
    // could be met.
    EXPECT_THROW(kpGeom::meshConcatenate(destination, {{{}, source.get()}}, &missing), std::invalid_argument);
    // An empty vector is not the same as a null pointer: null means no flips, while a given vector
    // needs an entry for each source.
    const kp::vector<bool> tooFew;
    EXPECT_THROW(kpGeom::meshConcatenate(destination, {{{}, source.get()}}, nullptr, &tooFew), std::invalid_argument);
    // The calls that threw left the three channels of the successful call in place.
    EXPECT_EQ(destination.getNumAttributes(), 3);
}

TEST(MeshConcatenate, ChannelsOfDifferentWidthsAreNotCommon)
{
    const kpTest::MeshRef a = kpTest::grid(1, 1);
    const kpTest::MeshRef b = kpTest::grid(1, 1);
    a->allocAttributes("weights", 2);
    b->allocAttributes("weights", 3);
    a->allocAttributes("heat", 1);
    b->allocAttributes("heat", 1);
    CompactMesh destination;
    // Channels are matched by name and width. "weights", 2 wide in one source and 3 in the other,
    // is dropped without an exception; "heat" is kept.
    kpGeom::meshConcatenate(destination, {{{}, a.get()}, {{}, b.get()}});
    EXPECT_EQ(destination.getAttributeNames(), (kpGeom::MeshAttributeNames {"vertices", "heat"}));
}

TEST(TestDeterminants, MirrorsAreNegative)
{
    kpLinear::AffineMatrixFlt mirror;
    mirror(2, 2) = -3;
    kpLinear::AffineMatrixFlt flat;
    flat(1, 1) = 0;
    kpLinear::AffineMatrixFlt halfTurn;
    halfTurn(0, 0) = -1;
    halfTurn(1, 1) = -1;
    // Longer than the list of placements and all true, so the result shows that the vector is
    // resized and old flags are overwritten.
    kp::vector<bool> mirrors = {true, true, true, true, true};
    kpGeom::testDeterminants(
        {{mirror, nullptr}, {flat, nullptr}, {halfTurn, nullptr}, {stretchAndMove(), nullptr}}, mirrors);
    // The determinants are -3, 0, 1 and 2. Only a negative one counts as a mirror: neither a
    // flattening matrix nor a half turn, whose two sign changes cancel, is flagged.
    EXPECT_EQ(mirrors, (kp::vector<bool> {true, false, false, false}));
    kpGeom::testDeterminants({}, mirrors);
    EXPECT_TRUE(mirrors.empty());
}

} // namespace
