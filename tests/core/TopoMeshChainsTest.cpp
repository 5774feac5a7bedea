/*
 * Follows edge chains and face chains through quadrilateral meshes and checks where they close,
 * where they stop and what they refuse. Grids, optionally wrapped into a tube or torus, give
 * chains whose length and ends can be worked out from the row and column numbers. Two helpers test
 * that neighbouring elements connect and that none repeats; closing is tested separately through
 * isOpen and the first and last elements. Further tests cover the length limit and irregular
 * meshes.
 */
#include <MeshShapes.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/TopoMeshChains.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace kpGeom;
using kpTest::GridWrap;

namespace {

// Each half-edge of an edge chain ends where the next begins, and none repeats.
void expectJoined(const kp::vector<TopoMeshEdge>& chain)
{
    // Half-edges are compared, not undirected edges, so a chain that ran back along the twins
    // would not count as repeating.
    std::set<TopoMeshEdge> seen;
    for (int k = 0; k < chain.size(); ++k) {
        EXPECT_TRUE(seen.insert(chain[k]).second) << "half-edge " << k << " repeats";
        if (k + 1 < chain.size()) {
            EXPECT_EQ(chain[k].endVertex(), chain[k + 1].vertex()) << "at " << k;
        }
    }
}

// Consecutive faces of a face chain share a side, and none repeats.
void expectAdjacent(const kp::vector<TopoMeshFace>& ring)
{
    std::set<TopoMeshFace> seen;
    for (int k = 0; k < ring.size(); ++k) {
        EXPECT_TRUE(seen.insert(ring[k]).second) << "face " << k << " repeats";
        if (k + 1 < ring.size()) {
            bool shared = false;
            // A side on the boundary has no twin, so the twin is tested before its face is asked
            // for.
            for (TopoMeshEdge e : ring[k].edges())
                shared = shared || (e.twin() && e.twin().face() == ring[k + 1]);
            EXPECT_TRUE(shared) << "faces " << k << " and " << k + 1 << " share no side";
        }
    }
}

TEST(EdgeChain, ClosesAroundATorus)
{
    const int nu = 12, nv = 8;
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, nu, nv, GridWrap::torus);
    std::map<TopoMeshVertex, int> rowOf;
    // The grid's vertices are stored row by row with nu in a row, so k / nu is the row: vertex 25
    // lies in row 2. The sizes 12 and 8 differ so that a loop in the wrong direction has the wrong
    // length.
    for (std::size_t k = 0; k < grid.size(); ++k)
        rowOf[grid[k]] = static_cast<int>(k) / nu;
    // A half-edge within a row runs along u, and its loop has nu half-edges; the others run along v.
    for (TopoMeshEdge start : mesh.edges()) {
        const EdgeChain chain(mesh, start);
        ASSERT_FALSE(chain.isOpen());
        const bool alongU = rowOf[start.vertex()] == rowOf[start.endVertex()];
        ASSERT_EQ(chain.edges().size(), alongU ? nu : nv);
        expectJoined(chain.edges());
        EXPECT_EQ(chain.edges().back().endVertex(), chain.edges().front().vertex());
        kp::vector<TopoMeshVertex> shared;
        chain.getSharedVertices(shared);
        // A closed loop lists its starting vertex again at the end, hence one vertex more than
        // edges.
        ASSERT_EQ(shared.size(), chain.edges().size() + 1);
        EXPECT_EQ(shared.front(), shared.back());
    }
}

TEST(EdgeChain, EndsAtTheBoundaryOrAtOtherValences)
{
    TopoMesh grid;
    const auto vertices = kpTest::quadGrid(grid, 6, 4, GridWrap::none);
    // The interior edge from (2, 2) to (3, 2) lies on row 2, which runs from (0, 2) to (6, 2).
    const TopoMeshEdge interior = TopoMesh::findEdge(vertices[2 * 7 + 2], vertices[2 * 7 + 3]);
    const EdgeChain row(grid, interior);
    EXPECT_TRUE(row.isOpen());
    // The chain grows in both directions from the given edge, two edges back and three ahead, and
    // keeps that edge's direction.
    ASSERT_EQ(row.edges().size(), 6);
    expectJoined(row.edges());
    EXPECT_EQ(row.edges().front().vertex(), vertices[2 * 7 + 0]);
    EXPECT_EQ(row.edges().back().endVertex(), vertices[2 * 7 + 6]);

    // Every vertex of a tube one cell high has two faces.
    TopoMesh tube;
    // With only two faces at a vertex there is no edge straight ahead, so the chain consists of
    // its starting edge alone.
    kpTest::quadGrid(tube, 5, 1, GridWrap::tube);
    const EdgeChain lone(tube, tube.firstEdge());
    EXPECT_TRUE(lone.isOpen());
    EXPECT_EQ(lone.edges().size(), 1);
    EXPECT_EQ(lone.edges()[0], tube.firstEdge());
}

