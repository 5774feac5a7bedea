/*
 * Compares picking through a projected window with a plain loop over all triangles, and fixes the
 * rules for ties, for triangles at the ray's start, for degenerate ones and for those reaching
 * behind the eye. The loop in bruteForce states the expected rule once: nearest hit at or beyond
 * epsilonTol, first index on ties. Most tests use the identity projection, under which a vertex's
 * window position is simply its x and y. The remaining code compares strip input with indexed
 * input and single rays with batches, and reads the debug line of the orthographic projection.
 */
#include <MeshShapes.h>
#include <PoolSize.h>
#include <gtest/gtest.h>
#include <kpGeom/analysis/ScreenPick.h>
#include <kpGeom/kernel/Ray.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/Diagnostics.h>

#include <limits>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

const kpLinear::ProjMatrixFlt identity;

// The nearest hit at t >= epsilonTol, lowest index on ties, by testing every triangle.
MeshCoord bruteForce(const CompactMesh& mesh, const kpLinear::Line& ray)
{
    const kpLinear::Vector d = ray.direction;
    const double direction[3] = {d.x, d.y, d.z};
    const float origin[3] = {float(ray.origin.x), float(ray.origin.y), float(ray.origin.z)};
    double best = std::numeric_limits<double>::max();
    MeshCoord coord;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        double s, u, v;
        if (intersectRayTriangle(direction, origin, &mesh.getVertices()[tri[0]].x, &mesh.getVertices()[tri[1]].x,
                &mesh.getVertices()[tri[2]].x, s, u, v) &&
            s >= kpLinear::epsilonTol && s < best) {
            // The strict s < best above keeps the earlier triangle on a tie.
            best = s;
            coord = MeshCoord(t, 1 - u - v, u, v);
        }
    }
    return coord;
}

void expectSame(const MeshCoord& a, const MeshCoord& b)
{
    EXPECT_EQ(a.getTriangle(), b.getTriangle());
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(a.getWeight(c), b.getWeight(c));
}

} // namespace

TEST(ScreenPick, AgreesWithBruteForceOnAnyThreadCount)
{
    // Above the pool threshold in both passes; nested spheres so that most rays pass two surfaces.
    kpTest::MeshRef outer = kpTest::sphere(120, 60, 0.6);
    // Stops the test if the shape ever becomes too small to use the pool.
    ASSERT_GE(outer->getNumTriangles(), 10000);
    for (int threads : {1, 2, 8}) {
        // The pool size has to stay alive through the iteration, as the picks run under it.
        const kpTest::PoolSize poolSize(threads);
        for (int k = 0; k < 40; ++k) {
            const double a = 0.37 * k, b = 0.11 * k - 2;
            const kpLinear::Point from(2 * std::cos(a), 2 * std::sin(a), b);
            const kpLinear::Point to(0.3 * std::sin(3 * a), 0.2 * std::cos(a), 0.05 * k - 1);
            const kpLinear::Line ray(from, kpLinear::Normal(to - from));
            SCOPED_TRACE(std::to_string(threads) + " threads, ray " + std::to_string(k));
            expectSame(meshRayIntersectScreen(*outer, identity, ray), bruteForce(*outer, ray));
        }
    }
}

