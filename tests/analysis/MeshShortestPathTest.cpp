/*
 * Compares edge-walk distances and paths from the library with a slow reference that keeps
 * relaxing edges until nothing changes. A Graph holds a mesh together with the adjacency tables
 * derived from it; a test builds one, then hands its mesh and vertex adjacency to the call under
 * test. The uneven grids are checked against the reference, the small meshes against results
 * worked out by hand. Unreachable vertices and bad arguments have tests of their own.
 */
#include <kpGeom/analysis/MeshShortestPath.h>

#include "MeshShapes.h"

#include <kpGeom/core/Adjacency.h>
#include <kpLinear/Point.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

constexpr double unreached = std::numeric_limits<double>::max();

struct Graph {
    explicit Graph(kp::Reference<CompactMesh> m) : mesh(std::move(m))
    {
        // The order matters: the vertex adjacency is derived from the triangle adjacency, which
        // has to be filled first.
        meshAdjTris(*mesh, adjTris);
        meshAdjVertices(*mesh, adjTris, adjVertices);
    }

    double edge(int a, int b) const
    {
        const MeshVertex* p = mesh->getVertices();
        return kpLinear::distance(p[a].asPoint(), p[b].asPoint());
    }

    /// Distances by relaxing every edge until nothing changes: no heap, no order.
    std::vector<double> bruteForce(int source) const
    {
        std::vector<double> d(static_cast<std::size_t>(mesh->getNumVertices()), unreached);
        d[source] = 0.0;
        for (bool changed = true; changed;) {
            changed = false;
            for (int u = 0; u < mesh->getNumVertices(); ++u) {
                if (d[u] == unreached)
                    continue;
                for (int w : adjVertices.neighbours(u)) {
                    // The test has to be strict. With <= the edges of the finished shortest walks
                    // would keep passing it and the outer loop would never end.
                    if (d[u] + edge(u, w) < d[w]) {
                        d[w] = d[u] + edge(u, w);
                        changed = true;
                    }
                }
            }
        }
        return d;
    }

    bool adjacent(int a, int b) const
    {
        const auto n = adjVertices.neighbours(a);
        return std::find(n.begin(), n.end(), b) != n.end();
    }

    kp::Reference<CompactMesh> mesh;
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
};

/// A grid whose columns grow geometrically, so that very long thin triangles lie next to tiny ones, with the
/// vertices shaken a little so that equal lengths are rare.
kp::Reference<CompactMesh> unevenGrid(int cells, unsigned seed)
{
    auto mesh = kpTest::grid(cells, cells);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> shake(-0.2f, 0.2f);
    MeshVertex* p = mesh->getVertices();
    for (int v = 0; v < mesh->getNumVertices(); ++v) {
        // Vertices are taken to run row by row, cells + 1 to a row. With 14 cells, vertex 17 is
        // column 2 of row 1 and gets x = 1.6^2 = 2.56, give or take 0.2.
        const int i = v % (cells + 1);
        const int j = v / (cells + 1);
        // The first gap between columns is 0.6 and a shake is at most 0.2 each way, so columns
        // never swap places. Column 0 stays at x = 1 exactly.
        p[v].x = std::pow(1.6f, static_cast<float>(i)) + (i > 0 ? shake(random) : 0.0f);
        p[v].y = static_cast<float>(j) + shake(random) * 0.01f;
        p[v].z = shake(random);
    }
    return mesh;
}

/// Two separate squares side by side and one isolated vertex at the end.
kp::Reference<CompactMesh> twoIslands()
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 6, 1, 0, 9, 9, 9};
    // Vertices 0 to 3 form a square cut along 0-2, 4 to 6 a single triangle, and no triangle uses
    // 7. As there is no edge 1-3, that walk takes two unit edges.
    const int triangles[] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    return kp::Reference<CompactMesh>(new CompactMesh(positions, triangles));
}

} // namespace

TEST(MeshShortestPath, DistancesAgreeWithBruteForce)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        Graph g(unevenGrid(14, seed));
        for (int source : {0, 7, g.mesh->getNumVertices() - 1}) {
            Array<double> distance;
            Array<int> predecessor;
            meshSingleSourceShortestPath(*g.mesh, g.adjVertices, source, distance, predecessor);
            const std::vector<double> expected = g.bruteForce(source);
            ASSERT_EQ(distance.size(), g.mesh->getNumVertices());
            ASSERT_EQ(predecessor[source], source);
            ASSERT_EQ(distance[source], 0.0);
            for (int v = 0; v < g.mesh->getNumVertices(); ++v) {
                // The tolerance is relative because two walks of nearly equal length may be summed
                // differently. At the source it is zero, so only an exact 0 passes.
                ASSERT_NEAR(distance[v], expected[v], 1e-9 * expected[v]) << "seed " << seed << " vertex " << v;
                if (v != source) {
                    ASSERT_TRUE(g.adjacent(predecessor[v], v));
                    // Exact equality: a distance must be the predecessor's distance plus one edge,
                    // in the same double arithmetic as Graph::edge, so a predecessor left over
                    // from a longer walk shows up.
                    ASSERT_EQ(distance[v], distance[predecessor[v]] + g.edge(predecessor[v], v));
                }
            }
        }
    }
}

