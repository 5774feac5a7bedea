/*
 * Checks how MeshCoord, a triangle index with three corner weights, is found from a point,
 * evaluated back to a point and matched to a nearby corner or edge. Projection is compared with a
 * dense sampling of the triangle, which needs no formula for the nearest point and so also works
 * for triangles collapsed to a line or a point. The tests pass a small vertex array and a
 * one-triangle index list, so triangle 0 is the valid index for them. A last test covers
 * MeshCurve, which holds a sequence of such coordinates.
 */
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshCurve.h>

#include <kp/Reference.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::Point;

struct Triangle {
    std::string name;
    std::vector<MeshVertex> corners;
};

// Half of these have no area, which is where a projection that divides by the area would break
// down.
std::vector<Triangle> triangles()
{
    return {
        {"right", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}},
        {"slanted", {{1, -2, 0.5f}, {3, 1, -1}, {-1, 2, 2}}},
        {"needle", {{0, 0, 0}, {10, 0, 0}, {5, 0.001f, 0}}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}},
        {"collinear with the middle corner last", {{0, 0, 0}, {3, 3, 3}, {1, 1, 1}}},
        {"two corners coincide", {{1, 0, 0}, {1, 0, 0}, {0, 2, 1}}},
        {"all corners coincide", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
        {"far from the origin", {{1e4f, 1e4f, 0}, {1e4f + 1, 1e4f, 0}, {1e4f, 1e4f + 1, 0.5f}}},
    };
}

// Makes the three corners of a test triangle serve directly as its vertex array.
const MeshTriangle corners012 {{0, 1, 2}};

// The distance from p to the nearest of a dense set of points of the closed triangle, and the spacing of that set.
double sampledDistance(const std::vector<MeshVertex>& c, const Point& p, double& spacing)
{
    // Steps both weights by 1/200. Keeping i + j within the steps keeps the first weight from
    // going negative, so the 20301 samples lie in the closed triangle, its edges and corners
    // included.
    constexpr int steps = 200;
    const Point a = c[0].asPoint();
    const Point b = c[1].asPoint();
    const Point d = c[2].asPoint();
    // The samples cut the triangle into small copies of itself whose longest side is this value,
    // so no point of the triangle is farther than this from a sample. For the "right" triangle it
    // is sqrt(5) / 200, about 0.011.
    spacing = std::max({distance(a, b), distance(b, d), distance(d, a)}) / steps;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const double s = double(i) / steps;
            const double t = double(j) / steps;
            best = std::min(best, distance(kpLinear::combine(1 - s - t, a, s, b, t, d), p));
        }
    return best;
}

TEST(MeshCoord, ProjectFindsTheNearestPointOfTheClosedTriangle)
{
    std::mt19937 random(13);
    std::normal_distribution<double> normal;
    for (const auto& [name, corners] : triangles()) {
        SCOPED_TRACE(name);
        Point centre(0, 0, 0);
        double size = 0;
        for (const MeshVertex& v : corners) {
            centre = centre + kpLinear::Vector(v.asPoint()) / 3.0;
            size = std::max(size, distance(v.asPoint(), corners[0].asPoint()));
        }
        // Without this lower bound the triangle whose corners all coincide would have size 0, and
        // the query points would all fall on it.
        size = std::max(size, 1.0);
        for (int i = 0; i < 25; ++i) {
            const Point p = centre + size * kpLinear::Vector(normal(random), normal(random), 0.3 * normal(random));
            MeshCoord coord;
            // Must succeed for the triangles without area too: finite input is enough.
            ASSERT_TRUE(coord.project(0, corners.data(), &corners012, p));
            EXPECT_EQ(coord.getTriangle(), 0);
            EXPECT_TRUE(coord.valid());
            // The nearest point is sought in the closed triangle, so no weight may leave 0 to 1
            // even when the query lies far outside.
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(coord.getWeight(k), 0);
                EXPECT_LE(coord.getWeight(k), 1);
            }
            const double found = distance(coord.evaluate(corners.data(), &corners012), p);
            double spacing = 0;
            const double sampled = sampledDistance(corners, p, spacing);
            // The samples are points of the triangle, so none can be nearer than the true nearest
            // point; the small term allows for rounding. The lower bound below holds because the
            // best sample is at most one spacing worse than the true distance.
            EXPECT_LE(found, sampled + 1e-9 * size);
            EXPECT_GE(found, sampled - spacing);
        }
    }
}

TEST(MeshCoord, ProjectOfAPointOnTheTriangleGivesItBack)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0, 1);
    // The slanted triangle has area, so a point on it has one set of weights and they can be
    // compared directly.
    const std::vector<MeshVertex> corners = triangles()[1].corners;
    for (int i = 0; i < 100; ++i) {
        double s = unit(random);
        double t = unit(random);
        // Folds the half of the unit square outside the triangle back into it. For example 0.8 and
        // 0.6 become 0.2 and 0.4, leaving 0.4 for the first weight.
        if (s + t > 1) {
            s = 1 - s;
            t = 1 - t;
        }
        const MeshCoord on(0, 1 - s - t, s, t);
        const Point p = on.evaluate(corners.data(), &corners012);
        MeshCoord coord;
        coord.setFromPoint(0, corners.data(), &corners012, p);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(coord.getWeight(k), on.getWeight(k), 1e-12);
        EXPECT_TRUE(kpLinear::equivalent(coord.evaluate(corners.data(), &corners012), p, 1e-12));
    }
}

