#include <MeshCheck.h>
#include <MeshShapes.h>
#include <NoticeLog.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/surface/HoleFill.h>
#include <kpMesh/MeshModification.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

struct Derived {
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
    MeshBoundaries boundaries;
};

Derived derive(const CompactMesh& mesh)
{
    Derived d;
    meshAdjTris(mesh, d.adjTris);
    meshAdjVertices(mesh, d.adjTris, d.adjVertices);
    meshComputeBoundary(mesh, d.adjTris, d.adjVertices, d.boundaries);
    return d;
}

enum class Loops { all, butTheLongest };

/// The loops to fill: all, or all but the longest (the outer border of a sheet).
kp::list<int> loopsOf(const MeshBoundaries& boundaries, Loops which = Loops::all)
{
    int longest = -1;
    for (int k = 0; k < boundaries.size(); ++k)
        if (longest < 0 || boundaries.getLength(k) > boundaries.getLength(longest))
            longest = k;
    kp::list<int> holes;
    for (int k = 0; k < boundaries.size(); ++k)
        if (which == Loops::all || k != longest)
            holes.push_back(k);
    return holes;
}

int fill(CompactMesh& mesh, HoleQuality quality, Loops which = Loops::all)
{
    const Derived d = derive(mesh);
    kpUtil::Progress progress;
    return meshHoleFill(mesh, d.adjTris, d.adjVertices, d.boundaries, loopsOf(d.boundaries, which), quality, progress);
}

/// `mesh` without the triangles that have a corner for which `cut` holds, and without the vertices left unused.
MeshRef withoutTriangles(const CompactMesh& mesh, const std::function<bool(const kpLinear::Point&)>& cut)
{
    const MeshVertex* vertices = mesh.getVertices();
    std::vector<int> index(mesh.getNumVertices(), -1);
    std::vector<float> positions;
    std::vector<int> corners;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& triangle = mesh.getTriangles()[t];
        if (cut(vertices[triangle[0]].asPoint()) || cut(vertices[triangle[1]].asPoint()) ||
            cut(vertices[triangle[2]].asPoint()))
            continue;
        for (int c = 0; c < 3; ++c) {
            int& v = index[triangle[c]];
            if (v < 0) {
                v = static_cast<int>(positions.size() / 3);
                for (int k = 0; k < 3; ++k)
                    positions.push_back(vertices[triangle[c]][k]);
            }
            corners.push_back(v);
        }
    }
    return MeshRef(new CompactMesh(positions, corners));
}

double longestEdge(const CompactMesh& mesh)
{
    double longest = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int c = 0; c < 3; ++c)
            longest = std::max(longest,
                kpLinear::distance(mesh.getVertices()[mesh.getTriangles()[t][c]].asPoint(),
                    mesh.getVertices()[mesh.getTriangles()[t][(c + 1) % 3]].asPoint()));
    return longest;
}

bool sameArrays(const CompactMesh& a, const CompactMesh& b)
{
    return std::ranges::equal(a.vertexCoordinates(), b.vertexCoordinates()) &&
        std::ranges::equal(a.triangleIndices(), b.triangleIndices());
}

constexpr double radius = 10.0;

/// A sphere without the triangles within 20 degrees of its north pole: one loop of 48 vertices at 22.5 degrees.
/// Its rings there lie about as far apart as the vertices of a ring, as the even weights of fairing assume.
MeshRef sphereWithoutCap()
{
    const MeshRef sphere = kpTest::sphere(48, 48, radius);
    const double limit = std::cos(20.0 * std::numbers::pi / 180.0);
    return withoutTriangles(*sphere, [&](const kpLinear::Point& p) { return p.z / radius > limit; });
}

/// A 12 × 4 grid with three hexagonal holes: the stars of three interior vertices far apart.
MeshRef gridWithThreeHoles()
{
    const MeshRef grid = kpTest::grid(12, 4);
    return withoutTriangles(*grid, [](const kpLinear::Point& p) {
        const bool middleRow = std::abs(p.y - 0.5) < 1e-6;
        const double x = p.x * 12;
        return middleRow && (std::abs(x - 2) < 1e-6 || std::abs(x - 6) < 1e-6 || std::abs(x - 10) < 1e-6);
    });
}

