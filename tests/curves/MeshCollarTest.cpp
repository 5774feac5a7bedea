#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/curves/MeshCollar.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

/// A mesh with the tables a collar refers to.
struct Collared {
    MeshRef mesh;
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
    MeshBoundaries boundaries;

    explicit Collared(MeshRef m) : mesh(std::move(m))
    {
        meshAdjTris(*mesh, adjTris);
        meshAdjVertices(*mesh, adjTris, adjVertices);
        meshComputeBoundary(*mesh, adjTris, adjVertices, boundaries);
    }
    MeshCollar collar() const { return MeshCollar(*mesh, adjTris, boundaries); }

    /// The coordinate of `p` on the first triangle that holds it.
    MeshCoord at(const kpLinear::Point& p) const
    {
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            MeshCoord c;
            c.project(t, mesh->getVertices(), mesh->getTriangles(), p);
            if (kpLinear::distance(c.evaluate(mesh->getVertices(), mesh->getTriangles()), p) < 1e-9)
                return c;
        }
        ADD_FAILURE() << "no triangle holds the point";
        return MeshCoord();
    }
};

kpLinear::Point xy(double x, double y)
{
    return kpLinear::Point(x, y, 0);
}

void expectDirection(const kpLinear::Normal& n, const kpLinear::Vector& expected, double tolerance = 1e-6)
{
    EXPECT_TRUE(n.isValid());
    EXPECT_LT((kpLinear::Vector(n) - expected.normalized()).length(), tolerance)
        << "(" << n.x() << ", " << n.y() << ", " << n.z() << ")";
}

TEST(MeshCollar, DistancesAlongTheBoundary)
{
    // The unit square of 4 × 4 cells; its loop runs counter-clockwise, through (1, 0) after (0, 0).
    const Collared square(kpTest::grid(4, 4));
    const MeshCollar collar = square.collar();
    struct Case {
        const char* name;
        kpLinear::Point a;
        kpLinear::Point b;
        double forward;
        double backward;
    };
    for (const Case& row : {Case {"one vertex", xy(0, 0), xy(0, 0), 0, 0},
             Case {"two points on one edge", xy(0.05, 0), xy(0.15, 0), 0.1, 3.9},
             Case {"vertex to vertex", xy(0, 0), xy(1, 0), 1, 3},
             Case {"edge to edge", xy(0.9, 0), xy(1, 0.1), 0.2, 3.8},
             Case {"round a corner from a vertex", xy(0.75, 0), xy(1, 0.6), 0.85, 3.15},
             Case {"two vertices joined across the mesh", xy(0.75, 0), xy(1, 0.25), 0.5, 3.5}}) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(collar.getDistance(square.at(row.a), square.at(row.b), 0, true), row.forward, 1e-6);
        EXPECT_NEAR(collar.getDistance(square.at(row.a), square.at(row.b), 0, false), row.backward, 1e-6);
    }
}

TEST(MeshCollar, WalkTowardsAnotherLoopEndsAfterOneRound)
{
    const Collared tube(kpTest::cylinder(12, 2));
    ASSERT_EQ(tube.boundaries.size(), 2);
    const int onFirst = tube.boundaries[0][0];
    const int onSecond = tube.boundaries[1][0];
    const MeshVertex* v = tube.mesh->getVertices();
    const double d = tube.collar().getDistance(tube.at(v[onFirst].asPoint()), tube.at(v[onSecond].asPoint()), 0, true);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_GT(d, 12 * 2 * std::sin(std::numbers::pi / 12) - 1e-6);
}

TEST(MeshCollar, ResamplingAtEqualSteps)
{
    const Collared square(kpTest::grid(4, 4));
    const MeshCollar collar = square.collar();
    // From (0, 0) to (1, 0): five path points, the vertices of the side.
    struct Case {
        const char* name;
        bool usePathPointCount;
        int numPoints;
        int expected;
    };
    for (const Case& row : {Case {"as many steps as path points", true, 0, 6}, Case {"four steps", false, 4, 5},
             Case {"no steps asked", false, 0, 5}}) {
        SCOPED_TRACE(row.name);
        MeshCollar::Params params;
        params.usePathPointCount = row.usePathPointCount;
        params.numPoints = row.numPoints;
        kp::vector<MeshCollar::Point> points(3);
        collar.getPoints(square.at(xy(0, 0)), square.at(xy(1, 0)), params, 0, true, points);
        ASSERT_EQ(points.size(), row.expected);
        for (int i = 0; i < points.size(); ++i)
            EXPECT_LT(kpLinear::distance(points[i].position, xy(double(i) / (row.expected - 1), 0)), 1e-9);
    }
    // Three steps of a third of 0.35: the last one lands within half a step of the end and gives way to it.
    MeshCollar::Params params;
    params.usePathPointCount = false;
    params.numPoints = 3;
    kp::vector<MeshCollar::Point> points;
    collar.getPoints(square.at(xy(0.1, 0)), square.at(xy(0.45, 0)), params, 0, true, points);
    ASSERT_EQ(points.size(), 4);
    EXPECT_LT(kpLinear::distance(points.back().position, xy(0.45, 0)), 1e-9);
}

