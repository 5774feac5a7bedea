/*
 * Checks plane fitting against planes known beforehand and against its own result. The first tests
 * compare the rank, normal and centroid from `fit` with tables and random coplanar points, next
 * come the fits held to the first and last point, and then plane recognition within a tolerance.
 * Recognition is measured against `fit`, so a failure in the `fit` tests should be cleared up
 * before one in the recognition tests. The random tests use fixed seeds, which makes each run
 * repeat the same sequence of engine values.
 */
#include <kpGeom/kernel/PlaneFit.h>
#include <kpMesh/PointMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using kpLinear::Normal;
using kpLinear::Plane;
using kpLinear::Point;
using kpLinear::Vector;

// Compares the vectors themselves rather than the lines they span: (0, 0, 1) and (0, 0, -1) differ
// by 2 and fail. The tests therefore pin down the sign and the length of a fitted normal too.
bool sameDirection(const Vector& a, const Vector& b)
{
    return (a - b).length() < 1e-12;
}

// Vertex i takes point i, so the mesh overloads see the same points in the same order as the array
// overloads. The mesh gets positions only.
kpGeom::PointMesh meshOf(const std::vector<Point>& points)
{
    kpGeom::PointMesh mesh(static_cast<int>(points.size()));
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        mesh.getVertices()[i].set(points[i]);
    return mesh;
}

TEST(PlaneFit, RankAndNormal)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        int rank;
        Vector normal;
        Point centroid;
    };
    // Where the points leave the normal open, the table fixes the choice: the z axis for rank 0,
    // and for the line along x the diagonal (0, 1, 1) / √2 among all directions across it.
    // Centroids are plain averages: the line's x is (0 + 1 + 4) / 3 = 5/3, and for x = 3 the z is
    // (0 + 1 + 2 + 3) / 4 = 1.5.
    const Case cases[] = {
        {"one point", {Point(1, 2, 3)}, 0, Vector(0, 0, 1), Point(1, 2, 3)},
        {"equal points", {Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3)}, 0, Vector(0, 0, 1), Point(1, 2, 3)},
        {"a line along x", {Point(0, 1, 2), Point(1, 1, 2), Point(4, 1, 2)}, 1, Vector(0, 1, 1) / std::sqrt(2.0),
            Point(5.0 / 3, 1, 2)},
        {"the plane z = 5", {Point(0, 0, 5), Point(2, 0, 5), Point(0, 2, 5), Point(2, 2, 5)}, 2, Vector(0, 0, 1),
            Point(1, 1, 5)},
        {"the plane x = 3", {Point(3, 0, 0), Point(3, 2, 1), Point(3, 0, 2), Point(3, 2, 3)}, 2, Vector(1, 0, 0),
            Point(3, 1, 1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plane plane;
        EXPECT_EQ(kpGeom::fit(static_cast<int>(c.points.size()), c.points.data(), plane), c.rank);
        EXPECT_TRUE(sameDirection(plane.normal, c.normal));
        EXPECT_LT(kpLinear::distance(plane.point, c.centroid), 1e-12);

        // A fresh plane, so that the mesh overload can't pass on values left by the array
        // overload.
        Plane fromMesh;
        EXPECT_EQ(kpGeom::fit(meshOf(c.points), fromMesh), c.rank);
        EXPECT_TRUE(sameDirection(fromMesh.normal, c.normal));
    }
}

TEST(PlaneFit, NoPointsGiveRankZero)
{
    Plane plane;
    // With a count of 0 the pointer is null, so the points must not be read at all; the normal
    // still has to come out as the z axis.
    EXPECT_EQ(kpGeom::fit(0, nullptr, plane), 0);
    EXPECT_TRUE(sameDirection(plane.normal, Vector::zAxis));
    EXPECT_EQ(kpGeom::fit(kpGeom::PointMesh(), plane), 0);
}

TEST(PlaneFit, FindsThePlaneOfCoplanarPoints)
{
    // Points on random planes: each lies on the plane fitted, and rank 2 is found also for points in space.
    std::mt19937 random(111);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    const auto randomVector = [&] { return Vector(coordinate(random), coordinate(random), coordinate(random)); };
    for (int trial = 0; trial < 200; ++trial) {
        const Point origin(randomVector());
        const Vector u = randomVector();
        const Vector v = randomVector();
        std::vector<Point> onPlane;
        std::vector<Point> inSpace;
        for (int i = 0; i < 20; ++i) {
            // Every point is the origin plus a mix of u and v, so all twenty share the plane that
            // u and v span, up to rounding.
            onPlane.push_back(origin + coordinate(random) * u + coordinate(random) * v);
            inSpace.push_back(Point(randomVector()));
        }
        Plane plane;
        // An assertion, since the distances below mean little if the fit has not found a plane.
        ASSERT_EQ(kpGeom::fit(20, onPlane.data(), plane), 2);
        for (const Point& p : onPlane)
            EXPECT_LT(kpLinear::distance(p, plane), 1e-12);
        EXPECT_EQ(kpGeom::fit(20, inSpace.data(), plane), 2);
    }
}

