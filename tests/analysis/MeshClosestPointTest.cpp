/*
 * Compares the closest-point searches with loops over all triangles or vertices, on meshes chosen
 * to strain the bounds by which a search skips triangles. MeshClosestPoint is built once and
 * queried many times, while meshClosestPoint() is a one-shot search that can take a longest edge,
 * a squared starting bound and neighbour boxes. Both return a distance and can write the mesh
 * coordinate of the nearest point. Further tests fix what happens when nothing is found, on ties,
 * for copies and for queries dropped onto a line.
 */
#include <kpGeom/analysis/MeshClosestPoint.h>

#include "IndexedMesh.h"
#include "MeshShapes.h"

#include <kpGeom/core/MeshLongestEdge.h>
#include <kpGeom/core/TriangleUtilities.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;

namespace {

kp::Reference<CompactMesh> meshOf(const std::vector<float>& xyz, const std::vector<int>& corners)
{
    return kp::Reference<CompactMesh>(new CompactMesh(xyz, corners));
}

// The nearest distance over every triangle, and over every vertex (squared).
double bruteDistance(const CompactMesh& mesh, const Point& p)
{
    double best2 = DBL_MAX;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        // The casts read the vertex array as packed x, y, z floats and the triangle array as
        // packed index triples, so both element types must have exactly that layout.
        const MeshCoord c = meshTriClosestPt(reinterpret_cast<const float*>(mesh.getVertices()),
            reinterpret_cast<const int*>(mesh.getTriangles()), t, p);
        // Triangles that give no valid coordinate are passed over. If none gives one, the result
        // is sqrt(DBL_MAX).
        if (c.valid())
            best2 = std::min(best2, (c.evaluate(mesh.getVertices(), mesh.getTriangles()) - p).length2());
    }
    return std::sqrt(best2);
}

double bruteVertex2(const CompactMesh& mesh, const Point& p)
{
    double best2 = DBL_MAX;
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        best2 = std::min(best2, (mesh.getVertices()[v].asPoint() - p).length2());
    return best2;
}

// Measures from the returned coordinate instead of trusting the returned distance, so a right
// distance paired with a wrong triangle is noticed.
double distanceOf(const CompactMesh& mesh, const MeshCoord& c, const Point& p)
{
    return (c.evaluate(mesh.getVertices(), mesh.getTriangles()) - p).length();
}

// A fine grid patch in z = 0 on [0, 1]², and one huge triangle hanging over it and far beyond.
kp::Reference<CompactMesh> hugeNextToSmall()
{
    std::vector<float> xyz;
    std::vector<int> corners;
    const int n = 20;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            xyz.insert(xyz.end(), {float(i) / n, float(j) / n, 0.0f});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // a is the cell's lower left vertex and a row holds n + 1 = 21 of them. Cell (0, 0)
            // gives triangles 0, 1, 22 and 0, 22, 21, which share the diagonal from 0 to 22.
            const int a = j * (n + 1) + i;
            corners.insert(corners.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    const int big = static_cast<int>(xyz.size() / 3);
    // The triangle passes 0.3 to 0.4 above the patch, but its corners are hundreds of units away.
    // For a point near the patch the closest vertices therefore say nothing about this triangle,
    // even where it is the nearest one.
    xyz.insert(xyz.end(), {-400.0f, -300.0f, 0.3f, 500.0f, -300.0f, 0.35f, 0.0f, 600.0f, 0.4f});
    corners.insert(corners.end(), {big, big + 1, big + 2});
    return meshOf(xyz, corners);
}

} // namespace

