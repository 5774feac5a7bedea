/*
 * Checks the adjacency tables of an indexed mesh against slow reference versions that read the
 * triangle list directly. The reference functions return nested vectors and setsOf copies a table
 * into the same shape, so one comparison covers contents, order and repeats. The neighbour table
 * is built from the vertex-to-triangle table of the same mesh, so meshAdjTris has to run before
 * meshAdjVertices. Other tests cover refilling used tables, mismatched tables, thread counts,
 * ordering a vertex's triangles by winding, finding the triangle across an edge, and the debug
 * lines.
 */
#include "DerivedCases.h"

#include <kpGeom/core/Adjacency.h>
#include <kpMesh/Diagnostics.h>
#include <kpUtil/ThreadPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using namespace kpTest;

using Sets = std::vector<std::vector<int>>;

// Copies the sets 0 to numSets - 1 out of a table; setOf gives the span of one set. An empty span
// still adds an empty vector, so set s stays at index s.
Sets setsOf(int numSets, auto&& setOf)
{
    Sets sets;
    for (int s = 0; s < numSets; ++s) {
        const std::span<const int> set = setOf(s);
        sets.emplace_back(set.begin(), set.end());
    }
    return sets;
}

const MeshTriangle& triangleOf(const CompactMesh& mesh, int t)
{
    return mesh.getTriangles()[t];
}

// Set v: every triangle, in ascending order, once for each of its corners that is v.
Sets bruteAdjTris(const CompactMesh& mesh)
{
    // Sized by vertices beforehand, so a vertex without triangles keeps an empty set. A triangle t
    // = (0, 0, 1) pushes t twice into set 0 and once into set 1.
    Sets sets(static_cast<std::size_t>(mesh.getNumVertices()));
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int v : triangleOf(mesh, t).v)
            sets[static_cast<std::size_t>(v)].push_back(t);
    return sets;
}

// Set v: the other vertices of v's triangles, each once, where they first appear.
Sets bruteAdjVertices(const CompactMesh& mesh)
{
    Sets sets;
    const Sets adjTris = bruteAdjTris(mesh);
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        std::vector<int> neighbours;
        // A triangle listed twice for v does no harm here, as the search drops vertices already
        // found. For v = 0 with triangles (0, 1, 2) and (0, 2, 4) the result is 1, 2, 4.
        for (int t : adjTris[static_cast<std::size_t>(v)])
            for (int u : triangleOf(mesh, t).v)
                if (u != v && std::find(neighbours.begin(), neighbours.end(), u) == neighbours.end())
                    neighbours.push_back(u);
        sets.push_back(neighbours);
    }
    return sets;
}

// Edge k runs from corner k to corner (k + 1) % 3, so edge 2 goes from corner 2 back to corner 0.
// Both directions match, because neighbours that wind the same way run along their shared edge in
// opposite directions.
bool sameSide(const MeshTriangle& a, int edgeA, const MeshTriangle& b, int edgeB)
{
    const int a0 = a[edgeA], a1 = a[(edgeA + 1) % 3], b0 = b[edgeB], b1 = b[(edgeB + 1) % 3];
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

// Set t: for each edge of t, every other triangle once for each of its edges on the same two vertices.
Sets bruteTriAdjTris(const CompactMesh& mesh)
{
    Sets sets;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        std::vector<int> neighbours;
        // The order of these loops fixes the expected order: by edge of t first, then by ascending
        // triangle. A triangle that shares two edges with t is therefore listed twice, and t
        // itself is skipped by the u != t condition.
        for (int edge = 0; edge < 3; ++edge)
            for (int u = 0; u < mesh.getNumTriangles(); ++u)
                for (int other = 0; u != t && other < 3; ++other)
                    if (sameSide(triangleOf(mesh, t), edge, triangleOf(mesh, u), other))
                        neighbours.push_back(u);
        sets.push_back(neighbours);
    }
    return sets;
}

