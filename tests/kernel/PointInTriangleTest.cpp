/*
 * Checks the point-in-triangle tests in the plane and in space against the signs of sub-areas and
 * against points placed by barycentric weights. On the integer grid the float versions and the
 * space version must agree on the same triangles, while their handling of the output weights u and
 * v differs. Later tests look at tiny, tilted and collinear triangles and at the width of the
 * tolerance band.
 */
#include <kpGeom/kernel/PointInTriangle.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using kpLinear::Point;
using kpLinear::Point2Flt;
using kpLinear::Vector;

// Twice the signed area of the triangle o, a, b, positive when counter-clockwise. Converting to
// double before subtracting keeps it exact for the small integers used here.
double crossOf(const Point2Flt& o, const Point2Flt& a, const Point2Flt& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Exact integer sub-areas decide, on a grid where points on sides and corners are the rule.
TEST(PointInTriangle, FloatTestsAgreeWithExactSubAreasOnAGrid)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(0, 4);
    const auto gridPoint = [&] { return Point2Flt(float(coordinate(random)), float(coordinate(random))); };
    for (int trial = 0; trial < 3000; ++trial) {
        const Point2Flt a = gridPoint();
        const Point2Flt b = gridPoint();
        const Point2Flt c = gridPoint();
        const Point2Flt p = gridPoint();
        const double whole = crossOf(a, b, c);
        // Multiplying by the sign of the whole makes clockwise triangles behave like
        // counter-clockwise ones. For a = (0, 0), b = (4, 0), c = (0, 4) and p = (1, 2) the
        // sub-areas are 4, 4 and 8, which add up to the whole, 16. None is negative, so p is
        // inside; a zero would put it on a side's line.
        const double s = whole > 0 ? 1 : -1;
        const bool expected =
            whole != 0 && s * crossOf(p, b, c) >= 0 && s * crossOf(a, p, c) >= 0 && s * crossOf(a, b, p) >= 0;
        SCOPED_TRACE(testing::Message() << "trial " << trial);

        // The value -7 marks an output that has not been written.
        float u = -7;
        float v = -7;
        EXPECT_EQ(kpGeom::isPointInTriangleDefinitive(p, a, b, c, u, v), expected);
        if (whole == 0) {
            // The definitive test writes both weights even for a triangle without area, as one
            // third each.
            EXPECT_EQ(u, 1.0f / 3.0f);
            EXPECT_EQ(v, 1.0f / 3.0f);
        } else {
            // The weight v goes with b and u with c: in the example above v = 4/16 and u = 8/16.
            // The weights must rebuild p for points outside as well.
            EXPECT_NEAR(a.x + v * (b.x - a.x) + u * (c.x - a.x), p.x, 1e-5);
            EXPECT_NEAR(a.y + v * (b.y - a.y) + u * (c.y - a.y), p.y, 1e-5);
        }

        float ui = -7;
        float vi = -7;
        EXPECT_EQ(kpGeom::isPointInTriangleInclusive(p, a, b, c, ui, vi), expected);
        if (whole == 0) {
            // Unlike the definitive test, the inclusive one leaves u and v alone when the triangle
            // has no area.
            EXPECT_EQ(ui, -7);
            EXPECT_EQ(vi, -7);
        } else {
            EXPECT_EQ(ui, u);
            // The inclusive test sets v only when u lies in 0 to 1; otherwise v keeps its marker.
            // Callers can't rely on v after a negative answer.
            EXPECT_EQ(vi, ui >= 0 && ui <= 1 ? v : -7);
        }

        // Puts the same triangle in the plane z = 0, where the space version must reach the same
        // verdict.
        const auto lift = [](const Point2Flt& q) { return Point(q.x, q.y, 0); };
        EXPECT_EQ(kpGeom::isPointInTriangleInclusive(lift(p), lift(a), lift(b), lift(c)), expected);
    }
}

