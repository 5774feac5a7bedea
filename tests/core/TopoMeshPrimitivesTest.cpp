/*
 * Checks the generators of basic shapes: the subdivided octahedron, the quad cube, the rectangle
 * and the square. Counts, positions and orientation are compared with values that follow from the
 * geometry, with signedVolume and cross products telling outward from inward. The generators
 * differ in what they leave to the caller: the octahedron arrives as a new mesh with its twins
 * linked, while the cube is added to a given mesh and needs meshTwin before it counts as closed.
 */
#include "NoticeLog.h"

#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/TopoMeshPrimitives.h>
#include <kpMesh/TwinLinking.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;

namespace {

// Corners are listed from the face's first half-edge on, so comparing two lists fixes the starting
// corner as well as the direction of the loop.
std::vector<Point> cornersOf(TopoMeshFace f)
{
    std::vector<Point> corners;
    for (TopoMeshEdge e : f.edges())
        corners.push_back(e.vertex().point());
    return corners;
}

TEST(ConstructSubdividedOctahedron, RefinesAClosedOutwardSphere)
{
    // A frame off the origin with perpendicular directions that are neither unit nor along the axes.
    const Point centre(1, -2, 0.5);
    // The dot product is -1 + 1 + 0 = 0, and the lengths are about 2.83 and 0.87. If either length
    // leaked into the result, the vertices would miss the distance of 2.5 tested below.
    const kpLinear::ParamPlane frame(centre, kpLinear::Vector(2, 2, 0), kpLinear::Vector(-0.5, 0.5, 0.5), false);
    const double radius = 2.5;
    double previousVolume = 0;
    // Level -1 must give the same plain octahedron as level 0.
    for (int levels : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(levels);
        const std::unique_ptr<TopoMesh> mesh(constructSubdividedOctahedron(frame, levels, radius));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(kpTest::checkTopoMesh(*mesh), "");
        EXPECT_EQ(kpTest::boundaryHalfEdges(*mesh), 0) << "twins are linked";
        EXPECT_EQ(kpTest::eulerCharacteristic(*mesh), 2);
        // The first level gives 24 quads and each further one four times as many: 24, 96, 384. In
        // a closed quad mesh E = 2F, so V - E + F = 2 leaves V = F + 2, that is 26, 98 and 386
        // vertices.
        const int quads = levels < 1 ? 0 : 24 * (1 << (2 * (levels - 1)));
        EXPECT_EQ(mesh->numFaces(), levels < 1 ? 8 : quads);
        EXPECT_EQ(mesh->numVertices(), levels < 1 ? 6 : quads + 2);
        for (TopoMeshFace f : mesh->faces())
            EXPECT_EQ(f.numVertices(), levels < 1 ? 3 : 4);
        for (TopoMeshVertex v : mesh->vertices())
            EXPECT_NEAR(kpLinear::distance(v.point(), centre), radius, 1e-12);

        // Outward, and closer to the ball with each level: the octahedron holds 4/3 r³.
        const double volume = kpTest::signedVolume(*mesh);
        if (levels < 1) {
            EXPECT_NEAR(volume, 4.0 / 3 * radius * radius * radius, 1e-9);
        }
        // Equality is allowed because levels -1 and 0 enclose the same volume.
        EXPECT_GE(volume, previousVolume);
        EXPECT_LT(volume, 4.0 / 3 * std::numbers::pi * radius * radius * radius);
        previousVolume = volume;
    }
}

TEST(ConstructQuadCube, BuildsSixOutwardQuadrilaterals)
{
    TopoMesh mesh;
    kpTest::NoticeLog log(mesh);
    const float range[2] = {0, 1};
    constructQuadCube(range, mesh);
    EXPECT_EQ(log.topoNoticeTypes, std::vector<int> {1});
    ASSERT_EQ(mesh.numVertices(), 8);
    ASSERT_EQ(mesh.numFaces(), 6);
    std::vector<TopoMeshVertex> vertices;
    for (TopoMeshVertex v : mesh.vertices())
        vertices.push_back(v);
    EXPECT_EQ(vertices[5].point(), Point(1, 0, 1));
    // Four steps along the face list reach the fifth face, so this also fixes the order in which
    // the faces are made.
    TopoMeshFace top = mesh.firstFace();
    for (int k = 0; k < 4; ++k)
        top = top.listNext();
    EXPECT_EQ(cornersOf(top), (std::vector<Point> {Point(0, 0, 1), Point(1, 0, 1), Point(1, 1, 1), Point(0, 1, 1)}))
        << "counter-clockwise seen from +z";
    // Six faces with four sides each give 24 half-edges, none of them with a twin yet. The
    // consistency check therefore waits until meshTwin has paired them.
    EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), 24) << "twins are the caller's to link";
    meshTwin(mesh);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), 0);
    EXPECT_NEAR(kpTest::signedVolume(mesh), 1.0, 1e-12);
}

TEST(ConstructRectangle, LiesInTheAxisPlaneFacingTheAxis)
{
    const float r1[2] = {0, 2}, r2[2] = {0, 1};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        TopoMesh mesh;
        constructRectangle(r1, r2, 3, axis, mesh);
        ASSERT_EQ(mesh.numFaces(), 1);
        // In the (i1, i2) coordinates: (0, 0), (2, 0), (2, 1), (0, 1), at height 3 on the axis.
        std::vector<Point> expected;
        // The two ranges go to the axes that follow the given one cyclically. For axis 1 the first
        // range runs along z and the second along x, which keeps the loop counter-clockwise about
        // the axis in all three cases.
        for (const auto& [s, t] : {std::pair {0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {0.0, 1.0}}) {
            Point p(0, 0, 0);
            p[axis] = 3;
            p[(axis + 1) % 3] = s;
            p[(axis + 2) % 3] = t;
            expected.push_back(p);
        }
        const std::vector<Point> corners = cornersOf(mesh.firstFace());
        EXPECT_EQ(corners, expected);
        // Two successive sides turn left when seen from the positive end of the axis, so their
        // cross product must have a positive component there.
        const kpLinear::Vector normal = kpLinear::cross(corners[1] - corners[0], corners[2] - corners[1]);
        EXPECT_GT(normal[axis], 0.0);
    }
    TopoMesh square;
    const float r[2] = {-1, 1};
    constructSquare(r, 0, 2, square);
    EXPECT_EQ(cornersOf(square.firstFace()),
        (std::vector<Point> {Point(-1, -1, 0), Point(1, -1, 0), Point(1, 1, 0), Point(-1, 1, 0)}));
    // Axes 3 and -1 lie just outside the range 0 to 2. The face count at the end shows that the
    // refused calls added nothing to the square already there.
    EXPECT_THROW(constructRectangle(r1, r2, 0, 3, square), std::invalid_argument);
    EXPECT_THROW(constructSquare(r, 0, -1, square), std::invalid_argument);
    EXPECT_EQ(square.numFaces(), 1);
}

} // namespace
