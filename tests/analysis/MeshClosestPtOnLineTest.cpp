#include <kpGeom/analysis/MeshClosestPtOnLine.h>

#include "MeshShapes.h"

#include <kpGeom/core/Adjacency.h>
#include <kpLinear/Line.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;

namespace {

// Vertex (i, j) of the 10 × 10 grid on the unit square.
int at(int i, int j)
{
    return j * 11 + i;
}

Point pointOf(const CompactMesh& mesh, const MeshCoord& c)
{
    return c.evaluate(mesh.getVertices(), mesh.getTriangles());
}

// The nearest point of the segments from each point to the next.
Point bruteNearest(const CompactMesh& mesh, const std::vector<std::vector<int>>& lines, const Point& p)
{
    double best2 = DBL_MAX;
    Point nearest;
    for (const std::vector<int>& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point a = mesh.getVertices()[line[i - 1]].asPoint();
            const kpLinear::ParamLine segment(a, mesh.getVertices()[line[i]].asPoint() - a);
            const Point f = segment.projectBounded(p, 0.0, 1.0);
            if ((f - p).length2() < best2) {
                best2 = (f - p).length2();
                nearest = f;
            }
        }
    return nearest;
}

MeshSequence sequences(const std::vector<std::vector<int>>& lines)
{
    kp::vector<kp::vector<int>> copy;
    for (const std::vector<int>& line : lines)
        copy.push_back(kp::vector<int>(line.begin(), line.end()));
    return MeshSequence(copy);
}

} // namespace

TEST(MeshClosestPtOnLineTest, GivesTheNearestPointOfTheLinesOnTheMesh)
{
    const kpTest::MeshRef mesh = kpTest::grid(10, 10);
    MeshAdjTris adjTris;
    meshAdjTris(*mesh, adjTris);
    // A staircase, a diagonal along the cells' diagonal edges, and a square loop left open at its last corner.
    const std::vector<std::vector<int>> lines = {
        {at(1, 1), at(2, 1), at(2, 2), at(3, 2), at(3, 3)},
        {at(5, 0), at(6, 1), at(7, 2), at(8, 3)},
        {at(2, 7), at(3, 7), at(3, 8), at(2, 8)},
    };
    const MeshClosestPtOnLine snap(*mesh, adjTris, sequences(lines));
    const MeshClosestPtOnLine shared(snap);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-0.2, 1.2), height(-0.3, 0.3);
    std::vector<Point> queries = {
        Point(0.15, 0.1, 0), // on the first segment itself
        Point(0.2, 0.2, 0), // on the surface, off the lines
        Point(0.85, 0.35, 0.1), // beyond the end of the diagonal
        Point(0.21, 0.75, 0), // near the open side of the loop
    };
    for (int q = 0; q < 300; ++q)
        queries.emplace_back(coordinate(random), coordinate(random), height(random));
    for (const Point& p : queries) {
        const MeshCoord c = snap(p);
        ASSERT_TRUE(c.valid());
        EXPECT_LT(distance(pointOf(*mesh, c), bruteNearest(*mesh, lines, p)), 1e-6) << p.x << " " << p.y;
        EXPECT_EQ(shared(p), c);
    }
    EXPECT_LT(distance(pointOf(*mesh, snap(Point(0.15, 0.1, 0))), Point(0.15, 0.1, 0)), 1e-7);
    EXPECT_LT(distance(pointOf(*mesh, snap(Point(0.85, 0.35, 0.1))), Point(0.8, 0.3, 0)), 1e-7);
}

TEST(MeshClosestPtOnLineTest, PairsThatAreNoEdgeMakeNoSegment)
{
    const kpTest::MeshRef mesh = kpTest::grid(10, 10);
    MeshAdjTris adjTris;
    meshAdjTris(*mesh, adjTris);
    const MeshClosestPtOnLine none(*mesh, adjTris, sequences({{at(1, 1), at(4, 4)}, {at(6, 6)}, {}}));
    EXPECT_EQ(none(Point(0.2, 0.2, 0)).getTriangle(), -1);
    const MeshClosestPtOnLine one(*mesh, adjTris, sequences({{at(1, 1), at(4, 4), at(5, 4)}}));
    EXPECT_LT(distance(pointOf(*mesh, one(Point(0.2, 0.2, 0))), Point(0.4, 0.4, 0)), 1e-7);
    EXPECT_THROW(MeshClosestPtOnLine(*mesh, adjTris, sequences({{0, 500}})), std::invalid_argument);
}
