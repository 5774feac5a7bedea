/*
 * Checks picking along a line and crossing with a plane against plain loops over a polyline's
 * segments, then pins a few hand-worked cases. Random and grid polylines go both to the query and
 * to a reference that works out one candidate per segment, and the two must agree on whether there
 * is an answer and how near it is. The comparison is of distances rather than segments, since
 * several segments can be equally near. The generators have fixed seeds and are drawn from in a
 * fixed order, so the inputs repeat as long as that order is kept.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineIntersectPt.h>
#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Plane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

using kpLinear::Line;
using kpLinear::Normal;
using kpLinear::ParamLine;
using kpLinear::Plane;
using kpLinear::Point;
using kpLinear::Vector;
using polylineSamples::polylineOf;

// A segment's point nearest the pick line, found in closed form: the squared distance to the line is a quadratic in
// the fraction. A segment parallel to the line offers its point nearest the line's origin.
struct PickCandidate {
    // Squared, so the tolerances that checkPick applies to it are on squared distances.
    double distance2;
    double lineParam;
    Point point;
};

// With the parts along the line taken off, the distance at fraction f is |w0 + f * ab|, smallest
// at f = -dot(w0, ab) / |ab|². For the x axis and the segment (-3, 1, 0) to (-2, -1, 0), w0 is (0,
// 1, 0) and ab is (0, -2, 0), so f is 2 / 4 = 0.5, the point (-2.5, 0, 0) and the line parameter
// -2.5.
PickCandidate pickCandidate(const ParamLine& pick, const Point& a, const Point& b)
{
    const Normal u(pick.direction);
    const auto across = [&](const Vector& v) { return v - kpLinear::dot(v, u) * u.vector(); };
    const Vector w0 = across(a - pick.origin);
    const Vector ab = across(b - a);
    const auto lineParamAt = [&](double f) { return kpLinear::projectParam(a + f * (b - a), pick); };
    double f = 0;
    // The ratio of the two sides is the squared sine of the angle between segment and line, so the
    // limit is a sine of 1e-6 whatever the segment's length. A repeated vertex compares 0 > 0 and
    // takes the other branch, which keeps the division away from zero.
    if (ab.length2() > 1e-12 * (b - a).length2()) {
        f = std::clamp(-kpLinear::dot(w0, ab) / ab.length2(), 0.0, 1.0);
    } else {
        const double s0 = lineParamAt(0);
        const double s1 = lineParamAt(1);
        // Ends on opposite sides of the origin put parameter 0 inside the segment: s0 = -1 and s1
        // = 3 give f = 0.25. Otherwise the end nearer the origin is taken, the first on a tie. The
        // test s0 != s1 keeps out 0 / 0 when both are 0.
        f = s0 * s1 <= 0 && s0 != s1 ? s0 / (s0 - s1) : (std::abs(s0) <= std::abs(s1) ? 0.0 : 1.0);
    }
    const Point p = a + f * (b - a);
    const double s = lineParamAt(f);
    return {kpLinear::distance2(p, pick.eval(s)), s, p};
}

using Accept = std::function<bool(const PickCandidate&)>;

// Checks the pick against the candidates that `accept` lets through.
void checkPick(const kpGeom::Polyline& polyline, const ParamLine& pick, const Accept& accept,
    const std::function<bool(double&, double&)>& query)
{
    std::vector<PickCandidate> candidates;
    for (int i = 0; i + 1 < polyline.getNumVertices(); ++i) {
        // Only the segment's nearest point is offered to accept. If it is refused the segment
        // drops out whole, even where another of its points would pass.
        const PickCandidate c = pickCandidate(pick, polyline.getVertex(i).point, polyline.getVertex(i + 1).point);
        if (accept(c))
            candidates.push_back(c);
    }
    double lineParam = 0;
    double polyParam = 0;
    const bool found = query(lineParam, polyParam);
    EXPECT_EQ(found, !candidates.empty());
    // EXPECT_EQ lets the function go on after a mismatch, so this also covers the case where only
    // one side found something.
    if (!found || candidates.empty())
        return;
    double best = std::numeric_limits<double>::infinity();
    for (const PickCandidate& c : candidates)
        best = std::min(best, c.distance2);
    // Rounding can separate equal distances, so candidates within 1e-9 of the best count as tied.
    // This takes a second pass because the best is known only after the first.
    double nearestOrigin = std::numeric_limits<double>::infinity();
    for (const PickCandidate& c : candidates)
        if (c.distance2 < best + 1e-9)
            nearestOrigin = std::min(nearestOrigin, std::abs(c.lineParam));

    const Point onPolyline = polyline.eval(polyParam);
    // The two returned parameters are tested as a pair: their points must be as far apart as the
    // best candidate, and lineParam must be the foot of the polyline's point.
    EXPECT_NEAR(kpLinear::distance2(onPolyline, pick.eval(lineParam)), best, 1e-9);
    EXPECT_NEAR(kpLinear::projectParam(onPolyline, pick), lineParam, 1e-9);
    EXPECT_LE(std::abs(lineParam), nearestOrigin + 1e-9) << "a tie goes to the foot nearer the origin";
}

// Both functions draw from the caller's generator, so the order in which they are called is part
// of the input.
struct PickCase {
    const char* name;
    std::function<std::vector<Point>(std::mt19937&)> points;
    std::function<ParamLine(std::mt19937&)> pick;
};

std::vector<PickCase> pickCases()
{
    return {
        {"random",
            [](std::mt19937& random) {
                return polylineSamples::randomPoints(random, std::uniform_int_distribution<int>(2, 12)(random));
            },
            [](std::mt19937& random) {
                const auto p = polylineSamples::randomPoints(random, 2);
                return ParamLine(p[0], p[1]);
            }},
        {"integer grid",
            [](std::mt19937& random) {
                return polylineSamples::gridPoints(random, std::uniform_int_distribution<int>(2, 10)(random), 3);
            },
            [](std::mt19937& random) {
                std::uniform_int_distribution<int> step(-2, 2);
                Vector direction;
                // All three steps come out 0 once in 125 draws on average. A zero vector gives the
                // pick no direction, so it is drawn again.
                do
                    direction = Vector(step(random), step(random), step(random));
                while (direction.length2() == 0);
                const Point origin = polylineSamples::gridPoints(random, 1, 4)[0] - Vector(1, 1, 1);
                return ParamLine(origin, direction);
            }},
    };
}

TEST(PolylineIntersectPt, PickLineAgreesWithBruteForce)
{
    // A box of half-size 1.2345 about (1.5, 1.5, 1.5), as clip coordinates.
    kpLinear::ProjMatrix view;
    const double halfSize = 1.2345;
    // Takes each coordinate to (x - 1.5) / 1.2345, which is within -1 to 1 just when x is within
    // 0.2655 to 2.7345. The shift sits in row 3, as for points multiplied as row vectors.
    for (int i = 0; i < 3; ++i) {
        view(i, i) = 1 / halfSize;
        view(3, i) = -1.5 / halfSize;
    }
    const auto insideBox = [&](const Point& p) {
        return std::abs(p.x - 1.5) <= halfSize && std::abs(p.y - 1.5) <= halfSize && std::abs(p.z - 1.5) <= halfSize;
    };
    std::mt19937 random(1151);
    for (const PickCase& c : pickCases()) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 400; ++trial) {
            const kpGeom::Polyline polyline = polylineOf(c.points(random));
            const ParamLine pick = c.pick(random);
            kpGeom::PolylineIntersectPt query(polyline);
            SCOPED_TRACE(trial);
            checkPick(
                polyline, pick, [](const PickCandidate&) { return true; },
                [&](double& s, double& t) { return query.intersect(pick, s, t); });
            // The form without a flag and the form with false are held to the same unfiltered
            // candidates.
            checkPick(
                polyline, pick, [](const PickCandidate&) { return true; },
                [&](double& s, double& t) { return query.intersect(pick, false, s, t); });

            // A candidate whose foot sits on the origin, as every parallel segment's does, is in front or not by
            // rounding.
            bool onEdge = false;
            for (int i = 0; i + 1 < polyline.getNumVertices(); ++i)
                onEdge |=
                    std::abs(
                        pickCandidate(pick, polyline.getVertex(i).point, polyline.getVertex(i + 1).point).lineParam) <
                    1e-9;
            if (!onEdge)
                checkPick(
                    polyline, pick, [](const PickCandidate& p) { return p.lineParam > 0; },
                    [&](double& s, double& t) { return query.intersect(pick, true, s, t); });
            // The view filters on the foot on the pick line, not on the polyline's own point,
            // which may lie outside the box.
            checkPick(
                polyline, pick, [&](const PickCandidate& p) { return insideBox(pick.eval(p.lineParam)); },
                [&](double& s, double& t) { return query.intersect(pick, view, s, t); });
        }
    }
}

TEST(PolylineIntersectPt, InFrontOnlyIgnoresAPolylineBehind)
{
    const kpGeom::Polyline behind = polylineOf({Point(-3, 1, 0), Point(-2, -1, 0), Point(-1, 1, 0)});
    kpGeom::PolylineIntersectPt query(behind);
    const ParamLine pick(Point(0, 0, 0), Vector(1, 0, 0));
    // 7 is no answer to this pick, so it shows whether a failed query has written to its outputs.
    double lineParam = 7;
    double polyParam = 7;
    EXPECT_FALSE(query.intersect(pick, true, lineParam, polyParam));
    EXPECT_EQ(lineParam, 7);
    EXPECT_EQ(polyParam, 7);
    // Both segments cross the line; the tie goes to the crossing nearer the origin.
    ASSERT_TRUE(query.intersect(pick, false, lineParam, polyParam));
    // The segments cross the x axis at x = -2.5 and x = -1.5, each halfway along. Halfway between
    // the parameters 1 and 2 of the second segment is 1.5.
    EXPECT_NEAR(lineParam, -1.5, 1e-12);
    EXPECT_NEAR(polyParam, 1.5, 1e-12);
}

TEST(PolylineIntersectPt, NothingToFindWithoutTwoVertices)
{
    const ParamLine pick(Point(0, 0, 0), Vector(1, 0, 0));
    const Plane plane(Point(0, 0, 0), Normal::xAxis);
    for (const auto& points : {std::vector<Point> {}, std::vector<Point> {Point(0, 0, 0)}}) {
        const kpGeom::Polyline polyline = polylineOf(points);
        // Each polyline is tried with a default-built query, which has been given none, and with a
        // query built on it.
        for (kpGeom::PolylineIntersectPt query :
            {kpGeom::PolylineIntersectPt(), kpGeom::PolylineIntersectPt(polyline)}) {
            double s = 0;
            double t = 0;
            Point x;
            EXPECT_FALSE(query.intersect(pick, s, t));
            EXPECT_FALSE(query.intersect(plane, t, x, nullptr));
        }
    }
}

// The crossings of a polyline with a plane: where each segment's line meets the plane, allowing for rounding at
// the segment's ends.
struct Crossing {
    double param;
    Point point;
};

// A vertex on the plane can be reported by both segments that meet there. The caller is not
// disturbed by that, as it asks only whether the list is empty and how near its nearest point is.
std::vector<Crossing> crossings(const kpGeom::Polyline& polyline, const Plane& plane)
{
    std::vector<Crossing> found;
    for (int i = 0; i + 1 < polyline.getNumVertices(); ++i) {
        const kpGeom::PolylineVertex& a = polyline.getVertex(i);
        const kpGeom::PolylineVertex& b = polyline.getVertex(i + 1);
        bool meets = false;
        // The line is unbounded, so meets does not tell whether x is on the segment; f does, being
        // 0 at a and 1 at b. With a at parameter 2, b at 5 and f = 0.5, the crossing gets
        // parameter 3.5.
        const Point x = kpLinear::intersect(Line(a.point, b.point), plane, meets, kpLinear::perpendicular2Tol);
        const double f = kpLinear::projectParam(x, ParamLine(a.point, b.point));
        if (meets && f > -1e-9 && f < 1 + 1e-9)
            found.push_back({a.param + f * (b.param - a.param), x});
    }
    return found;
}

TEST(PolylineIntersectPt, PlaneAgreesWithBruteForce)
{
    std::mt19937 random(1152);
    std::uniform_int_distribution<int> axis(0, 2);
    std::uniform_int_distribution<int> offset(0, 3);
    const Normal axes[] = {Normal::xAxis, Normal::yAxis, Normal::zAxis};
    const struct {
        const char* name;
        std::function<kpGeom::Polyline()> polyline;
        std::function<Plane()> plane;
    } cases[] = {
        {"random",
            [&] {
                const int n = std::uniform_int_distribution<int>(2, 12)(random);
                return polylineOf(polylineSamples::randomPoints(random, n), polylineSamples::randomParams(random, n));
            },
            [&] {
                const auto p = polylineSamples::randomPoints(random, 2);
                return Plane(p[0], Normal(p[1] - Point(0, 0, 0)));
            }},
        {"integer grid, planes through grid points",
            [&] {
                return polylineOf(
                    polylineSamples::gridPoints(random, std::uniform_int_distribution<int>(2, 10)(random), 3));
            },
            [&] {
                const int along = axis(random);
                Point through(1, 2, 1);
                // Only the coordinate along the normal fixes the plane: along = 1 and offset 3
                // give y = 3. The other two still matter, since distances are measured from this
                // point when there is no reference line.
                through[along] = offset(random);
                return Plane(through, axes[along]);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 400; ++trial) {
            SCOPED_TRACE(trial);
            const kpGeom::Polyline polyline = c.polyline();
            const Plane plane = c.plane();
            const auto lineEnds = polylineSamples::randomPoints(random, 2);
            const Line reference(lineEnds[0], lineEnds[1]);
            const std::vector<Crossing> expected = crossings(polyline, plane);
            kpGeom::PolylineIntersectPt query(polyline);
            // The cast gives both elements of the list one type, without which the list's type
            // could not be deduced.
            for (const Line* ref : {static_cast<const Line*>(nullptr), &reference}) {
                const auto measure = [&](const Point& p) {
                    return ref ? kpLinear::distance(p, *ref) : kpLinear::distance(p, plane.point);
                };
                double polyParam = 0;
                Point point;
                const bool found = query.intersect(plane, polyParam, point, ref);
                ASSERT_EQ(found, !expected.empty());
                if (!found)
                    continue;
                double nearest = std::numeric_limits<double>::infinity();
                for (const Crossing& x : expected)
                    nearest = std::min(nearest, measure(x.point));
                // Two crossings can be equally near, so the distance is compared and not the
                // point. The next two checks tie the point to the plane and to the polyline.
                EXPECT_NEAR(measure(point), nearest, 1e-9);
                EXPECT_NEAR(plane.eval(point), 0, 1e-9);
                EXPECT_LT(kpLinear::distance(polyline.eval(polyParam), point), 1e-9);
            }
        }
    }
}

TEST(PolylineIntersectPt, PlaneMeetsAVertexOnItWhateverTheRounding)
{
    // Through the vertex (4, 5, 1) on the plane, whose crossing, solved along each segment's line, falls just beyond
    // the end of the first segment and just before the start of the second.
    const kpGeom::Polyline polyline = polylineOf({Point(1, -1, -5), Point(4, 5, 1), Point(0, -4, 5)});
    // Multiplied into (-3, 2, 2), the three vertices give -15, 0 and 2, so the polyline passes
    // through the plane at its middle vertex, which has parameter 1.
    const Plane plane(Point(0, 0, 0), Normal(Vector(-3, 2, 2)));
    kpGeom::PolylineIntersectPt query(polyline);
    double polyParam = 0;
    Point point;
    ASSERT_TRUE(query.intersect(plane, polyParam, point, nullptr));
    EXPECT_NEAR(polyParam, 1, 1e-12);
    EXPECT_LT(kpLinear::distance(point, Point(4, 5, 1)), 1e-12);
}

TEST(PolylineIntersectPt, NoCrossingInThePlaneOrWithoutOne)
{
    // A polyline lying in the plane has no single crossing point to report. The line through the
    // other one does reach z = 1, but at fraction -1, the point (-2, 0, 1), outside the segment.
    const kpGeom::Polyline inPlane = polylineOf({Point(0, 0, 1), Point(2, 0, 1), Point(2, 3, 1)});
    const kpGeom::Polyline above = polylineOf({Point(0, 0, 2), Point(2, 0, 3)});
    const struct {
        const char* name;
        const kpGeom::Polyline& polyline;
        Plane plane;
    } cases[] = {
        {"in the plane", inPlane, Plane(Point(0, 0, 1), Normal::zAxis)},
        {"above the plane", above, Plane(Point(0, 0, 1), Normal::zAxis)},
        {"an invalid plane", above, Plane()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kpGeom::PolylineIntersectPt query(c.polyline);
        double polyParam = 0;
        Point point;
        EXPECT_FALSE(query.intersect(c.plane, polyParam, point, nullptr));
    }
}

} // namespace

namespace {

TEST(PolylineIntersectPt, InitializeSwitchesThePolyline)
{
    const kpGeom::Polyline behind = polylineOf({Point(-3, 1, 0), Point(-2, -1, 0), Point(-1, 1, 0)});
    const kpGeom::Polyline ahead = polylineOf({Point(4, 1, 0), Point(4, -1, 0)});
    const ParamLine pick(Point(0, 0, 0), Vector(1, 0, 0));
    double lineParam = 7;
    double polyParam = 7;
    kpGeom::PolylineIntersectPt query;
    EXPECT_FALSE(query.intersect(pick, lineParam, polyParam)) << "no polyline yet";
    query.initialize(behind);
    ASSERT_TRUE(query.intersect(pick, lineParam, polyParam));
    EXPECT_NEAR(lineParam, -1.5, 1e-12);
    // This segment crosses the axis at x = 4, halfway along. With only the front asked for, the
    // earlier polyline would give no hit, so a hit shows that the switch took hold.
    query.initialize(ahead);
    ASSERT_TRUE(query.intersect(pick, true, lineParam, polyParam));
    EXPECT_NEAR(lineParam, 4, 1e-12);
    EXPECT_NEAR(polyParam, 0.5, 1e-12);
}

} // namespace