TEST(MeshShortestPath, PathsAreShortestEdgeWalks)
{
    Graph g(unevenGrid(12, 7));
    const int n = g.mesh->getNumVertices();
    for (int from : {0, 20, n - 1}) {
        const std::vector<double> expected = g.bruteForce(from);
        // Steps of 5 make the targets meet two of the sources, 0 and 20, so the case from == to is
        // covered as well.
        for (int to = 0; to < n; to += 5) {
            Array<int> path;
            meshShortestPathBetweenVertices(*g.mesh, g.adjVertices, from, to, path);
            ASSERT_GE(path.size(), 2);
            ASSERT_EQ(path[0], from);
            ASSERT_EQ(path[path.size() - 1], to);
            double length = 0.0;
            for (int i = 1; i < path.size(); ++i) {
                if (from != to) {
                    ASSERT_TRUE(g.adjacent(path[i - 1], path[i]));
                }
                length += from == to ? 0.0 : g.edge(path[i - 1], path[i]);
            }
            ASSERT_NEAR(length, expected[to], 1e-9 * expected[to]) << from << " to " << to;
        }
    }
}

TEST(MeshShortestPath, ShortPaths)
{
    Graph g(kpTest::grid(3, 3));
    struct Case {
        int from, to;
        std::vector<int> path;
    };
    for (const Case& c : {Case {5, 5, {5, 5}}, Case {5, 6, {5, 6}}, Case {0, 10, {0, 5, 10}}}) {
        Array<int> path;
        meshShortestPathBetweenVertices(*g.mesh, g.adjVertices, c.from, c.to, path);
        EXPECT_EQ(std::vector<int>(path.data(), path.data() + path.size()), c.path) << c.from << " to " << c.to;
    }
}

TEST(MeshShortestPath, UnreachableVertices)
{
    Graph g(twoIslands());
    Array<double> distance;
    Array<int> predecessor;
    meshSingleSourceShortestPath(*g.mesh, g.adjVertices, 1, distance, predecessor);
    for (int v : {4, 5, 6, 7}) {
        EXPECT_EQ(distance[v], unreached);
        EXPECT_EQ(predecessor[v], -1);
    }
    EXPECT_EQ(distance[3], 2.0);

    // From the isolated vertex nothing is reached, and it is its own source.
    meshSingleSourceShortestPath(*g.mesh, g.adjVertices, 7, distance, predecessor);
    EXPECT_EQ(distance[7], 0.0);
    EXPECT_EQ(predecessor[7], 7);
    // The arrays still hold the first run's results, so this also shows that old predecessors are
    // overwritten.
    EXPECT_EQ(std::count(predecessor.data(), predecessor.data() + 7, -1), 7);

    for (auto [from, to] : {std::pair {0, 5}, std::pair {7, 0}, std::pair {0, 7}}) {
        // The 42 must be gone afterwards: an unreachable target empties the path instead of
        // leaving it as it was.
        Array<int> path {42};
        meshShortestPathBetweenVertices(*g.mesh, g.adjVertices, from, to, path);
        EXPECT_EQ(path.size(), 0) << from << " to " << to;
    }
}

TEST(MeshShortestPath, RejectsVerticesThatAreNotThere)
{
    Graph g(kpTest::grid(2, 2));
    Graph other(kpTest::grid(3, 3));
    Array<double> distance;
    Array<int> predecessor;
    Array<int> path;
    const int n = g.mesh->getNumVertices();
    for (int bad : {-1, n}) {
        EXPECT_THROW(
            meshSingleSourceShortestPath(*g.mesh, g.adjVertices, bad, distance, predecessor), std::invalid_argument);
        EXPECT_THROW(meshShortestPathBetweenVertices(*g.mesh, g.adjVertices, bad, 0, path), std::invalid_argument);
        EXPECT_THROW(meshShortestPathBetweenVertices(*g.mesh, g.adjVertices, 0, bad, path), std::invalid_argument);
    }
    // Source 0 is valid for both meshes, so only the sizes can be at fault: 16 vertices in the
    // adjacency against 9 in the mesh.
    EXPECT_THROW(
        meshSingleSourceShortestPath(*g.mesh, other.adjVertices, 0, distance, predecessor), std::invalid_argument);
}