TEST(Adjacency, TablesAgreeWithBruteForce)
{
    for (const auto& [name, mesh] : derivedCases()) {
        SCOPED_TRACE(name);
        MeshAdjTris adjTris;
        meshAdjTris(*mesh, adjTris);
        EXPECT_EQ(setsOf(adjTris.numVertices(), [&](int v) { return adjTris.triangles(v); }), bruteAdjTris(*mesh));

        MeshAdjVertices adjVertices;
        meshAdjVertices(*mesh, adjTris, adjVertices);
        const Sets neighbours = bruteAdjVertices(*mesh);
        EXPECT_EQ(setsOf(adjVertices.numVertices(), [&](int v) { return adjVertices.neighbours(v); }), neighbours);
        // Stays 0 for a mesh in which no vertex has a neighbour, which is then also the expected
        // maximum.
        std::size_t largest = 0;
        for (const auto& set : neighbours)
            largest = std::max(largest, set.size());
        EXPECT_EQ(adjVertices.maxNeighbours(), static_cast<int>(largest));

        MeshTriAdjTris triAdjTris;
        meshTriAdjTris(*mesh, triAdjTris);
        EXPECT_EQ(
            setsOf(triAdjTris.numTriangles(), [&](int t) { return triAdjTris.triangles(t); }), bruteTriAdjTris(*mesh));
    }
}

TEST(Adjacency, RepeatedCornersAndSharedEdges)
{
    // (0, 0, 1) has vertex 0 twice; triangles 1 and 2 lie on the same three vertices; 1, 2 and 3 share the edge 2-3.
    const MeshRef mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0}, {0, 0, 1, 2, 3, 4, 4, 3, 2, 3, 2, 1});
    MeshAdjTris adjTris;
    meshAdjTris(*mesh, adjTris);
    EXPECT_EQ(std::vector<int>(adjTris.triangles(0).begin(), adjTris.triangles(0).end()), (std::vector<int> {0, 0}));

    MeshAdjVertices adjVertices;
    meshAdjVertices(*mesh, adjTris, adjVertices);
    EXPECT_EQ(
        std::vector<int>(adjVertices.neighbours(0).begin(), adjVertices.neighbours(0).end()), (std::vector<int> {1}));

    MeshTriAdjTris triAdjTris;
    meshTriAdjTris(*mesh, triAdjTris);
    // Triangle 1 (2, 3, 4): edge 2-3 meets 2 and 3, edge 3-4 and edge 4-2 meet 2.
    EXPECT_EQ(std::vector<int>(triAdjTris.triangles(1).begin(), triAdjTris.triangles(1).end()),
        (std::vector<int> {2, 3, 2, 2}));
}

// `mesh` with vertex i renumbered as (i * step) mod n, for a step prime to the vertex count n.
MeshRef renumbered(const CompactMesh& mesh, int step)
{
    const int n = mesh.getNumVertices();
    // The product is taken in 64 bits so that it cannot overflow int before the remainder. With n
    // = 5 and step 2, vertices 0 to 4 go to 0, 2, 4, 1, 3. A step sharing a factor with n would
    // send two vertices to one slot and leave other slots at zero.
    const auto to = [&](int i) { return static_cast<int>(static_cast<std::int64_t>(i) * step % n); };
    std::vector<float> positions(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            positions[static_cast<std::size_t>(3 * to(i) + k)] = mesh.vertexCoordinates()[3 * i + k];
    // Triangles and their corners keep their order and just the numbers change, so the same shape
    // is described with its vertices scattered in memory.
    std::vector<int> triangles;
    for (const int v : mesh.triangleIndices())
        triangles.push_back(to(v));
    return MeshRef(new CompactMesh(positions, triangles));
}

// Large enough to be shared among threads, with poles of 200 triangles and a triangle with a corner twice at the
// end, and the same numbered so that neighbours lie anywhere: the neighbour lists, where each range of vertices
// ends and the next begins, are those of one walk.
TEST(Adjacency, NeighboursAreTheSameOnEveryThreadCount)
{
    const MeshRef sphereAndCorner =
        joined(*sphere(200, 100), *makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 2}));
    // The test relies on the mesh being large, so it stops here if the shapes ever shrink below
    // this size.
    ASSERT_GT(sphereAndCorner->getNumVertices(), 16384);
    for (const auto& [name, mesh] :
        {named("sphere and corner", sphereAndCorner), named("renumbered", renumbered(*sphereAndCorner, 7919))}) {
        SCOPED_TRACE(name);
        // The reference and the triangle table are made once per mesh, ahead of the loop over
        // thread counts, so meshAdjVertices is the one builder that runs under each count.
        const Sets expected = bruteAdjVertices(*mesh);
        MeshAdjTris adjTris;
        meshAdjTris(*mesh, adjTris);
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            kpUtil::ThreadPool::setNumThreads(threads);
            MeshAdjVertices adjVertices;
            meshAdjVertices(*mesh, adjTris, adjVertices);
            EXPECT_EQ(setsOf(adjVertices.numVertices(), [&](int v) { return adjVertices.neighbours(v); }), expected);
            // A pole is ringed by 200 triangles, and a closed ring of 200 triangles has 200 outer
            // vertices.
            EXPECT_EQ(adjVertices.maxNeighbours(), 200);
        }
    }
    // The count is set on the pool class and not on an object of this test, so the last value of
    // the loop, 8, would otherwise carry over into later tests.
    kpUtil::ThreadPool::setNumThreads(0);
}

