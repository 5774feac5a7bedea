/*
 * Compares the box tests for triangles, segments, planes and spheres, and the projection of a box,
 * with slower references computed another way. On small integer grids the reference is exact, so
 * every answer must agree, touching included. On random real input the triangle, segment and plane
 * tests pass over cases too close to call, because rounding could tip them either way. Each
 * randomized test seeds its own generator with a constant and hands it by reference to the
 * helpers, so the order of draws decides which cases a trial sees.
 */
#include <kpGeom/kernel/BoxIntersect.h>

#include <WholeVectors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using kpGeom::BoundingBox;
using kpGeom::intersects;
using kpLinear::Point;
using kpLinear::PointFlt;
using kpLinear::VectorFlt;
using kpTest::crossOf;
using kpTest::dotOf;
using kpTest::Int3;
using kpTest::minus;
using kpTest::toFloat;

// A closed box with whole-number corners and lo <= hi on each axis. It may be flat, or even a
// single point, when the two draws for an axis are equal.
struct GridBox {
    Int3 lo {}, hi {};

    // Small whole numbers convert to float without rounding, so the function under test and the
    // exact reference see the same box.
    BoundingBox box() const { return BoundingBox(toFloat(lo), toFloat(hi)); }
    // Bits 0, 1 and 2 of i choose hi over lo for x, y and z; corner(5) is {hi[0], lo[1], hi[2]}.
    Int3 corner(int i) const { return {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]}; }
};

GridBox gridBox(std::mt19937& random, std::uniform_int_distribution<int>& coordinate)
{
    GridBox b {};
    for (int axis = 0; axis < 3; ++axis) {
        const int x = coordinate(random);
        const int y = coordinate(random);
        b.lo[axis] = std::min(x, y);
        b.hi[axis] = std::max(x, y);
    }
    return b;
}

Int3 gridPoint(std::mt19937& random, std::uniform_int_distribution<int>& coordinate)
{
    // A braced list is evaluated from left to right, so x, y and z are drawn in that order.
    return {coordinate(random), coordinate(random), coordinate(random)};
}

// Whether the points and the box are separated along `axis`, exactly: the separating axis theorem for closed
// convex sets asks for a gap between the projections.
bool separatedAlong(const Int3& axis, const std::vector<Int3>& points, const GridBox& box)
{
    // Parallel edges and collinear corners give a zero cross product. Everything projects to 0 on
    // it, so it can never show a gap.
    if (axis == Int3 {0, 0, 0})
        return false;
    // The first point seeds the range, so the list must not be empty.
    std::int64_t pointsLow = dotOf(axis, points[0]);
    std::int64_t pointsHigh = pointsLow;
    for (const Int3& p : points) {
        pointsLow = std::min(pointsLow, dotOf(axis, p));
        pointsHigh = std::max(pointsHigh, dotOf(axis, p));
    }
    std::int64_t boxLow = dotOf(axis, box.corner(0));
    std::int64_t boxHigh = boxLow;
    for (int i = 0; i < 8; ++i) {
        boxLow = std::min(boxLow, dotOf(axis, box.corner(i)));
        boxHigh = std::max(boxHigh, dotOf(axis, box.corner(i)));
    }
    // The comparisons are strict, so intervals that merely touch do not separate: points over [2,
    // 4] and a box over [0, 2] still meet.
    return pointsHigh < boxLow || boxHigh < pointsLow;
}

// Whether the hull of the points (a triangle or a segment) meets the box, with every candidate axis: the box's,
// the hull's edges crossed with them, and the triangle's normal.
bool hullMeetsBox(const std::vector<Int3>& points, const GridBox& box)
{
    std::vector<Int3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<Int3> edges;
    // The modulo closes the triangle. For a segment it yields the edge and its reverse, which only
    // repeats the same axes with the sign turned.
    for (std::size_t i = 0; i < points.size(); ++i)
        edges.push_back(minus(points[(i + 1) % points.size()], points[i]));
    // Only the first three entries, the box's own axes, are read while the products are appended
    // behind them. A triangle ends with 3 + 9 + 1 = 13 axes, a segment with 3 + 6 = 9.
    for (const Int3& edge : edges)
        for (int k = 0; k < 3; ++k)
            axes.push_back(crossOf(edge, axes[k]));
    // Only a triangle has a normal; a segment's two edges are parallel and would give zero.
    if (points.size() == 3)
        axes.push_back(crossOf(edges[0], edges[1]));
    for (const Int3& axis : axes)
        if (separatedAlong(axis, points, box))
            return false;
    return true;
}

