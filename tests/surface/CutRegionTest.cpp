#include <kpGeom/surface/CutRegion.h>

#include "MeshShapes.h"
#include "TopoMeshShapes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using kpGeom::CompactMesh;
using kpGeom::CutRegion;
using kpGeom::TopoMesh;
using kpGeom::TopoMeshFace;
using kpTest::MeshRef;

namespace {

// The grid of `cells` × `cells` without the 2 × 2 blocks of cells whose lower left cells are listed.
MeshRef gridWithHoles(int cells, const std::vector<std::pair<int, int>>& holes)
{
    const MeshRef grid = kpTest::grid(cells, cells);
    std::vector<int> indices;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            bool inHole = false;
            for (const auto& [hi, hj] : holes)
                inHole = inHole || (i - hi >= 0 && i - hi < 2 && j - hj >= 0 && j - hj < 2);
            if (inHole)
                continue;
            for (int k = 0; k < 2; ++k) {
                const auto& triangle = grid->getTriangles()[2 * (j * cells + i) + k];
                indices.insert(indices.end(), triangle.v, triangle.v + 3);
            }
        }
    const auto xyz = grid->vertexCoordinates();
    return MeshRef(new CompactMesh(std::vector<float>(xyz.begin(), xyz.end()), indices));
}

// Checks that the regions split the faces of `mesh` without overlap and returns their number.
int checkedRegionCount(const TopoMesh& mesh, const kp::vector<kp::unordered_set<TopoMeshFace>>& regions)
{
    std::set<TopoMeshFace> seen;
    int total = 0;
    for (const auto& region : regions) {
        EXPECT_FALSE(region.empty());
        for (const TopoMeshFace f : region)
            EXPECT_TRUE(seen.insert(f).second) << "a face lies in two regions";
        total += region.size();
    }
    EXPECT_EQ(total, mesh.numFaces());
    return static_cast<int>(regions.size());
}

} // namespace

TEST(CutRegion, CutsJoinTheLoopsInACycle)
{
    // Two loops (an annulus) or three (a square with two holes): the cycle of cuts leaves two regions.
    const MeshRef twoGrids = [] {
        const MeshRef a = kpTest::grid(3, 3);
        std::vector<float> xyz(a->vertexCoordinates().begin(), a->vertexCoordinates().end());
        std::vector<int> indices(a->triangleIndices().begin(), a->triangleIndices().end());
        const int n = a->getNumVertices();
        for (int v = 0; v < n; ++v)
            xyz.insert(xyz.end(), {xyz[3 * v] + 3, xyz[3 * v + 1], xyz[3 * v + 2]});
        for (const int v : a->triangleIndices())
            indices.push_back(v + n);
        return MeshRef(new CompactMesh(xyz, indices));
    }();
    struct Case {
        const char* name;
        MeshRef mesh;
        int regions;
    };
    for (const Case& c : {
             Case {"annulus", kpTest::cylinder(16, 5), 2},
             Case {"two holes", gridWithHoles(14, {{3, 4}, {9, 7}}), 2},
             Case {"three holes", gridWithHoles(16, {{2, 2}, {11, 3}, {6, 11}}), 2},
             Case {"one loop", kpTest::grid(5, 5), 1},
             Case {"no loop", kpTest::torus(12, 8), 1},
             Case {"two pieces", twoGrids, 2},
         }) {
        SCOPED_TRACE(c.name);
        TopoMesh mesh;
        kpTest::topoMeshOf(*c.mesh, mesh);
        kp::vector<kp::unordered_set<TopoMeshFace>> regions(3);
        CutRegion cutter(mesh);
        ASSERT_TRUE(cutter.cutIt(regions));
        EXPECT_EQ(checkedRegionCount(mesh, regions), c.regions);
    }
}

TEST(CutRegion, EndsOnAwkwardRegions)
{
    // Holes next to one another and to the border, and the meshes every operation must survive: the cut ends,
    // and when it succeeds the regions split the faces.
    std::vector<kpTest::NamedMesh> shapes = kpTest::awkwardShapes();
    shapes.push_back(
        kpTest::named("crowded holes", gridWithHoles(12, {{0, 0}, {3, 0}, {3, 3}, {6, 1}, {9, 9}, {6, 6}})));
    shapes.push_back(kpTest::named("open tube", kpTest::cylinder(5, 1)));
    for (const auto& [name, shape] : shapes) {
        SCOPED_TRACE(name);
        TopoMesh mesh;
        kpTest::topoMeshOf(*shape, mesh);
        kp::vector<kp::unordered_set<TopoMeshFace>> regions;
        if (CutRegion(mesh).cutIt(regions))
            checkedRegionCount(mesh, regions);
        else
            EXPECT_TRUE(regions.empty());
    }
}

TEST(CutRegion, EmptyMeshHasNoRegion)
{
    TopoMesh mesh;
    kp::vector<kp::unordered_set<TopoMeshFace>> regions(2);
    EXPECT_TRUE(CutRegion(mesh).cutIt(regions));
    EXPECT_TRUE(regions.empty());
}
