/*
 * Checks the queries that collect what lies around a vertex or a set of entities, the deletion of
 * a set of faces, and the pave imprint operation, on small quad grids whose numbering makes the
 * expected results countable by hand. Meshes come from quadGrid, and the vertex handles it returns
 * serve as the expected values. Where an operation may change the mesh, a NoticeLog is attached
 * just before the call, so that it records that call and not the building of the grid. Deletion
 * results are also passed to checkTopoMesh, whose empty string means that no inconsistency was
 * found.
 */
#include "NoticeLog.h"

#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/TopoMeshFaceDeletion.h>
#include <kpGeom/core/TopoMeshNeighbourhood.h>
#include <kpGeom/core/TopoMeshPaveImprintBoundary.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpTest::GridWrap;

namespace {

TEST(TopoMeshNeighbourhood, EntitiesAroundAVertexAreItsFan)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 4, 3, GridWrap::none);
    // Four cells in a row need five vertices, so a vertex sits at row * 5 + column: 1 * 5 + 2 is
    // column 2 of row 1, which has a cell in each of its four quadrants.
    for (const auto& [name, v, faces] :
        {std::tuple {"interior", grid[1 * 5 + 2], 4}, {"boundary side", grid[2], 2}, {"corner", grid[0], 1}}) {
        SCOPED_TRACE(name);
        kp::unordered_set<TopoMeshEntity> around;
        getAdjacentEntities(v, around);
        kp::vector<TopoMeshEntity> ordered;
        ordered.push_back(TopoMeshEntity(grid[0]));
        getAdjacentEntities(v, ordered);
        kp::unordered_set<TopoMeshFace> adjacentFaces;
        getAdjacentFaces(v, adjacentFaces);

        // Each face of the fan contributes two entities, its half-edge that leaves v and the face
        // itself, so the interior vertex gives 8 entities, the side 4 and the corner 2.
        ASSERT_EQ(around.size(), 2 * faces);
        ASSERT_EQ(ordered.size(), 2 * faces) << "the vector is emptied first";
        EXPECT_EQ(adjacentFaces.size(), faces);
        // The vector alternates half-edge and face, hence the step of two. The set has no order
        // and is tested for membership only.
        for (int k = 0; k < ordered.size(); k += 2) {
            const TopoMeshEdge e = ordered[k].edge();
            ASSERT_TRUE(e);
            EXPECT_EQ(e.vertex(), v);
            EXPECT_EQ(ordered[k + 1].face(), e.face());
            EXPECT_TRUE(around.contains(ordered[k]) && around.contains(ordered[k + 1]));
            EXPECT_TRUE(adjacentFaces.contains(e.face()));
            if (k > 0) { // counter-clockwise: each half-edge is the twin of the one before's predecessor
                EXPECT_EQ(e, ordered[k - 2].edge().prev().twin());
            }
        }
        // The interior fan is closed and may start at any of its half-edges, so the start is fixed
        // for the open fans alone.
        if (faces < 4) {
            EXPECT_FALSE(ordered[0].edge().twin()) << "a boundary fan starts at its outgoing boundary half-edge";
        }
    }
}

TEST(TopoMeshNeighbourhood, VerticesOfASetAreDistinctAndAscending)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 3, 1, GridWrap::none);
    const TopoMeshFace first = mesh.firstFace();
    const TopoMeshFace second = first.listNext();

    kp::unordered_set<TopoMeshFace> faces {second, first};
    // Unlike the entity query above, this one keeps what the vector holds. Vertex 7 lies outside
    // both cells and must survive, while vertex 1 is also a corner of both and must not appear
    // twice.
    kp::vector<TopoMeshVertex> corners {grid[7], grid[1]};
    getAdjacentVertices(faces, corners);
    // Corners of cells 0 and 1: (0,0), (1,0), (2,0), (0,1), (1,1), (2,1); vertex 7 = (3,1) was there before.
    const kp::vector<TopoMeshVertex> expected {grid[0], grid[1], grid[2], grid[4], grid[5], grid[6], grid[7]};
    EXPECT_EQ(corners, expected);

    // A vertex stands for itself, a half-edge for its two ends and a face for its corners. The
    // ends of the half-edge are corners of the same face, so they add nothing new: 0, 1, 4, 5 from
    // the face and 3 from the lone vertex.
    kp::unordered_set<TopoMeshEntity> entities {
        TopoMeshEntity(grid[3]), TopoMeshEntity(first.edge()), TopoMeshEntity(first)};
    kp::vector<TopoMeshVertex> touched;
    getAdjacentVertices(entities, touched);
    const kp::vector<TopoMeshVertex> expectedTouched {grid[0], grid[1], grid[3], grid[4], grid[5]};
    EXPECT_EQ(touched, expectedTouched);
}

