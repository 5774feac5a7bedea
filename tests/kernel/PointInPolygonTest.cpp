/*
 * Compares two point-in-polygon tests, one on float arrays that answers yes or no and one on
 * doubles that also reports the boundary within a tolerance, with winding numbers summed from
 * angles. Tables cover the delicate positions, then grid and random polygons cover the rest.
 * Polygons are passed as closed lists with the first corner repeated at the end; `floatTest` and
 * `relationOf` adapt them to the two interfaces. On the boundary the float test has a rule of its
 * own, which `insideByTheBoundaryRule` models.
 */
#include "PlanarShapes.h"

#include <kpGeom/kernel/PointInPolygon.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace planar;
using kpGeom::pointPolygonRelation;

// Flattens the ring into x, y, x, y and hands it over as pairs of floats. The array keeps the
// repeated first corner, but the count passed is ring.size() - 1, the number of corners without
// the repeat. Coordinates that float can't hold would be rounded here, so callers use values that
// survive the conversion.
bool floatTest(const Point2& p, const kp::vector<Point2>& ring)
{
    kp::vector<float> coordinates;
    for (const Point2& q : ring) {
        coordinates.push_back(float(q.x));
        coordinates.push_back(float(q.y));
    }
    const float point[2] = {float(p.x), float(p.y)};
    return kpGeom::pointPolygonIntersect2D(
        point, reinterpret_cast<const float(*)[2]>(coordinates.data()), ring.size() - 1);
}

pointPolygonRelation relationOf(const Point2& p, const kp::vector<Point2>& ring, double tol)
{
    // Preset to a definite answer; the cases that expect another one also show that the call
    // writes its output.
    pointPolygonRelation relation = kpGeom::ePointInside;
    kpGeom::isPointInPolygon(p, ring, relation, tol);
    return relation;
}

// A point on the boundary: on a level edge it is inside; elsewhere the edge's crossing counts as lying right of
// the point, and a vertex level with the point counts as lying below it. The point is judged as if moved a little
// to the left and a little less up.
bool insideByTheBoundaryRule(const Point2& p, const kp::vector<Point2>& ring)
{
    // Level edges come first because the shift below would move a point on the bottom edge into
    // the polygon but one on the top edge out of it, while the rule calls both inside.
    for (int i = 0; i + 1 < ring.size(); ++i)
        if (ring[i].y == p.y && ring[i + 1].y == p.y && std::min(ring[i].x, ring[i + 1].x) <= p.x &&
            p.x <= std::max(ring[i].x, ring[i + 1].x))
            return true;
    // The shift left is a thousand times the shift up, so the point lands left of each sloping
    // edge through it: on the 4 by 4 grid the flattest such edge has slope 1/4 and its height
    // changes by 2.5e-4 over 1e-3, far more than 1e-6. Comparing the remainder with 0 rather than
    // 1 matters, as a clockwise turn gives -1 % 2 == -1.
    return windingNumber(Point2(p.x - 1e-3, p.y + 1e-6), ring) % 2 != 0;
}

