/*
 * Checks the round trip of a selected part of a mesh: extract copies it into an editable topology
 * mesh, a test may edit the copy, and merge puts the copy's faces in place of the selected
 * triangles. Copied vertices that no unselected triangle uses are taken out and appended again,
 * while the others, the rim, stay in place. Many tests trace vertices by an id channel and hold
 * the index array and vertex map that merge fills against it. Vertices an edit deletes or replaces
 * are reported to the rep before merge, which runs once, after extract.
 */
#include "DebugLines.h"
#include "NoticeLog.h"

#include <IndexedMesh.h>
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <PoolSize.h>
#include <RandomSelection.h>
#include <TopoMeshCheck.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::adjacencyOf;
using kpTest::MeshRef;
using kpTest::randomSelection;
using kpTest::Selection;

namespace {

MeshRef copyOf(const CompactMesh& mesh)
{
    return MeshRef(new CompactMesh(mesh));
}

// A `fullyLoaded` mesh with two isolated vertices after the grid's, whose vertex ids say who they are.
MeshRef loadedWithIsolatedVertices()
{
    MeshRef mesh = kpTest::fullyLoaded(6, 4);
    const int first = mesh->getNumVertices();
    mesh->resizeVertexArray(first + 2);
    MeshAttributes* ids = mesh->getAttributes(kpTest::vertexIdName);
    for (int v = first; v < first + 2; ++v) {
        mesh->getVertices()[v].set(10.0f + v, 0.0f, 0.0f);
        // Stored as index + 1, so that originOf reads an id of 0 as -1, no original: vertex 12
        // holds 13. A float is exact for whole numbers up to 2^24, well above the vertex counts
        // used here.
        ids->element(v)[0] = static_cast<float>(v + 1);
    }
    return mesh;
}

// The original vertex a vertex of a `fullyLoaded` mesh is, -1 for one made by an edit.
int originOf(const CompactMesh& mesh, int v)
{
    return static_cast<int>(mesh.getAttributes(kpTest::vertexIdName)->element(v)[0]) - 1;
}

// What `checkFollowsVertices` compares after a merge: the channels of every vertex. The selections are cleared and
// the copied triangles are new ones.
kpTest::FollowOptions channelsFollow(bool moved = false)
{
    kpTest::FollowOptions options;
    options.selections = false;
    options.triangles = false;
    // After edits, positions may differ from the original's and vertices without an original may
    // appear, so both have to be allowed.
    if (moved) {
        options.rewritten = {"vertices"};
        options.allowNew = true;
    }
    return options;
}

// Selected vertices all of whose triangles are selected, by brute force over the triangles.
BitVector editableOf(const CompactMesh& mesh, const Selection& selection)
{
    // Working from the unselected triangles keeps a selected vertex that has no triangle at all
    // editable. A vertex with five of its six triangles selected is cleared by the sixth and
    // belongs to the rim.
    BitVector editable = selection.vertices;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        if (!selection.triangles.test(t))
            for (const int v : mesh.getTriangles()[t].v)
                editable.clearBit(v);
    return editable;
}

// The triangles by the bits of their corner positions (so that a NaN is a value like any other), each rotated to
// start at its least corner, so that the same triangle compares equal whatever corner it starts at.
std::multiset<std::vector<std::uint32_t>> surfaceOf(const CompactMesh& mesh)
{
    // A multiset, so that a triangle present twice in one mesh has to be present twice in the
    // other.
    std::multiset<std::vector<std::uint32_t>> surface;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        std::array<std::array<std::uint32_t, 3>, 3> corners;
        for (int c = 0; c < 3; ++c) {
            const MeshVertex& p = mesh.getVertices()[mesh.getTriangles()[t][c]];
            corners[c] = {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                std::bit_cast<std::uint32_t>(p.z)};
        }
        // Rotating keeps the cyclic order, so the winding still counts. With a < b < c, (b, c, a)
        // becomes (a, b, c), while (c, b, a) becomes (a, c, b) and compares different.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        std::vector<std::uint32_t> key;
        for (const auto& corner : corners)
            key.insert(key.end(), corner.begin(), corner.end());
        surface.insert(key);
    }
    return surface;
}