TEST(BoxTriangle, AgreesWithSeparatingAxesOnTheGrid)
{
    // Corners on the grid touch faces, edges and corners of grid boxes, and are often collinear.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> coordinate(-2, 3);
    for (int trial = 0; trial < 30000; ++trial) {
        const GridBox box = gridBox(random, coordinate);
        const std::vector<Int3> corners = {
            gridPoint(random, coordinate), gridPoint(random, coordinate), gridPoint(random, coordinate)};
        // The intersection functions take a pointer to each corner's x and read y and z from the
        // floats that follow.
        const PointFlt c[3] = {toFloat(corners[0]), toFloat(corners[1]), toFloat(corners[2])};
        const bool expected = hullMeetsBox(corners, box);
        ASSERT_EQ(intersects(box.box(), &c[0].x, &c[1].x, &c[2].x), expected) << "trial " << trial;
        // The first two corners serve again as a segment, which exercises the two-point overload
        // on the same box.
        const std::vector<Int3> ends = {corners[0], corners[1]};
        ASSERT_EQ(intersects(box.box(), &c[0].x, &c[1].x), hullMeetsBox(ends, box)) << "trial " << trial;
    }
}

// The polygon clipped to the half-space sign · (x[axis] − bound) <= 0.
std::vector<Point> clip(const std::vector<Point>& polygon, int axis, double bound, double sign)
{
    std::vector<Point> result;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        // Signed distances from the bounding plane, positive on the side that is cut away. A point
        // exactly on the plane has 0 and is kept.
        const double dp = sign * (p[axis] - bound);
        const double dq = sign * (q[axis] - bound);
        if (dp <= 0)
            result.push_back(p);
        // A crossing is added only when the ends lie strictly on opposite sides, since an end on
        // the plane is already kept. With dp = -1 and dq = 3 the factor is -1 / -4 = 0.25, a
        // quarter of the way from p to q. A two-point polygon is walked both ways and may gain the
        // same crossing twice, which does not matter to a caller that only asks whether anything
        // is left.
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0))
            result.push_back(p + (dp / (dp - dq)) * (q - p));
    }
    return result;
}

// Whether the polygon (a triangle, or a segment as two points) keeps a point inside the box grown by `margin`.
bool clippedNonEmpty(std::vector<Point> polygon, const BoundingBox& box, double margin)
{
    // Sign -1 keeps x >= min - margin and sign 1 keeps x <= max + margin. A negative margin
    // shrinks the box; if the box is thinner than twice that amount, the bounds pass each other
    // and nothing survives.
    for (int axis = 0; axis < 3 && !polygon.empty(); ++axis) {
        polygon = clip(polygon, axis, double(box.min[axis]) - margin, -1);
        polygon = clip(polygon, axis, double(box.max[axis]) + margin, 1);
    }
    return !polygon.empty();
}

TEST(BoxTriangle, AgreesWithClippingOnRandomInput)
{
    std::mt19937 random(19);
    std::uniform_real_distribution<float> coordinate(-1, 2);
    const double margin = 1e-5;
    for (int trial = 0; trial < 30000; ++trial) {
        PointFlt lo {}, hi {}, c[3] {};
        for (int axis = 0; axis < 3; ++axis) {
            const float x = coordinate(random);
            const float y = coordinate(random);
            lo[axis] = std::min(x, y);
            hi[axis] = std::max(x, y);
            for (auto& corner : c)
                corner[axis] = coordinate(random);
        }
        const BoundingBox box(lo, hi);
        const std::vector<Point> triangle = {Point(c[0]), Point(c[1]), Point(c[2])};
        const std::vector<Point> segment = {Point(c[0]), Point(c[1])};
        // The answer is checked only when it is clear: the triangle reaches even the shrunken box,
        // or misses even the grown one. A triangle passing 3e-6 outside a face meets the grown box
        // but not the shrunken one, so it is skipped.
        if (clippedNonEmpty(triangle, box, -margin) || !clippedNonEmpty(triangle, box, margin)) {
            EXPECT_EQ(intersects(box, &c[0].x, &c[1].x, &c[2].x), clippedNonEmpty(triangle, box, 0));
        }
        if (clippedNonEmpty(segment, box, -margin) || !clippedNonEmpty(segment, box, margin)) {
            EXPECT_EQ(intersects(box, &c[0].x, &c[1].x), clippedNonEmpty(segment, box, 0));
        }
    }
}