TEST(Adjacency, BuildersReplaceTheirTables)
{
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
    MeshTriAdjTris triAdjTris;
    // The torus fills all three tables first, so entries that survive the second build would show
    // up in the counts below.
    const MeshRef big = torus(6, 4);
    meshAdjTris(*big, adjTris);
    meshAdjVertices(*big, adjTris, adjVertices);
    meshTriAdjTris(*big, triAdjTris);

    // Vertices and no triangles: every set empty.
    const MeshRef bare = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {});
    // This table has to be rebuilt before the next call, which would otherwise be handed the
    // torus's triangles for a mesh of 3 vertices.
    meshAdjTris(*bare, adjTris);
    meshAdjVertices(*bare, adjTris, adjVertices);
    meshTriAdjTris(*bare, triAdjTris);
    EXPECT_EQ(adjTris.numVertices(), 3);
    EXPECT_EQ(adjTris.sets().numElements(), 0);
    EXPECT_EQ(adjVertices.numVertices(), 3);
    EXPECT_EQ(adjVertices.records().size(), 3);
    EXPECT_EQ(triAdjTris.numTriangles(), 0);
}

TEST(Adjacency, RejectsTheTableOfAnotherMesh)
{
    // The grids have 3 x 3 = 9 and 4 x 3 = 12 vertices, so the table does not fit the mesh. The
    // output was never filled before the call and must still be empty after the throw.
    const MeshRef mesh = grid(2, 2);
    MeshAdjTris adjTris;
    meshAdjTris(*grid(3, 2), adjTris);
    MeshAdjVertices adjVertices;
    EXPECT_THROW(meshAdjVertices(*mesh, adjTris, adjVertices), std::invalid_argument);
    EXPECT_EQ(adjVertices.numVertices(), 0);
}

std::vector<int> fanOrder(const CompactMesh& mesh, int vertex, std::vector<int> triangles)
{
    // Starts with a stray 99, so a sort that appended to its output instead of replacing it would
    // fail the comparison, even for an empty list of triangles.
    kp::vector<int> output {99};
    sortAdjTris(vertex, static_cast<int>(triangles.size()), triangles.data(), mesh.getTriangles(), output);
    return {output.begin(), output.end()};
}

