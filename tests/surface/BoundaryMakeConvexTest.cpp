#include <MeshCheck.h>
#include <MeshShapes.h>
#include <NoticeLog.h>
#include <gtest/gtest.h>
#include <kpGeom/surface/BoundaryMakeConvex.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

/// A planar fan facing +z around the origin whose rim is a regular polygon of `n` corners, except that corner
/// `dent` is pulled in to `dentRadius` of the unit radius.
MeshRef dentedDisk(int n, double dentRadius, int dent = 0)
{
    std::vector<float> positions = {0, 0, 0};
    std::vector<int> corners;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n;
        const double r = k == dent ? dentRadius : 1.0;
        positions.insert(positions.end(), {float(r * std::cos(a)), float(r * std::sin(a)), 0.0f});
        corners.insert(corners.end(), {0, 1 + k, 1 + (k + 1) % n});
    }
    return MeshRef(new CompactMesh(positions, corners));
}

/// How far the rim of a dented disk turns away from the mesh at its dent: the angle between the edges there.
double dentTurn(const CompactMesh& disk, int n)
{
    const kpLinear::Point prev = disk.getVertices()[n].asPoint();
    const kpLinear::Point dent = disk.getVertices()[1].asPoint();
    const kpLinear::Point next = disk.getVertices()[2].asPoint();
    return kpLinear::angle(dent - prev, next - dent);
}

TEST(BoundaryMakeConvex, ConvexLoopKeepsEveryCorner)
{
    const MeshRef disk = dentedDisk(12, 1.0);
    const int triangles = disk->getNumTriangles();
    kpTest::NoticeLog notices(*disk);
    kp::vector<int> kept;
    EXPECT_EQ(meshBoundaryMakeConvex(*disk, kept), 0);
    EXPECT_EQ(disk->getNumTriangles(), triangles);
    EXPECT_EQ(kept.size(), 12);
    EXPECT_EQ(notices.count(), 1);
}

TEST(BoundaryMakeConvex, NotchOfAnLGetsOneTriangle)
{
    // A 2 × 2 grid without its upper right cell: the loop turns away from the mesh at the middle vertex 4.
    const MeshRef grid = kpTest::grid(2, 2);
    const std::vector<int> corners(grid->triangleIndices().begin(), grid->triangleIndices().begin() + 18);
    const std::vector<float> positions(grid->vertexCoordinates().begin(), grid->vertexCoordinates().end());
    CompactMesh mesh(positions, corners);
    mesh.resizeVertexArray(8); // vertex 8, the upper right corner, went with its cell
    kp::vector<int> kept;
    ASSERT_EQ(meshBoundaryMakeConvex(mesh, kept), 0);
    EXPECT_EQ(mesh.getNumTriangles(), 7);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 4), 0);
    EXPECT_EQ(kept.size(), 7);
    EXPECT_NEAR(kpTest::area(mesh), 0.875, 1e-12);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    // The new triangle (7, 4, 5) faces the way the grid does.
    const MeshTriangle& added = mesh.getTriangles()[6];
    const kpLinear::Point a = mesh.getVertices()[added[0]].asPoint();
    const kpLinear::Point b = mesh.getVertices()[added[1]].asPoint();
    const kpLinear::Point c = mesh.getVertices()[added[2]].asPoint();
    EXPECT_GT(cross(b - a, c - a).z, 0);
}

TEST(BoundaryMakeConvex, EighthOfPiSparesShallowNotches)
{
    struct Case {
        double dentRadius;
        bool cutAtEighthOfPi;
    };
    for (const Case& row : {Case {0.97, false}, Case {0.8, true}}) {
        SCOPED_TRACE(row.dentRadius);
        const int n = 40;
        const MeshRef disk = dentedDisk(n, row.dentRadius);
        const double turn = dentTurn(*disk, n);
        ASSERT_EQ(turn > std::numbers::pi / 8, row.cutAtEighthOfPi) << "the fixture no longer shows the case";

        MeshRef zeDuzo(new CompactMesh(*disk));
        kp::vector<int> kept;
        EXPECT_EQ(meshBoundaryMakeConvexForZeDuzo(*zeDuzo, kept), 0);
        EXPECT_EQ(zeDuzo->getNumTriangles(), n + (row.cutAtEighthOfPi ? 1 : 0));
        EXPECT_EQ(std::count(kept.begin(), kept.end(), 1), row.cutAtEighthOfPi ? 0 : 1);

        // Without a limit every dent is cut, however shallow.
        EXPECT_EQ(meshBoundaryMakeConvex(*disk, kept), 0);
        EXPECT_EQ(disk->getNumTriangles(), n + 1);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), 1), 0);
        EXPECT_EQ(kpTest::checkMesh(*disk), "");
    }
}

TEST(BoundaryMakeConvex, LoopCounts)
{
    // Two loops: the single-loop entry refuses; the other treats only loops of more than 32 vertices.
    for (int slices : {20, 40}) {
        SCOPED_TRACE(slices);
        const MeshRef tube = kpTest::cylinder(slices, 3);
        const int triangles = tube->getNumTriangles();
        kpTest::NoticeLog notices(*tube);
        kp::vector<int> kept = {-7};
        EXPECT_EQ(meshBoundaryMakeConvex(*tube, kept), -1);
        EXPECT_EQ(kept, kp::vector<int>({-7}));
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(meshBoundaryMakeConvexForZeDuzo(*tube, kept), 0);
        // A straight tube's rims turn within the planes of their triangles by nothing.
        EXPECT_EQ(tube->getNumTriangles(), triangles);
        EXPECT_EQ(notices.count(), slices > 32 ? 2 : 0);
    }
    const MeshRef closed = kpTest::sphere(8, 4);
    kp::vector<int> kept;
    EXPECT_EQ(meshBoundaryMakeConvex(*closed, kept), -1);
    EXPECT_EQ(meshBoundaryMakeConvexForZeDuzo(*closed, kept), 0);
}

TEST(BoundaryMakeConvex, AwkwardMeshesStayWhole)
{
    for (const auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        kp::vector<int> kept;
        meshBoundaryMakeConvex(*mesh, kept);
        meshBoundaryMakeConvexForZeDuzo(*mesh, kept);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    }
}

} // namespace
