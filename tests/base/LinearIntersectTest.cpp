/*
 * Tests the intersection, distance and projection functions of kpLinear for lines, planes,
 * segments, rays and cylinders. Most tests run a table of named cases whose answers can be worked
 * out by hand, and several add random input that is checked by geometric properties instead of
 * known results. Degenerate input, such as parallel directions, zero vectors and default planes,
 * gets as much attention as the regular cases. Output arguments are usually preset to wrong
 * values, so a function that forgets to write one is caught.
 */
#include <kpLinear/Intersect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace kpLinear;

// The components lie between -1 and 1 and the length varies, so callers that need a unit direction
// wrap the result in Normal.
Vector randomVector(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-1, 1);
    return Vector(coordinate(random), coordinate(random), coordinate(random));
}

TEST(LineIntersect, GivesThePointOfTheFirstNearestTheSecond)
{
    struct Case {
        const char* name;
        Line a;
        Line b;
        bool ok;
        Point expected;
    };
    // The result lies on the first line: the x axis and the line along y through (3, 7, 2) give
    // (3, 0, 0), and swapped they give (3, 0, 2). Without a usable crossing the first line's own
    // point comes back. A tilt of 1e-7 already counts as parallel.
    const Case cases[] = {
        {"crossing", Line(Point(0, 0, 0), Point(1, 0, 0)), Line(Point(3, -1, 0), Point(3, 1, 0)), true, Point(3, 0, 0)},
        {"skew", Line(Point(0, 0, 0), Normal::xAxis), Line(Point(3, 7, 2), Normal::yAxis), true, Point(3, 0, 0)},
        {"skew, seen from the other", Line(Point(3, 7, 2), Normal::yAxis), Line(Point(0, 0, 0), Normal::xAxis), true,
            Point(3, 0, 2)},
        {"parallel", Line(Point(1, 2, 3), Normal::zAxis), Line(Point(0, 0, 0), Normal(Vector(0, 0, -1))), false,
            Point(1, 2, 3)},
        {"nearly parallel", Line(Point(1, 2, 3), Normal::zAxis), Line(Point(0, 0, 0), Normal(Vector(1e-7, 0, 1))),
            false, Point(1, 2, 3)},
        {"no direction", Line(Point(1, 2, 3), Point(1, 2, 3)), Line(Point(0, 0, 0), Normal::xAxis), false,
            Point(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the call has to set it on success and
        // on failure.
        bool ok = !c.ok;
        EXPECT_TRUE(equivalent(intersect(c.a, c.b, ok, perpendicular2Tol), c.expected, 1e-14));
        EXPECT_EQ(ok, c.ok);
    }

    // Between random skew lines the segment joining the two nearest points is perpendicular to both.
    std::mt19937 random(17);
    for (int i = 0; i < 100; ++i) {
        const Line a(Point(randomVector(random)), Normal(randomVector(random)));
        const Line b(Point(randomVector(random)), Normal(randomVector(random)));
        bool okA = false;
        bool okB = false;
        // Each call gives a point on its own first line, so the two calls with swapped arguments
        // give both ends of the shortest connection.
        const Point pa = intersect(a, b, okA, perpendicular2Tol);
        const Point pb = intersect(b, a, okB, perpendicular2Tol);
        ASSERT_TRUE(okA && okB);
        EXPECT_NEAR(distance(pa, a), 0, 1e-12);
        EXPECT_NEAR(distance(pb, b), 0, 1e-12);
        EXPECT_NEAR(dot(pb - pa, a.direction), 0, 1e-10);
        EXPECT_NEAR(dot(pb - pa, b.direction), 0, 1e-10);
    }
}

TEST(LineIntersect, WithAPlane)
{
    const Plane plane(Point(0, 0, 2), Normal(Vector(0, 0, 1)));
    struct Case {
        const char* name;
        Line line;
        bool ok;
        Point expected;
    };
    // The slanted line starts at z = 5 and falls by 1 for each unit of x, so it reaches z = 2 at x
    // = 3. A line inside the plane counts as a failure like a parallel one, as no single point can
    // be chosen; the line's own point is returned then.
    const Case cases[] = {
        {"straight through", Line(Point(1, 1, 0), Normal::zAxis), true, Point(1, 1, 2)},
        {"slanted, from above", Line(Point(0, 0, 5), Point(1, 0, 4)), true, Point(3, 0, 2)},
        {"parallel", Line(Point(0, 0, 5), Normal::xAxis), false, Point(0, 0, 5)},
        {"in the plane", Line(Point(0, 0, 2), Normal::yAxis), false, Point(0, 0, 2)},
        {"nearly parallel", Line(Point(0, 0, 5), Normal(Vector(1, 0, 1e-7))), false, Point(0, 0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        EXPECT_TRUE(equivalent(intersect(c.line, plane, ok, perpendicular2Tol), c.expected, 1e-14));
        EXPECT_EQ(ok, c.ok);
    }
    bool ok = true;
    // A default plane has no valid normal, so the call must clear ok; the returned point doesn't
    // matter here.
    intersect(Line(Point(0, 0, 0), Normal::zAxis), Plane(), ok, perpendicular2Tol);
    EXPECT_FALSE(ok);
}

TEST(PlaneIntersect, GivesTheLineInBoth)
{
    std::mt19937 random(19);
    for (int i = 0; i < 100; ++i) {
        const Plane a(Point(randomVector(random)), Normal(randomVector(random)));
        const Plane b(Point(randomVector(random)), Normal(randomVector(random)));
        bool ok = false;
        const Line line = intersect(a, b, ok);
        ASSERT_TRUE(ok);
        // A line with two points in a plane lies in it entirely; the values on both sides of the
        // origin also catch a wrong direction.
        for (double t : {-3.0, 0.0, 5.0}) {
            EXPECT_NEAR(a.eval(line.eval(t)), 0, 1e-12);
            EXPECT_NEAR(b.eval(line.eval(t)), 0, 1e-12);
        }
        EXPECT_NEAR(dot(line.direction, a.normal), 0, 1e-15);
        // The line's point is the one nearest a's point.
        EXPECT_NEAR(dot(line.origin - a.point, line.direction), 0, 1e-12);
    }
    const Plane floor(Point(0, 0, 0), Normal::zAxis);
    // Parallel, identical but facing the other way, tilted by only 1e-7, and without a normal:
    // none has a definite common line. The result then carries an invalid direction, so that a
    // caller who ignores ok can still notice.
    for (const Plane& other : {Plane(Point(0, 0, 1), Normal::zAxis), Plane(Point(0, 0, 0), -Normal::zAxis),
             Plane(Point(0, 0, 0), Normal(Vector(1e-7, 0, 1))), Plane()}) {
        bool ok = true;
        const Line line = intersect(floor, other, ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(line.direction.isValid());
    }
}

TEST(Line, DistanceAndProjection)
{
    const Line line(Point(1, 1, 1), Point(1, 1, 3)); // along z through (1, 1)
    // Across the line the point is off by (3, 4), which gives 5; its z plays no part.
    EXPECT_NEAR(distance(Point(4, 5, -7), line), 5, 1e-15);
    // The parameter is a length measured from the line's origin at z = 1, so z = -7 gives -8.
    EXPECT_EQ(projectParam(Point(4, 5, -7), line), -8);
    EXPECT_EQ(project(Point(4, 5, -7), line), Point(1, 1, -7));
    // Two equal points give a line without direction, and the distance becomes that to its origin.
    EXPECT_NEAR(distance(Point(4, 5, 1), Line(Point(1, 1, 1), Point(1, 1, 1))), 5, 1e-15);
    // A Line has a unit direction: the length 2 of the vector is dropped, so parameter 3 leads to
    // y = 3, not 6.
    EXPECT_EQ(Line(ParamLine(Point(0, 0, 0), Vector(0, 2, 0))).eval(3), Point(0, 3, 0));
}

TEST(ParamLine, ProjectBoundedClampsTheParameter)
{
    // Unlike for Line, the parameter counts in lengths of the direction vector. On this segment of
    // length 4, x = 1 has parameter 0.25 and x = 9 has 2.25.
    const ParamLine segment(Point(0, 0, 0), Point(4, 0, 0));
    struct Case {
        Point p;
        double param;
        Point nearest;
    };
    const Case cases[] = {
        {Point(1, 3, 0), 0.25, Point(1, 0, 0)},
        {Point(-2, 1, 1), -0.5, Point(0, 0, 0)},
        {Point(9, 0, -1), 2.25, Point(4, 0, 0)},
        {Point(4, 2, 0), 1, Point(4, 0, 0)},
    };
    for (const Case& c : cases) {
        // The free parameter isn't clamped and may lie outside 0 to 1; only projectBounded holds
        // it within the limits.
        EXPECT_EQ(projectParam(c.p, segment), c.param);
        EXPECT_EQ(segment.projectBounded(c.p, 0, 1), c.nearest);
        double t = 0;
        EXPECT_EQ(project(c.p, segment, t), segment.eval(c.param));
        EXPECT_EQ(t, c.param);
    }
    // The limits needn't be 0 and 1: here 2.25 is cut to 2, which is x = 8.
    EXPECT_EQ(segment.projectBounded(Point(9, 0, 0), -1, 2), Point(8, 0, 0));
    // A zero direction gives parameter 0 instead of a division by zero.
    EXPECT_EQ(projectParam(Point(5, 5, 5), ParamLine(Point(1, 1, 1), Vector::zero)), 0);
    EXPECT_EQ(projectParam(Point2(0.5, 1), ParamLine2(Point2(0, 0), Point2(2, 0))), 0.25);
}

TEST(Plane, EvalIsASignedDistance)
{
    // The normal is scaled to (0, 0.6, 0.8), so the offset (6, 3, 4) has the distance 1.8 + 3.2 =
    // 5.
    const Plane plane(Point(1, 1, 1), Normal(Vector(0, 3, 4)));
    EXPECT_NEAR(plane.eval(Point(7, 1 + 3, 1 + 4)), 5, 1e-15);
    EXPECT_NEAR(plane.eval(Point(7, 1 - 3, 1 - 4)), -5, 1e-15);
    EXPECT_NEAR(distance(Point(7, 1 - 3, 1 - 4), plane), 5, 1e-15);
    // The equation n · x + d = 0 gives the same signed distance.
    const Point x(2, -3, 8);
    EXPECT_NEAR(dot(plane.normal, Vector(x)) + plane.calculateD(), plane.eval(x), 1e-14);
    // This point is 0.1 * 0.8 = 0.08 above the plane: more than 0.05, less than 0.1.
    EXPECT_TRUE(isAbove(Point(0, 1, 1.1), plane, 0.05));
    EXPECT_FALSE(isAbove(Point(0, 1, 1.1), plane, 0.1));
    // The comparison is strict, so a point in the plane isn't above it even with a tolerance of
    // zero.
    EXPECT_FALSE(isAbove(Point(0, 1, 1), plane, 0));
    EXPECT_FALSE(Plane().isValid());
    // Without a valid normal the distance comes out as 0, so it can't tell such a plane from one
    // through the point.
    EXPECT_EQ(Plane().eval(Point(1, 2, 3)), 0);
}

TEST(ParamPlane, ProjectParamInvertsEval)
{
    // The two vectors are neither unit length nor perpendicular, so the parameters can't be found
    // by two separate dot products; each depends on both vectors.
    const ParamPlane plane(Point(1, 2, 3), Vector(2, 0, 0), Vector(1, 1, 0), false);
    EXPECT_EQ(plane.eval(1, 0), Point(3, 2, 3));
    EXPECT_EQ(plane.normal(), Normal::zAxis);
    for (const Point2 st : {Point2(0, 0), Point2(0.5, -2), Point2(3, 7)}) {
        const Point onPlane = plane.eval(st.x, st.y);
        EXPECT_TRUE(equivalent(projectParam(onPlane, plane), st, 1e-14));
        // The offset of 9 runs along the normal and must vanish in the projection.
        EXPECT_TRUE(equivalent(projectParam(onPlane + Vector(0, 0, 9), plane), st, 1e-14));
    }

    // With the last argument true the vectors are made orthonormal: u becomes the x axis, and v =
    // (1, 1, 0) loses its part along u and becomes the y axis. The parameters are then plain
    // coordinates.
    const ParamPlane orthonormal(Point(0, 0, 0), Vector(2, 0, 0), Vector(1, 1, 0), true);
    EXPECT_TRUE(equivalent(orthonormal.u(), Vector::xAxis, 1e-15));
    EXPECT_TRUE(equivalent(orthonormal.v(), Vector::yAxis, 1e-15));
    EXPECT_TRUE(equivalent(projectParam(Point(3, 4, 5), orthonormal), Point2(3, 4), 1e-15));

    // Vectors that are missing, parallel or zero span no plane. The normal is invalid then and all
    // points get the parameters (0, 0).
    for (const ParamPlane& degenerate :
        {ParamPlane(), ParamPlane(Point(1, 1, 1), Vector(1, 0, 0), Vector(-2, 0, 0), false),
            ParamPlane(Point(1, 1, 1), Vector::zero, Vector(1, 0, 0), true)}) {
        EXPECT_FALSE(degenerate.normal().isValid());
        EXPECT_EQ(projectParam(Point(3, 4, 5), degenerate), Point2(0, 0));
    }
}

struct SegmentCase {
    const char* name;
    Point2 p0, p1, q0, q1;
    bool meets;
    // False when the segments share a whole stretch rather than one point.
    bool single;
    // Parameter along p of the common point, or of the first one met when going from p0 to p1. For
    // p from x = 0 to 4 and q from 5 to 1 the stretch begins at x = 1, so t is 0.25. Not compared
    // when the segments don't meet.
    double t;
};

TEST(SegmentIntersect, CrossingTouchingOverlappingAndParallel)
{
    // The near misses are placed around this value: a gap of 5e-7 still counts as touching, one of
    // 5e-6 doesn't.
    const double tol = 1e-6;
    const SegmentCase cases[] = {
        {"crossing", Point2(0, 0), Point2(2, 2), Point2(0, 2), Point2(2, 0), true, true, 0.5},
        {"an end on the other", Point2(0, 0), Point2(2, 0), Point2(1, 0), Point2(1, 5), true, true, 0.5},
        {"end to end at an angle", Point2(0, 0), Point2(1, 0), Point2(1, 0), Point2(2, 3), true, true, 1},
        {"end to end in line", Point2(0, 0), Point2(1, 0), Point2(1, 0), Point2(2, 0), true, true, 1},
        {"overlapping in line", Point2(0, 0), Point2(4, 0), Point2(5, 0), Point2(1, 0), true, false, 0.25},
        {"one containing the other", Point2(2, 2), Point2(0, 0), Point2(0.5, 0.5), Point2(1, 1), true, false, 0.5},
        {"in line, apart", Point2(0, 0), Point2(1, 0), Point2(2, 0), Point2(3, 0), false, false, 0},
        {"parallel, apart", Point2(0, 0), Point2(1, 0), Point2(0, 1), Point2(1, 1), false, false, 0},
        {"parallel within tol", Point2(0, 0), Point2(1, 0), Point2(0.5, 1e-7), Point2(3, 1e-7), true, false, 0.5},
        {"near miss within tol", Point2(0, 0), Point2(1, 0), Point2(1 + 5e-7, -1), Point2(1 + 5e-7, 1), true, true, 1},
        {"near miss beyond tol", Point2(0, 0), Point2(1, 0), Point2(1 + 5e-6, -1), Point2(1 + 5e-6, 1), false, false,
            0},
        {"crossing lines, segments apart", Point2(0, 0), Point2(1, 0), Point2(3, -1), Point2(3, 1), false, false, 0},
        {"a point on the segment", Point2(1, 1), Point2(1, 1), Point2(0, 0), Point2(2, 2), true, true, 0},
        {"a segment through a point", Point2(0, 0), Point2(4, 0), Point2(1, 0), Point2(1, 0), true, true, 0.25},
        {"a point off the segment", Point2(1, 2), Point2(1, 2), Point2(0, 0), Point2(2, 2), false, false, 0},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        double t = -1;
        Point2 x(-1, -1);
        bool single = !c.single;
        ASSERT_EQ(doLineSegmentsIntersect(c.p0, c.p1, c.q0, c.q1, t, x, single, tol), c.meets);
        // The outputs are checked only for segments that meet.
        if (!c.meets)
            continue;
        EXPECT_EQ(single, c.single);
        EXPECT_NEAR(t, c.t, 1e-6);
        EXPECT_TRUE(equivalent(x, c.p0 + t * (c.p1 - c.p0), 1e-15));
        // The point found lies on (or within tol of) the other segment too.
        const ParamLine2 other(c.q0, c.q1);
        // The point is computed on the first segment, so in a near miss it may be off the second
        // by up to tol.
        EXPECT_LE(distance(x, other.projectBounded(x, 0, 1)), tol);
    }
}

TEST(RayIntersect, CrossingTouchingAlongAndParallel)
{
    struct Case {
        const char* name;
        Point2 origin;
        Vector2 direction;
        Point2 a, b;
        bool meets;
        bool single;
        // In lengths of the direction vector: with direction (2, 0) a segment at x = 4 is met at
        // 2.
        double rayParam;
        // Runs from a to b: a segment from y = -1 to y = 3 is crossed at y = 0 for 0.25.
        double segmentParam;
    };
    const double tol = epsilonTol;
    // Where ray and segment run along each other, the first common point counts. Going from x = 0
    // towards a segment from 5 to 2, that is x = 2, the segment's end b with parameter 1. A ray
    // starting inside the segment at x = 3 meets it at once, at (5 - 3) / 3 = 2/3 of its length.
    const Case cases[] = {
        {"crossing ahead", Point2(0, 0), Vector2(2, 0), Point2(4, -1), Point2(4, 3), true, true, 2, 0.25},
        {"segment behind", Point2(0, 0), Vector2(1, 0), Point2(-4, -1), Point2(-4, 3), false, false, 0, 0},
        {"through an end", Point2(0, 0), Vector2(1, 1), Point2(3, 3), Point2(5, 0), true, true, 3, 0},
        {"starting on the segment", Point2(1, 0), Vector2(0, 1), Point2(0, 0), Point2(2, 0), true, true, 0, 0.5},
        {"along the segment", Point2(0, 0), Vector2(1, 0), Point2(5, 0), Point2(2, 0), true, false, 2, 1},
        {"from inside along it", Point2(3, 0), Vector2(-1, 0), Point2(5, 0), Point2(2, 0), true, false, 0, 2.0 / 3},
        {"in line, behind", Point2(0, 0), Vector2(1, 0), Point2(-5, 0), Point2(-2, 0), false, false, 0, 0},
        {"parallel, apart", Point2(0, 0), Vector2(1, 0), Point2(1, 1), Point2(5, 1), false, false, 0, 0},
        {"missing past the end", Point2(0, 0), Vector2(1, 0), Point2(3, 1), Point2(3, 2), false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double rayParam = -1;
        double segmentParam = -1;
        bool single = !c.single;
        ASSERT_EQ(
            doesRayIntersectLineSegment(c.origin, c.direction, c.a, c.b, rayParam, segmentParam, single, tol), c.meets);
        if (!c.meets)
            continue;
        EXPECT_EQ(single, c.single);
        EXPECT_NEAR(rayParam, c.rayParam, 1e-15);
        EXPECT_NEAR(segmentParam, c.segmentParam, 1e-15);
    }
}

TEST(IntersectCylinder, CountsTheCrossings)
{
    const Line axis(Point(1, 1, 0), Normal::zAxis);
    struct Case {
        const char* name;
        ParamLine line;
        int crossings;
        double t1, t2;
    };
    // The axis stands at x = 1, y = 1 and the radius is 2, so lines with y = 1 cross at x = -1 and
    // x = 3. Starting from x = -3 in steps of 2 that is t = 1 and 3; the z part of the direction
    // has no influence. At y = 3 the line only touches, and both parameters are 4. Lines parallel
    // to the axis never cross the surface, inside or outside.
    const Case cases[] = {
        {"through the axis", ParamLine(Point(-3, 1, 5), Vector(2, 0, 0)), 2, 1, 3},
        {"slanted through the axis", ParamLine(Point(-3, 1, 5), Vector(1, 0, 7)), 2, 2, 6},
        {"touching", ParamLine(Point(-3, 3, 0), Vector(1, 0, 0)), 1, 4, 4},
        {"missing", ParamLine(Point(-3, 3.5, 0), Vector(1, 0, 0)), 0, 0, 0},
        {"parallel inside", ParamLine(Point(1.5, 1, 0), Vector(0, 0, 1)), 0, 0, 0},
        {"parallel outside", ParamLine(Point(9, 1, 0), Vector(0, 0, -3)), 0, 0, 0},
        {"no direction", ParamLine(Point(1, 1, 0), Vector::zero), 0, 0, 0},
    };
    const double radius = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t1 = -1;
        double t2 = -1;
        ASSERT_EQ(intersectCylinder(c.line, axis, radius, t1, t2), c.crossings);
        if (c.crossings == 0)
            continue;
        EXPECT_NEAR(t1, c.t1, 1e-14);
        EXPECT_NEAR(t2, c.t2, 1e-14);
    }

    // Random lines: the crossings lie on the surface, the first before the second.
    std::mt19937 random(23);
    int crossed = 0;
    for (int i = 0; i < 200; ++i) {
        const ParamLine line(Point(randomVector(random) * 3.0), randomVector(random));
        const Line slanted(Point(randomVector(random)), Normal(randomVector(random)));
        double t1 = 0;
        double t2 = 0;
        // Random lines often miss the cylinder; those are skipped here and only real chords are
        // examined.
        if (intersectCylinder(line, slanted, 1.0, t1, t2) != 2)
            continue;
        ++crossed;
        EXPECT_LT(t1, t2);
        EXPECT_NEAR(distance(line.eval(t1), slanted), 1, 1e-9);
        EXPECT_NEAR(distance(line.eval(t2), slanted), 1, 1e-9);
        // The middle of a chord is strictly inside, which shows that the two parameters belong to
        // opposite sides.
        EXPECT_LT(distance(line.eval((t1 + t2) / 2), slanted), 1);
    }
    // Guards the loop above: if hardly any line crossed, its checks would pass without testing
    // much.
    EXPECT_GT(crossed, 20);
}

} // namespace
