/*
 * Checks the blending of two mesh coordinates into one coordinate on a triangle that both points
 * lie on. The fixture supplies a grid with its adjacency table and a slow, independent search for
 * the triangles a point touches. Random trials compare meshCoordInterpolate with that search and
 * with the blend of the evaluated points; fixed cases then cover the weights, the empty coordinate
 * and refused input.
 */
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshCoordInterpolate.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

using namespace kpGeom;
using kpLinear::Point;

namespace {

constexpr double tolerance = 1e-6;

struct Fixture {
    kpTest::MeshRef mesh = kpTest::grid(4, 4);
    MeshAdjTris adjacency;
    // The mesh member is declared first and so is complete before its adjacency is computed here.
    Fixture() { meshAdjTris(*mesh, adjacency); }

    Point at(const MeshCoord& c) const { return c.evaluate(mesh->getVertices(), mesh->getTriangles()); }

    /// The triangles a coordinate lies on, found by brute force: every triangle with the corner it is at, both
    /// with the edge it is on, or its own.
    std::set<int> trianglesOn(const MeshCoord& c) const
    {
        const MeshTriangle& own = mesh->getTriangles()[c.getTriangle()];
        // The vertices a triangle must contain to be counted: one for a point at a corner, two for
        // a point on an edge, none for a point inside.
        std::vector<int> ends;
        // Corners are tested before edges because a corner has two zero weights and would pass as
        // an edge point as well, which would miss triangles that touch only the corner.
        for (int k = 0; k < 3; ++k)
            if (kpLinear::distance(at(c), mesh->getVertices()[own[k]].asPoint()) <= tolerance)
                ends = {own[k]};
        if (ends.empty())
            for (int k = 0; k < 3; ++k)
                if (c.getWeight((k + 2) % 3) <= tolerance * 1e-3)
                    ends = {own[k], own[(k + 1) % 3]};
        if (ends.empty())
            return {c.getTriangle()};
        std::set<int> on;
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshTriangle& triangle = mesh->getTriangles()[t];
            if (std::all_of(ends.begin(), ends.end(),
                    [&](int v) { return std::find(triangle.v, triangle.v + 3, v) != triangle.v + 3; }))
                on.insert(t);
        }
        return on;
    }
};

TEST(MeshCoordInterpolate, PlacesTheBlendOnASharedTriangle)
{
    const Fixture fixture;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const int numTriangles = fixture.mesh->getNumTriangles();
    // Points inside triangles, at corners and on edges, on triangles near each other; the weights sum to 1.
    const auto somewhere = [&](int triangle) {
        switch (rng() % 3) {
        case 0: {
            const int corner = static_cast<int>(rng() % 3);
            return MeshCoord(triangle, corner == 0, corner == 1, corner == 2);
        }
        case 1: {
            // Both weights stay at 0.1 or more, well away from the corners, so the search above
            // sees a plain edge point.
            const double s = 0.1 + 0.8 * unit(rng);
            const int edge = static_cast<int>(rng() % 3);
            double w[3] = {0, 0, 0};
            w[edge] = s;
            w[(edge + 1) % 3] = 1 - s;
            return MeshCoord(triangle, w[0], w[1], w[2]);
        }
        default: {
            // a and b stay below 0.5, which leaves a positive third weight: 0.3 and 0.4 leave 0.3.
            const double a = 0.1 + 0.4 * unit(rng), b = 0.1 + 0.4 * unit(rng);
            return MeshCoord(triangle, a, b, 1 - a - b);
        }
        }
    };
    int shared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int t0 = static_cast<int>(rng() % numTriangles);
        // An offset from -2 to 2 keeps the triangles close, so that many pairs share one; clamping
        // keeps the index valid at both ends of the list.
        const int t1 = std::clamp(t0 + static_cast<int>(rng() % 5) - 2, 0, numTriangles - 1);
        const MeshCoord c0 = somewhere(t0), c1 = somewhere(t1);
        const double w0 = unit(rng);
        const MeshCoord result = meshCoordInterpolate(*fixture.mesh, fixture.adjacency, w0, c0, 1 - w0, c1, tolerance);

        std::set<int> common;
        const std::set<int> on0 = fixture.trianglesOn(c0), on1 = fixture.trianglesOn(c1);
        std::set_intersection(on0.begin(), on0.end(), on1.begin(), on1.end(), std::inserter(common, common.end()));
        SCOPED_TRACE(testing::Message() << "trial " << trial << ": triangles " << t0 << ", " << t1);
        // Without a common triangle no single coordinate can hold the blend, and the answer is the
        // empty coordinate.
        if (common.empty()) {
            EXPECT_EQ(result, MeshCoord());
            continue;
        }
        ++shared;
        ASSERT_TRUE(common.count(result.getTriangle())) << result.getTriangle();
        // Both points lie in that closed triangle, and so does their blend.
        const Point blend = kpLinear::combine(w0, fixture.at(c0), 1 - w0, fixture.at(c1));
        // The bound is far below the tolerance passed in, so the result may not be moved by as
        // much as that tolerance allows.
        EXPECT_LT(kpLinear::distance(fixture.at(result), blend), 1e-9);
    }
    // Guards against a run in which nearly all trials take the empty branch and the blend is
    // hardly tested.
    EXPECT_GT(shared, 100) << "the trials meet the shared case often enough";
}