TEST(FaceChain, ClosesAroundATube)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 8, 3, GridWrap::tube);
    // Cell (2, 1) of the middle row, across its side from (2, 1) to (2, 2) towards cell (1, 1).
    const TopoMeshVertex a = grid[1 * 8 + 2], b = grid[2 * 8 + 2];
    // The order of the arguments matters. The half-edge running down from (2, 2) to (2, 1) belongs
    // to cell (2, 1), while its twin belongs to cell (1, 1).
    const TopoMeshEdge side = TopoMesh::findEdge(b, a);
    const TopoMeshFace start = side.face();
    const FaceChain ring(mesh, start, side);
    EXPECT_FALSE(ring.isOpen());
    ASSERT_EQ(ring.faces().size(), 8);
    expectAdjacent(ring.faces());

    kp::vector<TopoMeshEdge> shared;
    ring.getSharedEdges(shared);
    // Eight faces have eight shared sides, and the closed ring repeats the first one at the end.
    ASSERT_EQ(shared.size(), 9);
    EXPECT_EQ(shared.front(), shared.back());
    EXPECT_EQ(shared[0].face(), ring.faces()[0]);
    for (int k = 1; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shared[k].face(), ring.faces()[k]) << "a shared side is given in the later face";
        EXPECT_EQ(shared[k].twin().face(), ring.faces()[k - 1]);
    }
}

TEST(FaceChain, StopsAtTheBoundaryAndRefusesWhatIsNoQuadrilateralSide)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 6, 4, GridWrap::none);
    // Cell (3, 1) across its side from (4, 1) to (4, 2): the ring is row 1, open at both ends.
    const TopoMeshEdge side = TopoMesh::findEdge(grid[1 * 7 + 4], grid[2 * 7 + 4]);
    // The twin is passed here, which belongs to the neighbouring cell: a side is accepted by
    // either of its half-edges.
    const FaceChain row(mesh, side.face(), side.twin());
    EXPECT_TRUE(row.isOpen());
    ASSERT_EQ(row.faces().size(), 6);
    expectAdjacent(row.faces());
    kp::vector<TopoMeshEdge> shared;
    row.getSharedEdges(shared);
    ASSERT_EQ(shared.size(), 7);
    EXPECT_FALSE(shared.back()) << "the last face's far side lies on the boundary";

    TopoMesh triangles;
    kpTest::topoMeshOf(*kpTest::grid(2, 2), triangles);
    const TopoMeshFace triangle = triangles.firstFace();
    // Unsuitable but existing elements give an empty chain. Null handles, below, throw instead.
    for (const auto& [name, chain] : {std::pair {"a triangle", FaceChain(triangles, triangle, triangle.edge().next())},
             std::pair {"a side away from the face",
                 FaceChain(mesh, side.face(), TopoMesh::findEdge(grid[1 * 7 + 1], grid[2 * 7 + 1]))},
             std::pair {"a boundary side", FaceChain(mesh, grid[0].edge().face(), grid[0].edge())}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(chain.faces().empty());
    }
    EXPECT_THROW(FaceChain(mesh, TopoMeshFace(), side), std::invalid_argument);
    EXPECT_THROW(EdgeChain(mesh, TopoMeshEdge()), std::invalid_argument);
}

TEST(Chains, StopAtTheirLimit)
{
    TopoMesh mesh;
    // A row is 50 cells longer than the limit, so a chain along u is cut off before it can return
    // to its start. It therefore reports itself open although the torus has no boundary.
    const auto grid = kpTest::quadGrid(mesh, maxChainLength + 50, 4, GridWrap::torus);
    const TopoMeshEdge alongU = TopoMesh::findEdge(grid[0], grid[1]);
    const EdgeChain loop(mesh, alongU);
    EXPECT_EQ(loop.edges().size(), maxChainLength);
    EXPECT_TRUE(loop.isOpen());
    expectJoined(loop.edges());

    // An index one row length further on is the vertex above grid[0]. Crossing that side leads
    // from cell to cell along u, the long way round.
    const TopoMeshEdge acrossU = TopoMesh::findEdge(grid[0], grid[maxChainLength + 50]);
    const FaceChain ring(mesh, acrossU.face(), acrossU);
    EXPECT_EQ(ring.faces().size(), maxChainLength);
    EXPECT_TRUE(ring.isOpen());
    expectAdjacent(ring.faces());
}

TEST(Chains, EndOnAwkwardMeshes)
{
    for (const auto& [name, shape] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        TopoMesh mesh;
        kpTest::topoMeshOf(*shape, mesh);
        for (TopoMeshEdge e : mesh.edges()) {
            // Only termination within the limit is required on these shapes. A face chain may also
            // be empty, for example where the face is a triangle.
            EXPECT_LE(EdgeChain(mesh, e).edges().size(), maxChainLength);
            EXPECT_LE(FaceChain(mesh, e.face(), e).faces().size(), maxChainLength);
        }
    }
}

} // namespace