TEST(Adjacency, SortAdjTrisFollowsTheWinding)
{
    // After (0, 1, 2) comes the triangle with the edge 0 -> 2; none has 0 -> 4, so (0, 3, 1) stays last.
    const MeshRef fan = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, -1, 0, -1, 1, 0}, {0, 1, 2, 0, 3, 1, 0, 2, 4});
    EXPECT_EQ(fanOrder(*fan, 0, {0, 1, 2}), (std::vector<int> {0, 2, 1}));
    EXPECT_EQ(fanOrder(*fan, 0, {1}), (std::vector<int> {1}));
    EXPECT_EQ(fanOrder(*fan, 0, {}), (std::vector<int> {}));

    // Around every vertex of a closed mesh, in any given order, each triangle is followed by its neighbour across
    // the edge that ends at the vertex, all the way round.
    const MeshRef closed = sphere(7, 5);
    MeshAdjTris adjTris;
    meshAdjTris(*closed, adjTris);
    for (int v = 0; v < closed->getNumVertices(); ++v) {
        std::vector<int> given(adjTris.triangles(v).begin(), adjTris.triangles(v).end());
        // Keeps the first triangle and reverses the rest, so the sort is not handed the table's
        // own order. This needs at least one triangle at v, which holds for each vertex of a
        // closed sphere.
        std::reverse(given.begin() + 1, given.end());
        const std::vector<int> order = fanOrder(*closed, v, given);
        // Has to stop the test on failure, since the entries of order are used as triangle indices
        // below.
        ASSERT_TRUE(std::is_permutation(order.begin(), order.end(), given.begin(), given.end()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            const MeshTriangle& a = triangleOf(*closed, order[i]);
            const MeshTriangle& b = triangleOf(*closed, order[(i + 1) % order.size()]);
            // Finds v in both triangles. The edge of a that ends at v starts at `before`, so the
            // next triangle must leave v towards `before`. With v = 0 and a = (0, 1, 2), before is
            // 2, and b = (0, 2, 4) fits because its corner after v is 2.
            const int k = static_cast<int>(std::find(a.v, a.v + 3, v) - a.v);
            const int before = a[(k + 2) % 3];
            const int kb = static_cast<int>(std::find(b.v, b.v + 3, v) - b.v);
            EXPECT_EQ(b[(kb + 1) % 3], before) << "vertex " << v << " position " << i;
        }
    }
}

TEST(Adjacency, SharedEdgeNeighbour)
{
    for (const auto& [name, mesh] : {named("torus", torus(8, 6)), named("grid", grid(4, 3))}) {
        SCOPED_TRACE(name);
        MeshAdjTris adjTris;
        meshAdjTris(*mesh, adjTris);
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            for (int edge = 0; edge < 3; ++edge) {
                // On these meshes an edge has at most one other triangle.
                std::vector<int> across;
                for (int u = 0; u < mesh->getNumTriangles(); ++u)
                    for (int other = 0; u != t && other < 3; ++other)
                        if (sameSide(triangleOf(*mesh, t), edge, triangleOf(*mesh, u), other))
                            across.push_back(u);
                // Both start at values that no valid answer has. When nothing is found, the checks
                // below expect adjacent to be left at -7 but corner to be overwritten with -1.
                int adjacent = -7;
                int corner = 5;
                const bool found =
                    getSharedEdgeAdjacentTriangle(t, edge, mesh->getTriangles(), adjTris, adjacent, corner);
                ASSERT_EQ(found, !across.empty());
                if (found) {
                    EXPECT_EQ(adjacent, across.front());
                    // The corner returned belongs to the adjacent triangle and holds the vertex
                    // where t's edge ends. If both triangles wind the same way, the shared edge
                    // starts there in the adjacent one.
                    EXPECT_EQ(triangleOf(*mesh, adjacent)[corner], triangleOf(*mesh, t)[(edge + 1) % 3]);
                } else {
                    EXPECT_EQ(adjacent, -7);
                    EXPECT_EQ(corner, -1);
                }
            }
    }
}

TEST(Adjacency, PrintsOneLinePerTable)
{
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it has to be removed before this function returns.
    // It is cleared ahead of the first assertion, because a failing ASSERT leaves the function at
    // once.
    debugChannel().setSink([&lines](const char* text) { lines.emplace_back(text); });
    const MeshRef mesh = grid(2, 1);
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
    MeshTriAdjTris triAdjTris;
    meshAdjTris(*mesh, adjTris);
    meshAdjVertices(*mesh, adjTris, adjVertices);
    meshTriAdjTris(*mesh, triAdjTris);
    debugChannel().setSink({});

    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 can match just at the start, so this tests a prefix. The
    // rest of the line is left open. grid(2, 1) has 3 x 2 vertices and two squares of two
    // triangles.
    EXPECT_EQ(lines[0].rfind("MeshAdjTris: 6 vertices 4 triangles ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("MeshAdjVertices: 6 vertices, 4 triangles: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("MeshTriAdjTris: 6 vertices 4 triangles ", 0), 0u) << lines[2];
}

} // namespace
