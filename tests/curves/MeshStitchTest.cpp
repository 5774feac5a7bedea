#include <MeshCheck.h>
#include <MeshShapes.h>
#include <MeshedApart.h>

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/curves/MeshStitch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using namespace kpTest;
using kpGeom::CompactMesh;

namespace {

constexpr double seamTolerance = 0.1;

bool stitch(CompactMesh& mesh, double tolerance)
{
    kpGeom::SimpleMeshCache cache;
    return kpGeom::meshStitch(mesh, cache.getAdjTris(mesh), cache.getBoundaries(mesh), tolerance, seamTolerance);
}

// The closed, consistently oriented surface of the expected shape and volume. Which way it faces is the way most
// patches faced: the stitch turns over at most half of them.
void expectClosedSurface(const CompactMesh& mesh, int eulerChar, double volume, double volumeTolerance)
{
    EXPECT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(checkClosedAndOriented(mesh), "");
    EXPECT_EQ(eulerCharacteristic(mesh), eulerChar);
    EXPECT_NEAR(std::abs(signedVolume(mesh)), volume, volumeTolerance);
}

// The stitch's promise: every pair of coincident boundary sides (within `pairTolerance`) on two different loops is
// joined, no triangle goes, the area stays and the mesh is whole.
void expectPairsJoined(CompactMesh& mesh, double tolerance, double pairTolerance, int expectedPairs)
{
    const BoundaryPairs before = coincidentBoundaryPairs(mesh, pairTolerance);
    EXPECT_EQ(static_cast<int>(before.between.size()), expectedPairs);
    const int triangles = mesh.getNumTriangles();
    const double area = kpTest::area(mesh);
    ASSERT_TRUE(stitch(mesh, tolerance));
    EXPECT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(openSides(mesh, before.between, pairTolerance), 0);
    EXPECT_TRUE(coincidentBoundaryPairs(mesh, pairTolerance).between.empty());
    EXPECT_GE(mesh.getNumTriangles(), triangles);
    EXPECT_NEAR(kpTest::area(mesh), area, 1e-5 * area);
}

// A triangle as the positions of its corners, from its least corner on, in winding order.
using PositionTriangle = std::array<std::array<float, 3>, 3>;

PositionTriangle trianglePositions(const CompactMesh& mesh, int t)
{
    PositionTriangle corners;
    for (int k = 0; k < 3; ++k) {
        const kpGeom::MeshVertex& p = mesh.getVertices()[mesh.getTriangles()[t][k]];
        corners[k] = {p.x, p.y, p.z};
    }
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    return corners;
}

std::multiset<PositionTriangle> trianglesByPosition(const CompactMesh& mesh)
{
    std::multiset<PositionTriangle> triangles;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        triangles.insert(trianglePositions(mesh, t));
    return triangles;
}

// Faces of the unit cube pulled in by `gap`: stitched, their seams lie on one face or the other, so the volume
// is that of the cube up to the gaps.
TEST(MeshStitch, CubeFacesOfDifferentResolutionsBecomeACube)
{
    const double gap = 0.004;
    for (const auto& [name, cells, reversed] : {
             std::tuple("all facing out", std::array {3, 4, 5, 6, 7, 2}, std::array<bool, 6> {}),
             std::tuple(
                 "two reversed", std::array {5, 3, 8, 4, 6, 5}, std::array {false, true, false, false, true, false}),
             std::tuple("equal resolutions", std::array {4, 4, 4, 4, 4, 4}, std::array<bool, 6> {}),
         }) {
        SCOPED_TRACE(name);
        MeshRef mesh = cubeFaces(cells, gap, reversed);
        ASSERT_TRUE(stitch(*mesh, 0.05));
        expectClosedSurface(*mesh, 2, 1.0, 8 * gap);
    }
}

TEST(MeshStitch, TwoHemispheresBecomeASphere)
{
    MeshRef north = hemisphere(24, 8, true);
    MeshRef south = hemisphere(17, 6, false);
    Patchwork patches;
    patches.add(*north);
    patches.add(*south);
    MeshRef mesh = patches.mesh();
    // The equator plane holds the origin, so the open halves' volumes add up to the sphere's.
    const double volume = signedVolume(*north) + signedVolume(*south);
    ASSERT_TRUE(stitch(*mesh, 0.05));
    expectClosedSurface(*mesh, 2, volume, 0.01);
    EXPECT_GT(signedVolume(*mesh), 0);
}

// Two patches that share half an edge, and three that meet in a T: they join where they touch, and the rest
// of their boundaries stays open as one loop.
TEST(MeshStitch, PatchesJoinWhereTheyTouch)
{
    const kpLinear::Vector x(1, 0, 0), y(0, 1, 0);
    Patchwork halfEdge;
    halfEdge.addPatch({0, 0, 0}, x, y, 4, 4);
    halfEdge.addPatch({1.001, 0.5, 0}, x, y, 7, 5);
    Patchwork tee;
    tee.addPatch({0, 0, 0}, x, y, 4, 3);
    tee.addPatch({1.001, 0, 0}, x, y, 6, 5);
    tee.addPatch({0, 1.001, 0}, 2.001 * x, y, 9, 3);
    for (const auto& [name, mesh, area] :
        {std::tuple("half an edge", halfEdge.mesh(), 2.0), std::tuple("a T", tee.mesh(), 4.002)}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(stitch(*mesh, 0.02));
        EXPECT_EQ(checkMesh(*mesh), "");
        EXPECT_EQ(boundaryLoops(*mesh), 1);
        EXPECT_EQ(eulerCharacteristic(*mesh), 1);
        EXPECT_NEAR(kpTest::area(*mesh), area, 0.01);
    }
}

// Patches that share corner vertices by index, so that fans of two patches touch at both ends of every seam:
// each seam is zipped, and the squares become one square with one boundary loop.
TEST(MeshStitch, SeamsBetweenSharedCornersAreJoined)
{
    MeshRef mesh = squaresSharingCorners();
    expectPairsJoined(*mesh, 0.02, 1e-6, 14);
    EXPECT_EQ(boundaryLoops(*mesh), 1);
    EXPECT_EQ(eulerCharacteristic(*mesh), 1);
}

// A loop that passes one place twice, round a slit between two patches that share its ends by index: the seam
// beside it runs through that place, on one side of the slit to the other, and is joined along its length; the
// slit, which lies along one loop, stays open.
TEST(MeshStitch, SeamPastASlitIsJoinedAndTheSlitStays)
{
    MeshRef mesh = slitBesideARectangle();
    EXPECT_EQ(coincidentBoundaryPairs(*mesh, 1e-6).within, 2);
    expectPairsJoined(*mesh, 0.02, 1e-6, 6);
    EXPECT_EQ(coincidentBoundaryPairs(*mesh, 1e-6).within, 2);
    // The rectangle's seven vertices on the seam went into the squares' seven; the squares still share (0, 1).
    EXPECT_EQ(mesh->getNumVertices(), 16 + 16 - 3 + 4 * 7 - 7);
    EXPECT_EQ(boundaryLoops(*mesh), 2); // the border, and the slit inside
    EXPECT_EQ(eulerCharacteristic(*mesh), 0);
}

// Near a crossing at angle a two boundaries stay within the tolerance for 2 tol / sin a, long enough to pass for a
// seam, but they do not run along each other: the squares are joined, the crossing rectangle is left as it was.
TEST(MeshStitch, BoundariesThatCrossAreNoSeam)
{
    for (const double degrees : {30.0, 60.0}) {
        SCOPED_TRACE(degrees);
        MeshRef mesh = squaresAndACrossing(degrees * std::numbers::pi / 180);
        const CompactMesh before = *mesh;
        // The rectangle's 12 triangles come last, on its 12 vertices.
        const int rectangle = before.getNumTriangles() - 12;
        expectPairsJoined(*mesh, 0.02, 1e-6, 4);
        EXPECT_EQ(boundaryLoops(*mesh), 2);
        EXPECT_EQ(eulerCharacteristic(*mesh), 2);
        const auto after = trianglesByPosition(*mesh);
        for (int t = rectangle; t < before.getNumTriangles(); ++t)
            EXPECT_EQ(after.count(trianglePositions(before, t)), 1) << "triangle " << t << " of the rectangle";
    }
}

// A tube wound the wrong way between two caps: both of its loops are flagged, and it must turn over once.
TEST(MeshStitch, PatchWithTwoFlaggedLoopsTurnsOnce)
{
    const kpLinear::Vector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    Patchwork patches;
    patches.addPatch({0, 0, 0}, y, x, 4, 4); // bottom, facing -z
    patches.addPatch({0, 0, 1}, x, y, 5, 5); // top, facing +z
    Patchwork side;
    side.addPatch({0, 0, 0.002}, x, 0.996 * z, 3, 4);
    side.addPatch({1, 0, 0.002}, y, 0.996 * z, 3, 4);
    side.addPatch({1, 1, 0.002}, -1 * x, 0.996 * z, 3, 4);
    side.addPatch({0, 1, 0.002}, -1 * y, 0.996 * z, 3, 4);
    MeshRef tube = side.mesh();
    ASSERT_TRUE(stitch(*tube, 0.01)); // one patch with two loops
    ASSERT_EQ(boundaryLoops(*tube), 2);
    patches.add(*tube, true);
    MeshRef mesh = patches.mesh();
    // Whatever the caller had selected: every triangle of every patch counts.
    mesh->getSelectedTriangles().setBit(0);
    mesh->getSelectedTriangles().setBit(mesh->getNumTriangles() - 1);
    ASSERT_TRUE(stitch(*mesh, 0.02));
    expectClosedSurface(*mesh, 2, 1.0, 0.01);
}

TEST(MeshStitch, RandomResolutionsGapsAndReversals)
{
    std::mt19937 random(12);
    int stitched = 0;
    const int rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::array<int, 6> cells;
        std::array<bool, 6> reversed;
        for (int k = 0; k < 6; ++k) {
            cells[k] = std::uniform_int_distribution(1, 12)(random);
            reversed[k] = std::uniform_int_distribution(0, 3)(random) == 0;
        }
        const double gap = std::uniform_real_distribution(0.0, 0.012)(random);
        MeshRef mesh = cubeFaces(cells, gap, reversed);
        const int triangles = mesh->getNumTriangles();
        if (stitch(*mesh, 0.05)) {
            ++stitched;
            expectClosedSurface(*mesh, 2, 1.0, 8 * gap + 1e-6);
        } else {
            EXPECT_EQ(checkMesh(*mesh), "");
            EXPECT_EQ(mesh->getNumTriangles(), triangles);
        }
    }
    EXPECT_EQ(stitched, rounds);
}

