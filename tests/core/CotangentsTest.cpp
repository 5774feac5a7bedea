/*
 * Checks that computeCotangents gives, for each triangle, the cotangents of its three corner
 * angles, measured on the positions passed in. Expected values are written out or computed from
 * the angle itself by cotangentByAngle. The tests also cover resizing the result, the order of
 * triangles, an empty mesh and missing positions.
 */
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Cotangents.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

// The cotangent of the angle at `corner` of the triangle (a, b, c), from the angle itself.
double cotangentByAngle(const std::vector<kpLinear::Point>& corners, int corner)
{
    // Measures the angle between the two edges that leave the corner. The sine is a divisor, so
    // the triangle must not be degenerate.
    const kpLinear::Point& p = corners[corner];
    const double angle = kpLinear::angle(corners[(corner + 1) % 3] - p, corners[(corner + 2) % 3] - p);
    return std::cos(angle) / std::sin(angle);
}

} // namespace

TEST(Cotangents, AreThoseOfTheInteriorAngles)
{
    const double sqrt3 = std::sqrt(3.0);
    struct Case {
        const char* name;
        std::vector<kpLinear::Point> corners;
        // Left empty when the values are to be computed from the angles. The written ones are 1 /
        // sqrt(3) for 60 degrees, 0 for 90 and 1 for 45.
        std::vector<double> expected;
    };
    for (const Case& c : {
             Case {"equilateral", {{0, 0, 0}, {2, 0, 0}, {1, sqrt3, 0}}, {1 / sqrt3, 1 / sqrt3, 1 / sqrt3}},
             Case {"right angle at corner 0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 1}},
             Case {"obtuse at corner 1", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {}},
             Case {"scalene in space", {{0.5, -1, 2}, {3, 0.25, 1}, {-1, 2, 0}}, {}},
         }) {
        SCOPED_TRACE(c.name);
        CompactMesh mesh(3);
        const std::vector<int> corners {0, 1, 2};
        mesh.copyTriangles(1, corners.data());
        // The cotangents are measured on the positions given, not on the mesh's own, which stay at the origin.
        std::vector<MeshVertex> positions(3);
        for (int k = 0; k < 3; ++k)
            positions[k].set(c.corners[k]);
        // Read back from the stored vertices, so the expected angles use the same coordinates as
        // the function under test, including any rounding on storing.
        std::vector<kpLinear::Point> rounded;
        for (const MeshVertex& p : positions)
            rounded.push_back(p.asPoint());
        // Starts with 7 entries and must come back with one per triangle, here 1.
        Array<Cotangents> result(7);
        computeCotangents(mesh, positions.data(), result);
        ASSERT_EQ(result.size(), 1);
        for (int k = 0; k < 3; ++k) {
            const double expected = c.expected.empty() ? cotangentByAngle(rounded, k) : c.expected[k];
            EXPECT_NEAR(result[0].corner[k], expected, 1e-6) << "corner " << k;
        }
        // The angle at corner 1 is 135 degrees, whose cotangent is -1, so the sign has to survive
        // and must not be clamped to 0.
        if (std::string(c.name) == "obtuse at corner 1") {
            EXPECT_LT(result[0].corner[1], 0);
        }
    }
}

TEST(Cotangents, OnePerTriangleInOrder)
{
    const kpTest::MeshRef torus = kpTest::torus(40, 20);
    Array<Cotangents> result;
    computeCotangents(*torus, torus->getVertices(), result);
    ASSERT_EQ(result.size(), torus->getNumTriangles());
    // Checks every 37th triangle, a sample spread over the whole torus, which would expose results
    // stored under the wrong index.
    for (int t = 0; t < torus->getNumTriangles(); t += 37) {
        std::vector<kpLinear::Point> corners;
        for (const int v : torus->getTriangles()[t].v)
            corners.push_back(torus->getVertices()[v].asPoint());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(result[t].corner[k], cotangentByAngle(corners, k), 1e-9) << "triangle " << t;
    }

    const CompactMesh empty;
    // Null positions are accepted when there are no vertices to read, and the result of the torus
    // is cleared. With triangles present, null must throw.
    computeCotangents(empty, nullptr, result);
    EXPECT_EQ(result.size(), 0);
    EXPECT_THROW(computeCotangents(*torus, nullptr, result), std::invalid_argument);
}
