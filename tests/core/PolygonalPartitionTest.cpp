/*
 * Regroups the triangles of a mesh into subsets so that no polygon is divided between two of them.
 * One part repairs an existing partition: cut polygons are handed to one subset, and subsets that
 * change are split into edge-connected pieces. The other part builds subsets from a map of
 * polygons to half-edge faces. Both need the map from triangle to polygon, which addCellPolygons
 * creates together with the polygons, and the repair also needs the table of neighbours across
 * edges.
 */
#include "DebugLines.h"

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/FaceMapPartition.h>
#include <kpGeom/core/MeshPartition.h>
#include <kpGeom/core/PolygonalPartition.h>

#include <MeshShapes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSubset;
using Subsets = kp::list<kp::Reference<MeshSubset>>;

std::vector<int> listOf(const kpGeom::Array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

kp::Reference<MeshSubset> subsetOf(std::vector<int> vertices, std::vector<int> triangles)
{
    return kp::Reference<MeshSubset>(
        new MeshSubset(int(vertices.size()), vertices.data(), int(triangles.size()), triangles.data()));
}

/// Gives `mesh` one quadrilateral polygon per cell of two triangles (a, b, c) and (a, c, d), as `grid` and
/// `torus` make them, and returns the map of each triangle to its cell.
kpGeom::Remap addCellPolygons(CompactMesh& mesh)
{
    // Triangles 2c and 2c + 1 must form cell c, so the mesh needs its triangles in such pairs.
    const int cells = mesh.getNumTriangles() / 2;
    mesh.resizePolyArrays(4 * cells, cells);
    kpGeom::MeshSequence& polys = mesh.getPolys();
    kpGeom::Array<int>& points = polys.writePoints();
    kpGeom::Array<int>& lengths = polys.writeLengths();
    kpGeom::Remap polygonOf(mesh.getNumTriangles(), cells);
    for (int cell = 0; cell < cells; ++cell) {
        const kpGeom::MeshTriangle& abc = mesh.getTriangles()[2 * cell];
        const kpGeom::MeshTriangle& acd = mesh.getTriangles()[2 * cell + 1];
        // The fourth corner is the last one of the second triangle. Cell 0 of grid(3, 1) has
        // triangles (0, 1, 5) and (0, 5, 4) and becomes the polygon 0 1 5 4.
        const int corners[4] = {abc[0], abc[1], abc[2], acd[2]};
        // All polygons have four corners, so polygon c starts at 4c in the shared point array.
        std::copy(corners, corners + 4, points.begin() + 4 * cell);
        lengths[cell] = 4;
        polygonOf.set(2 * cell, cell);
        polygonOf.set(2 * cell + 1, cell);
    }
    return polygonOf;
}

kpGeom::MeshTriAdjTris triAdjTrisOf(const CompactMesh& mesh)
{
    kpGeom::MeshTriAdjTris adjacency;
    kpGeom::meshTriAdjTris(mesh, adjacency);
    return adjacency;
}

/// Whether the triangles are connected across shared edges, by brute force.
bool edgeConnected(const CompactMesh& mesh, const std::vector<int>& triangles)
{
    // Neighbours may run along a shared edge in opposite directions. Storing the smaller index
    // first makes (5, 1) and (1, 5) the same edge.
    const auto edgesOf = [&](int t) {
        std::set<std::pair<int, int>> edges;
        for (int c = 0; c < 3; ++c) {
            const int a = mesh.getTriangles()[t][c], b = mesh.getTriangles()[t][(c + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
        return edges;
    };
    // A breadth first walk starts at the first triangle, so the list must not be empty.
    std::set<int> reached {triangles.front()};
    std::deque<int> queue {triangles.front()};
    while (!queue.empty()) {
        const auto edges = edgesOf(queue.front());
        queue.pop_front();
        for (int u : triangles) {
            if (reached.count(u))
                continue;
            const auto other = edgesOf(u);
            if (std::any_of(other.begin(), other.end(), [&](const auto& e) { return edges.count(e) > 0; })) {
                reached.insert(u);
                queue.push_back(u);
            }
        }
    }
    // The walk adds only triangles of the list, so equal sizes mean that all were reached. Passing
    // the list through a set stops a repeated triangle from counting twice.
    return reached.size() == std::set<int>(triangles.begin(), triangles.end()).size();
}

TEST(PolygonalPartition, KeepsAPartitionThatCutsNoPolygon)
{
    const auto mesh = kpTest::grid(3, 1);
    const kpGeom::Remap polygonOf = addCellPolygons(*mesh);
    // The first subset holds cells 0 and 2, which touch nowhere.
    const Subsets subsets {subsetOf({0, 1, 5, 4, 2, 3, 7, 6}, {0, 1, 4, 5}), subsetOf({1, 2, 6, 5}, {2, 3})};
    const Subsets result = kpGeom::polygonalPartition(*mesh, polygonOf, triAdjTrisOf(*mesh), subsets);
    ASSERT_EQ(result.size(), 2);
    // The pointers are compared, not the contents: with no polygon cut, the given subsets
    // themselves come back. The first one stays whole although its two cells are apart, and its
    // vertex list keeps its unsorted order.
    EXPECT_EQ(result.front().get(), subsets.front().get());
    EXPECT_EQ(result.back().get(), subsets.back().get());
}

TEST(PolygonalPartition, GathersCutPolygonsAndSplitsTheSubsetsIntoPieces)
{
    // Cells of the grid: triangles (0, 1, 5), (0, 5, 4) | (1, 2, 6), (1, 6, 5) | (2, 3, 7), (2, 7, 6).
    const auto mesh = kpTest::grid(3, 1);
    const kpGeom::Remap polygonOf = addCellPolygons(*mesh);
    const struct {
        const char* name;
        Subsets subsets;
        std::vector<std::vector<int>> expectedTriangles;
    } cases[] = {
        // Both cut cells go to subset 0, the subset of their first triangles, as one piece; subset 1 is left with
        // nothing and gives no subset.
        {"two cells cut between two subsets", {subsetOf({0, 1, 5, 2, 6}, {0, 2}), subsetOf({0, 5, 4, 1, 6}, {1, 3})},
            {{0, 3, 1, 2}}},
        // Cell 0 goes to subset 1, the subset of its first triangle: subset 0 keeps cell 2, its list reordered by
        // the removal, and subset 1 holds cells 0 and 1, which share an edge.
        {"a cell handed to the other subset",
            {subsetOf({0, 5, 4, 2, 3, 7, 6}, {1, 4, 5}), subsetOf({0, 1, 5, 2, 6}, {0, 2, 3})}, {{5, 4}, {0, 3, 1, 2}}},
        // Subset 0 falls into two pieces once cell 1 has gone to subset 1.
        {"a subset split by what it lost",
            {subsetOf({0, 1, 5, 4, 6, 2, 3, 7}, {0, 1, 3, 4, 5}), subsetOf({1, 2, 6}, {2})}, {{0, 1}, {5, 4}, {2, 3}}},
    };
    // Each expected list can be read as a breadth first walk from its first triangle. From 0 it
    // reaches 3 across edge (1, 5) and 1 across (5, 0), then 2 from 3 across (1, 6), which gives
    // 0, 3, 1, 2. The lists 5, 4 come from a removal that fills the gap with the last entry:
    // taking 1 out of 1, 4, 5 leaves 5, 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Subsets result = kpGeom::polygonalPartition(*mesh, polygonOf, triAdjTrisOf(*mesh), c.subsets);
        std::vector<std::vector<int>> triangles;
        for (const auto& subset : result) {
            triangles.push_back(listOf(subset->triangles()));
            std::set<int> corners;
            for (int t : subset->triangles())
                corners.insert(std::begin(mesh->getTriangles()[t].v), std::end(mesh->getTriangles()[t].v));
            // A rebuilt subset must list exactly the corners of its own triangles, in rising order
            // and without repeats, which is how the set yields them.
            EXPECT_EQ(listOf(subset->vertices()), std::vector<int>(corners.begin(), corners.end()));
        }
        EXPECT_EQ(triangles, c.expectedTriangles);
    }
}

TEST(PolygonalPartition, RepairsAVertexBudgetPartitionOfQuads)
{
    const auto mesh = kpTest::torus(16, 10);
    const kpGeom::Remap polygonOf = addCellPolygons(*mesh);
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*mesh, adjTris);
    // This partition knows nothing of the quads, so its borders may run along their diagonals.
    const Subsets cut = kpGeom::MeshPartition(*mesh, adjTris, 15).partition();
    const Subsets result = kpGeom::polygonalPartition(*mesh, polygonOf, triAdjTrisOf(*mesh), cut);

    // -1 means not yet held, so a triangle found in two subsets stops the test at its second
    // holder.
    std::vector<int> holder(mesh->getNumTriangles(), -1);
    int index = 0;
    for (const auto& subset : result) {
        const std::vector<int> triangles = listOf(subset->triangles());
        EXPECT_TRUE(edgeConnected(*mesh, triangles)) << "subset " << index;
        for (int t : triangles) {
            ASSERT_EQ(holder[t], -1) << "triangle " << t << " is in two subsets";
            holder[t] = index;
        }
        ++index;
    }
    // The first triangle of a cell must have a holder and the second must have the same one.
    // Together this proves that every triangle is in some subset and that no cell is cut.
    for (int cell = 0; cell < mesh->getNumTriangles() / 2; ++cell) {
        EXPECT_GE(holder[2 * cell], 0);
        EXPECT_EQ(holder[2 * cell], holder[2 * cell + 1]) << "cell " << cell << " is cut";
    }
}

TEST(PolygonalPartition, RefusesTablesOfAnotherMesh)
{
    const auto mesh = kpTest::grid(3, 1);
    const kpGeom::Remap polygonOf = addCellPolygons(*mesh);
    const Subsets subsets {subsetOf({0, 1, 5}, {0})};
    // The grid has 3 cells and 6 triangles, numbered 0 to 5. The three calls offer a map for 5
    // triangles, a neighbour table for the 4 of a smaller grid, and a subset that names triangle
    // 6.
    EXPECT_THROW(
        kpGeom::polygonalPartition(*mesh, kpGeom::Remap(5, 3), triAdjTrisOf(*mesh), subsets), std::invalid_argument);
    EXPECT_THROW(kpGeom::polygonalPartition(*mesh, polygonOf, triAdjTrisOf(*kpTest::grid(2, 1)), subsets),
        std::invalid_argument);
    EXPECT_THROW(
        kpGeom::polygonalPartition(*mesh, polygonOf, triAdjTrisOf(*mesh), {subsetOf({0}, {6})}), std::invalid_argument);
}

TEST(FaceMapMeshPartition, GathersThePolygonsOfEachFace)
{
    const auto mesh = kpTest::grid(3, 1);
    const kpGeom::Remap polygonOf = addCellPolygons(*mesh);
    kpGeom::TopoMesh topo;
    // These faces serve only as keys for grouping; their shape has nothing to do with the grid.
    const auto a = topo.allocVertex({0, 0, 0}), b = topo.allocVertex({1, 0, 0}), c = topo.allocVertex({0, 1, 0}),
               d = topo.allocVertex({1, 1, 0});
    const kpGeom::TopoMeshFace first = topo.allocTriangle(a, b, c);
    const kpGeom::TopoMeshFace second = topo.allocTriangle(b, d, c);
    const kpGeom::TopoMeshFace unnamed = topo.allocTriangle(a, d, b);

    // Polygon 7 has no triangle.
    kp::unordered_map<int, kpGeom::TopoMeshFace> faceOf;
    faceOf[2] = second;
    faceOf[1] = first;
    faceOf[0] = second;
    faceOf[7] = second;
    kpGeom::FaceMapMeshPartition partition(*mesh, faceOf, polygonOf);
    kp::unordered_map<kpGeom::TopoMeshFace, kp::Reference<MeshSubset>> subsetOf;
    // This entry is left from before the call and matches no polygon. It must be gone afterwards,
    // which the size of 2 below confirms.
    subsetOf[unnamed] = nullptr;
    kpTest::DebugLines debug;
    const Subsets result = partition.partition(subsetOf, 4);

    ASSERT_EQ(result.size(), 2);
    // Face `second` was given polygons 2, 0 and 7. Polygon 2 brings triangles 4 and 5, polygon 0
    // brings 0 and 1, and polygon 7 adds nothing. The triangles stay grouped by polygon, while the
    // vertices are sorted.
    EXPECT_EQ(listOf(result.front()->triangles()), (std::vector<int> {4, 5, 0, 1}));
    EXPECT_EQ(listOf(result.front()->vertices()), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7}));
    // Polygon 1 alone belongs to `first`, with triangles 2 and 3.
    EXPECT_EQ(listOf(result.back()->triangles()), (std::vector<int> {2, 3}));
    EXPECT_EQ(listOf(result.back()->vertices()), (std::vector<int> {1, 2, 5, 6}));
    EXPECT_EQ(subsetOf.size(), 2);
    // The map leads to the same subset objects that the list holds, not to copies.
    EXPECT_EQ(subsetOf[second].get(), result.front().get());
    EXPECT_EQ(subsetOf[first].get(), result.back().get());
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_TRUE(debug.startsWith(0, "FaceMapMeshPartition: computed 2 subsets in "));

    // The caller's map is used up: its entries remain, but their faces are null.
    for (const auto& [polygon, face] : faceOf)
        EXPECT_TRUE(face.isNull()) << "polygon " << polygon;
    // With no face left to gather, a second run returns no subsets and also empties the map of
    // results from the first run.
    EXPECT_TRUE(partition.partition(subsetOf, 4).empty());
    EXPECT_TRUE(subsetOf.empty());
    // The triangle map must cover the mesh: this one has entries for 4 triangles, the grid has 6.
    EXPECT_THROW(kpGeom::FaceMapMeshPartition(*mesh, faceOf, kpGeom::Remap(4, 2)), std::invalid_argument);
}

} // namespace