/// A 12 × 12 grid without three wedges of triangles round its middle vertex (0.5, 0.5): three holes that meet at
/// that vertex, where the three fans of triangles between them touch.
MeshRef gridWithThreeHolesThroughOneVertex()
{
    const MeshRef grid = kpTest::grid(12, 12);
    const MeshVertex* vertices = grid->getVertices();
    std::vector<int> corners;
    for (int t = 0; t < grid->getNumTriangles(); ++t) {
        const MeshTriangle& triangle = grid->getTriangles()[t];
        kpLinear::Vector centre(0, 0, 0);
        for (int c = 0; c < 3; ++c)
            centre += (vertices[triangle[c]].asPoint() - kpLinear::Point(0.5, 0.5, 0)) / 3.0;
        const double turn = std::atan2(centre.y, centre.x) / (2 * std::numbers::pi) * 6;
        const bool cut = centre.length() < 0.2 && static_cast<int>(std::floor(turn + 6)) % 2 == 0;
        if (!cut)
            corners.insert(corners.end(), {triangle[0], triangle[1], triangle[2]});
    }
    const auto coordinates = grid->vertexCoordinates();
    return MeshRef(new CompactMesh(std::vector<float>(coordinates.begin(), coordinates.end()), corners));
}

// The table's walk round the holes goes on in another fan at the middle vertex or stops there: every hole is closed
// all the same, each by a patch in the plane.
TEST(HoleFill, ClosesEveryHoleThroughOneVertexAtEveryQuality)
{
    for (HoleQuality quality : {HoleQuality::Triangulate, HoleQuality::Refine, HoleQuality::Fair}) {
        SCOPED_TRACE(static_cast<int>(quality));
        const MeshRef mesh = gridWithThreeHolesThroughOneVertex();
        ASSERT_LT(kpTest::area(*mesh), 0.95);
        const int filled = fill(*mesh, quality, Loops::butTheLongest);
        EXPECT_GE(filled, 1);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        EXPECT_EQ(kpTest::boundaryLoops(*mesh), 1);
        EXPECT_EQ(kpTest::eulerCharacteristic(*mesh), 1);
        EXPECT_NEAR(kpTest::area(*mesh), 1.0, 1e-6);
        for (int v = 0; v < mesh->getNumVertices(); ++v)
            EXPECT_NEAR(mesh->getVertices()[v].z, 0.0f, 1e-6f);
    }
}

TEST(HoleFill, ClosesACapCutFromASphereAtEveryQuality)
{
    struct Case {
        const char* name;
        HoleQuality quality;
        bool userSelection;
    };
    for (const Case& row :
        {Case {"triangulated", HoleQuality::Triangulate, false}, Case {"refined", HoleQuality::Refine, false},
            Case {"faired", HoleQuality::Fair, false}, Case {"faired, all triangles selected", HoleQuality::Fair, true},
            Case {"a quality beyond the list", static_cast<HoleQuality>(7), false}}) {
        SCOPED_TRACE(row.name);
        const MeshRef mesh = sphereWithoutCap();
        if (row.userSelection) {
            mesh->getSelectedTriangles().setAll();
            mesh->getSelectedVertices().setAll();
        }
        const int vertices = mesh->getNumVertices();
        const int triangles = mesh->getNumTriangles();
        const double longestBefore = longestEdge(*mesh);
        const MeshRef again(new CompactMesh(*mesh));

        ASSERT_EQ(fill(*mesh, row.quality), 1);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        EXPECT_EQ(kpTest::checkClosedAndOriented(*mesh), "");
        EXPECT_EQ(kpTest::eulerCharacteristic(*mesh), 2);
        // No triangle of the surface went: every one of them is still there, and the patch comes on top.
        EXPECT_GE(mesh->getNumTriangles(), triangles + 46);
        double worst = 0;
        for (int v = 0; v < mesh->getNumVertices(); ++v)
            worst = std::max(
                worst, std::abs(kpLinear::distance(mesh->getVertices()[v].asPoint(), kpLinear::Point {}) - radius));
        if (row.quality == HoleQuality::Triangulate) {
            EXPECT_EQ(mesh->getNumVertices(), vertices);
            EXPECT_EQ(mesh->getNumTriangles(), triangles + 46);
        } else {
            EXPECT_GT(mesh->getNumVertices(), vertices);
            EXPECT_LE(longestEdge(*mesh), 2 * longestBefore);
        }
        // A flat patch sinks to cos(22.5 degrees) of the radius at its middle; the faired one follows the sphere.
        if (row.quality == HoleQuality::Refine) {
            EXPECT_GT(worst, 0.05 * radius);
        } else if (row.quality != HoleQuality::Triangulate) {
            EXPECT_LT(worst, 0.02 * radius);
        }

        ASSERT_EQ(fill(*again, row.quality), 1);
        EXPECT_TRUE(sameArrays(*mesh, *again)) << "two runs differ";
    }
}