// Empty when the index array tells the truth about the merged mesh of a `fullyLoaded` original: each old vertex
// that is still there is where its entry says, each one that is gone is -1, and each appended vertex is where its
// entry says, with the id of the vertex it stands for or none.
std::string checkIndices(
    const CompactMesh& merged, const Array<int>& indices, int oldCount, const std::vector<int>& appendedOrigins)
{
    // Vertices made by an edit put -1 in the set, which is harmless because only indices from 0
    // are looked up.
    std::set<int> present;
    for (int v = 0; v < merged.getNumVertices(); ++v)
        present.insert(originOf(merged, v));
    if (indices.size() != oldCount + static_cast<int>(appendedOrigins.size()))
        return "the index array has " + std::to_string(indices.size()) + " entries";
    for (int i = 0; i < oldCount; ++i) {
        const int at = indices[i];
        // A negative entry is wrong when the vertex is still in the mesh. Any other entry is wrong
        // when it is out of range or another vertex is found there. The range is tested first so
        // that originOf is not asked for a vertex past the end.
        if (at < 0 ? present.count(i) == 1 : at >= merged.getNumVertices() || originOf(merged, at) != i)
            return "entry " + std::to_string(i) + " is " + std::to_string(at);
    }
    for (std::size_t k = 0; k < appendedOrigins.size(); ++k) {
        // Appended vertices follow the old ones: with an oldCount of 37 the first is entry 37. For
        // a vertex made by an edit, the expected origin and the id read back from the mesh are
        // both -1.
        const int at = indices[oldCount + static_cast<int>(k)];
        if (at < 0 || at >= merged.getNumVertices() || originOf(merged, at) != appendedOrigins[k])
            return "appended entry " + std::to_string(k) + " is " + std::to_string(at);
    }
    return {};
}

} // namespace

TEST(MeshModifyRep, MergingWithoutAnEditGivesBackTheSameSurfaceAndChannels)
{
    const MeshRef original = loadedWithIsolatedVertices();
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        for (const int percent : {0, 30, 70, 100}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(percent) + "%");
            const MeshRef mesh = copyOf(*original);
            const MeshAdjTris adjTris = adjacencyOf(*mesh);
            const Selection selection = randomSelection(*mesh, seed, percent, 6);
            const BitVector editable = editableOf(*mesh, selection);

            MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
            const TopoMesh& copy = rep.extract();
            // Noted before the merge and in the copy's vertex order, which is the order of the
            // appended entries. Rim vertices are left out, as they stay in the mesh and get no
            // such entry.
            std::vector<int> appendedOrigins;
            for (const TopoMeshVertex v : copy.vertices())
                if (editable.test(rep.getCompactMeshIndex(v)))
                    appendedOrigins.push_back(rep.getCompactMeshIndex(v));
            Array<int> indices;
            rep.merge(indices, nullptr);

            EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *original, channelsFollow()), "");
            EXPECT_EQ(surfaceOf(*mesh), surfaceOf(*original));
            // Each editable vertex is taken out and appended once, so the count comes out the
            // same.
            EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices());
            // Lines and sequences follow their vertices; strips and fans still stand for triangles of the mesh.
            EXPECT_EQ(mesh->getNumLines(), original->getNumLines());
            EXPECT_EQ(mesh->getLineStrips().points().size(), original->getLineStrips().points().size());
            EXPECT_EQ(mesh->getNumTriStrips(), original->getNumTriStrips());
            EXPECT_EQ(mesh->getNumTriFans(), original->getNumTriFans());
            EXPECT_EQ(mesh->getNumPolys(), original->getNumPolys());
            EXPECT_EQ(checkIndices(*mesh, indices, original->getNumVertices(), appendedOrigins), "");
            EXPECT_EQ(mesh->getSelectedVertices().count() + mesh->getSelectedTriangles().count(), 0);

            // The unselected triangles come first, in their order, then the copied ones in the copy's order.
            std::vector<int> order;
            // order[t] is the old index of new triangle t: of five triangles with 1 and 3
            // selected, it holds 0, 2, 4, 1, 3.
            for (int t = 0; t < original->getNumTriangles(); ++t)
                if (!selection.triangles.test(t))
                    order.push_back(t);
            for (const int t : selection.triangles.indices())
                order.push_back(t);
            for (int t = 0; t < mesh->getNumTriangles(); ++t) {
                const MeshTriangle& now = mesh->getTriangles()[t];
                const MeshTriangle& then = original->getTriangles()[order[t]];
                // Stricter than surfaceOf: each triangle must also start at the same corner as
                // before.
                for (int corner = 0; corner < 3; ++corner)
                    EXPECT_EQ(originOf(*mesh, now[corner]), then[corner]) << "triangle " << t;
            }
        }
    }
}