// A Moebius strip in three patches meshed apart: no choice of which patches to turn over orients all three
// seams.
MeshRef moebiusInThreePatches()
{
    std::vector<float> positions;
    std::vector<int> indices;
    const int cellsU = 12, cellsV = 3;
    for (int patch = 0; patch < 3; ++patch) {
        const int first = static_cast<int>(positions.size() / 3);
        for (int j = 0; j <= cellsV; ++j)
            for (int i = 0; i <= cellsU; ++i) {
                const double u = 2 * std::numbers::pi * (patch + 0.002 + 0.996 * i / cellsU) / 3;
                const double v = -0.3 + 0.6 * j / cellsV;
                const double r = 1 + v * std::cos(u / 2);
                positions.insert(
                    positions.end(), {float(r * std::cos(u)), float(r * std::sin(u)), float(v * std::sin(u / 2))});
            }
        for (int j = 0; j < cellsV; ++j)
            for (int i = 0; i < cellsU; ++i) {
                const int a = first + j * (cellsU + 1) + i, b = a + 1, c = b + cellsU + 1, d = a + cellsU + 1;
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
    }
    return MeshRef(new CompactMesh(positions, indices));
}

TEST(MeshStitch, FailsAndLeavesTheMeshAsItWas)
{
    const kpLinear::Vector x(1, 0, 0), y(0, 1, 0);
    Patchwork tiny;
    tiny.addPatch({0, 0, 0}, x, y, 3, 3);
    tiny.addPatch({1.001, 0, 0}, 0.001 * x, 0.001 * y, 1, 1); // a loop of far fewer than ten samples
    Patchwork apart;
    apart.addPatch({0, 0, 0}, x, y, 3, 3);
    apart.addPatch({1.001, 0, 0}, x, y, 4, 4);
    const double tooSmall = 1e-12;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [name, mesh, tolerance] : {
             std::tuple("one boundary", grid(4, 4), 0.05),
             std::tuple("no consistent orientation", moebiusInThreePatches(), 0.05),
             std::tuple("one loop too short", tiny.mesh(), 0.05),
             std::tuple("tolerance zero", apart.mesh(), 0.0),
             std::tuple("tolerance negative", apart.mesh(), -1.0),
             std::tuple("tolerance not a number", apart.mesh(), nan),
             std::tuple("tolerance infinite", apart.mesh(), std::numeric_limits<double>::infinity()),
             std::tuple("too many samples", apart.mesh(), tooSmall),
         }) {
        SCOPED_TRACE(name);
        const CompactMesh before = *mesh;
        EXPECT_FALSE(stitch(*mesh, tolerance));
        EXPECT_EQ(checkMesh(*mesh), "");
        ASSERT_EQ(mesh->getNumTriangles(), before.getNumTriangles());
        EXPECT_TRUE(
            std::equal(mesh->getTriangles(), mesh->getTriangles() + before.getNumTriangles(), before.getTriangles(),
                [](const auto& a, const auto& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }));
    }
}

