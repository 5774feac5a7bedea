/*
 * Turns polygons into triangles and checks the triangles, the map that leads from each back to its
 * polygon, and the notices. A mesh that has triangles already must be left alone, and one with a
 * bad polygon must gain none.
 */
#include "NoticeLog.h"

#include <kpGeom/core/MeshTriangulate.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSequence;
using kpGeom::MeshTriangle;
using kpGeom::Remap;

std::vector<MeshTriangle> trianglesOf(const CompactMesh& mesh)
{
    return {mesh.getTriangles(), mesh.getTriangles() + mesh.getNumTriangles()};
}

TEST(MeshTriangulate, FansEachPolygonFromItsFirstCorner)
{
    CompactMesh mesh(10);
    mesh.getPolys() = MeshSequence({{4, 9, 2, 7, 1}, {3, 5}, {0, 6, 8}});
    kpTest::NoticeLog notices(mesh);
    Remap polygonOf;
    kpGeom::meshTriangulate(mesh, polygonOf);
    // A polygon of n corners gives n - 2 triangles: 3 for the first, none for the pair {3, 5} and
    // 1 for the last. The map is therefore 0, 0, 0, 2 and skips polygon 1, yet its range still
    // counts 3 polygons.
    EXPECT_EQ(trianglesOf(mesh), (std::vector<MeshTriangle> {{{4, 9, 2}}, {{4, 2, 7}}, {{4, 7, 1}}, {{0, 6, 8}}}));
    ASSERT_EQ(polygonOf.domain(), 4);
    EXPECT_EQ(polygonOf.range(), 3);
    EXPECT_EQ(std::vector<int>(polygonOf.data(), polygonOf.data() + 4), (std::vector<int> {0, 0, 0, 2}));
    EXPECT_EQ(mesh.getNumPolys(), 3);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    EXPECT_EQ(notices.count(), 1) << "a cache must forget the mesh without triangles";
}

TEST(MeshTriangulate, AMeshWithTrianglesStaysAsItIs)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    const std::vector<MeshTriangle> before = trianglesOf(*mesh);
    kpTest::NoticeLog notices(*mesh);
    // An arbitrary map serves as a marker, so any write to it would show.
    Remap untouched(2, 1);
    kpGeom::meshTriangulate(*mesh, untouched);
    EXPECT_EQ(trianglesOf(*mesh), before);
    EXPECT_EQ(untouched, Remap(2, 1));
    EXPECT_EQ(notices.count(), 0);
}

TEST(MeshTriangulate, RefusesAPolygonOutsideTheMesh)
{
    CompactMesh mesh(3);
    // With 3 vertices the valid indices are 0 to 2, so corner 3 is outside.
    mesh.getPolys() = MeshSequence({{0, 1, 2, 3}});
    EXPECT_THROW(kpGeom::meshTriangulate(mesh), std::invalid_argument);
    EXPECT_EQ(mesh.getNumTriangles(), 0);
}

} // namespace
