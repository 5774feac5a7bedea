/*
 * Checks the projection of a point onto a polyline, which yields a parameter and, on request, the
 * closest point and its distance. Random input is compared with a minimum taken segment by
 * segment, while small tables with hand-worked answers cover ends, ties, input with no answer and
 * the choice of parameter at the seam of a closed polyline. The last test points one object at two
 * polylines in turn and then copies it.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineProjectPt.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using kpLinear::Point;
using polylineSamples::polylineOf;

TEST(PolylineProjectPt, AgreesWithBruteForce)
{
    // Both cases draw from this one generator by reference, so the fixed seed repeats a failure as
    // long as the order of draws stays the same; an added draw changes the input of what follows.
    std::mt19937 random(1153);
    // Halved, this gives coordinates from -0.5 to 3.5, half a unit past the grid on each side, so
    // queries can fall on vertices, on segments or equally far from several.
    std::uniform_int_distribution<int> half(-1, 7);
    const struct {
        const char* name;
        std::function<kpGeom::Polyline()> polyline;
        std::function<Point()> query;
    } cases[] = {
        {"random",
            [&] {
                const int n = std::uniform_int_distribution<int>(2, 12)(random);
                return polylineOf(polylineSamples::randomPoints(random, n), polylineSamples::randomParams(random, n));
            },
            [&] { return polylineSamples::randomPoints(random, 1)[0]; }},
        {"integer grid, queries on the half grid",
            [&] {
                return polylineOf(
                    polylineSamples::gridPoints(random, std::uniform_int_distribution<int>(2, 10)(random), 3));
            },
            [&] { return Point(half(random) / 2.0, half(random) / 2.0, half(random) / 2.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 1000; ++trial) {
            const kpGeom::Polyline polyline = c.polyline();
            const Point q = c.query();
            double nearest = std::numeric_limits<double>::infinity();
            // At least two vertices are drawn, so the loop runs and replaces the infinity.
            for (int i = 0; i + 1 < polyline.getNumVertices(); ++i)
                nearest = std::min(nearest,
                    polylineSamples::segmentDistance(q, polyline.getVertex(i).point, polyline.getVertex(i + 1).point));

            const kpGeom::PolylineProjectPt projector(polyline);
            Point closest;
            double distance = 0;
            const double param = projector.project(q, closest, distance);
            EXPECT_NEAR(distance, nearest, 1e-12);
            EXPECT_NEAR(kpLinear::distance(q, closest), distance, 1e-12);
            // The parameter is checked through the point it evaluates to, because segments that
            // touch or cross can give several parameters at the same distance.
            EXPECT_LT(kpLinear::distance(polyline.eval(param), closest), 1e-12);
            EXPECT_EQ(projector.project(q), param);
        }
    }
}

TEST(PolylineProjectPt, EndsAndTies)
{
    // Uneven steps tell a parameter from a segment index: (3, -1, 0) is nearest the corner (2, 0,
    // 0), whose parameter is 3.
    const kpGeom::Polyline path = polylineOf({Point(0, 0, 0), Point(2, 0, 0), Point(2, 2, 0)}, {1, 3, 4});
    // Parameters run from 0 to 4. (0.25, 0.25) lies 0.25 from the first side at 0.25 and from the
    // last at 3.75; the centre is 0.5 from all four sides, at 0.5, 1.5, 2.5 and 3.5. The lowest
    // parameter is expected.
    const kpGeom::Polyline square =
        polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(0, 0, 0)});
    const struct {
        const char* name;
        const kpGeom::Polyline& polyline;
        Point q;
        double param;
        Point closest;
    } cases[] = {
        {"beyond the last vertex", path, Point(3, 5, 1), 4, Point(2, 2, 0)},
        {"before the first vertex", path, Point(-1, -1, 0), 1, Point(0, 0, 0)},
        {"at an inner vertex", path, Point(3, -1, 0), 3, Point(2, 0, 0)},
        {"between two equally near segments of a closed square", square, Point(0.25, 0.25, 0), 0.25, Point(0.25, 0, 0)},
        {"at the centre of the square", square, Point(0.5, 0.5, 0), 0.5, Point(0.5, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point closest;
        EXPECT_EQ(kpGeom::PolylineProjectPt(c.polyline).project(c.q, closest), c.param);
        EXPECT_EQ(closest, c.closest);
    }
}

TEST(PolylineProjectPt, NothingFoundLeavesClosestAlone)
{
    const kpGeom::Polyline single = polylineOf({Point(1, 2, 3)});
    // This polyline is finite; the NaN is in the query's x.
    const kpGeom::Polyline notFinite = polylineOf({Point(0, 0, 0), Point(1, 0, 0)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        kpGeom::PolylineProjectPt projector;
        Point q;
    } cases[] = {
        {"no polyline", kpGeom::PolylineProjectPt(), Point(0, 0, 0)},
        {"one vertex", kpGeom::PolylineProjectPt(single), Point(0, 0, 0)},
        {"a query that is not a number", kpGeom::PolylineProjectPt(notFinite), Point(nan, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point closest(7, 7, 7);
        // Starting at 0 shows that the distance is overwritten with 1e150 even when nothing is
        // found.
        double distance = 0;
        EXPECT_EQ(c.projector.project(c.q, closest, distance), -1.0);
        EXPECT_EQ(distance, 1e150);
        EXPECT_EQ(closest, Point(7, 7, 7));
    }
}

TEST(PolylineProjectPt, AdjustPutsTheSeamOnTheOtherParametersSide)
{
    // The first and last vertices coincide, so 0 and 4 name one point, and adjust takes whichever
    // is nearer the other parameter. From 3.5, 0 is 3.5 away and 4 is 0.5 away, hence 4; from 2
    // both are 2 away and the end is taken.
    const kpGeom::Polyline closed =
        polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(0, 0, 0)});
    const kpGeom::Polyline open = polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)});
    const struct {
        const char* name;
        const kpGeom::Polyline& polyline;
        double p, q;
        bool adjusted;
        double newP, newQ;
    } cases[] = {
        {"q on the seam goes to the end near p", closed, 3.5, 0, true, 3.5, 4},
        {"q on the seam stays at the start near p", closed, 0.5, 4, true, 0.5, 0},
        {"p on the seam stays at the start near q", closed, 0, 0.5, true, 0, 0.5},
        {"p on the seam goes to the end near q", closed, 0, 3, true, 4, 3},
        {"a tie goes to the end", closed, 2, 0, true, 2, 4},
        {"both on the seam", closed, 4, 0, false, 4, 0},
        {"neither on the seam", closed, 1, 2, false, 1, 2},
        {"an open polyline", open, 2.5, 0, false, 2.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double p = c.p;
        double q = c.q;
        EXPECT_EQ(kpGeom::PolylineProjectPt(c.polyline).adjust(p, q), c.adjusted);
        EXPECT_EQ(p, c.newP);
        EXPECT_EQ(q, c.newQ);
    }
    double p = 3;
    double q = 0;
    EXPECT_FALSE(kpGeom::PolylineProjectPt().adjust(p, q));
}

} // namespace

namespace {

TEST(PolylineProjectPt, InitializeSwitchesThePolyline)
{
    const kpGeom::Polyline path = polylineOf({Point(0, 0, 0), Point(2, 0, 0), Point(2, 2, 0)}, {1, 3, 4});
    const kpGeom::Polyline square =
        polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(0, 0, 0)});
    kpGeom::PolylineProjectPt query;
    EXPECT_EQ(query.project(Point(1, 1, 0)), -1) << "no polyline yet";
    query.initialize(path);
    EXPECT_EQ(query.project(Point(3, -1, 0)), 3);
    query.initialize(square);
    // On the earlier path this query would give 1.5, so 0.5 shows that the switch took effect.
    EXPECT_EQ(query.project(Point(0.5, 0.5, 0)), 0.5);
    const kpGeom::PolylineProjectPt copy = query;
    EXPECT_EQ(copy.project(Point(1.5, 0.5, 0)), 1.5) << "a copy shares the polyline";
}

} // namespace