TEST(MeshStitch, EndsOnAwkwardMeshes)
{
    for (const auto& [name, mesh] : awkwardShapes()) {
        SCOPED_TRACE(name);
        stitch(*mesh, 0.05);
        EXPECT_EQ(checkMesh(*mesh), "");
    }
    // Two patches side by side, one with a vertex that is not finite on its boundary.
    Patchwork patches;
    patches.addPatch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 3);
    patches.addPatch({1.001, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4, 4);
    MeshRef mesh = patches.mesh();
    mesh->getVertices()[20].x = std::numeric_limits<float>::quiet_NaN();
    stitch(*mesh, 0.05);
    EXPECT_EQ(checkMesh(*mesh), "");

    // A closed cone of three triangles that touches the seam at one vertex of the coarser patch, listed first so
    // that its fan is the one the half-edge copy reaches from that vertex: zipping the vertex away would leave the
    // patch's triangles on a deleted vertex.
    const MeshRef apart = patches.mesh();
    const auto coordinates = apart->vertexCoordinates();
    std::vector<float> positions(coordinates.begin(), coordinates.end());
    const int tip = apart->getNumVertices();
    int pinch = -1;
    for (int v = 0; v < tip; ++v)
        if (positions[3 * v] == 1.0f && std::abs(positions[3 * v + 1] - 2.0f / 3.0f) < 1e-6f)
            pinch = v;
    ASSERT_GE(pinch, 0);
    const float py = positions[3 * pinch + 1];
    positions.insert(positions.end(), {0.7f, py, 0.5f, 0.7f, py + 0.2f, 0.5f, 0.7f, py - 0.2f, 0.5f});
    std::vector<int> corners {pinch, tip, tip + 1, pinch, tip + 2, tip, pinch, tip + 1, tip + 2};
    const auto patchCorners = apart->triangleIndices();
    corners.insert(corners.end(), patchCorners.begin(), patchCorners.end());
    CompactMesh pinched(positions, corners);
    stitch(pinched, 0.05);
    EXPECT_EQ(checkMesh(pinched), "");
}