TEST(MeshClosestPointTest, AllQueriesAgreeWithBruteForce)
{
    const std::vector<kpTest::NamedMesh> shapes = {
        kpTest::named("torus", kpTest::torus(40, 20)),
        kpTest::named("huge next to small", hugeNextToSmall()),
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    for (const kpTest::NamedMesh& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const kpTest::IndexedMesh in(shape.mesh, 4);
        const CompactMesh& mesh = *in.mesh;
        std::vector<BoundingBox> boxes(mesh.getNumVertices());
        meshComputeNeighbourBBoxes(mesh, in.adjTris, boxes.data());
        const double length = meshLongestEdge(mesh);
        MeshClosestPoint closest(mesh, *in.octree, in.octreeTris);
        std::uniform_int_distribution<int> vertex(0, mesh.getNumVertices() - 1);
        for (int q = 0; q < 300; ++q) {
            const Point p = mesh.getVertices()[vertex(random)].asPoint() +
                kpLinear::Vector(offset(random), offset(random), offset(random));
            const double expected = bruteDistance(mesh, p);
            MeshCoord c;
            EXPECT_NEAR(closest.compute(p, &c), expected, 1e-9);
            EXPECT_NEAR(distanceOf(mesh, c, p), expected, 1e-9);
            MeshCoord shortForm, withBoxes;
            EXPECT_NEAR(meshClosestPoint(mesh, *in.octree, in.adjTris, p, &shortForm), expected, 1e-9);
            EXPECT_NEAR(distanceOf(mesh, shortForm, p), expected, 1e-9);
            EXPECT_NEAR(meshClosestPoint(mesh, *in.octree, in.adjTris, p, length, DBL_MAX, boxes.data(), &withBoxes),
                expected, 1e-9);
            // The neighbour boxes may save work but must not change the answer, down to the chosen
            // triangle.
            EXPECT_EQ(withBoxes, shortForm);
            EXPECT_EQ(meshClosestVertex2(mesh, *in.octree, p), bruteVertex2(mesh, p));
        }
    }
}

// Triangles of every shape and size far from the origin: a soup of small and large ones, thin and obtuse, and a
// bumpy grid of slivers whose neighbours are about equally near points above their shared sides and corners. The
// search passes over triangles by bounds, and a bound that is not safe loses the nearest one by as little as a
// rounding error; so the distance must be the brute-force minimum to the bit, for points close to the triangles
// (where the bounds are tight) and farther away.
TEST(MeshClosestPointTest, DistanceIsTheBruteForceMinimumToTheBit)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<float> xyz;
    std::vector<int> corners;
    const auto add = [&](const kpLinear::Point& q) {
        xyz.insert(xyz.end(), {float(q.x), float(q.y), float(q.z)});
        return static_cast<int>(xyz.size() / 3 - 1);
    };
    // Near 2000 neighbouring floats are about 0.00012 apart, so the stored corners are visibly
    // rounded and exact distances become a hard test.
    const kpLinear::Point centre(1000.0, -2000.0, 500.0);
    for (int t = 0; t < 300; ++t) {
        const kpLinear::Point at = centre + 2.0 * kpLinear::Vector(unit(random), unit(random), unit(random));
        const double size = std::pow(10.0, unit(random));
        // size runs from 0.1 to 10 and flat from 0.0001 to 1. A small flat puts the third corner
        // almost on top of the second, which makes a sliver.
        const double flat = std::pow(10.0, 2.0 * unit(random) - 2.0);
        const kpLinear::Vector u(unit(random), unit(random), unit(random));
        const kpLinear::Vector v(unit(random), unit(random), unit(random));
        // A braced list is evaluated from left to right, so the three add() calls append the
        // corners in order and the indices follow that order.
        corners.insert(corners.end(), {add(at), add(at + size * u), add(at + size * (u + flat * v))});
    }
    const int n = 30;
    // The grid's indices start after the 900 vertices of the soup. Its steps are 0.2 in x but
    // 0.004 in y, which makes the cells about fifty times longer than wide.
    const int first = static_cast<int>(xyz.size() / 3);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            add(centre + kpLinear::Vector(6.0 + 0.2 * i, 0.004 * j, 0.05 * std::sin(i) * std::cos(3 * j)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = first + j * (n + 1) + i;
            corners.insert(corners.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    const kpTest::IndexedMesh in(meshOf(xyz, corners), 4);
    const CompactMesh& mesh = *in.mesh;
    MeshClosestPoint closest(mesh, *in.octree, in.octreeTris);
    std::uniform_int_distribution<int> vertex(0, mesh.getNumVertices() - 1);
    for (int q = 0; q < 1500; ++q) {
        // A third of the queries each stay within 0.001, 0.05 and 3 of a vertex along each axis.
        const double reach = q % 3 == 0 ? 1e-3 : q % 3 == 1 ? 0.05 : 3.0;
        const Point p = mesh.getVertices()[vertex(random)].asPoint() +
            reach * kpLinear::Vector(unit(random), unit(random), unit(random));
        const double expected = bruteDistance(mesh, p);
        EXPECT_EQ(closest.compute(p, nullptr), expected) << "query " << q;
        EXPECT_EQ(meshClosestPoint(mesh, *in.octree, in.adjTris, p, nullptr), expected) << "query " << q;
    }
}

// The nearest triangle is a wide one under p whose corners all lie farther from p than length/√2, while a small
// triangle above p is nearly as near: a walk that stops at the larger of the best distance and length/√2 never
// reaches the wide triangle's corners. A lattice of loose vertices keeps the leaves small.
TEST(MeshClosestPointTest, OneShotSearchReachesTheCornersOfAWideTriangleUnderThePoint)
{
    // The wide triangle has sides of 10 and lies sqrt(45) = 6.708 below p, with its corners at
    // sqrt(45 + 100/3) = 8.85. The small one hangs sqrt(46) = 6.782 above p. The larger of 6.782
    // and 10/√2 = 7.07 is still less than 8.85, so a walk that ends there misses the right answer.
    const double h = std::sqrt(45.0);
    const float r = 10.0f / std::sqrt(3.0f);
    std::vector<float> xyz = {r, 0, 0, -r / 2, 5.0f, 0, -r / 2, -5.0f, 0};
    const float top = static_cast<float>(h + std::sqrt(46.0));
    xyz.insert(xyz.end(), {-0.1f, -0.1f, top, 0.1f, -0.1f, top, 0.0f, 0.1f, top});
    for (int k = 0; k <= 26; ++k)
        for (int j = 0; j <= 24; ++j)
            for (int i = 0; i <= 24; ++i)
                xyz.insert(xyz.end(), {-6.0f + 0.5f * i + 0.01f, -6.0f + 0.5f * j + 0.01f, 0.5f * k + 0.01f});
    const kpTest::IndexedMesh in(meshOf(xyz, {0, 1, 2, 3, 4, 5}), 1);
    const Point p(0, 0, h);
    MeshCoord c;
    EXPECT_NEAR(meshClosestPoint(*in.mesh, *in.octree, in.adjTris, p, &c), h, 1e-6);
    EXPECT_EQ(c.getTriangle(), 0);
}

TEST(MeshClosestPointTest, QueriesThatFindNothingReturnTheirStartingValues)
{
    const kpTest::IndexedMesh noTriangles(meshOf({0, 0, 0, 1, 0, 0}, {}));
    // A recognisable value, so that a write to the coordinate by a query without a hit shows up.
    const MeshCoord untouched(7, 0.5, 0.5, 0);
    MeshCoord c = untouched;
    MeshClosestPoint closest(*noTriangles.mesh, *noTriangles.octree, noTriangles.octreeTris);
    // The search keeps squared distances and starts from DBL_MAX, so the untouched result is its
    // square root. A given bound is squared too: 4 comes back as 2.
    EXPECT_EQ(closest.compute(Point(0, 0, 0), &c), std::sqrt(DBL_MAX));
    EXPECT_EQ(c, untouched);
    EXPECT_EQ(meshClosestPoint(
                  *noTriangles.mesh, *noTriangles.octree, noTriangles.adjTris, Point(0, 0, 0), 0, 4, nullptr, &c),
        2.0);
    EXPECT_EQ(c, untouched);
    EXPECT_EQ(meshRayClosestPt(*noTriangles.mesh, 1, *noTriangles.octree, noTriangles.adjTris,
                  kpLinear::Line(Point(0, 0, 0), Point(1, 0, 0)), Point(0, 1, 0))
                  .getTriangle(),
        -1);
    EXPECT_EQ(meshClosestVertex2(*noTriangles.mesh, *noTriangles.octree, Point(0, 3, 0)), 9.0);

    const kpTest::IndexedMesh empty(meshOf({}, {}));
    EXPECT_EQ(meshClosestVertex2(*empty.mesh, *empty.octree, Point(0, 3, 0)), DBL_MAX);

    // A triangle exactly at the bound is not accepted.
    const kpTest::IndexedMesh triangle(meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    const double length = meshLongestEdge(*triangle.mesh);
    // The point is 3 above the triangle, so its squared distance equals the bound of 9. Both calls
    // return 3, the first merely as the root of its bound, so the coordinate alone tells a miss
    // from a hit. The bound 9.5 lets the triangle in.
    EXPECT_EQ(meshClosestPoint(
                  *triangle.mesh, *triangle.octree, triangle.adjTris, Point(0.2, 0.2, 3), length, 9.0, nullptr, &c),
        3.0);
    EXPECT_EQ(c, untouched);
    EXPECT_NEAR(meshClosestPoint(
                    *triangle.mesh, *triangle.octree, triangle.adjTris, Point(0.2, 0.2, 3), length, 9.5, nullptr, &c),
        3.0, 1e-12);
    EXPECT_EQ(c.getTriangle(), 0);
}

TEST(MeshClosestPointTest, EquallyNearTrianglesKeepTheFirstTested)
{
    // Two triangles sharing the edge x = 0, the query point above that edge.
    const kpTest::IndexedMesh in(meshOf({0, -1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0}, {0, 1, 2, 1, 0, 3}));
    MeshClosestPoint closest(*in.mesh, *in.octree, in.octreeTris);
    MeshCoord c;
    EXPECT_DOUBLE_EQ(closest.compute(Point(0, 0, 2), &c), 2.0);
    EXPECT_EQ(c.getTriangle(), 0);
    MeshCoord oneShot;
    EXPECT_DOUBLE_EQ(meshClosestPoint(*in.mesh, *in.octree, in.adjTris, Point(0, 0, 2), &oneShot), 2.0);
    EXPECT_EQ(oneShot.getTriangle(), 0);
}

TEST(MeshClosestPointTest, ACopySharesTheQueryStateAndLeavesTheSourceUsable)
{
    const kpTest::IndexedMesh in(kpTest::sphere(16, 8));
    MeshClosestPoint source(*in.mesh, *in.octree, in.octreeTris);
    const Point p(0.3, 1.4, -0.2);
    MeshCoord fromSource, fromCopy;
    const double d = source.compute(p, &fromSource);
    {
        // The copy is destroyed before the source is queried again, so its end must not take the
        // shared state with it.
        MeshClosestPoint copy(source);
        EXPECT_EQ(copy.compute(p, &fromCopy), d);
        EXPECT_EQ(fromCopy, fromSource);
    }
    MeshCoord again;
    EXPECT_EQ(source.compute(p, &again), d);
    EXPECT_EQ(again, fromSource);
}

TEST(MeshClosestPointTest, RayClosestPointDropsTheQueryOntoTheLine)
{
    const kpTest::IndexedMesh in(kpTest::sphere(16, 8));
    const kpLinear::Line line(Point(-3, 0.2, 0.1), Point(3, 0.2, 0.1));
    const double length = meshLongestEdge(*in.mesh);
    // The line runs along x at y = 0.2 and z = 0.1, so the query (1.5, 2, 7) drops to (1.5, 0.2,
    // 0.1). The later query at y = -4 has the same foot and must give the same coordinate.
    const MeshCoord atFoot = meshRayClosestPt(*in.mesh, length, *in.octree, in.adjTris, line, Point(1.5, 2, 7));
    MeshCoord direct;
    meshClosestPoint(*in.mesh, *in.octree, in.adjTris, Point(1.5, 0.2, 0.1), &direct);
    EXPECT_EQ(atFoot, direct);
    EXPECT_EQ(meshRayClosestPt(*in.mesh, length, *in.octree, in.adjTris, line, Point(1.5, -4, 0.1)), direct);
}