TEST(MeshModifyRep, MergesTheAwkwardShapesBackUnchanged)
{
    for (const auto& [name, original] : kpTest::awkwardShapes()) {
        for (const int percent : {50, 100}) {
            SCOPED_TRACE(name + ", " + std::to_string(percent) + "%");
            const MeshRef mesh = copyOf(*original);
            const MeshAdjTris adjTris = adjacencyOf(*mesh);
            const Selection selection = randomSelection(*mesh, 41, percent, 6);
            MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
            rep.extract();
            Array<int> indices;
            rep.merge(indices, nullptr);
            EXPECT_EQ(kpTest::checkMesh(*mesh), "");
            EXPECT_EQ(surfaceOf(*mesh), surfaceOf(*original));
            EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices());
            for (int v = 0; v < original->getNumVertices(); ++v) {
                // Nothing was deleted, so each old vertex must have a place. The assertion leaves
                // the test before a -1 could be used as an index.
                ASSERT_GE(indices[v], 0);
                using Bits = std::array<std::uint32_t, 3>;
                // Compared as bits because a NaN coordinate is not equal to itself as a float.
                EXPECT_EQ(std::bit_cast<Bits>(mesh->getVertices()[indices[v]]),
                    std::bit_cast<Bits>(original->getVertices()[v]));
            }
        }
    }
}