TEST(PlaneFitWithEnds, ContainsTheEndsAndFollowsTheInteriorPoints)
{
    std::mt19937 random(1111);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    const auto randomVector = [&] { return Vector(coordinate(random), coordinate(random), coordinate(random)); };
    for (int trial = 0; trial < 200; ++trial) {
        const Point a(randomVector());
        const Vector along = randomVector();
        const Vector across = randomVector();
        std::vector<Point> points {a};
        for (int i = 0; i < 5; ++i)
            points.push_back(a + coordinate(random) * along + coordinate(random) * across);
        // The ends are a and a + along, and the five points between them mix along and across. All
        // seven lie in one plane through both ends, so the fitted plane has to hold the interior
        // points as well as the ends.
        points.push_back(a + along);
        Plane plane;
        kpGeom::fitWithEndsOnPlane(static_cast<int>(points.size()), points.data(), plane);
        ASSERT_TRUE(plane.isValid());
        for (const Point& p : points)
            EXPECT_LT(kpLinear::distance(p, plane), 1e-9);
    }
}

TEST(PlaneFitWithEnds, FailsWithoutALine)
{
    // The first list has two ends but no interior point to turn the plane about their line. In the
    // second the first and last points coincide, so there is no line, although the middle point
    // lies elsewhere.
    const std::vector<std::vector<Point>> cases {
        {Point(0, 0, 0), Point(1, 0, 0)},
        {Point(1, 1, 1), Point(2, 0, 0), Point(1, 1, 1)},
    };
    for (const auto& points : cases) {
        // Starts as a valid plane away from the origin, which shows that failure overwrites it:
        // the point becomes the origin and the plane invalid.
        Plane plane(Point(5, 5, 5), Normal::xAxis);
        kpGeom::fitWithEndsOnPlane(static_cast<int>(points.size()), points.data(), plane);
        EXPECT_EQ(plane.point, Point::origin);
        EXPECT_FALSE(plane.isValid());
    }
}

TEST(RecognizePlane, TestsEveryPoint)
{
    // Recognition must leave its output alone when it says no. This plane is unlike any fit of the
    // cases, so a stray write would show.
    const Plane untouched(Point(7, 7, 7), Normal::yAxis);
    constexpr double tolerance = 1e-3;
    struct Case {
        const char* name;
        kp::vector<Point> points;
        bool planar;
    };
    // With the tolerance of 1e-3, noise of 1e-4 passes. Lifting one corner of the square by 0.1
    // leaves each corner about 0.025 off the best plane, which is too much. Fewer than three
    // points are refused, yet three or more are accepted even when they are collinear or coincide
    // and so fix no single plane.
    const Case cases[] = {
        {"two points", {Point(0, 0, 0), Point(1, 0, 0)}, false},
        {"three points", {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 1)}, true},
        {"a square with a little noise", {Point(0, 0, 0), Point(1, 0, 1e-4), Point(1, 1, 0), Point(0, 1, -1e-4)}, true},
        {"a bent square", {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0.1), Point(0, 1, 0)}, false},
        // The two cancel in the fit, which is z = 0 and holds every later point exactly.
        {"the first two points off the others' plane",
            {Point(0, 0, 1), Point(0, 0, -1), Point(1, 0, 0), Point(-1, 0, 0), Point(0, 1, 0), Point(0, -1, 0)}, false},
        {"collinear points", {Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2), Point(3, 3, 3)}, true},
        {"coincident points", {Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plane plane = untouched;
        // The branch below relies on this answer, so the test stops here on a mismatch.
        ASSERT_EQ(kpGeom::recognizePlane(c.points, plane, tolerance), c.planar);
        if (c.planar) {
            Plane fitted;
            kpGeom::fit(c.points.size(), c.points.data(), fitted);
            // Compared without a tolerance: a recognized plane is the plane of `fit`, not merely
            // one close to it.
            EXPECT_EQ(plane.point, fitted.point);
            EXPECT_EQ(plane.normal, fitted.normal);
        } else {
            EXPECT_EQ(plane.point, untouched.point);
            EXPECT_EQ(plane.normal, untouched.normal);
        }
        Plane fromMesh = untouched;
        EXPECT_EQ(
            kpGeom::recognizePlane(meshOf(std::vector<Point>(c.points.begin(), c.points.end())), fromMesh, tolerance),
            c.planar);
    }
}

TEST(RecognizePlane, ADistanceEqualToTheTolerancePasses)
{
    // The plane fitted to this cross is z = 0 through the centroid, exactly; the ends stand off by 0.5.
    const kp::vector<Point> points {Point(-1, 0, 0.5), Point(1, 0, 0.5), Point(0, -1, -0.5), Point(0, 1, -0.5)};
    Plane plane;
    kpGeom::fit(points.size(), points.data(), plane);
    // Guards the two checks below: they probe the limit only if the distance is 0.5 to the last
    // bit.
    ASSERT_EQ(plane.eval(points[0]), 0.5);
    EXPECT_TRUE(kpGeom::recognizePlane(points, plane, 0.5));
    // `nextafter` gives the largest double below 0.5. One step less tolerance already fails, so
    // the comparison includes equality.
    EXPECT_FALSE(kpGeom::recognizePlane(points, plane, std::nextafter(0.5, 0.0)));
}

} // namespace