TEST(MeshCollar, FramesOfAFlatBoundary)
{
    const Collared square(kpTest::grid(4, 4));
    const MeshCollar collar = square.collar();
    MeshCollar::Params params;
    params.usePathPointCount = false;
    params.numPoints = 9;
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        // Along the bottom into the corner (1, 0): edge points next to the corner keep their edge's direction, and
        // so does the corner at the end of the path.
        kp::vector<MeshCollar::Point> points;
        const kpLinear::Point from = forward ? xy(0.1, 0) : xy(1, 0);
        const kpLinear::Point to = forward ? xy(1, 0) : xy(0.1, 0);
        collar.getPoints(square.at(from), square.at(to), params, 0, forward, points);
        ASSERT_EQ(points.size(), 10);
        for (const MeshCollar::Point& p : points) {
            expectDirection(p.inward, {0, 1, 0});
            expectDirection(p.backNormal, {0, 0, -1});
            EXPECT_EQ(p.curvature, 0.0);
        }
    }
    // Round the corner: the corner vertex inside the path blends its two edges.
    kp::vector<MeshCollar::Point> points;
    params.numPoints = 4;
    collar.getPoints(square.at(xy(0.75, 0)), square.at(xy(1, 0.25)), params, 0, true, points);
    ASSERT_EQ(points.size(), 5);
    expectDirection(points[0].inward, {0, 1, 0});
    expectDirection(points[2].inward, {-1, 1, 0});
    expectDirection(points[4].inward, {-1, 0, 0});
    for (const MeshCollar::Point& p : points)
        expectDirection(p.backNormal, {0, 0, -1});
    // A flat neighbourhood has straight sections.
    params.computeCurvature = true;
    collar.getPoints(square.at(xy(0.3, 0)), square.at(xy(0.6, 0)), params, 0, true, points);
    for (const MeshCollar::Point& p : points)
        EXPECT_NEAR(p.curvature, 0.0, 1e-9);
}

TEST(MeshCollar, FramesOfACylindersRims)
{
    const double radius = 2.0;
    const Collared tube(kpTest::cylinder(32, 4, radius, 3.0));
    const MeshCollar collar = tube.collar();
    MeshCollar::Params params;
    params.computeCurvature = true;
    params.usePathPointCount = false;
    params.numPoints = 32; // the vertices and the middles of the edges between them
    for (int loop = 0; loop < 2; ++loop) {
        SCOPED_TRACE(loop);
        const int start = tube.boundaries[loop][0];
        const int end = tube.boundaries[loop][16];
        const MeshVertex* v = tube.mesh->getVertices();
        const double height = v[start].z;
        kp::vector<MeshCollar::Point> points;
        collar.getPoints(tube.at(v[start].asPoint()), tube.at(v[end].asPoint()), params, loop, true, points);
        ASSERT_EQ(points.size(), 33);
        for (const MeshCollar::Point& p : points) {
            // Into the tube along its axis, and the back normal towards the axis; the section runs along the axis.
            EXPECT_LE(std::hypot(p.position.x, p.position.y), radius + 1e-6);
            EXPECT_GE(std::hypot(p.position.x, p.position.y), radius * std::cos(std::numbers::pi / 32) - 1e-6);
            EXPECT_NEAR(p.position.z, height, 1e-6);
            expectDirection(p.inward, {0, 0, height > 0 ? -1.0 : 1.0});
            const kpLinear::Vector towardsAxis(-p.position.x, -p.position.y, 0);
            EXPECT_NEAR(p.backNormal.z(), 0.0, 1e-6);
            // The faces around a vertex lie unevenly about it (two triangles of one cell, one of the next), and an
            // edge takes the sum of its ends: the back normal leans from the axis by less than a slice.
            EXPECT_LT(kpLinear::angle(p.backNormal, towardsAxis), 2 * std::numbers::pi / 32);
            EXPECT_NEAR(p.curvature, 0.0, 1e-6);
        }
    }
}

TEST(MeshCollar, SectionCurvatureAtTheRimOfASphericalCap)
{
    // A cap of 60 degrees of a sphere of radius 3, finely meshed.
    const double radius = 3.0;
    const MeshRef sphere = kpTest::sphere(96, 96, radius);
    std::vector<float> positions(sphere->vertexCoordinates().begin(), sphere->vertexCoordinates().end());
    std::vector<int> corners;
    for (int t = 0; t < sphere->getNumTriangles(); ++t) {
        const MeshTriangle& triangle = sphere->getTriangles()[t];
        bool inCap = true;
        for (int c = 0; c < 3; ++c)
            inCap = inCap && sphere->getVertices()[triangle[c]].z > radius * std::cos(std::numbers::pi / 3) - 1e-4;
        if (inCap)
            corners.insert(corners.end(), {triangle[0], triangle[1], triangle[2]});
    }
    const Collared cap(MeshRef(new CompactMesh(positions, corners)));
    ASSERT_EQ(cap.boundaries.size(), 1);
    const int start = cap.boundaries[0][0];
    const int end = cap.boundaries[0][10];
    MeshCollar::Params params;
    params.computeCurvature = true;
    params.usePathPointCount = false; // at the rim's vertices, whose sections run along meridian edges
    kp::vector<MeshCollar::Point> points;
    cap.collar().getPoints(cap.at(cap.mesh->getVertices()[start].asPoint()),
        cap.at(cap.mesh->getVertices()[end].asPoint()), params, 0, true, points);
    ASSERT_FALSE(points.empty());
    // The estimate of evenly spaced section points of a circle of radius R: 1/(2R).
    for (const MeshCollar::Point& p : points)
        EXPECT_NEAR(p.curvature * radius, 0.5, 0.1);
}