TEST(MeshModifyRep, MergingRandomEditsKeepsTheMeshWholeAndTheIndicesTrue)
{
    const MeshRef original = loadedWithIsolatedVertices();
    for (const unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const MeshRef mesh = copyOf(*original);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        const Selection selection = randomSelection(*mesh, seed, 60, 6);
        const BitVector editable = editableOf(*mesh, selection);

        MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
        TopoMesh& copy = rep.extract();
        // Holds the extracted vertices and, later, those that edge subdivision makes. Deleted ones
        // stay in the pool and are passed over by the alive test.
        std::vector<TopoMeshVertex> pool;
        for (const TopoMeshVertex v : copy.vertices())
            pool.push_back(v);
        // A negative index means the edit made the vertex, so it may go freely. A rim vertex may
        // not be picked for deletion here, since unselected triangles use it and the merge would
        // keep it in the mesh.
        const auto editableVertex = [&](TopoMeshVertex v) {
            const int index = rep.getCompactMeshIndex(v);
            return v.alive() && (index < 0 || editable.test(index));
        };
        for (int step = 0; step < 40; ++step) {
            const TopoMeshVertex v = pool[random() % pool.size()];
            if (!v.alive())
                continue;
            switch (random() % 5) {
            case 0:
                copy.setPoint(v, v.point() + kpLinear::Vector(0.125, -0.25, 0.5));
                break;
            case 1:
                if (v.edge())
                    copy.swapEdge(v.edge());
                break;
            case 2:
                if (v.edge())
                    pool.push_back(copy.subdivideEdge(v.edge(), v.point() + kpLinear::Vector(0.25, 0.25, 0)));
                break;
            case 3:
                // Reported once gone: a handle stays a valid key after its vertex is deleted.
                if (editableVertex(v)) {
                    copy.deleteVertex(v);
                    // deleteVertex can leave the vertex alive, and reporting it then would give up
                    // a vertex that is still in the copy.
                    if (!v.alive())
                        rep.removeVertex(v);
                }
                break;
            case 4:
                if (v.edge() && editableVertex(v.edge().endVertex())) {
                    // Taken before the contraction, since a contracted edge can no longer be asked
                    // for its end. The contraction can also be refused, in which case nothing is
                    // reported.
                    const TopoMeshVertex goes = v.edge().endVertex();
                    if (copy.contractEdge(v.edge()))
                        rep.removeVertex(goes);
                }
                break;
            }
        }
        ASSERT_EQ(kpTest::checkTopoMesh(copy, {.allowSameWayTwins = false, .requireSingleFans = false}), "");

        std::vector<int> appendedOrigins;
        for (const TopoMeshVertex v : copy.vertices()) {
            const int index = rep.getCompactMeshIndex(v);
            // Both new vertices and editable old ones are appended by the merge. A rim vertex is
            // not, even when the edit moved it.
            if (index < 0 || editable.test(index))
                appendedOrigins.push_back(index);
        }
        int fanTriangles = 0;
        // A face of n corners is written as a fan of n - 2 triangles, so a pentagon gives three.
        for (const TopoMeshFace f : copy.faces())
            fanTriangles += f.numVertices() - 2;

        Array<int> indices;
        ArrayMap<TopoMeshVertex, int> vertexMap;
        rep.merge(indices, &vertexMap);

        EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *original, channelsFollow(true)), "");
        EXPECT_EQ(checkIndices(*mesh, indices, original->getNumVertices(), appendedOrigins), "");
        EXPECT_EQ(mesh->getNumTriangles(), original->getNumTriangles() - selection.triangles.count() + fanTriangles);

        // Every vertex of the copy is where the vertex map says, at its position; and the appended triangles
        // are the copy's faces.
        EXPECT_EQ(vertexMap.size(), copy.numVertices());
        for (const TopoMeshVertex v : copy.vertices()) {
            const int at = vertexMap.lookup(v);
            ASSERT_GE(at, 0);
            // Passing through a MeshVertex gives the expected point the same float rounding as the
            // stored one, so that the two can be compared exactly.
            MeshVertex expected;
            expected.set(v.point());
            EXPECT_EQ(mesh->getVertices()[at], expected);
        }
        // The copy's faces start after the unselected triangles that stayed: with 48 triangles of
        // which 30 were selected, the first is at 18.
        int t = original->getNumTriangles() - selection.triangles.count();
        for (const TopoMeshFace f : copy.faces()) {
            const TopoMeshEdge first = f.edge();
            // The fan starts at the face's first vertex: corners a, b, c, d give (a, b, c) and
            // then (a, c, d). The count t runs on from face to face and is not reset.
            for (TopoMeshEdge e = first.next().next(); e != first; e = e.next(), ++t) {
                const MeshTriangle& triangle = mesh->getTriangles()[t];
                EXPECT_EQ(triangle[0], vertexMap.lookup(first.vertex()));
                EXPECT_EQ(triangle[1], vertexMap.lookup(e.prev().vertex()));
                EXPECT_EQ(triangle[2], vertexMap.lookup(e.vertex()));
            }
        }
    }
}