TEST(MeshCoordInterpolate, KeepsTheWeightsAsGiven)
{
    const Fixture fixture;
    // Triangles 0 = (0, 1, 6) and 1 = (0, 6, 5) share the diagonal from vertex 0 to vertex 6.
    const MeshCoord inside0(0, 0.2, 0.3, 0.5), onDiagonal0(0, 0.25, 0, 0.75), onDiagonal1(1, 0.5, 0.5, 0);
    struct Case {
        const char* name;
        double w0;
        MeshCoord c0;
        double w1;
        MeshCoord c1;
        int triangle; // -1 for any of the two
    };
    // The first case blends to weights (0.4, 0.25, 0.35). In the third, c0 is given on triangle 1
    // but c1 lies inside triangle 0, so the answer must be on 0 although c1 has weight 0. The last
    // keeps a weight sum of 0.75, (0.1875, 0, 0.5625) on triangle 0, and is not scaled up to 1.
    for (const Case& c : {Case {"one triangle, halves", 0.5, inside0, 0.5, MeshCoord(0, 0.6, 0.2, 0.2), 0},
             Case {"both on the shared edge", 0.5, onDiagonal0, 0.5, onDiagonal1, -1},
             Case {"all of the first", 1, onDiagonal1, 0, inside0, 0},
             Case {"weights that do not sum to 1", 0.5, onDiagonal0, 0.25, onDiagonal0, -1}}) {
        SCOPED_TRACE(c.name);
        const MeshCoord result =
            meshCoordInterpolate(*fixture.mesh, fixture.adjacency, c.w0, c.c0, c.w1, c.c1, tolerance);
        if (c.triangle >= 0)
            EXPECT_EQ(result.getTriangle(), c.triangle);
        else
            EXPECT_TRUE(result.getTriangle() == 0 || result.getTriangle() == 1) << result.getTriangle();
        const Point blend = kpLinear::combine(c.w0, fixture.at(c.c0), c.w1, fixture.at(c.c1));
        EXPECT_LT(kpLinear::distance(fixture.at(result), blend), 1e-9);
    }
}

TEST(MeshCoordInterpolate, AnswersTheEmptyCoordinateAndRefusesStrangers)
{
    const Fixture fixture;
    const MeshCoord inside(0, 0.2, 0.3, 0.5);
    EXPECT_EQ(
        meshCoordInterpolate(*fixture.mesh, fixture.adjacency, 0.5, MeshCoord(), 0.5, inside, tolerance), MeshCoord());
    // Triangle indices end at the count minus 1, so this coordinate is the first one out of range.
    EXPECT_THROW(meshCoordInterpolate(*fixture.mesh, fixture.adjacency, 0.5, inside, 0.5,
                     MeshCoord(fixture.mesh->getNumTriangles(), 1, 0, 0), tolerance),
        std::invalid_argument);
    // An empty table is refused even though both points are on the same triangle.
    const MeshAdjTris stale;
    EXPECT_THROW(
        meshCoordInterpolate(*fixture.mesh, stale, 0.5, inside, 0.5, inside, tolerance), std::invalid_argument);
}

} // namespace