TEST(MeshCollar, CurvePointsAndSpans)
{
    const Collared square(kpTest::grid(4, 4));
    const MeshCollar collar = square.collar();
    std::deque<MeshCoord> coords;
    for (double x : {0.1, 0.3, 0.5, 0.7, 0.9})
        coords.push_back(square.at(xy(x, 0.4)));
    const MeshCurve curve(coords, false);

    kp::vector<MeshCollar::Point> points(1);
    collar.getPoints(MeshCollar::Params(), curve, points);
    ASSERT_EQ(points.size(), 6);
    for (int i = 1; i < 6; ++i) {
        EXPECT_LT(kpLinear::distance(points[i].position, xy(0.1 + 0.2 * (i - 1), 0.4)), 1e-9);
        expectDirection(points[i].inward, {0, 1, 0});
        expectDirection(points[i].backNormal, {0, 0, -1});
    }

    // A span is the same whichever end comes first, in the curve's direction, its ends where they fall.
    const std::vector<double> expected = {0.2, 0.3, 0.5, 0.6};
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        const MeshCoord a = square.at(xy(0.2, 0.4));
        const MeshCoord b = square.at(xy(0.6, 0.4));
        kp::vector<MeshCollar::Point> span;
        collar.getPoints(swapped ? b : a, swapped ? a : b, MeshCollar::Params(), curve, span);
        ASSERT_EQ(span.size(), static_cast<int>(expected.size()));
        for (int i = 0; i < span.size(); ++i)
            EXPECT_LT(kpLinear::distance(span[i].position, xy(expected[i], 0.4)), 1e-9);
    }
    kp::vector<MeshCollar::Point> none;
    collar.getPoints(square.at(xy(0.4, 0.4)), square.at(xy(0.4, 0.4)), MeshCollar::Params(), curve, none);
    EXPECT_TRUE(none.empty());
}

TEST(MeshCollar, AwkwardMeshesEndWithoutHarm)
{
    for (const auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        const Collared shape(mesh);
        const MeshCollar collar = shape.collar();
        MeshCollar::Params params;
        params.computeCurvature = true;
        // A coordinate at a vertex of each loop: its first triangle, weight 1 at its corner.
        const auto atVertex = [&, &mesh = mesh](int v) {
            const int t = shape.adjTris.triangles(v)[0];
            double w[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c)
                if (mesh->getTriangles()[t][c] == v)
                    w[c] = 1;
            return MeshCoord(t, w[0], w[1], w[2]);
        };
        for (int loop = 0; loop < shape.boundaries.size(); ++loop) {
            const auto vertices = shape.boundaries[loop];
            const MeshCoord a = atVertex(vertices.front());
            const MeshCoord b = atVertex(vertices[vertices.size() / 2]);
            for (bool forward : {true, false}) {
                try {
                    collar.getDistance(a, b, loop, forward);
                    kp::vector<MeshCollar::Point> points;
                    collar.getPoints(a, b, params, loop, forward, points);
                } catch (const std::invalid_argument&) {
                    // Where the copy sees no boundary point there (coincident or NaN corners, twins that run the
                    // same way, an edge of three triangles), the query is refused.
                }
            }
            kp::vector<MeshCollar::Point> points;
            collar.getPoints(params, MeshCurve({a, b}, false), points);
            EXPECT_EQ(points.size(), 2);
        }
    }
}

TEST(MeshCollar, WrongArguments)
{
    const Collared square(kpTest::grid(4, 4));
    const MeshCollar collar = square.collar();
    const MeshCoord corner = square.at(xy(0, 0));
    kp::vector<MeshCollar::Point> points;
    EXPECT_THROW(collar.getDistance(corner, corner, 1, true), std::invalid_argument);
    EXPECT_THROW(collar.getDistance(corner, MeshCoord(), 0, true), std::invalid_argument);
    EXPECT_THROW(collar.getDistance(corner, square.at(xy(0.5, 0.4)), 0, true), std::invalid_argument);
    EXPECT_THROW(collar.getPoints(MeshCollar::Params(), MeshCurve({MeshCoord(99, 1, 0, 0)}, false), points),
        std::invalid_argument);
    MeshAdjTris other;
    meshAdjTris(*kpTest::grid(1, 1), other);
    EXPECT_THROW(MeshCollar(*square.mesh, other, square.boundaries), std::invalid_argument);
}

} // namespace