// A copy of more than 65536 vertices and faces is judged and written back on the shared pool's threads. Whatever
// their number, the faces go back in the copy's face-list order, those the edit made after the extracted ones and
// the extracted ones it deleted (the last among them) left out, and the index array tells where each vertex went.
TEST(MeshModifyRep, LargeCopyMergesTheSameOnAnyThreadCount)
{
    const MeshRef original = kpTest::fullyLoaded(300, 230);
    // The fatal ASSERT macros return without a value, so the lambda must return void and hands its
    // mesh out through a reference.
    const auto editAndMerge = [&](int threads, MeshRef& mesh) {
        // Stays in scope to the end of the lambda, so that the merge runs under the requested
        // number of threads as well as the extraction.
        const kpTest::PoolSize pool(threads);
        mesh = copyOf(*original);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        const Selection selection = randomSelection(*mesh, 21, 97, 40);
        const BitVector editable = editableOf(*mesh, selection);
        MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
        TopoMesh& copy = rep.extract();

        std::vector<TopoMeshFace> faces;
        for (const TopoMeshFace f : copy.faces())
            faces.push_back(f);
        copy.deleteFace(faces.back());
        // As 97 is odd, k is even and odd in turn: 0 subdivides a face, 97 deletes a vertex, 194
        // subdivides again. The loop ends one short to leave out the face just deleted.
        for (std::size_t k = 0; k + 1 < faces.size(); k += 97) {
            const TopoMeshFace f = faces[k];
            // Deleting a vertex in an earlier round may have taken this face with it.
            if (!f.alive())
                continue;
            if (k % 2 == 0) {
                copy.subdivideFace(f, f.centroid());
                continue;
            }
            // An editable corner's faces become one face of more corners, written as a fan.
            const TopoMeshVertex v = f.edge().vertex();
            const int index = rep.getCompactMeshIndex(v);
            if (index >= 0 && editable.test(index) && copy.deleteVertex(v))
                rep.removeVertex(v);
        }
        // Checked after the edits, because a copy that had shrunk below this size would no longer
        // exercise the threaded path.
        ASSERT_GE(copy.numFaces(), 65536);
        ASSERT_GE(selection.vertices.count(), 65536);

        std::vector<int> appendedOrigins;
        for (const TopoMeshVertex v : copy.vertices()) {
            const int index = rep.getCompactMeshIndex(v);
            if (index < 0 || editable.test(index))
                appendedOrigins.push_back(index);
        }
        Array<int> indices;
        ArrayMap<TopoMeshVertex, int> vertexMap;
        rep.merge(indices, &vertexMap);
        EXPECT_EQ(checkIndices(*mesh, indices, original->getNumVertices(), appendedOrigins), "");
        int t = original->getNumTriangles() - selection.triangles.count();
        for (const TopoMeshFace f : copy.faces()) {
            const TopoMeshEdge first = f.edge();
            for (TopoMeshEdge e = first.next().next(); e != first; e = e.next(), ++t) {
                ASSERT_LT(t, mesh->getNumTriangles());
                const MeshTriangle& triangle = mesh->getTriangles()[t];
                EXPECT_EQ(triangle[0], vertexMap.lookup(first.vertex()));
                EXPECT_EQ(triangle[1], vertexMap.lookup(e.prev().vertex()));
                EXPECT_EQ(triangle[2], vertexMap.lookup(e.vertex()));
            }
        }
        // The fans must use up the mesh's triangles exactly, with none left over at the end.
        EXPECT_EQ(t, mesh->getNumTriangles());
    };
    MeshRef one, eight;
    editAndMerge(1, one);
    editAndMerge(8, eight);
    ASSERT_TRUE(one && eight);
    // This form of std::equal compares the lengths too, so a run that wrote fewer triangles would
    // fail here.
    EXPECT_TRUE(std::equal(one->triangleIndices().begin(), one->triangleIndices().end(),
        eight->triangleIndices().begin(), eight->triangleIndices().end()));
    EXPECT_TRUE(std::equal(one->vertexCoordinates().begin(), one->vertexCoordinates().end(),
        eight->vertexCoordinates().begin(), eight->vertexCoordinates().end()));
}

TEST(MeshModifyRep, ClosedSurfaceStaysClosedThroughEdits)
{
    const MeshRef mesh = kpTest::torus(24, 12);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const double areaBefore = kpTest::area(*mesh);
    MeshModifyRep rep(
        *mesh, BitVector(mesh->getNumTriangles(), true), BitVector(mesh->getNumVertices(), true), adjTris);
    TopoMesh& copy = rep.extract();
    // Joining pairs of faces into quadrilaterals (the merge writes each as two triangles) and flipping edges.
    int joined = 0;
    // Both faces must still be triangles, which keeps a joined face at four corners.
    for (const TopoMeshFace f : copy.faces())
        if (f.alive() && f.numVertices() == 3 && f.id() % 3 == 0 && f.edge().twin() &&
            f.edge().twin().face().numVertices() == 3 && copy.deleteEdge(f.edge()))
            ++joined;
    // With no joined pair the test would only cover plain triangles being written back.
    ASSERT_GT(joined, 0);
    Array<int> indices;
    rep.merge(indices, nullptr);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_EQ(kpTest::checkClosedAndOriented(*mesh), "");
    // A joined pair is one quadrilateral, written as two triangles, so the total stays 2 * 24 * 12
    // = 576.
    EXPECT_EQ(mesh->getNumTriangles(), 2 * 24 * 12);
    // A quadrilateral on a curved surface need not be flat, and splitting it along its other
    // diagonal changes the area a little, hence the tolerance.
    EXPECT_NEAR(kpTest::area(*mesh), areaBefore, 1e-3 * areaBefore);
}

