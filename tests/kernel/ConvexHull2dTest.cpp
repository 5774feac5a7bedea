/*
 * Checks convexHull2d through its overloads: indices into the input, 2D points, and spatial points
 * gathered from several polylines. Small worked sets fix the conventions, namely a
 * counter-clockwise ring that starts at the lowest point, then the rightmost, and leaves out
 * points on edges. The random trials hand their result to expectHull, which tests those rules
 * directly instead of comparing with a second hull algorithm. The last tests feed nearly collinear
 * input and coordinates that are not finite.
 */
#include "PlanarShapes.h"

#include <kpGeom/kernel/ConvexHull2d.h>
#include <kpGeom/kernel/PointInPolygon.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace planar;

kp::vector<int> hullOf(const kp::vector<Point2>& points, bool expectedResult = true)
{
    // The old entry 42 must be gone afterwards: the index overload replaces the contents of hull,
    // also when it returns false.
    kp::vector<int> hull {42};
    EXPECT_EQ(kpGeom::convexHull2d(points, hull), expectedResult);
    return hull;
}

TEST(ConvexHull2d, SmallAndDegenerateSets)
{
    EXPECT_EQ(hullOf({}), kp::vector<int> {});
    // Two distinct points come back in input order, although point 1 is the lower one.
    EXPECT_EQ(hullOf({Point2(3, 1), Point2(0, 0)}), (kp::vector<int> {0, 1}));
    // Coincident points have no hull, so the result is false, yet the index list still names the
    // first copy.
    EXPECT_EQ(hullOf({Point2(1, 1), Point2(1, 1), Point2(1, 1)}, false), kp::vector<int> {0});
    // Collinear points: the two extremes, from the lowest.
    EXPECT_EQ(hullOf({Point2(1, 1), Point2(3, 3), Point2(0, 0), Point2(2, 2)}), (kp::vector<int> {2, 1}));
    // On a level line the lowest start is the rightmost.
    EXPECT_EQ(hullOf({Point2(1, 0), Point2(3, 0), Point2(0, 0)}), (kp::vector<int> {1, 2}));

    kp::vector<Point2> hullPoints {Point2(7, 7)};
    // The point overload differs from the index one on failure: it leaves the output as it was,
    // here the single point (7, 7).
    EXPECT_FALSE(kpGeom::convexHull2d(kp::vector<Point2> {Point2(1, 1), Point2(1, 1), Point2(1, 1)}, hullPoints));
    EXPECT_EQ(hullPoints, kp::vector<Point2> {Point2(7, 7)});
}

TEST(ConvexHull2d, LeavesOutPointsOnEdgesAndRepeats)
{
    // The corners of the unit square with its centre and edge midpoints, and repeated corners.
    const kp::vector<Point2> points {Point2(0, 0), Point2(1, 0), Point2(1, 1), Point2(0, 1), Point2(0.5, 0.5),
        Point2(0.5, 0), Point2(1, 0.5), Point2(0.5, 1), Point2(0, 0.5), Point2(1, 0), Point2(0, 1)};
    // The start corner (1, 0) is its first copy; the corner (0, 1) its last.
    EXPECT_EQ(hullOf(points), (kp::vector<int> {1, 2, 10, 0}));

    kp::vector<Point2> corners;
    ASSERT_TRUE(kpGeom::convexHull2d(points, corners));
    EXPECT_EQ(corners, (kp::vector<Point2> {Point2(1, 0), Point2(1, 1), Point2(0, 1), Point2(0, 0)}));

    // The vertices of both polylines are pooled into one set. (0.5, 0.5) lies inside the square
    // and drops out, and the spatial corners get z = 0.
    const kpGeom::Polyline2d first = polyline({Point2(0, 0), Point2(1, 0), Point2(0.5, 0.5)});
    const kpGeom::Polyline2d second = polyline({Point2(1, 1), Point2(0, 1)});
    kp::vector<kpLinear::Point> spatial;
    ASSERT_TRUE(kpGeom::convexHull2d(kp::vector<const kpGeom::Polyline2d*> {&first, &second}, spatial));
    EXPECT_EQ(spatial,
        (kp::vector<kpLinear::Point> {
            kpLinear::Point(1, 0, 0), kpLinear::Point(1, 1, 0), kpLinear::Point(0, 1, 0), kpLinear::Point(0, 0, 0)}));

    // Heights are ignored: the hull is taken in x and y and written with z = 0. (1, 0.5) falls
    // inside the triangle of the other three, and the ring starts at (2, 0), the rightmost of the
    // two lowest.
    const kpGeom::PolylineVertex vertices[] = {{kpLinear::Point(0, 0, 5), 0}, {kpLinear::Point(2, 0, -1), 1},
        {kpLinear::Point(1, 2, 3), 2}, {kpLinear::Point(1, 0.5, 9), 3}};
    const kpGeom::Polyline curve(4, vertices);
    ASSERT_TRUE(kpGeom::convexHull2d(kp::vector<const kpGeom::Polyline*> {&curve}, spatial));
    EXPECT_EQ(spatial,
        (kp::vector<kpLinear::Point> {kpLinear::Point(2, 0, 0), kpLinear::Point(1, 2, 0), kpLinear::Point(0, 0, 0)}));
    EXPECT_THROW(kpGeom::convexHull2d(kp::vector<const kpGeom::Polyline*> {nullptr}, spatial), std::invalid_argument);
}

