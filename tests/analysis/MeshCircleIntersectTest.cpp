/*
 * Compares the octree search of MeshCircleIntersect with a plain loop that cuts all triangles, and
 * checks hand-computed crossings on a small square. Both sides accept a crossing of the circle
 * with a triangle's plane when it lies within the tolerance of that triangle. Crossings are
 * reported per triangle, so a point on a shared edge appears more than once, and the lists are
 * sorted before they are compared.
 */
#include <kpGeom/analysis/MeshCircleIntersect.h>

#include "IndexedMesh.h"
#include "MeshShapes.h"

#include <kpGeom/kernel/CirclePlaneIntersect.h>
#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpMesh/MeshCoord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace kpGeom;
using kpLinear::Normal;
using kpLinear::Plane;
using kpLinear::Point;

namespace {

// The unit square at z = 0 cut along its diagonal from (0, 0) to (1, 1).
kp::Reference<CompactMesh> square()
{
    return kp::Reference<CompactMesh>(
        new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, std::vector<int> {0, 1, 2, 0, 2, 3}));
}

// Every triangle, each cut once, with the same acceptance rule.
std::vector<Point> bruteCrossings(const CompactMesh& mesh, const Plane& circle, double radius, double tolerance)
{
    std::vector<Point> found;
    const MeshVertex* vertices = mesh.getVertices();
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const Point a = vertices[triangles[t][0]].asPoint();
        const Plane plane(a, triNormal(a, vertices[triangles[t][1]].asPoint(), vertices[triangles[t][2]].asPoint()));
        Point x[2];
        // A circle cuts a plane in at most two points, which is what x has room for. A count of
        // zero skips the loop.
        for (int k = 0, n = circlePlaneIntersect(circle, radius, plane, x); k < n; ++k) {
            MeshCoord c;
            // The plane extends beyond the triangle, so the crossing is projected onto the
            // triangle and kept if it barely moves. A failed projection rejects it before the
            // coordinate is evaluated.
            if (c.project(t, vertices, triangles, x[k]) && distance(c.evaluate(vertices, triangles), x[k]) <= tolerance)
                found.push_back(x[k]);
        }
    }
    return found;
}

void sortPoints(std::vector<Point>& points)
{
    // Orders by x, then y, then z, which removes the dependence on the order in which triangles
    // are visited. Equal points end up side by side and are kept, so duplicates are compared too.
    std::sort(points.begin(), points.end(),
        [](const Point& a, const Point& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
}

} // namespace

TEST(MeshCircleIntersectTest, FindsWhatCuttingEveryTriangleFinds)
{
    const kpTest::IndexedMesh in(kpTest::torus(60, 30));
    MeshCircleIntersect intersect(*in.mesh, *in.octree, in.octreeTris, 1e-6);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-130, 130), unit(-1, 1), radius(1, 80);
    int crossings = 0;
    for (int q = 0; q < 60; ++q) {
        const Plane circle(Point(coordinate(random), coordinate(random), unit(random) * 30),
            Normal(kpLinear::Vector(unit(random), unit(random), unit(random))));
        const double r = radius(random);
        kp::vector<Point> found;
        intersect(circle, r, found);
        std::vector<Point> got(found.begin(), found.end());
        std::vector<Point> expected = bruteCrossings(*in.mesh, circle, r, 1e-6);
        sortPoints(got);
        sortPoints(expected);
        // The comparison is exact, so the search has to reach the same doubles as the loop, with
        // the same number of duplicates.
        EXPECT_EQ(got, expected);
        crossings += static_cast<int>(got.size());
    }
    // Two empty lists are equal as well, so at least one query must have hit the torus.
    EXPECT_GT(crossings, 0);
}

TEST(MeshCircleIntersectTest, CrossingsOnASquareCutAlongItsDiagonal)
{
    const kpTest::IndexedMesh in(square());
    MeshCircleIntersect intersect(*in.mesh, *in.octree, in.octreeTris, 1e-6);
    const double s = std::sqrt(0.5);

    // Upright over the diagonal: it meets the square twice on the diagonal, and each point comes from both
    // triangles. The points stay in front of what the vector held.
    kp::vector<Point> points = {Point(7, 7, 7)};
    // The centre is 0.3 above the square and the radius is 0.5, so half the chord is sqrt(0.25 -
    // 0.09) = 0.4. Along the diagonal that moves x and y by 0.4 * 0.7071 = 0.283 each, to about
    // 0.217 and 0.783.
    intersect(Plane(Point(0.5, 0.5, 0.3), Normal(kpLinear::Vector(1, -1, 0))), 0.5, points);
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0], Point(7, 7, 7));
    std::vector<Point> got(points.begin() + 1, points.end());
    sortPoints(got);
    const double d = 0.4 * s;
    const std::vector<Point> diagonal = {
        Point(0.5 - d, 0.5 - d, 0), Point(0.5 - d, 0.5 - d, 0), Point(0.5 + d, 0.5 + d, 0), Point(0.5 + d, 0.5 + d, 0)};
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(distance(got[k], diagonal[k]), 1e-9);

    // In the square's plane, parallel to it, or meeting its plane only outside it: nothing.
    struct Case {
        Plane circle;
        double radius;
    };
    // The third circle does reach z = 0, but at x = 3 ± sqrt(0.25 - 0.01), about 2.51 and 3.49,
    // beyond the square's edge at x = 1.
    const std::vector<Case> misses = {
        {Plane(Point(0.5, 0.5, 0), Normal(kpLinear::Vector(0, 0, 1))), 0.3},
        {Plane(Point(0.5, 0.5, 1), Normal(kpLinear::Vector(0, 0, 1))), 0.3},
        {Plane(Point(3, 0.5, 0.1), Normal(kpLinear::Vector(0, 1, 0))), 0.5},
        {Plane(Point(0.5, 0.5, 0.1), Normal(kpLinear::Vector())), 0.5},
    };
    for (const Case& c : misses) {
        kp::vector<Point> none;
        intersect(c.circle, c.radius, none);
        EXPECT_TRUE(none.empty());
    }

    // Touching the plane at one point inside a triangle: that point, once.
    kp::vector<Point> touch;
    // The centre's height equals the radius, so the circle touches z = 0 under its centre. There y
    // = 0.2 is less than x = 0.7, off the diagonal and inside the first triangle alone.
    intersect(Plane(Point(0.7, 0.2, 0.25), Normal(kpLinear::Vector(1, 0, 0))), 0.25, touch);
    ASSERT_EQ(touch.size(), 1);
    EXPECT_LT(distance(touch[0], Point(0.7, 0.2, 0)), 1e-6);
}