TEST(MeshCoord, WithoutATriangleOrFiniteCoordinatesStaysEmpty)
{
    const std::vector<MeshVertex> corners = triangles()[0].corners;
    // Starts out filled, so the next check shows that a failed call clears the old value instead
    // of leaving it.
    MeshCoord coord(0, 0.2, 0.3, 0.5);
    coord.setFromPoint(-1, corners.data(), &corners012, Point(0.1, 0.1, 0));
    EXPECT_EQ(coord, MeshCoord());
    EXPECT_FALSE(coord.valid());
    EXPECT_FALSE(coord.project(0, corners.data(), &corners012, Point(std::nan(""), 0, 0)));
    EXPECT_EQ(coord, MeshCoord());
    // Here the query is finite and a corner isn't; that must fail as well.
    const std::vector<MeshVertex> broken = {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {0, 1, 0}};
    EXPECT_FALSE(coord.project(0, broken.data(), &corners012, Point(0, 0, 0)));
    EXPECT_EQ(coord.getTriangle(), -1);

    EXPECT_FALSE(MeshCoordBase().valid());
    // These weights add up to 1.5. The next ones add up to 1 and are valid despite the negative
    // one, so validity is about the sum, not about lying inside the triangle.
    EXPECT_FALSE(MeshCoordBase(0.5, 0.5, 0.5).valid());
    EXPECT_TRUE(MeshCoordBase(-0.5, 1, 0.5).valid());
    // Good weights don't help when the triangle index is negative.
    EXPECT_FALSE(MeshCoord(-1, 1, 0, 0).valid());
}

TEST(MeshCoord, VertexAndEdgeTolerancesAreDistances)
{
    // A large triangle: a small weight is a long way.
    const std::vector<MeshVertex> corners = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}};
    // Edge k runs from corner k to the next one. With sides of 1000, a weight of 0.002 is 2 units:
    // (0.5, 0.002, 0.498) is the point (2, 498), 2 units from edge 2, which a tolerance of 1
    // rejects and 3 accepts. When several edges are within reach the nearest counts: (0.9993,
    // 0.0002, 0.0005) is (0.2, 0.5), 0.2 from edge 2 and 0.5 from edge 0.
    const struct {
        std::string name;
        MeshCoord coord;
        double tol;
        int corner; // -1: not on a vertex
        int edge; // -1: not on an edge
    } cases[] = {
        {"half a unit from corner 1", MeshCoord(0, 0.0005, 0.9995, 0), 1, 1, 0},
        {"two units from corner 1 along edge 0", MeshCoord(0, 0.002, 0.998, 0), 1, -1, 0},
        {"two units inside from edge 2", MeshCoord(0, 0.5, 0.002, 0.498), 1, -1, -1},
        {"two units inside from edge 2, with a tolerance of 3", MeshCoord(0, 0.5, 0.002, 0.498), 3, -1, 2},
        {"near corner 0, nearer edge 2 than edge 0", MeshCoord(0, 0.9993, 0.0002, 0.0005), 1, 0, 2},
        {"in the middle", MeshCoord(0, 0.3, 0.3, 0.4), 10, -1, -1},
        {"weights within 2e-3 of corner 2, 2.2 units away, 0.7 from edge 1", MeshCoord(0, 0.001, 0.001, 0.998), 1, -1,
            1},
        {"no triangle", MeshCoord(-1, 1, 0, 0), 10, -1, -1},
    };
    for (const auto& [name, coord, tol, corner, edge] : cases) {
        SCOPED_TRACE(name);
        // Set to -1 beforehand, so a case without a match expects -1 here as well as a false
        // result.
        int foundCorner = -1;
        int foundEdge = -1;
        EXPECT_EQ(coord.onVertex(corners.data(), &corners012, tol, foundCorner), corner >= 0);
        EXPECT_EQ(foundCorner, corner);
        EXPECT_EQ(coord.onEdge(corners.data(), &corners012, tol, foundEdge), edge >= 0);
        EXPECT_EQ(foundEdge, edge);
    }
}

TEST(MeshCurve, KeepsItsCoordinatesAndClosedFlag)
{
    // Differs in triangle and weights, so a lost or reordered entry shows up in the comparison.
    const std::deque<MeshCoord> coords = {MeshCoord(3, 1, 0, 0), MeshCoord(4, 0, 0.5, 0.5)};
    const kp::Reference<MeshCurve> curve(new MeshCurve(coords, true));
    EXPECT_EQ(curve->getCoords(), coords);
    EXPECT_TRUE(curve->getClosed());
}

} // namespace