TEST(MeshModifyRep, KeepsTheRimAndWhatIsNotCopied)
{
    const MeshRef original = loadedWithIsolatedVertices();
    const MeshRef mesh = copyOf(*original);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const Selection selection = randomSelection(*mesh, 21, 50, 6);
    const BitVector editable = editableOf(*mesh, selection);
    MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
    TopoMesh& copy = rep.extract();

    // A rim vertex that the edit deletes stays: triangles outside the copy hold on to it. A rim vertex that the
    // edit moves moves in the mesh too.
    std::vector<int> rim;
    for (const int v : selection.vertices.indices())
        if (!editable.test(v))
            rim.push_back(v);
    // The one to delete has no face in the copy, so that the copy lets it go.
    std::stable_partition(rim.begin(), rim.end(), [&](int v) { return !rep.getTopoMeshVertex(v).edge(); });
    // A selected vertex whose triangles are all unselected is in the copy without a face. The
    // partition brings such vertices to the front: rim[0] is deleted and rim[1] is moved.
    ASSERT_GE(rim.size(), 2u);
    ASSERT_FALSE(rep.getTopoMeshVertex(rim[0]).edge());
    const TopoMeshVertex deleted = rep.getTopoMeshVertex(rim[0]);
    rep.removeVertex(deleted);
    copy.deleteVertex(deleted);
    // Once the removal is reported, the old index no longer leads to a vertex of the copy.
    EXPECT_FALSE(rep.getTopoMeshVertex(rim[0]));
    const TopoMeshVertex moved = rep.getTopoMeshVertex(rim[1]);
    copy.setPoint(moved, moved.point() + kpLinear::Vector(0, 0, 1));
    Array<int> indices;
    rep.merge(indices, nullptr);

    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    ASSERT_GE(indices[rim[0]], 0);
    EXPECT_EQ(originOf(*mesh, indices[rim[0]]), rim[0]);
    // The moved position is written back to the rim vertex itself, which was not appended.
    EXPECT_EQ(mesh->getVertices()[indices[rim[1]]].z, original->getVertices()[rim[1]].z + 1);
    // The rim and the vertices outside the copy keep their order at the front.
    int expected = 0;
    // Editable vertices drop out and the rest close up in order: if only 3 and 5 are editable,
    // vertex 4 gets index 3 and vertex 6 gets index 4.
    for (int v = 0; v < original->getNumVertices(); ++v) {
        if (!editable.test(v)) {
            EXPECT_EQ(indices[v], expected);
            ++expected;
        }
    }
    // The rim vertex deleted from the copy is still counted, and the editable ones are back as
    // appended vertices.
    EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices());
}

TEST(MeshModifyRep, DeletesOnlyTheCopiedTriangles)
{
    // The mesh's own selection (every other triangle, every third vertex) differs from the one that is edited.
    const MeshRef original = loadedWithIsolatedVertices();
    const MeshRef mesh = copyOf(*original);
    // If the mesh had no selection of its own, the test could not tell whether the merge deletes
    // by the wrong one.
    ASSERT_GT(mesh->getSelectedTriangles().count(), 0);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const Selection selection = randomSelection(*mesh, 31, 20, 6);
    MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
    rep.extract();
    rep.merge();
    EXPECT_EQ(surfaceOf(*mesh), surfaceOf(*original));
    EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices());
    // The mesh's own selection ends up empty, but sized to the vertices the mesh now has.
    EXPECT_EQ(mesh->getSelectedVertices().size(), mesh->getNumVertices());
    EXPECT_EQ(mesh->getSelectedVertices().count() + mesh->getSelectedTriangles().count(), 0);
}