TEST(MeshStitch, RejectsTablesOfAnotherMesh)
{
    MeshRef mesh = cubeFaces({2, 2, 2, 2, 2, 2}, 0.001);
    MeshRef other = grid(2, 2);
    kpGeom::SimpleMeshCache cache;
    EXPECT_THROW(kpGeom::meshStitch(*mesh, cache.getAdjTris(*other), cache.getBoundaries(*mesh), 0.05, 0.1),
        std::invalid_argument);
    EXPECT_THROW(kpGeom::meshStitch(*mesh, cache.getAdjTris(*mesh), nullptr, 0.05, 0.1), std::invalid_argument);
}

TEST(MeshStitch, SameInputSameOutput)
{
    MeshRef first = cubeFaces({3, 5, 4, 6, 2, 7}, 0.003, {false, true, false, false, false, true});
    MeshRef second = cubeFaces({3, 5, 4, 6, 2, 7}, 0.003, {false, true, false, false, false, true});
    ASSERT_TRUE(stitch(*first, 0.05));
    ASSERT_TRUE(stitch(*second, 0.05));
    ASSERT_EQ(first->getNumVertices(), second->getNumVertices());
    ASSERT_EQ(first->getNumTriangles(), second->getNumTriangles());
    EXPECT_EQ(0,
        std::memcmp(first->getVertices(), second->getVertices(), sizeof(kpGeom::MeshVertex) * first->getNumVertices()));
    EXPECT_EQ(0,
        std::memcmp(
            first->getTriangles(), second->getTriangles(), sizeof(kpGeom::MeshTriangle) * first->getNumTriangles()));
}

} // namespace