TEST(BoxTriangle, TouchingAndDegenerateCases)
{
    const BoundingBox box(PointFlt(0, 0, 0), PointFlt(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::array<float, 9> corners;
        bool meets;
    };
    for (const Case& c : {
             // These three corners lie on the plane x + y + z = 3, which touches the unit box only
             // at (1, 1, 1), and that point is the triangle's centroid. So the inside of the
             // triangle makes the contact, not an edge or a corner.
             Case {"touching a corner with its inside", {1.5f, 1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f, 1.5f}, true},
             Case {"corner on the box corner", {1, 1, 1, 2, 1, 1, 1, 2, 1}, true},
             Case {"collinear, through the box", {-1, 0.5f, 0.5f, 0, 0.5f, 0.5f, 2, 0.5f, 0.5f}, true},
             Case {"collinear, beside the box", {-1, 1.5f, 0.5f, 0, 1.5f, 0.5f, 2, 1.5f, 0.5f}, false},
             Case {"a corner that is not a number", {0.5f, 0.5f, 0.5f, nan, 0, 0, 1, 1, 1}, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersects(box, &c.corners[0], &c.corners[3], &c.corners[6]), c.meets);
    }
    const float inside[2][3] = {{0.25f, 0.25f, 0.25f}, {0.75f, 0.5f, 0.5f}};
    // Runs along the box edge y = z = 0 and past both its ends, so it meets the box by touch
    // alone.
    const float alongEdge[2][3] = {{-1, 0, 0}, {2, 0, 0}};
    // One end is inside the box, yet the expected answer is false: an infinite coordinate means no
    // meeting, just like the corner that is not a number above.
    const float infinite[2][3] = {{0.5f, 0.5f, 0.5f}, {std::numeric_limits<float>::infinity(), 0.5f, 0.5f}};
    EXPECT_TRUE(intersects(box, inside[0], inside[1]));
    EXPECT_TRUE(intersects(box, alongEdge[0], alongEdge[1]));
    EXPECT_FALSE(intersects(box, infinite[0], infinite[1]));
}

TEST(BoxTriangle, ABoxHoldingACornerIsJudgedByTheNormalAlone)
{
    // The octree's leaf lists skip the other axes when a leaf holds a corner, and take the triangle's normal as
    // the whole answer: rounding keeps order, so the box's interval on every other axis holds that corner's. Boxes
    // from a point to a hair around a corner, at scales from 2^-30 to 2^29, slivers and coincident corners
    // included; where the normal misses, so must the whole test.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(-1, 1);
    int misses = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        const float scale = std::ldexp(1.0f, trial % 60 - 30);
        float c[9];
        // Every seventh trial rounds to whole multiples of the scale from -4 to 4, which makes
        // equal coordinates and degenerate triangles common.
        for (float& x : c)
            x = trial % 7 == 0 ? std::round(4 * unit(random)) * scale : unit(random) * scale;
        // Copies the second corner over the third, so the triangle collapses to a segment.
        if (trial % 5 == 0)
            std::copy(c + 3, c + 6, c + 6);
        const float* corner = c + 3 * (trial % 3);
        BoundingBox box;
        for (int axis = 0; axis < 3; ++axis) {
            // Every fourth trial has no reach and the box is a single point. Otherwise the reach
            // shrinks by up to 2^-23 of the scale, near the spacing of floats. Trial 11 has scale
            // 2^-19, uses the third corner and reaches at most 2^-11 of that scale.
            const float reach = trial % 4 == 0 ? 0 : scale * std::ldexp(std::abs(unit(random)), -(trial % 24));
            // On one axis the box starts exactly at the corner, which puts the corner on a face
            // rather than within the box.
            box.min[axis] = corner[axis] - (trial % 3 == axis ? 0 : reach);
            box.max[axis] = corner[axis] + reach;
        }
        // Guards the setup: the claim under test holds only for a box that contains the corner.
        ASSERT_TRUE(box.contains(PointFlt(corner[0], corner[1], corner[2])));
        const bool meets = intersects(box, c, c + 3, c + 6);
        ASSERT_EQ(meets, kpGeom::TrianglePlaneTest(c, c + 3, c + 6).meets(box)) << "trial " << trial;
        // In exact arithmetic a box that holds a corner always meets the triangle, so a miss can
        // only come from rounding. Counting them shows that the comparison above was also made
        // where the answer is false.
        misses += meets ? 0 : 1;
    }
    EXPECT_GT(misses, 0) << "some boxes miss the plane as the float test judges it";
}

TEST(BoxPlane, AgreesWithTheCorners)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-2, 2);
    for (int trial = 0; trial < 5000; ++trial) {
        PointFlt lo {}, hi {};
        for (int axis = 0; axis < 3; ++axis) {
            const float x = float(coordinate(random));
            const float y = float(coordinate(random));
            lo[axis] = std::min(x, y);
            hi[axis] = std::max(x, y);
        }
        const BoundingBox box(lo, hi);
        const kpLinear::Plane plane(Point(coordinate(random), coordinate(random), coordinate(random)),
            kpLinear::Normal(coordinate(random), coordinate(random), coordinate(random)));
        double low = std::numeric_limits<double>::max();
        double high = -low;
        for (int i = 0; i < 8; ++i) {
            // The plane's value is linear in the point, so its extremes over the box are found at
            // the corners.
            low = std::min(low, plane.eval(Point(box.getPoint(i))));
            high = std::max(high, plane.eval(Point(box.getPoint(i))));
        }
        // So near zero, rounding could change the sign and with it the expected side.
        if (std::abs(low) < 1e-9 || std::abs(high) < 1e-9)
            continue;
        // The result is 1 when the whole box is on the positive side, -1 when it is all on the
        // negative side and 0 when the plane cuts it. For the unit box and the plane z = 1.5
        // below, the highest value is -0.5, hence -1.
        EXPECT_EQ(intersects(box, plane), low > 0 ? 1 : (high < 0 ? -1 : 0));
    }
    // Touching counts as straddling; an invalid plane excludes nothing.
    const BoundingBox unit(PointFlt(0, 0, 0), PointFlt(1, 1, 1));
    EXPECT_EQ(intersects(unit, kpLinear::Plane(Point(0, 0, 1), kpLinear::Normal::zAxis)), 0);
    EXPECT_EQ(intersects(unit, kpLinear::Plane(Point(0, 0, 1.5), kpLinear::Normal::zAxis)), -1);
    EXPECT_EQ(intersects(unit, kpLinear::Plane(Point(0, 0, -0.5), kpLinear::Normal::zAxis)), 1);
    EXPECT_EQ(intersects(unit, kpLinear::Plane()), 0);
}