TEST(ScreenPick, EqualDistancesGoToTheLowestTriangle)
{
    std::vector<float> positions = {-1, -1, -1, 1, -1, -1, 0, 1, -1};
    std::vector<int> indices;
    // All copies are hit at distance 1, so threads working on different parts find equal results,
    // and the merge must not depend on which finishes first.
    for (int t = 0; t < 12000; ++t)
        indices.insert(indices.end(), {0, 1, 2});
    const kpLinear::Line ray(kpLinear::Point(0, 0, 0), kpLinear::Normal(0, 0, -1));
    for (int threads : {1, 2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        const MeshCoord hit =
            meshRayIntersectScreen(positions.data(), 3, indices.data(), int(indices.size() / 3), identity, ray);
        EXPECT_EQ(hit.getTriangle(), 0) << threads;
    }
}

TEST(ScreenPick, SkipsStartingTrianglesAndDegenerateOnes)
{
    // Two parallel triangles at z = -1 and z = -2, then the first again with corner 1 repeated.
    const float positions[] = {-1, -1, -1, 1, -1, -1, 0, 1, -1, -1, -1, -2, 1, -1, -2, 0, 1, -2};
    const int indices[] = {0, 1, 2, 3, 4, 5, 0, 1, 1};
    const kpLinear::Normal down(0, 0, -1);
    // From z = -1 the first triangle is at distance 0, below epsilonTol, so the next one wins;
    // from -3 both are behind. The triangle with the repeated corner is never the answer.
    const struct {
        double originZ;
        int triangle;
    } cases[] = {{0, 0}, {-1, 1}, {-1.5, 1}, {-3, -1}};
    for (const auto& c : cases) {
        const kpLinear::Line line(kpLinear::Point(0, 0, c.originZ), down);
        EXPECT_EQ(meshRayIntersectScreen(positions, 6, indices, 3, identity, line).getTriangle(), c.triangle);
        // A direction of length 5 changes the ray parameter, 0.2 instead of 1 for the first hit,
        // but not which triangle is nearest.
        const kpLinear::ParamLine param(kpLinear::Point(0, 0, c.originZ), kpLinear::Vector(0, 0, -5));
        EXPECT_EQ(meshRayIntersectScreen(positions, 6, indices, 3, identity, 0, 0, 1, param).getTriangle(), c.triangle);
    }
    // Entirely beyond x = 1 under the identity: nothing is tested.
    const float beyond[] = {2, -1, -1, 3, -1, -1, 2, 1, -1};
    // The ray does pass through the triangle, so the miss comes from the window alone; the call
    // with 2, 0, 1 moves the window over it and finds the hit.
    const kpLinear::Line line(kpLinear::Point(2.2, 0, 0), down);
    EXPECT_EQ(meshRayIntersectScreen(beyond, 3, indices, 1, identity, line).getTriangle(), -1);
    EXPECT_EQ(meshRayIntersectScreen(beyond, 3, indices, 1, identity, 2, 0, 1, line).getTriangle(), 0);
}

TEST(ScreenPick, PicksTrianglesReachingBehindTheEye)
{
    // W = -z: the eye looks down -z. Corners a and b project right of the window; c lies behind the eye, where
    // the division would mirror it to the right as well.
    kpLinear::ProjMatrixFlt perspective;
    // W = -z needs the 1 at (3, 3) cleared as well. Corner c then has W = -1, and -3 / -1 = 3 lies
    // right of the window like a and b at 2.
    perspective(2, 3) = -1;
    perspective(3, 3) = 0;
    const float positions[] = {2, -1, -1, 2, 1, -1, -3, 0, 1};
    const int indices[] = {0, 1, 2};
    const kpLinear::Line ray(kpLinear::Point(0, 0, 0), kpLinear::Normal(0, 0, -1));
    const MeshCoord hit = meshRayIntersectScreen(positions, 3, indices, 1, perspective, ray);
    ASSERT_EQ(hit.getTriangle(), 0);
    // The hit (0, 0, -0.2) is 0.3 a + 0.3 b + 0.4 c.
    EXPECT_NEAR(hit.getWeight(0), 0.3, 1e-6);
    EXPECT_NEAR(hit.getWeight(1), 0.3, 1e-6);
    EXPECT_NEAR(hit.getWeight(2), 0.4, 1e-6);
}

TEST(ScreenPick, StripsAgreeWithIndexedTriangles)
{
    // A strip of four triangles and a strip of one, 4 floats per vertex.
    const float positions[] = {0, 0, -1, 9, 1, 0, -1, 9, 0, 1, -1, 9, 1, 1, -1, 9, 0, 2, -1, 9, 1, 2, -2, 9, -1, -1, -3,
        9, 2, -1, -3, 9, 0.5f, 3, -3, 9};
    const MeshSequenceShort strips(kp::vector<kp::vector<std::uint16_t>> {{0, 1, 2, 3, 4, 5}, {6, 7, 8}});
    // Every second strip triangle has its first two corners swapped, (2, 1, 3) for 1 2 3, so
    // corner order and weights agree. Numbering runs on across strips: the second strip is
    // triangle 4.
    const int indices[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 6, 7, 8};
    std::vector<float> packed;
    for (int i = 0; i < 9; ++i)
        packed.insert(packed.end(), {positions[4 * i], positions[4 * i + 1], positions[4 * i + 2]});

    kp::vector<kpLinear::ParamLine> rays;
    for (int k = 0; k < 12; ++k)
        rays.push_back(kpLinear::ParamLine(kpLinear::Point(0.1 * k, 0.17 * k, 1), kpLinear::Vector(0, 0, -1)));
    rays.push_back(kpLinear::ParamLine(kpLinear::Point(0.5, 0.5, 1), kpLinear::Vector(0, 0, 0))); // no direction
    kp::vector<double> distances;
    kp::vector<MeshCoord> coords;
    const float big = 100;
    meshRayIntersectScreen(
        positions, 9, 4, strips, kpLinear::ProjMatrix(), -big, big, -big, big, rays, distances, coords);
    ASSERT_EQ(coords.size(), rays.size());
    for (int r = 0; r < rays.size(); ++r) {
        // Starts at 0, so the largest double after a miss must have been written by the call.
        double distance = 0;
        const MeshCoord one = meshRayIntersectScreen(positions, 9, 4, strips, identity, 0, 0, 100, rays[r], distance);
        const MeshCoord indexed = meshRayIntersectScreen(packed.data(), 9, indices, 5, identity, 0, 0, 100, rays[r]);
        SCOPED_TRACE(r);
        expectSame(one, indexed);
        expectSame(coords[r], one);
        EXPECT_EQ(distances[r], distance);
        if (one.getTriangle() < 0) {
            EXPECT_EQ(distance, std::numeric_limits<double>::max());
        }
    }
    EXPECT_EQ(coords.back().getTriangle(), -1);
    // Makes sure the comparison is not one of misses only.
    EXPECT_GE(coords[0].getTriangle(), 0);
}

TEST(ScreenPick, OrthoProjectionKeepsXAndY)
{
    std::vector<std::string> lines;
    debugChannel().setSink([&](const char* text) { lines.emplace_back(text); });
    kpTest::MeshRef mesh = kpTest::sphere(8, 5);
    // The call returns a new array with two floats per vertex, which the caller owns.
    std::unique_ptr<float[]> flat(meshOrthoProj(*mesh, kpLinear::AffineMatrixFlt()));
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        EXPECT_EQ(flat[2 * i], mesh->getVertices()[i].x);
        EXPECT_EQ(flat[2 * i + 1], mesh->getVertices()[i].y);
    }
    std::unique_ptr<float[]> none(meshOrthoProj(CompactMesh(), kpLinear::AffineMatrixFlt()));
    // The sink holds a reference to lines and must go before the ASSERT can return.
    debugChannel().setSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("meshOrthoProj: vertices 0: ", 0), 0u) << lines[1];
}