// The fairing's system grows with the model's size; at any size the patch follows the sphere as it does at 10.
TEST(HoleFill, FairedPatchFollowsTheSurfaceAtEverySize)
{
    for (double size : {0x1p-20, 0x1p-10, 0x1p10, 0x1p20}) {
        SCOPED_TRACE(size);
        const MeshRef mesh = sphereWithoutCap();
        for (int v = 0; v < mesh->getNumVertices(); ++v)
            for (int c = 0; c < 3; ++c)
                mesh->getVertices()[v][c] *= static_cast<float>(size);
        const int vertices = mesh->getNumVertices();
        ASSERT_EQ(fill(*mesh, HoleQuality::Fair), 1);
        ASSERT_GT(mesh->getNumVertices(), vertices);
        double worst = 0;
        for (int v = vertices; v < mesh->getNumVertices(); ++v)
            worst = std::max(worst,
                std::abs(kpLinear::distance(mesh->getVertices()[v].asPoint(), kpLinear::Point {}) / size - radius));
        // A flat patch sinks to cos(22.5 degrees) of the radius at its middle, 0.076 of it below the sphere.
        EXPECT_LT(worst, 0.02 * radius);
    }
}

TEST(HoleFill, FairedPatchOfAPlanarHoleStaysFlatWithoutFolds)
{
    const MeshRef grid = kpTest::grid(16, 16);
    const MeshRef mesh = withoutTriangles(
        *grid, [](const kpLinear::Point& p) { return kpLinear::distance(p, kpLinear::Point(0.5, 0.5, 0)) < 0.3; });
    const int vertices = mesh->getNumVertices();
    ASSERT_EQ(fill(*mesh, HoleQuality::Fair, Loops::butTheLongest), 1);
    EXPECT_GT(mesh->getNumVertices(), vertices);
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        EXPECT_EQ(mesh->getVertices()[v].z, 0.0f);
    // Overlapping triangles would count twice.
    EXPECT_NEAR(kpTest::area(*mesh), 1.0, 1e-6);
    EXPECT_EQ(kpTest::boundaryLoops(*mesh), 1);
}

TEST(HoleFill, TriangularHoleGetsOneTriangleWoundAsItsNeighbours)
{
    const MeshRef cube = kpTest::cube(1);
    const std::vector<int> corners(cube->triangleIndices().begin() + 3, cube->triangleIndices().end());
    const std::vector<float> positions(cube->vertexCoordinates().begin(), cube->vertexCoordinates().end());
    CompactMesh mesh(positions, corners);
    ASSERT_EQ(fill(mesh, HoleQuality::Triangulate), 1);
    EXPECT_EQ(mesh.getNumTriangles(), 12);
    EXPECT_EQ(kpTest::checkClosedAndOriented(mesh), "");
    EXPECT_NEAR(kpTest::signedVolume(mesh), 1.0, 1e-6);
}