TEST(BoxSphere, AgreesWithTheSquaredDistanceOnTheGrid)
{
    std::mt19937 random(29);
    // Whole-number centres and radii make exact tangency frequent, and the squared distances stay
    // exact.
    std::uniform_int_distribution<int> coordinate(-3, 4);
    std::uniform_int_distribution<int> radius(0, 3);
    for (int trial = 0; trial < 10000; ++trial) {
        const GridBox box = gridBox(random, coordinate);
        const Int3 centre = gridPoint(random, coordinate);
        const int r = radius(random);
        std::int64_t distance2 = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // How far the centre lies outside the box on this axis, or 0 when it is within. For a
            // box over [1, 3] and a centre at 4 this is max(-3, 1, 0) = 1. Gaps of 2 on two axes
            // give a squared distance of 8, which radius 3 reaches (9) and radius 2 does not (4).
            const std::int64_t gap =
                std::max({box.lo[axis] - centre[axis], centre[axis] - box.hi[axis], std::int64_t(0)});
            distance2 += gap * gap;
        }
        const kpGeom::Sphere sphere {Point(double(centre[0]), double(centre[1]), double(centre[2])), double(r)};
        // A box at exactly the radius counts.
        EXPECT_EQ(intersects(box.box(), sphere), distance2 <= std::int64_t(r) * r);
    }
}

TEST(BoxProjection, IsTheRangeOverTheCorners)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    for (int trial = 0; trial < 1000; ++trial) {
        PointFlt lo {}, hi {};
        VectorFlt d {};
        for (int axis = 0; axis < 3; ++axis) {
            const float x = coordinate(random);
            const float y = coordinate(random);
            lo[axis] = std::min(x, y);
            hi[axis] = std::max(x, y);
            // Components of either sign matter: the highest corner takes hi where d is positive
            // and lo where it is negative, so the extreme corner changes from trial to trial.
            d[axis] = coordinate(random);
        }
        const BoundingBox box(lo, hi);
        // Left unset on purpose of the call below, which has to write both.
        float low, high;
        kpGeom::project(box, d, low, high);
        // Summed in the same order, the extreme corner gives the same floats.
        float cornerLow = std::numeric_limits<float>::max();
        float cornerHigh = -cornerLow;
        for (int i = 0; i < 8; ++i) {
            const PointFlt p = box.getPoint(i);
            const float along = d.x * p.x + d.y * p.y + d.z * p.z;
            cornerLow = std::min(cornerLow, along);
            cornerHigh = std::max(cornerHigh, along);
        }
        EXPECT_EQ(low, cornerLow);
        EXPECT_EQ(high, cornerHigh);
    }
}

} // namespace
