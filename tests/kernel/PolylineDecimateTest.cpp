/*
 * Checks decimate, which removes interior vertices from a polyline in place while the curve moves
 * by less than a tolerance. Fixed cases cover ties, closed polylines and unusual tolerances;
 * random ones are compared with keptByBruteForce, which recomputes every error before each
 * removal. The helpers pass plain point lists in and out, so parameters are checked in a test of
 * their own.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineDecimate.h>
#include <kpLinear/Line.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using kpLinear::Point;
using polylineSamples::polylineOf;

std::vector<Point> pointsOf(const kpGeom::Polyline& polyline)
{
    std::vector<Point> points;
    for (int i = 0; i < polyline.getNumVertices(); ++i)
        points.push_back(polyline.getVertex(i).point);
    return points;
}

std::vector<Point> decimated(const std::vector<Point>& points, double tol)
{
    kpGeom::Polyline polyline = polylineOf(points);
    kpGeom::decimate(polyline, tol);
    return pointsOf(polyline);
}

// The vertices kept by removing, over and over, the interior vertex of least error (the first of equal errors)
// while that error is below tol, each error measured afresh over all input vertices between its neighbours.
std::vector<int> keptByBruteForce(const std::vector<Point>& points, double tol)
{
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        kept.push_back(i);
    for (;;) {
        int best = -1;
        double bestError = std::numeric_limits<double>::infinity();
        for (int k = 1; k + 1 < static_cast<int>(kept.size()); ++k) {
            const kpLinear::Line line(points[kept[k - 1]], points[kept[k + 1]]);
            double error = 0;
            // Vertices removed earlier are measured too. Otherwise many small removals could add
            // up to a curve farther than tol from the input.
            for (int i = kept[k - 1] + 1; i < kept[k + 1]; ++i)
                error = std::max(error, kpLinear::distance(points[i], line));
            if (error < bestError) {
                bestError = error;
                best = k;
            }
        }
        // best stays −1 once only the ends are left. The negated comparison also stops for a
        // tolerance that is not a number, where bestError >= tol would be false and the removals
        // would go on.
        if (best < 0 || !(bestError < tol))
            return kept;
        kept.erase(kept.begin() + best);
    }
}

// The distance from p to the line through a and b, or to a when they coincide.
double distanceToLineOrPoint(const Point& p, const Point& a, const Point& b)
{
    const kpLinear::Vector ab = b - a;
    // Coinciding ends give no direction, and the formula below would divide by 0.
    if (ab.length2() == 0)
        return kpLinear::distance(p, a);
    return kpLinear::cross(p - a, ab).length() / ab.length();
}

TEST(PolylineDecimate, RemovesWhatMovesTheCurveLessThanTheTolerance)
{
    const std::vector<Point> collinear {Point(0, 0, 0), Point(1, 0, 0), Point(3, 0, 0)};
    const std::vector<Point> zigzag {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0), Point(4, 0, 0)};
    // The errors of the two inner vertices are equal; the first goes, and then the second moves the curve by 1.
    const std::vector<Point> u {Point(0, 0, 0), Point(0, 1, 0), Point(1, 1, 0), Point(1, 0, 0)};
    // The ends of a closed polyline coincide: once only one inner vertex is left, its error is the distance from
    // the vertices to that point, √2 from the far corner.
    const std::vector<Point> square {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(0, 0, 0)};
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        const std::vector<Point>& points;
        double tol;
        std::vector<int> kept;
    } cases[] = {
        {"collinear", collinear, 0.1, {0, 2}},
        {"collinear, nothing is below a tolerance of 0", collinear, 0, {0, 1, 2}},
        {"a zigzag whose errors equal the tolerance", zigzag, 1, {0, 1, 2, 3, 4}},
        {"a zigzag", zigzag, 2, {0, 4}},
        {"equal errors", u, 0.8, {0, 2, 3}},
        {"a closed square", square, 1.2, {0, 2, 4}},
        {"a closed square, beyond the far corner", square, 1.5, {0, 4}},
        {"an infinite tolerance keeps the ends", zigzag, infinity, {0, 4}},
        {"a negative tolerance", zigzag, -1, {0, 1, 2, 3, 4}},
        {"a tolerance that is not a number", zigzag, std::numeric_limits<double>::quiet_NaN(), {0, 1, 2, 3, 4}},
    };
    // In the zigzag each inner vertex lies 1 from the line through its neighbours, and 1 < 1
    // fails, so a tolerance of 1 keeps them all. In the closed square, vertex 1 goes first with an
    // error of about 0.71, then vertex 3 with the same error. Vertex 2 is left with √2 ≈ 1.41,
    // which stays at 1.2 and goes at 1.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> expected;
        for (int i : c.kept)
            expected.push_back(c.points[i]);
        EXPECT_EQ(decimated(c.points, c.tol), expected);
    }
}

TEST(PolylineDecimate, KeepsParametersAndShortPolylines)
{
    const std::vector<Point> points {Point(0, 0, 0), Point(1, 0.01, 0), Point(2, 0, 0), Point(3, 2, 0)};
    kpGeom::Polyline polyline = polylineOf(points, {-1, 0.5, 0.75, 4});
    // Vertex 1 is 0.01 from the line through its neighbours and goes. Vertex 2 is then about 1.1
    // from the line between the ends and stays, with its own parameter 0.75 rather than a
    // renumbered one.
    kpGeom::decimate(polyline, 0.1);
    ASSERT_EQ(polyline.getNumVertices(), 3);
    EXPECT_EQ(polyline.getVertex(0).param, -1);
    EXPECT_EQ(polyline.getVertex(1).param, 0.75);
    EXPECT_EQ(polyline.getVertex(2).param, 4);

    // None of these has an interior vertex, so even an infinite tolerance removes nothing.
    for (const std::vector<Point>& few : {std::vector<Point> {}, std::vector<Point> {Point(1, 2, 3)},
             std::vector<Point> {Point(0, 0, 0), Point(0, 0, 0)}})
        EXPECT_EQ(decimated(few, std::numeric_limits<double>::infinity()), few);
}

TEST(PolylineDecimate, AVertexThatIsNotFiniteStaysWithItsNeighbours)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf}) {
        SCOPED_TRACE(bad);
        const std::vector<Point> points {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, bad, 0),
            Point(4, 0, 0), Point(5, 0, 0), Point(6, 0, 0)};
        // Vertices 2, 3 and 4 stay along with the two ends; 1 and 5 lie on the line between finite
        // neighbours and go.
        EXPECT_EQ(decimated(points, 1).size(), 5u);
    }
}

TEST(PolylineDecimate, AgreesWithBruteForce)
{
    std::mt19937 random(1160);
    std::uniform_real_distribution<double> randomTol(0, 1.5);
    // Integer points often give equal errors, and errors that equal one of these tolerances, which
    // tests the tie rule and the strict comparison.
    const double gridTols[] = {0.5, 1, 1.5, 2};
    const struct {
        const char* name;
        std::function<std::vector<Point>()> points;
        std::function<double()> tol;
    } cases[] = {
        {"random",
            [&] { return polylineSamples::randomPoints(random, std::uniform_int_distribution<int>(3, 30)(random)); },
            [&] { return randomTol(random); }},
        {"integer grid",
            [&] { return polylineSamples::gridPoints(random, std::uniform_int_distribution<int>(3, 30)(random), 2); },
            [&] { return gridTols[std::uniform_int_distribution<int>(0, 3)(random)]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 300; ++trial) {
            SCOPED_TRACE(trial);
            const std::vector<Point> points = c.points();
            const double tol = c.tol();
            std::vector<Point> expected;
            const std::vector<int> kept = keptByBruteForce(points, tol);
            for (int i : kept)
                expected.push_back(points[i]);
            ASSERT_EQ(decimated(points, tol), expected);

            // Checks the result without relying on the order of removal: each removed vertex lies
            // within tol of the line between the kept vertices around it. The small slack allows
            // for rounding, as this distance is computed by another formula.
            for (std::size_t k = 0; k + 1 < kept.size(); ++k)
                for (int i = kept[k] + 1; i < kept[k + 1]; ++i)
                    EXPECT_LT(distanceToLineOrPoint(points[i], points[kept[k]], points[kept[k + 1]]), tol + 1e-12);
        }
    }
}

} // namespace