TEST(PointPolygonIntersect2D, CountsVerticesLevelWithThePointConsistently)
{
    const kp::vector<Point2> triangle = closed({Point2(0, 0), Point2(2, 0), Point2(1, 1)});
    // A level line through the middle meets the corners (0, 1) and (2, 1). Each has to count as
    // one crossing, or (1, 1) would come out as outside.
    const kp::vector<Point2> diamond = closed({Point2(1, 0), Point2(2, 1), Point2(1, 2), Point2(0, 1)});
    // A boundary that passes through a vertex's height: (0, 1) to (1, 0) to (3, 2).
    const kp::vector<Point2> bent = closed({Point2(0, 1), Point2(1, 0), Point2(3, 2), Point2(0, 3)});
    struct Case {
        const char* name;
        // Only refers to one of the rings above, which live until the test ends.
        const kp::vector<Point2>& ring;
        Point2 p;
        bool inside;
    };
    // The two sides of the triangle show the rule at work: judged slightly to the left, (0.5, 0.5)
    // on the left side falls outside and (1.5, 0.5) on the right side falls inside.
    const Case cases[] = {
        {"left of the apex, where the boundary turns back", triangle, Point2(-5, 1), false},
        {"right of the apex", triangle, Point2(5, 1), false},
        {"the apex itself, where the boundary turns back", triangle, Point2(1, 1), false},
        {"on the level base", triangle, Point2(0.5, 0), true},
        {"left of the level base", triangle, Point2(-1, 0), false},
        {"on the left side", triangle, Point2(0.5, 0.5), false},
        {"on the right side", triangle, Point2(1.5, 0.5), true},
        {"level with the turning bottom and top", diamond, Point2(1, -1), false},
        {"level with the side corners, left", diamond, Point2(-1, 1), false},
        {"level with the side corners, inside", diamond, Point2(1, 1), true},
        {"level with a vertex the boundary passes", bent, Point2(0.5, 1), true},
        {"left of it", bent, Point2(-0.5, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(floatTest(c.p, c.ring), c.inside);
    }
    const float point[2] = {0.5f, 0.1f};
    // A polygon of two corners runs out and back along one segment. It encloses nothing, so a
    // point just above it is outside.
    const float segment[3][2] = {{0, 0}, {1, 0}, {0, 0}};
    EXPECT_FALSE(kpGeom::pointPolygonIntersect2D(point, segment, 2));

    // Of two squares side by side, a point on the edge they share lies in one of them.
    const kp::vector<Point2> left = closed({Point2(0, 0), Point2(1, 0), Point2(1, 1), Point2(0, 1)});
    // Shares the edge x = 1 with `left`, whose right side it is. Since right sides belong to a
    // polygon and left sides don't, a point there is counted exactly once, with neither a gap nor
    // an overlap between neighbours.
    const kp::vector<Point2> right = closed({Point2(1, 0), Point2(2, 0), Point2(2, 1), Point2(1, 1)});
    for (const double y : {0.25, 0.5, 0.75}) {
        EXPECT_TRUE(floatTest(Point2(1, y), left)) << y;
        EXPECT_FALSE(floatTest(Point2(1, y), right)) << y;
    }
}

// On a coarse grid, where points on edges and level with vertices are the rule, both tests agree with the
// winding number (odd: inside), the float test with the boundary rule on the boundary, the other with an exact
// test of the boundary.
TEST(PointInPolygon, AgreesWithWindingNumbersOnAGrid)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        // Three to eight corners, which may repeat or cross, so winding numbers beyond -1 and 1
        // occur and only their parity decides.
        const kp::vector<Point2> ring = gridRing(random, 3 + trial % 6, 4);
        // Covers -1 to 5 in steps of one half, one unit beyond the grid on each side. Halves are
        // exact in float and double, which the exact boundary test needs.
        for (int i = -2; i <= 10; ++i) {
            for (int j = -2; j <= 10; ++j) {
                const double x = 0.5 * i;
                const double y = 0.5 * j;
                const Point2 p(x, y);
                const bool onBoundary = onBoundaryExactly(p, ring);
                // The winding number has no meaning on the boundary, so it is asked for only off
                // it.
                const bool inside = !onBoundary && windingNumber(p, ring) % 2 != 0;
                SCOPED_TRACE(testing::Message() << "trial " << trial << " at " << x << ", " << y);
                EXPECT_EQ(floatTest(p, ring), onBoundary ? insideByTheBoundaryRule(p, ring) : inside);
                const auto expected =
                    onBoundary ? kpGeom::ePointOnBoundary : (inside ? kpGeom::ePointInside : kpGeom::ePointOutside);
                // The tolerance can't blur the comparison: a half-step point off an edge's line is
                // at least 0.5 / √32, about 0.088, away from it.
                ASSERT_EQ(relationOf(p, ring, 1e-9), expected);
            }
        }
    }
}

TEST(PointInPolygon, AgreesWithWindingNumbersOnRandomInput)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 200; ++trial) {
        kp::vector<Point2> corners;
        // Rounded to float when drawn, so that both tests and the winding number work on identical
        // coordinates.
        for (int i = 0; i < 3 + trial % 10; ++i)
            corners.push_back(Point2(float(coordinate(random)), float(coordinate(random))));
        const kp::vector<Point2> ring = closed(corners);
        for (int i = 0; i < 100; ++i) {
            const Point2 p(float(coordinate(random)), float(coordinate(random)));
            // Next to an edge, rounding in the float test may tip the answer either way, so such
            // points are left out.
            if (distanceToBoundary(p, ring) < 1e-6)
                continue;
            const bool inside = windingNumber(p, ring) % 2 != 0;
            EXPECT_EQ(floatTest(p, ring), inside);
            EXPECT_EQ(relationOf(p, ring, 1e-9), inside ? kpGeom::ePointInside : kpGeom::ePointOutside);
        }
    }
}

