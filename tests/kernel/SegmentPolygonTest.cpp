/*
 * Checks how a line segment is classified against a closed polygon, and which contact points and
 * polygon parameters come with it. A table of cases on a diamond fixes the meaning of the kinds. A
 * random test on a small grid then derives contact and overlap from the signs of cross products,
 * and inside or outside from winding numbers sampled along the segment.
 */
#include "PlanarShapes.h"

#include <kpGeom/kernel/PointInPolygon.h>
#include <kpGeom/kernel/SegmentPolygon.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace planar;
using kpGeom::ELineSegmentPolygonIntersection;

struct Outcome {
    ELineSegmentPolygonIntersection kind = kpGeom::eSegmentUndecided;
    kp::vector<Point2> points;
    kp::vector<double> parameters;
};

Outcome intersect(const Point2& a, const Point2& b, const kpGeom::Polyline2d& polygon)
{
    Outcome outcome;
    outcome.points.push_back(Point2(9, 9)); // cleared by the call
    kpGeom::intersectLineSegmentWithPolygon(a, b, polygon, outcome.kind, outcome.points, outcome.parameters, 1e-9);
    return outcome;
}

TEST(SegmentPolygon, Cases)
{
    const kpGeom::Polyline2d diamond = polygon({Point2(2, 0), Point2(4, 2), Point2(2, 4), Point2(0, 2)});
    struct Case {
        const char* name;
        Point2 a;
        Point2 b;
        ELineSegmentPolygonIntersection kind;
        int points;
    };
    const Case cases[] = {
        {"through a corner and out across", Point2(2, -1), Point2(2, 5), kpGeom::eSegmentCrosses, 2},
        {"through two corners", Point2(-1, 2), Point2(5, 2), kpGeom::eSegmentCrosses, 2},
        {"from inside out", Point2(2, 2), Point2(5, 5), kpGeom::eSegmentCrosses, 1},
        {"grazing a corner", Point2(0, 0), Point2(4, 0), kpGeom::eSegmentTouches, 1},
        {"from the boundary outwards", Point2(1, 1), Point2(0, 0), kpGeom::eSegmentTouches, 1},
        {"inside", Point2(1.5, 2), Point2(2.5, 2), kpGeom::eSegmentInside, 0},
        {"outside", Point2(5, 5), Point2(6, 0), kpGeom::eSegmentOutside, 0},
        {"along an edge", Point2(2.5, 0.5), Point2(3.5, 1.5), kpGeom::eSegmentOnEdge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = intersect(c.a, c.b, diamond);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.points.size(), c.points);
        // A segment along an edge reports no points but still gives one parameter.
        EXPECT_EQ(outcome.parameters.size(), c.kind == kpGeom::eSegmentOnEdge ? 1 : c.points);
    }
    // The contact through a corner keeps the parameter of the edge that ends there.
    const Outcome corner = intersect(Point2(2, -1), Point2(2, 5), diamond);
    // Parameters run along the polygon, as the edge's index plus the fraction along it. The far
    // contact at (2, 4) is the corner with index 2, and (2.5, 0.5) below lies a quarter of the way
    // along edge 0.
    ASSERT_EQ(corner.parameters.size(), 2);
    EXPECT_DOUBLE_EQ(corner.parameters[0], 0);
    EXPECT_DOUBLE_EQ(corner.parameters[1], 2);
    EXPECT_DOUBLE_EQ(intersect(Point2(2.5, 0.5), Point2(3.5, 1.5), diamond).parameters[0], 0.25);
}

// The segments cross properly when each has its ends strictly on opposite sides of the other; what
// remains is an end lying on the other segment. Small whole-number coordinates keep the products
// exact in double, so comparing with zero is sound.
bool meetsExactly(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    const auto sign = [](double v) { return (v > 0) - (v < 0); };
    const int s1 = sign(cross(b - a, c - a));
    const int s2 = sign(cross(b - a, d - a));
    const int s3 = sign(cross(d - c, a - c));
    const int s4 = sign(cross(d - c, b - c));
    if (s1 * s2 < 0 && s3 * s4 < 0)
        return true;
    return onSegmentExactly(a, b, c) || onSegmentExactly(a, b, d) || onSegmentExactly(c, d, a) ||
        onSegmentExactly(c, d, b);
}

// Projects c and d onto a to b without dividing by the length, so positions run from 0 to the
// squared length. For a = (0,0), b = (2,0), c = (1,0) and d = (4,0) the shared part is 2 to 4.
// Sharing one end point gives hi equal to lo, which is no overlap.
bool overlapsExactly(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    if (cross(b - a, c - a) != 0 || cross(b - a, d - a) != 0 || a == b || c == d)
        return false;
    const Vector2 along = b - a;
    const double lo = std::max(0.0, std::min(dot(c - a, along), dot(d - a, along)));
    const double hi = std::min(along.length2(), std::max(dot(c - a, along), dot(d - a, along)));
    return hi > lo;
}

// On a grid, where segments run through corners and along edges: the classification agrees with exact contact
// tests and with samples along the segment.
TEST(SegmentPolygon, AgreesWithExactContactsAndSamplesOnAGrid)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> coordinate(-1, 5);
    for (int trial = 0; trial < 3000; ++trial) {
        const kp::vector<Point2> ring = gridRing(random, 3 + trial % 4, 4);
        const Point2 a(coordinate(random), coordinate(random));
        const Point2 b(coordinate(random), coordinate(random));
        if (a == b)
            continue;
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const Outcome outcome = intersect(a, b, polyline(ring));

        bool contact = false;
        bool overlap = false;
        for (int i = 0; i + 1 < ring.size(); ++i) {
            contact = contact || meetsExactly(a, b, ring[i], ring[i + 1]);
            overlap = overlap || overlapsExactly(a, b, ring[i], ring[i + 1]);
        }
        // Running along any edge takes precedence over the other kinds, and the checks after this
        // do not apply to it.
        EXPECT_EQ(outcome.kind == kpGeom::eSegmentOnEdge, overlap);
        if (overlap)
            continue;
        for (const Point2& x : outcome.points) {
            EXPECT_LT(distanceToSegment(a, b, x), 1e-9);
            EXPECT_LT(distanceToBoundary(x, ring), 1e-9);
        }
        EXPECT_EQ(outcome.points.empty(), !contact);

        bool sampleInside = false;
        bool sampleOutside = false;
        for (int k = 0; k <= 1000; ++k) {
            const Point2 p = kpLinear::combine(1 - k / 1000.0, a, k / 1000.0, b);
            // A sample on the boundary has no definite side. Elsewhere an odd winding number
            // counts as inside, which also settles rings that cross themselves.
            if (distanceToBoundary(p, ring) < 1e-9)
                continue;
            (windingNumber(p, ring) % 2 != 0 ? sampleInside : sampleOutside) = true;
        }
        if (!contact) {
            EXPECT_EQ(outcome.kind, sampleInside ? kpGeom::eSegmentInside : kpGeom::eSegmentOutside);
        }
        if (sampleInside && sampleOutside) {
            // Rings that are not convex can be met more than twice, and then the kind is left
            // undecided.
            EXPECT_EQ(outcome.kind, outcome.points.size() > 2 ? kpGeom::eSegmentUndecided : kpGeom::eSegmentCrosses);
        }
        // Samples can miss a short stretch, so they are used only to refute: a touching segment
        // must show none inside.
        if (outcome.kind == kpGeom::eSegmentTouches) {
            EXPECT_FALSE(sampleInside);
        }
    }
}

} // namespace