TEST(HoleFill, ClosesEveryHoleAndReportsProgressToTheEnd)
{
    const MeshRef mesh = gridWithThreeHoles();
    const Derived d = derive(*mesh);
    ASSERT_EQ(d.boundaries.size(), 4);
    kp::list<int> holes;
    for (int k = 0; k < 4; ++k)
        if (d.boundaries.getLength(k) == 6)
            holes.push_back(k);
    ASSERT_EQ(holes.size(), 3);
    // One hole twice: the second time it is no boundary any more and is skipped.
    holes.push_back(holes.front());

    std::vector<double> fractions;
    std::vector<std::string> captions;
    kpUtil::Progress progress;
    progress.setCallback([&](double fraction, const char* caption) {
        fractions.push_back(fraction);
        if (caption && (captions.empty() || captions.back() != caption))
            captions.push_back(caption);
    });
    EXPECT_EQ(meshHoleFill(*mesh, d.adjTris, d.adjVertices, d.boundaries, holes, HoleQuality::Refine, progress), 3);
    EXPECT_EQ(kpTest::boundaryLoops(*mesh), 1);
    EXPECT_NEAR(kpTest::area(*mesh), 1.0, 1e-6);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(captions,
        (std::vector<std::string> {
            "Filling hole 1 of 4", "Filling hole 2 of 4", "Filling hole 3 of 4", "Filling hole 4 of 4"}));
}

TEST(HoleFill, CancellingLeavesTheMeshAsItWas)
{
    for (HoleQuality quality : {HoleQuality::Triangulate, HoleQuality::Fair}) {
        const MeshRef mesh = gridWithThreeHoles();
        const CompactMesh before(*mesh);
        const Derived d = derive(*mesh);
        kpTest::NoticeLog notices(*mesh);
        kpUtil::Progress progress;
        progress.setCallback([&](double, const char* caption) {
            if (caption && std::string(caption) == "Filling hole 2 of 4")
                progress.cancel();
        });
        EXPECT_EQ(
            meshHoleFill(*mesh, d.adjTris, d.adjVertices, d.boundaries, loopsOf(d.boundaries), quality, progress), 0);
        EXPECT_TRUE(sameArrays(*mesh, before));
        EXPECT_EQ(notices.count(), 0);
    }
}

TEST(HoleFill, LoneTriangleAtAPinchGoesWithItsTip)
{
    // The star of the middle vertex of a 4 × 4 grid is cut out; a lone triangle on the hole's side 7 → 6 reaches
    // across to the position of vertex 17, so that the loop runs 6 → tip → 7 and touches itself there. Where the
    // tip also holds a triangle far away, it is no lone tip: it stays with both of its triangles.
    for (bool tipHoldsMore : {false, true}) {
        SCOPED_TRACE(tipHoldsMore ? "the tip holds another triangle" : "a lone tip");
        const MeshRef grid = kpTest::grid(4, 4);
        std::vector<float> positions(grid->vertexCoordinates().begin(), grid->vertexCoordinates().end());
        std::vector<int> corners;
        for (int t = 0; t < grid->getNumTriangles(); ++t) {
            const MeshTriangle& triangle = grid->getTriangles()[t];
            if (triangle[0] != 12 && triangle[1] != 12 && triangle[2] != 12)
                corners.insert(corners.end(), {triangle[0], triangle[1], triangle[2]});
        }
        const int tip = static_cast<int>(positions.size() / 3);
        positions.insert(positions.end(), {positions[3 * 17], positions[3 * 17 + 1], positions[3 * 17 + 2]});
        corners.insert(corners.end(), {6, 7, tip});
        if (tipHoldsMore) {
            positions.insert(positions.end(), {5, 5, 0, 6, 5, 0});
            corners.insert(corners.end(), {tip, tip + 1, tip + 2});
        }
        CompactMesh mesh(positions, corners);
        const int triangles = mesh.getNumTriangles();

        const int filled = fill(mesh, HoleQuality::Triangulate, Loops::butTheLongest);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        if (!tipHoldsMore) {
            EXPECT_EQ(filled, 1);
            EXPECT_EQ(mesh.getNumVertices(), tip); // the tip went; the isolated middle vertex stays
            EXPECT_EQ(kpTest::boundaryLoops(mesh), 1);
            EXPECT_NEAR(kpTest::area(mesh), 1.0, 1e-6);
        } else {
            EXPECT_EQ(mesh.getNumVertices(), tip + 3);
            EXPECT_GE(mesh.getNumTriangles(), triangles);
        }
    }
}