TEST(TopoMeshFaceDeletion, DeletesTheSetAndKeepsTheRestWhole)
{
    TopoMesh mesh;
    kpTest::quadGrid(mesh, 4, 3, GridWrap::none);
    // The second shape shares no vertex with the first and adds 15 faces at places 12 to 26, so
    // places 13 and 14 below are on the torus.
    kpTest::quadGrid(mesh, 5, 3, GridWrap::torus);
    std::vector<int> wholeGrid(12);
    std::iota(wholeGrid.begin(), wholeGrid.end(), 0);

    struct Case {
        const char* name;
        std::vector<int> faces; // places in the face list: the grid's 12 faces, then the torus's
    };
    for (const Case& c : {Case {"nothing", {}}, Case {"the middle row of the grid", {4, 5, 6, 7}},
             Case {"two separate groups", {0, 11, 13, 14}}, Case {"the whole grid", wholeGrid}}) {
        SCOPED_TRACE(c.name);
        // Every case starts from the untouched mesh. The handles must be gathered from the copy,
        // before the deletion, because the deleted ones are asked for alive() afterwards.
        TopoMesh copy(mesh);
        std::vector<TopoMeshFace> list;
        for (TopoMeshFace f : copy.faces())
            list.push_back(f);
        kp::unordered_set<TopoMeshFace> going;
        for (int k : c.faces)
            going.insert(list[static_cast<std::size_t>(k)]);

        kpTest::NoticeLog log(copy);
        deleteTopoMeshFaces(copy, going);
        // One topology notice is expected per call, however many faces go, and also when the set
        // is empty.
        EXPECT_EQ(log.topoNoticeTypes, std::vector<int> {1});
        EXPECT_EQ(kpTest::checkTopoMesh(copy), "");
        EXPECT_EQ(copy.numFaces(), mesh.numFaces() - going.size());
        EXPECT_EQ(copy.numVertices(), mesh.numVertices()) << "vertices stay";
        for (TopoMeshFace f : list)
            EXPECT_EQ(f.alive(), !going.contains(f));
        // A vertex keeps a half-edge, of a surviving face, exactly when such a face uses it.
        std::set<TopoMeshVertex> used;
        for (TopoMeshFace f : copy.faces())
            for (TopoMeshEdge e : f.edges())
                used.insert(e.vertex());
        for (TopoMeshVertex v : copy.vertices()) {
            EXPECT_EQ(static_cast<bool>(v.edge()), used.count(v) == 1);
            // A vertex that lost all its faces has no half-edge at all; any other must not be left
            // pointing into a deleted face.
            EXPECT_TRUE(!v.edge() || v.edge().face().alive());
        }
    }
}

TEST(TopoMeshFaceDeletion, RefusesADeletedFace)
{
    TopoMesh mesh;
    kpTest::quadGrid(mesh, 2, 2, GridWrap::none);
    const TopoMeshFace gone = mesh.firstFace();
    mesh.deleteFace(gone);
    // A live face goes in beside the deleted one. The count must stay at 3 after the throw, which
    // shows that the whole set is checked before anything is deleted.
    kp::unordered_set<TopoMeshFace> faces {mesh.firstFace(), gone};
    const int before = mesh.numFaces();
    EXPECT_THROW(deleteTopoMeshFaces(mesh, faces), std::invalid_argument);
    EXPECT_EQ(mesh.numFaces(), before);
}

TEST(TopoMeshPaveImprintBoundary, ChangesNothing)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 2, 2, GridWrap::none);
    const kp::vector<TopoMeshVertex> loop {grid[0], grid[1], grid[2]};
    // Just one of the three loop vertices has a normal; the call has to cope with a map that does
    // not cover the loop.
    const kp::map<TopoMeshVertex, kpLinear::Normal> normals {{grid[0], kpLinear::Normal::zAxis}};
    // Attached before the operation is constructed, so a notice sent by the constructor or the
    // copy would be counted too.
    kpTest::NoticeLog log(mesh);
    TopoMeshPaveImprintBoundary imprint(loop, normals);
    // The call goes through the copy, which must work like the object it was made from.
    TopoMeshPaveImprintBoundary shared(imprint);
    EXPECT_TRUE(shared(mesh, 0));
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(mesh.numFaces(), 4);
    EXPECT_EQ(mesh.numVertices(), 9);
}

} // namespace