TEST(PointInPolygon, BoundaryWithinTolerance)
{
    const kp::vector<Point2> square = closed({Point2(0, 0), Point2(2, 0), Point2(2, 2), Point2(0, 2)});
    struct Case {
        const char* name;
        Point2 p;
        pointPolygonRelation expected;
    };
    // With the tolerance of 0.1 the boundary is a band on both sides of each edge. Near the corner
    // the true distance counts: (2.05, 2.05) is √2 · 0.05, about 0.071, away and belongs to the
    // band.
    const Case cases[] = {
        {"just inside an edge", Point2(1, 0.05), kpGeom::ePointOnBoundary},
        {"just outside an edge", Point2(1, -0.05), kpGeom::ePointOnBoundary},
        {"near a corner, diagonally", Point2(2.05, 2.05), kpGeom::ePointOnBoundary},
        {"beyond the tolerance inside", Point2(1, 0.2), kpGeom::ePointInside},
        {"beyond the tolerance outside", Point2(-0.2, 1), kpGeom::ePointOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relationOf(c.p, square, 0.1), c.expected);
    }
    // A list of one point has no edges, so even that very point, with a tolerance of 1, is
    // outside.
    EXPECT_EQ(relationOf(Point2(0, 0), kp::vector<Point2> {Point2(0, 0)}, 1), kpGeom::ePointOutside);
}

TEST(PointInPolygon, PointOnEdge)
{
    struct Case {
        const char* name;
        Point2 a;
        Point2 b;
        Point2 p;
        bool expected;
    };
    // The limit itself is excluded: 0.1 off the line fails where 0.09 passes. Past an end the
    // distance to that end counts, and an edge of zero length acts as a point, with (1.05, 1.05)
    // about 0.071 away and (1.1, 1.1) about 0.141.
    const Case cases[] = {
        {"on the segment", Point2(0, 0), Point2(4, 2), Point2(2, 1), true},
        {"off the line by less than tol", Point2(0, 0), Point2(4, 0), Point2(2, 0.09), true},
        {"off the line by more", Point2(0, 0), Point2(4, 0), Point2(2, 0.11), false},
        {"off the line by exactly tol", Point2(0, 0), Point2(4, 0), Point2(2, 0.1), false},
        {"beyond an end by less than tol", Point2(0, 0), Point2(4, 0), Point2(4.09, 0), true},
        {"beyond an end by more", Point2(0, 0), Point2(4, 0), Point2(-0.11, 0), false},
        {"a zero-length edge, near its point", Point2(1, 1), Point2(1, 1), Point2(1.05, 1.05), true},
        {"a zero-length edge, away from it", Point2(1, 1), Point2(1, 1), Point2(1.1, 1.1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kpGeom::isPointOnEdge(c.a, c.b, c.p, 0.1), c.expected);
    }
}

TEST(PointInPolygon, PolylineReadAsItsClosedPointList)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 100; ++trial) {
        const kp::vector<Point2> ring = gridRing(random, 3 + trial % 5, 4);
        // The same corners without the closing repeat. A polyline must give the same answer
        // whether or not it ends on its first vertex.
        kp::vector<Point2> open = ring;
        open.pop_back();
        for (int i = -2; i <= 10; ++i) {
            for (int j = -2; j <= 10; ++j) {
                const double x = 0.5 * i;
                const double y = 0.5 * j;
                const Point2 p(x, y);
                const pointPolygonRelation expected = relationOf(p, ring, 1e-9);
                pointPolygonRelation closedRelation = kpGeom::ePointInside;
                pointPolygonRelation openRelation = kpGeom::ePointInside;
                kpGeom::intersectPointWithPolygon(p, polyline(ring), closedRelation, 1e-9);
                kpGeom::intersectPointWithPolygon(p, polyline(open), openRelation, 1e-9);
                EXPECT_EQ(closedRelation, expected);
                EXPECT_EQ(openRelation, expected);
            }
        }
    }
    pointPolygonRelation relation = kpGeom::ePointInside;
    // An empty polyline has to be answered too, and the preset `ePointInside` shows that the call
    // really writes the outcome.
    kpGeom::intersectPointWithPolygon(Point2(0, 0), kpGeom::Polyline2d(), relation, 1);
    EXPECT_EQ(relation, kpGeom::ePointOutside);
}

} // namespace