/// Checks that `hull` is the strictly convex, counter-clockwise hull of `points`, starting at the lowest point
/// (then the rightmost), holding every point within tol and with corners taken from the points.
void expectHull(const kp::vector<Point2>& points, const kp::vector<int>& hull, double tol)
{
    ASSERT_GE(hull.size(), 3);
    kp::vector<Point2> ring;
    for (int i : hull)
        ring.push_back(points[i]);
    for (const Point2& p : points) {
        // No point may lie below the start, and none on its level may lie further right.
        EXPECT_TRUE(p.y > ring.front().y || (p.y == ring.front().y && p.x <= ring.front().x));
    }
    for (int i = 0; i < ring.size(); ++i) {
        const Point2& a = ring[i];
        const Point2& b = ring[(i + 1) % ring.size()];
        const Point2& c = ring[(i + 2) % ring.size()];
        // Strictly positive, so a corner on a straight edge, where the cross product is 0, fails
        // too. The indices wrap round to test the turns at the end of the ring.
        EXPECT_GT(cross(b - a, c - b), 0) << "corner " << i;
    }
    const kp::vector<Point2> closedRing = closed(ring);
    for (const Point2& p : points) {
        kpGeom::pointPolygonRelation relation = kpGeom::ePointOutside;
        kpGeom::isPointInPolygon(p, closedRing, relation, tol);
        // Inside and on the boundary both pass, since the corners themselves are among the points.
        EXPECT_NE(relation, kpGeom::ePointOutside);
    }
}

TEST(ConvexHull2d, IsTheStrictHullOnAGridAndOnRandomInput)
{
    std::mt19937 random(19);
    std::uniform_int_distribution<int> gridCoordinate(0, 4);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        kp::vector<Point2> points;
        // Between 3 and 42 points. Even trials draw from a grid of 25 places, so repeats and
        // collinear runs are common and the largest sets must contain repeats.
        const int count = 3 + trial % 40;
        for (int i = 0; i < count; ++i) {
            points.push_back(trial % 2 == 0 ? Point2(gridCoordinate(random), gridCoordinate(random))
                                            : Point2(coordinate(random), coordinate(random)));
        }
        kp::vector<int> hull;
        // Coincident or collinear draws have no area, and expectHull needs at least three corners.
        if (!kpGeom::convexHull2d(points, hull) || hull.size() < 3)
            continue;
        expectHull(points, hull, 1e-12);
    }
}

// Nearly collinear points, on a line with noise at the last bits and on a huge circle, make the turn tests of a
// sort by angle inconsistent; the hull must still come out convex and hold the points.
TEST(ConvexHull2d, SurvivesInconsistentRounding)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0, 1);
    kp::vector<Point2> onLine;
    for (int i = 0; i < 2000; ++i) {
        const double t = unit(random);
        onLine.push_back(Point2(0.1 + t * 0.7, 0.3 + t * 0.9 + 1e-17 * unit(random)));
    }
    // A point well off the line gives the hull an area; without it the set would be all but
    // degenerate.
    onLine.push_back(Point2(0.5, 2));
    kp::vector<Point2> onCircle;
    for (int i = 0; i < 2000; ++i) {
        // On a radius of 1e9 this is an arc about 100 long. Along it x changes by at most about
        // 5e-6, while doubles near 1e9 are about 1.2e-7 apart, so x takes just a few dozen values
        // and many neighbours look collinear.
        const double angle = 1e-7 * unit(random);
        onCircle.push_back(Point2(1e9 * std::cos(angle), 1e9 * std::sin(angle)));
    }
    onCircle.push_back(Point2(0, 0));
    for (const kp::vector<Point2>* points : {&onLine, &onCircle}) {
        kp::vector<int> hull;
        ASSERT_TRUE(kpGeom::convexHull2d(*points, hull));
        kp::vector<Point2> ring;
        for (int i : hull)
            ring.push_back((*points)[i]);
        // A positive signed area means the ring runs counter-clockwise.
        EXPECT_GT(signedArea(closed(ring)), 0);
        const kp::vector<Point2> closedRing = closed(ring);
        for (const Point2& p : *points) {
            const bool inside = windingNumber(p, closedRing) != 0;
            // A point that rounding left outside passes if it is close to the boundary. The
            // allowance grows with |x|, and is 1e-6 for the points of onLine.
            EXPECT_TRUE(inside || distanceToBoundary(p, closedRing) < 1e-6 * std::max(1.0, std::abs(p.x)));
        }
    }
}

TEST(ConvexHull2d, PointsThatAreNotFiniteTakeNoPart)
{
    const kp::vector<Point2> points {Point2(0, 0), Point2(NAN, 1), Point2(2, 0), Point2(INFINITY, 5), Point2(1, 2)};
    // Points 1 and 3 are skipped, but the indices still count them, so the corners are 2, 4 and 0
    // of the original input.
    EXPECT_EQ(hullOf(points), (kp::vector<int> {2, 4, 0}));
}

} // namespace