TEST(PointInTriangle, DefinitiveCallsTinyTrianglesDegenerate)
{
    float u = 0;
    float v = 0;
    // The legs are 1e-4 and 1e-3, so twice the area is 1e-7. The definitive test treats that as no
    // area and refuses even a point at the corner, while the inclusive test accepts it.
    EXPECT_FALSE(kpGeom::isPointInTriangleDefinitive(
        Point2Flt(0, 0), Point2Flt(0, 0), Point2Flt(1e-4f, 0), Point2Flt(0, 1e-3f), u, v));
    EXPECT_EQ(u, 1.0f / 3.0f);
    EXPECT_TRUE(kpGeom::isPointInTriangleInclusive(
        Point2Flt(0, 0), Point2Flt(0, 0), Point2Flt(1e-4f, 0), Point2Flt(0, 1e-3f), u, v));
}

// In the plane of a random triangle, points placed by barycentric weights away from the 1e-5 band are inside
// exactly when all weights are positive; the triangle's orientation in space does not matter.
TEST(PointInTriangle, SpaceTestAgreesWithBarycentricPlacement)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    const auto randomPoint = [&] { return Point(coordinate(random), coordinate(random), coordinate(random)); };
    for (int trial = 0; trial < 2000; ++trial) {
        const Point a = randomPoint();
        const Point b = randomPoint();
        const Point c = randomPoint();
        // Slivers are skipped, since their normal and weights would suffer from rounding.
        if (cross(b - a, c - a).length() < 1e-3)
            continue;
        const double wb = 1.5 * coordinate(random) + 0.25;
        const double wc = 1.5 * coordinate(random) + 0.25;
        const double wa = 1 - wb - wc;
        // A weight this close to zero is too near the band to give a certain answer. The three
        // weights add up to 1, so wa must be checked along with the two drawn.
        if (std::min({std::abs(wa), std::abs(wb), std::abs(wc)}) < 1e-3)
            continue;
        const Point p = a + wb * (b - a) + wc * (c - a);
        const bool inside = wa > 0 && wb > 0 && wc > 0;
        EXPECT_EQ(kpGeom::isPointInTriangleInclusive(p, a, b, c), inside);
        // The normal passed in is half the cross product, so the overload must cope with one that
        // is not of unit length.
        EXPECT_EQ(kpGeom::isPointInTriangleInclusive(p, a, b, c, 0.5 * cross(b - a, c - a)), inside);
    }
    // On a side and at a corner the weights are within the band.
    const Point a(0, 0, 0);
    const Point b(2, 0, 0);
    const Point c(0, 2, 0);
    EXPECT_TRUE(kpGeom::isPointInTriangleInclusive(Point(1, 1, 0), a, b, c));
    EXPECT_TRUE(kpGeom::isPointInTriangleInclusive(Point(2, 0, 0), a, b, c));
    // Being 1e-7 below the side gives c the weight -5e-8, within the band of 1e-5. The next point,
    // 1e-3 below, gives -5e-4 and falls outside.
    EXPECT_TRUE(kpGeom::isPointInTriangleInclusive(Point(1, -1e-7, 0), a, b, c));
    EXPECT_FALSE(kpGeom::isPointInTriangleInclusive(Point(1, -1e-3, 0), a, b, c));
}

TEST(PointInTriangle, SpaceTestOnATriangleWithoutArea)
{
    // Every sub-area of a point on the line of a collinear triangle is zero too: no point is inside.
    const Point a(0, 0, 0);
    const Point b(1, 1, 1);
    const Point c(2, 2, 2);
    EXPECT_FALSE(kpGeom::isPointInTriangleInclusive(Point(5, 5, 5), a, b, c));
    // Even a corner of the collinear triangle is refused.
    EXPECT_FALSE(kpGeom::isPointInTriangleInclusive(Point(1, 1, 1), a, b, c));
    EXPECT_FALSE(kpGeom::isPointInTriangleInclusive(Point(1, 0, 0), a, b, c, Vector(0, 0, 0)));
}

} // namespace