TEST(MeshModifyRep, IndexArrayIsRightWhenNothingOrEverythingIsDeleted)
{
    const MeshRef original = loadedWithIsolatedVertices();
    const int n = original->getNumVertices();
    const int isolated = n - 2;
    struct Case {
        const char* name;
        bool allTriangles;
        bool deleteFaces;
        bool deleteVertices;
    };
    // Starting from n vertices, the four cases end with n, n - 1, n and 1 of them.
    for (const Case& c : {Case {"isolated vertices only, kept", false, false, false},
             Case {"isolated vertices only, one removed", false, false, true},
             Case {"every triangle, faces deleted", true, true, false},
             Case {"every triangle and vertex deleted", true, true, true}}) {
        SCOPED_TRACE(c.name);
        const MeshRef mesh = copyOf(*original);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        // The second isolated vertex is never selected: it stays whatever happens to the rest.
        Selection selection {BitVector(mesh->getNumTriangles(), c.allTriangles), BitVector(n)};
        // When all triangles are selected, this selects all vertices but the last. Otherwise the
        // loop does not run, and the first isolated vertex is the only thing copied.
        for (int v = 0; v < (c.allTriangles ? n - 1 : 0); ++v)
            selection.vertices.setBit(v);
        selection.vertices.setBit(isolated);
        MeshModifyRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
        TopoMesh& copy = rep.extract();
        // Collected first: a walk of a list cannot step on from an element it deleted.
        std::vector<TopoMeshFace> faces;
        for (const TopoMeshFace f : copy.faces())
            faces.push_back(f);
        std::vector<TopoMeshVertex> vertices;
        for (const TopoMeshVertex v : copy.vertices())
            vertices.push_back(v);
        // Faces go before vertices, so that in the last case no vertex still has a face when it is
        // deleted.
        if (c.deleteFaces)
            for (const TopoMeshFace f : faces)
                copy.deleteFace(f);
        std::vector<int> appendedOrigins;
        for (const TopoMeshVertex v : vertices) {
            const int index = rep.getCompactMeshIndex(v);
            if (c.deleteVertices && (c.allTriangles || index == isolated)) {
                rep.removeVertex(v);
                copy.deleteVertex(v);
            } else if (c.allTriangles || index == isolated) {
                // A vertex that has lost its faces is still part of the copy, so it is appended as
                // long as it was not removed itself.
                appendedOrigins.push_back(index);
            }
        }
        kpTest::NoticeLog notices(*mesh);
        Array<int> indices;
        rep.merge(indices, nullptr);

        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        EXPECT_EQ(checkIndices(*mesh, indices, n, appendedOrigins), "");
        EXPECT_EQ(mesh->getNumTriangles(), c.allTriangles ? 0 : original->getNumTriangles());
        // Counts what stays in place: the last vertex alone, or everything except the one that was
        // copied.
        const int kept = c.allTriangles ? 1 : n - 1;
        EXPECT_EQ(mesh->getNumVertices(), kept + static_cast<int>(appendedOrigins.size()));
        EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *original, channelsFollow()), "");
        // One notice has to cover the whole merge, although it both deletes and appends.
        ASSERT_EQ(notices.meshNotices.size(), 1u);
        EXPECT_EQ(notices.meshNotices[0].getType(), MeshModification::structureChanged);
        EXPECT_TRUE(notices.meshNotices[0].isValid(MeshModification::MeshArray::uvs));
    }
}