TEST(HoleFill, EmptyListAndWrongArguments)
{
    const MeshRef mesh = gridWithThreeHoles();
    const CompactMesh before(*mesh);
    const Derived d = derive(*mesh);
    const Derived other = derive(*kpTest::grid(2, 2));
    kpTest::NoticeLog notices(*mesh);
    kpUtil::Progress progress;
    EXPECT_EQ(meshHoleFill(*mesh, d.adjTris, d.adjVertices, d.boundaries, {}, HoleQuality::Fair, progress), 0);
    EXPECT_THROW(meshHoleFill(*mesh, d.adjTris, d.adjVertices, d.boundaries, {0, 4}, HoleQuality::Fair, progress),
        std::invalid_argument);
    EXPECT_THROW(meshHoleFill(*mesh, d.adjTris, d.adjVertices, d.boundaries, {-1}, HoleQuality::Fair, progress),
        std::invalid_argument);
    EXPECT_THROW(meshHoleFill(*mesh, other.adjTris, d.adjVertices, d.boundaries, {0}, HoleQuality::Fair, progress),
        std::invalid_argument);
    EXPECT_THROW(meshHoleFill(*mesh, d.adjTris, other.adjVertices, d.boundaries, {0}, HoleQuality::Fair, progress),
        std::invalid_argument);
    EXPECT_TRUE(sameArrays(*mesh, before));
    EXPECT_EQ(notices.count(), 0);
}

TEST(HoleFill, SkipsLoopsThatAreNoClosedBoundary)
{
    // Two fans touch at their centre: the first loop runs through it and closes, the second stops before it; the
    // boundary of each fan, through the centre, is closed all the same, with two triangles each.
    MeshRef fans;
    for (const auto& [name, mesh] : kpTest::awkwardShapes())
        if (name == "two fans on one vertex")
            fans = mesh;
    ASSERT_TRUE(fans);
    ASSERT_EQ(derive(*fans).boundaries.size(), 2);
    EXPECT_EQ(fill(*fans, HoleQuality::Fair), 2);
    EXPECT_EQ(fans->getNumTriangles(), 8);
    EXPECT_EQ(kpTest::checkMesh(*fans), "");

    // Loops of two vertices, and of vertices that are no boundary, given by hand.
    const MeshRef grid = kpTest::grid(3, 3);
    const Derived d = derive(*grid);
    const MeshBoundaries loops(MeshSequence({{0, 1}, {5, 6, 10}, {1, 0, 4}}));
    kpUtil::Progress progress;
    EXPECT_EQ(meshHoleFill(*grid, d.adjTris, d.adjVertices, loops, {0, 1, 2}, HoleQuality::Fair, progress), 0);
    EXPECT_EQ(grid->getNumTriangles(), 18);
}

TEST(HoleFill, AwkwardMeshesStayWhole)
{
    for (const auto& [name, mesh] : kpTest::awkwardShapes())
        for (HoleQuality quality : {HoleQuality::Triangulate, HoleQuality::Fair}) {
            SCOPED_TRACE(name);
            const int loops = derive(*mesh).boundaries.size();
            const int filled = fill(*mesh, quality);
            EXPECT_GE(filled, 0);
            EXPECT_LE(filled, loops);
            EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        }
}

} // namespace