TEST(MeshModifyRep, RemovalsArriveThroughASignal)
{
    const MeshRef mesh = kpTest::fullyLoaded();
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    kpRTB::SignalArg<TopoMeshVertex> removing;
    Array<int> indices;
    int interior = -1;
    {
        MeshModifyRep rep(
            *mesh, BitVector(mesh->getNumTriangles(), true), BitVector(mesh->getNumVertices(), true), adjTris);
        // The connection is tied to the rep and must end when the rep is destroyed at the close of
        // the inner block, which isConnected checks afterwards.
        removing.addCallback(
            new kpRTB::FunctionArgMember<TopoMeshVertex, MeshModifyRep>(&rep, &MeshModifyRep::removeVertex), rep);
        TopoMesh& copy = rep.extract();
        for (const TopoMeshVertex v : copy.vertices())
            if (!v.onBoundary()) {
                interior = rep.getCompactMeshIndex(v);
                // Here the removal is announced while the vertex is still in the copy, whereas the
                // random edits report it afterwards. Both orders have to work.
                removing.emit(v);
                ASSERT_TRUE(copy.deleteVertex(v));
                // The walk stands on the vertex just deleted and cannot step on from it.
                break;
            }
        EXPECT_FALSE(rep.getTopoMeshVertex(interior));
        rep.merge(indices, nullptr);
    }
    EXPECT_FALSE(removing.isConnected());
    EXPECT_EQ(indices[interior], -1);
    EXPECT_EQ(mesh->getNumVertices(), kpTest::fullyLoaded()->getNumVertices() - 1);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
}

TEST(MeshModifyRep, AVertexPutBackKeepsItsValues)
{
    // An edit takes an interior vertex out and puts a new one in its place; told so, the merge keeps the vertex
    // with every value it had. When the stand-in is then deleted too, the vertex goes.
    for (const bool thenRemoved : {false, true}) {
        SCOPED_TRACE(thenRemoved ? "stand-in removed" : "stand-in kept");
        const MeshRef original = kpTest::fullyLoaded();
        const MeshRef mesh = copyOf(*original);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        Array<int> indices;
        int interior = -1;
        {
            MeshModifyRep rep(
                *mesh, BitVector(mesh->getNumTriangles(), true), BitVector(mesh->getNumVertices(), true), adjTris);
            TopoMesh& copy = rep.extract();
            TopoMeshVertex v;
            for (const TopoMeshVertex candidate : copy.vertices())
                if (!candidate.onBoundary()) {
                    v = candidate;
                    break;
                }
            interior = rep.getCompactMeshIndex(v);
            const kpLinear::Point p = v.point();
            const TopoMeshFace hole = copy.deleteVertex(v);
            ASSERT_TRUE(hole);
            const TopoMeshVertex standIn = copy.subdivideFace(hole, p);
            rep.replaceVertex(v, standIn);
            EXPECT_EQ(rep.getTopoMeshVertex(interior), standIn);
            if (thenRemoved) {
                rep.removeVertex(standIn);
                ASSERT_TRUE(copy.deleteVertex(standIn));
            }
            rep.merge(indices, nullptr);
        }
        EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *original, channelsFollow()), "");
        if (thenRemoved) {
            EXPECT_EQ(indices[interior], -1);
            EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices() - 1);
        } else {
            ASSERT_GE(indices[interior], 0);
            EXPECT_EQ(originOf(*mesh, indices[interior]), interior);
            EXPECT_EQ(mesh->getNumVertices(), original->getNumVertices());
        }
    }
}

TEST(MeshModifyRep, MergesOnceAfterExtracting)
{
    const MeshRef mesh = kpTest::fullyLoaded();
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    MeshModifyRep rep(
        *mesh, BitVector(mesh->getNumTriangles(), true), BitVector(mesh->getNumVertices(), true), adjTris);
    // Refused before extract, and the mesh has to be left as it was, which is checked against the
    // surface of a freshly built one.
    EXPECT_THROW(rep.merge(), std::logic_error);
    EXPECT_EQ(surfaceOf(*mesh), surfaceOf(*kpTest::fullyLoaded()));
    rep.extract();
    // Created after extract, so that only output from the merge is looked at. The deletion of the
    // copied triangles reports first and the merge's own line comes last.
    kpTest::DebugLines debug;
    rep.merge();
    ASSERT_FALSE(debug.lines.empty());
    EXPECT_TRUE(debug.startsWith(0, "meshDeleteSelected:"));
    EXPECT_TRUE(debug.startsWith(debug.lines.size() - 1, "MeshModifyRep::merge(): "));
    // The first merge has renumbered the mesh, so the copy's old indices no longer fit it and a
    // second merge is refused.
    EXPECT_THROW(rep.merge(), std::logic_error);
}
