/*
 * Builds meshes with the kpGeom surface and line constructors and checks the results by geometry:
 * closedness, signed volume, area, positions, normals, UVs and index lists. Small helpers compute
 * the direction a triangle faces from its corner order and compare it with the normals stored at
 * its corners, so winding and normals are tested against each other. Where a test runs through a
 * table of cases, SCOPED_TRACE names the one that failed. The last test builds into copies of a
 * mesh that already carries data and looks for remains of it.
 */
#include "NoticeLog.h"

#include <kpGeom/core/LinePrimitives.h>
#include <kpGeom/core/SurfacePrimitives.h>

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshNormal;
using kpGeom::MeshVertex;
using kpLinear::Point;
using kpLinear::Vector;
constexpr double pi = std::numbers::pi;

// Cross product of the two edges leaving the first corner, not normalized. It points to the side
// from which the corners run counter-clockwise, and its length is twice the triangle's area: (0,
// 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1). Collinear corners give a zero vector, which fails
// the strict comparisons with 0 that the tests make.
Vector windingNormal(const CompactMesh& mesh, int t)
{
    const auto& tri = mesh.getTriangles()[t];
    const Point a = mesh.getVertices()[tri[0]].asPoint();
    const Point b = mesh.getVertices()[tri[1]].asPoint();
    const Point c = mesh.getVertices()[tri[2]].asPoint();
    return cross(b - a, c - a);
}

/// The mesh with vertices of equal position merged into the first of them, so that the sides of faces that do not
/// share vertices meet.
CompactMesh weldedByPosition(const CompactMesh& mesh)
{
    // The key is the exact float coordinates, without tolerance. Two faces meet only if the
    // builder computed their common corner identically for both; a difference in the last bit
    // would leave a gap in the welded mesh.
    std::map<std::tuple<float, float, float>, int> first;
    std::vector<int> triangles;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int v : mesh.getTriangles()[t].v) {
            const MeshVertex& p = mesh.getVertices()[v];
            // try_emplace leaves an existing entry alone and returns it, so a position met again
            // yields the vertex stored for it earlier. First means first in triangle order, which
            // need not be the lowest index.
            triangles.push_back(first.try_emplace({p.x, p.y, p.z}, v).first->second);
        }
    // All coordinates are passed on and only the indices change, so vertices that were merged away
    // stay in the mesh without a triangle. Whoever counts vertices has to allow for them. Normals
    // are not carried over.
    return CompactMesh(mesh.vertexCoordinates(), triangles);
}

/// Every stored normal of a triangle's corners points the way the triangle faces.
void expectNormalsAlongWinding(const CompactMesh& mesh)
{
    // Has to precede the loop, which indexes the normals. On failure it leaves this helper only;
    // the calling test carries on with the failure recorded.
    ASSERT_NE(mesh.getNormals(), nullptr);
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int v : mesh.getTriangles()[t].v)
            EXPECT_GT(dot(windingNormal(mesh, t), mesh.getNormals()[v].asVector()), 0) << "triangle " << t;
}

TEST(Primitives, ClosedPrimitivesAreClosedAndFaceOutward)
{
    const float unit[2] = {-1, 2};
    const float ranges[3][2] = {{0, 1}, {-2, 3}, {5, 5.5f}};
    // The volumes follow from the arguments: 4/3 for an octahedron of radius 1, 3 * 3 * 3 = 27 for
    // the cube over -1 to 2, and 1 * 5 * 0.5 = 2.5 for the cuboid. The sphere's flat facets lie
    // inside the true ball of about 33.51, hence the wide tolerance; the box corners are exact in
    // float, so 1e-9 is enough there.
    const struct {
        const char* name;
        std::function<void(CompactMesh&)> build;
        double volume;
        double tolerance;
    } cases[] = {
        {"octahedron", [](CompactMesh& m) { kpGeom::constructSphere(Point(0, 0, 0), 1, 1, m); }, 4.0 / 3, 1e-6},
        {"sphere", [](CompactMesh& m) { kpGeom::constructSphere(Point(1, -2, 3), 2, 12, m); }, 4 * pi * 8 / 3, 0.4},
        {"cube", [&](CompactMesh& m) { kpGeom::constructCube(unit, m); }, 27, 1e-9},
        {"cuboid", [&](CompactMesh& m) { kpGeom::constructCuboid(ranges, m); }, 2.5, 1e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactMesh mesh;
        c.build(mesh);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        // Faces with corner vertices of their own look unconnected when compared by index, so
        // closedness is tested on the welded copy. Volume and normals are still taken from the
        // mesh as built.
        const CompactMesh welded = weldedByPosition(mesh);
        EXPECT_EQ(kpTest::checkClosedAndOriented(welded), "");
        const std::set<int> used(welded.triangleIndices().begin(), welded.triangleIndices().end());
        // Vertices left unused by the welding would raise the count, so they are subtracted. The
        // cuboid has 24 vertices at 8 positions: 16 are unused, and 8 - 18 + 12 = 2 remains for
        // its corners, triangle edges and triangles.
        EXPECT_EQ(kpTest::eulerCharacteristic(welded) - (welded.getNumVertices() - int(used.size())), 2)
            << "one closed surface of genus 0";
        // The sign tests the orientation together with the size, since a surface turned inside out
        // would give the negative volume.
        EXPECT_NEAR(kpTest::signedVolume(mesh), c.volume, c.tolerance);
        expectNormalsAlongWinding(mesh);
    }
}

TEST(Primitives, SphereHasItsRingsOnTheSphere)
{
    CompactMesh mesh;
    kpGeom::constructSphere(Point(1, 2, 3), 2, 1, mesh);
    ASSERT_EQ(mesh.getNumVertices(), 6);
    ASSERT_EQ(mesh.getNumTriangles(), 8);
    // Both calls fit 2 * n - 1 rings of 4 * n vertices plus two poles: n = 1 gives 2 + 4 = 6
    // vertices, n = 4 gives 2 + 16 * 7 = 114. Triangles are two per ring vertex, 8 and 224. The
    // mesh is filled a second time without being cleared, so the old contents must be replaced.
    kpGeom::constructSphere(Point(1, 2, 3), 2, 4, mesh);
    ASSERT_EQ(mesh.getNumVertices(), 2 + 16 * 7);
    ASSERT_EQ(mesh.getNumTriangles(), 2 * 16 * 7);
    // The poles come first, at the centre's z of 3 plus and minus the radius 2. The first ring
    // therefore starts at vertex 2, which the azimuth check below relies on.
    EXPECT_EQ(mesh.getVertices()[0], (MeshVertex {1, 2, 5}));
    EXPECT_EQ(mesh.getVertices()[1], (MeshVertex {1, 2, 1}));
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        const Vector offset = mesh.getVertices()[v].asPoint() - Point(1, 2, 3);
        EXPECT_NEAR(offset.length(), 2, 1e-6);
        // Dividing by the radius makes the offset a unit vector, so for a normal of unit length
        // the product reaches 1 only if both point the same way.
        EXPECT_NEAR(dot(offset / 2, mesh.getNormals()[v].asVector()), 1, 1e-6);
    }
    // The azimuth starts on +y and turns toward +x.
    const Vector ring1Start = mesh.getVertices()[2].asPoint() - Point(1, 2, 3);
    const Vector ring1Next = mesh.getVertices()[3].asPoint() - Point(1, 2, 3);
    EXPECT_NEAR(ring1Start.x, 0, 1e-6);
    EXPECT_GT(ring1Start.y, 0);
    EXPECT_GT(ring1Next.x, 0);
}

TEST(Primitives, CuboidGivenHighToLowFacesInward)
{
    // Only the x range is reversed. That mirrors the box, and the signed volume becomes (0 - 1) *
    // 1 * 1 = -1.
    const float ranges[3][2] = {{1, 0}, {0, 1}, {0, 1}};
    CompactMesh mesh;
    kpGeom::constructCuboid(ranges, mesh);
    EXPECT_NEAR(kpTest::signedVolume(mesh), -1, 1e-9);
    const MeshNormal axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Vertices lie in runs of four sharing one normal, so v / 4 selects the entry: 0 to 3 expect
    // +x, 4 to 7 expect -x, and 20 to 23 expect -z.
    for (int v = 0; v < 24; ++v)
        EXPECT_EQ(mesh.getNormals()[v], axes[v / 4]);
}

TEST(Primitives, FlatShapesFaceTheirAxis)
{
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        const float r1[2] = {-1, 3}, r2[2] = {2, 2.5f};
        const std::function<void(CompactMesh&)> builders[] = {
            [&](CompactMesh& m) { kpGeom::constructDisk(Point(1, 2, 3), 2, axis, 7, m); },
            [&](CompactMesh& m) { kpGeom::constructRectangle(r1, r2, 4, axis, m, true); },
            [&](CompactMesh& m) { kpGeom::constructSquare(r1, 4, axis, m, false); },
        };
        for (const auto& build : builders) {
            CompactMesh mesh;
            build(mesh);
            EXPECT_EQ(kpTest::checkMesh(mesh), "");
            for (int t = 0; t < mesh.getNumTriangles(); ++t) {
                const Vector n = windingNormal(mesh, t);
                EXPECT_GT(n[axis], 0);
                // Exact zero can be asked for here. Both other components of the cross product are
                // sums of terms with a coordinate difference along the axis as a factor, and that
                // difference is 0 if the vertices share the same value there.
                EXPECT_EQ(n[(axis + 1) % 3], 0);
                EXPECT_EQ(n[(axis + 2) % 3], 0);
            }
            expectNormalsAlongWinding(mesh);
        }
    }
}

TEST(Primitives, DiskOfFourSegments)
{
    CompactMesh mesh;
    kpGeom::constructDisk(Point(10, 20, 30), 2, 2, 4, mesh);
    ASSERT_EQ(mesh.getNumVertices(), 5);
    // Offsets from the centre, which is vertex 0. The rim starts on +y and advances by 90 degrees
    // toward -x, counter-clockwise seen from +z and so opposite to the sphere's azimuth.
    const float expected[5][2] = {{0, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 0}};
    for (int v = 0; v < 5; ++v) {
        EXPECT_NEAR(mesh.getVertices()[v].x - 10, expected[v][0], 1e-5);
        EXPECT_NEAR(mesh.getVertices()[v].y - 20, expected[v][1], 1e-5);
        EXPECT_EQ(mesh.getVertices()[v].z, 30);
        // The UV square encloses the disk: the offset is divided by the diameter 4 and moved to
        // the middle 0.5. Vertex 2, at x offset -2, gets u = 0, and vertex 4, at +2, gets u = 1.
        EXPECT_NEAR(mesh.getUVs()[v].u, 0.5 + expected[v][0] / 4, 1e-6);
        EXPECT_NEAR(mesh.getUVs()[v].v, 0.5 + expected[v][1] / 4, 1e-6);
    }
    const std::vector<int> triangles(mesh.triangleIndices().begin(), mesh.triangleIndices().end());
    // A fan around the centre. The last triangle returns to rim vertex 1, so the disk needs no
    // duplicate vertex at its seam.
    EXPECT_EQ(triangles, (std::vector<int> {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));
}

TEST(Primitives, PlanarPiecesCoverTheirArea)
{
    const float x[2] = {0, 4}, y[2] = {1, 4}, c[2] = {1, 3};
    CompactMesh corner;
    kpGeom::constructRectangularCorner(x, y, c, corner, true);
    // The full rectangle is 4 by 3. The part taken away measures 1 by 2, which are the distances
    // from (x[0], y[0]) = (0, 1) to c = (1, 3).
    EXPECT_NEAR(kpTest::area(corner), 4 * 3 - 1 * 2, 1e-9);
    expectNormalsAlongWinding(corner);
    // The texture maps x and y linearly: u = x / 4, v = (y - 1) / 3.
    for (int v = 0; v < 6; ++v) {
        EXPECT_NEAR(corner.getUVs()[v].u, corner.getVertices()[v].x / 4, 1e-6);
        EXPECT_NEAR(corner.getUVs()[v].v, (corner.getVertices()[v].y - 1) / 3, 1e-6);
    }

    kpGeom::Polyline2d square;
    for (const kpLinear::Point2& p : {kpLinear::Point2(0, 0), kpLinear::Point2(2, 0), kpLinear::Point2(2, 3),
             kpLinear::Point2(0, 3), kpLinear::Point2(0, 0)})
        square.appendVertex(p);
    // The polyline closes by repeating its first point. Keeping that point as a corner would add a
    // triangle without area, so five points have to give four vertices and two triangles.
    const auto polygon = kpGeom::constructPolygonFromConvexBoundary(square);
    EXPECT_EQ(polygon->getNumVertices(), 4) << "the closing vertex is no corner";
    EXPECT_EQ(polygon->getNumTriangles(), 2);
    EXPECT_NEAR(kpTest::area(*polygon), 6, 1e-9);
    EXPECT_EQ(kpTest::boundaryLoops(*polygon), 1);
    for (int t = 0; t < polygon->getNumTriangles(); ++t)
        EXPECT_GT(windingNormal(*polygon, t).z, 0);

    kpLinear::ParamPlane plane(Point(1, 1, 1), Vector(2, 0, 0), Vector(0, 0, 3), false);
    CompactMesh rectangle;
    kpGeom::constructRectangle(plane, rectangle);
    EXPECT_NEAR(kpTest::area(rectangle), 6, 1e-9);
    // Vertex 2 is the corner opposite the plane's origin, reached by adding both direction
    // vectors: (1, 1, 1) + (2, 0, 0) + (0, 0, 3).
    EXPECT_EQ(rectangle.getVertices()[2], (MeshVertex {3, 1, 4}));
    expectNormalsAlongWinding(rectangle);
}

TEST(Primitives, ArcsAndCircles)
{
    CompactMesh arc;
    kpGeom::constructArc(Point(1, 1, 1), 2, 0, float(pi), 1, 8, arc);
    ASSERT_EQ(arc.getNumVertices(), 9);
    ASSERT_EQ(arc.getNumLines(), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(arc.getLines()[k], (kpGeom::MeshLine {k, k + 1}));
    for (int k = 0; k < 9; ++k) {
        const MeshVertex& v = arc.getVertices()[k];
        EXPECT_EQ(v.y, 1);
        // Angles run from z toward x.
        EXPECT_NEAR(v.z - 1, 2 * std::cos(k * pi / 8), 1e-6);
        EXPECT_NEAR(v.x - 1, 2 * std::sin(k * pi / 8), 1e-6);
    }
    // The last vertex is computed from the end angle itself.
    EXPECT_EQ(arc.getVertices()[8].z, float(std::cos(double(float(pi))) * 2) + 1);
    // A start angle beyond the end angle is refused, and so is NaN.
    EXPECT_THROW(kpGeom::constructArc(Point(0, 0, 0), 1, 1, 0, 2, 8, arc), std::invalid_argument);
    EXPECT_THROW(kpGeom::constructArc(Point(0, 0, 0), 1, 0, NAN, 2, 8, arc), std::invalid_argument);

    CompactMesh circle;
    kpGeom::constructCircle(Point(0, 0, 5), 3, 2, 6, circle);
    ASSERT_EQ(circle.getNumVertices(), 7);
    // The circle closes with a seventh vertex that repeats the first exactly, position and UV
    // alike. The strip runs through all seven indices and does not return to index 0.
    EXPECT_EQ(circle.getVertices()[6], circle.getVertices()[0]);
    EXPECT_EQ(circle.getUVs()[6], circle.getUVs()[0]);
    ASSERT_EQ(circle.getNumLineStrips(), 1);
    EXPECT_EQ(std::vector<int>(circle.getLineStrips()[0].begin(), circle.getLineStrips()[0].end()),
        (std::vector<int> {0, 1, 2, 3, 4, 5, 6}));
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(circle.getVertices()[k].asPoint().x, 3 * std::cos(k * pi / 3), 1e-5);
    EXPECT_THROW(kpGeom::constructCircle(Point(0, 0, 0), 1, 2, 0, circle), std::invalid_argument);
    EXPECT_THROW(kpGeom::constructDisk(Point(0, 0, 0), 1, 3, 4, circle), std::invalid_argument);
}

TEST(Primitives, LineMeshes)
{
    const auto closed = kpGeom::constructLineStrip(
        kp::vector<kpLinear::Point2> {kpLinear::Point2(0, 0), kpLinear::Point2(1, 0), kpLinear::Point2(1, 1)}, true);
    ASSERT_EQ(closed->getNumVertices(), 4);
    EXPECT_EQ(closed->getVertices()[3], (MeshVertex {0, 0, 0}));
    // Here the strip itself closes by returning to index 0. The fourth vertex, a copy of the first
    // point, is in the mesh but not in the strip.
    EXPECT_EQ(std::vector<int>(closed->getLineStrips()[0].begin(), closed->getLineStrips()[0].end()),
        (std::vector<int> {0, 1, 2, 0}));
    EXPECT_EQ(kpTest::checkMesh(*closed), "");
    const auto open = kpGeom::constructLineStrip(kp::vector<Point> {Point(1, 2, 3), Point(4, 5, 6)}, false);
    EXPECT_EQ(open->getVertices()[1], (MeshVertex {4, 5, 6}));
    EXPECT_EQ(open->getNumLineStripPoints(), 2);
    // A single point makes no line, even when closing is requested, and the result is null instead
    // of a mesh.
    EXPECT_FALSE(kpGeom::constructLineStrip(kp::vector<kpLinear::Point2Flt> {kpLinear::Point2Flt(1, 1)}, true));

    const auto infinite = kpGeom::constructInfiniteLine(kpLinear::Line(Point(1, 2, 3), Point(1, 2, 5)));
    ASSERT_EQ(infinite->getNumVertices(), 3);
    // The ends are directions and not positions, marked by W = 0, while the middle vertex is a
    // real point with W = 1. The direction (0, 0, 2) between the two given points is stored at
    // unit length.
    EXPECT_EQ(infinite->getVertices()[0], (MeshVertex {0, 0, -1}));
    EXPECT_EQ(infinite->getVertices()[1], (MeshVertex {1, 2, 3}));
    EXPECT_EQ(infinite->getVertices()[2], (MeshVertex {0, 0, 1}));
    const float* w = infinite->getAttributes("W")->asFloat();
    EXPECT_EQ(std::vector<float>(w, w + 3), (std::vector<float> {0, 1, 0}));
    EXPECT_EQ(infinite->getNumLines(), 2);

    CompactMesh segment;
    kpGeom::constructLineSegment(kpLinear::ParamLine(Point(1, 1, 1), Vector(1, 2, 3)), segment, 0.5f, 2);
    // The 0.5 and 2 go into the T channel only. The second vertex still lies at parameter 1, (1,
    // 1, 1) + (1, 2, 3).
    EXPECT_EQ(segment.getVertices()[1], (MeshVertex {2, 3, 4}));
    const float* t = segment.getAttributes("T")->asFloat();
    EXPECT_EQ(std::vector<float>(t, t + 2), (std::vector<float> {0.5f, 2}));

    CompactMesh box;
    kpGeom::constructBoxEdgeLineStrips(
        kpGeom::BoundingBox(kpLinear::PointFlt(0, 0, 0), kpLinear::PointFlt(1, 2, 3)), box);
    // A multiset keeps duplicates, so a side drawn twice shows up as a difference. Ordering the
    // two indices makes the strip's direction irrelevant.
    std::multiset<std::pair<int, int>> sides;
    for (const auto strip : box.getLineStrips())
        for (std::size_t k = 1; k < strip.size(); ++k)
            sides.insert({std::min(strip[k - 1], strip[k]), std::max(strip[k - 1], strip[k])});
    std::multiset<std::pair<int, int>> edges;
    // The bits of a corner's index choose the high end in x, y and z. An edge joins two corners
    // that differ in one bit, and listing it only from the corner where the bit is clear gives 8 *
    // 3 / 2 = 12 pairs; corner 1 contributes (1, 3) and (1, 5).
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit))
                edges.insert({i, i | bit});
    EXPECT_EQ(sides, edges) << "each of the twelve box edges once";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(box.getVertices()[i], (MeshVertex {float(i & 1), float(i & 2), 3.0f * ((i >> 2) & 1)}));
}

TEST(Primitives, AnnularArcsFollowTheirRadiiAndAngle)
{
    CompactMesh mesh;
    kpGeom::constructAnnularArc(1, 3, pi / 2, 5, mesh);
    ASSERT_EQ(mesh.getNumVertices(), 10);
    ASSERT_EQ(mesh.getNumTriangles(), 8);
    for (int k = 0; k < 5; ++k)
        for (int side = 0; side < 2; ++side) {
            // Vertices come in pairs, inner then outer. Five pairs span four steps, so the quarter
            // turn advances by pi / 8 per pair, and u by 1 / 4.
            const Point p = mesh.getVertices()[2 * k + side].asPoint();
            EXPECT_NEAR(std::hypot(p.x, p.y), side ? 3 : 1, 1e-6);
            EXPECT_NEAR(std::atan2(p.y, p.x), k * pi / 8, 1e-6);
            EXPECT_EQ(mesh.getUVs()[2 * k + side], (kpGeom::MeshUV {k / 4.0f, float(side)}));
        }
    expectNormalsAlongWinding(mesh);

    // Attached only after construction, so that the log holds nothing but the notice of the
    // update.
    kpTest::NoticeLog log(mesh);
    kpGeom::updateAnnularArc(2, 4, -pi, mesh);
    ASSERT_EQ(log.meshNotices.size(), 1u);
    EXPECT_EQ(log.meshNotices[0].getType(), kpGeom::MeshModification::positionsMoved);
    EXPECT_TRUE(log.meshNotices[0].isModified(kpGeom::MeshModification::MeshArray::normals));
    // Vertex 9 lies at half a turn, where rounding of y decides whether atan2 returns pi or -pi;
    // the absolute value accepts both.
    EXPECT_NEAR(std::abs(std::atan2(mesh.getVertices()[9].y, mesh.getVertices()[9].x)), pi, 1e-6);
    EXPECT_LT(mesh.getVertices()[3].y, 0) << "a negative angle turns clockwise";
    // A negative sweep makes the same corner order face the other way, so normals left from the
    // first construction would fail here.
    expectNormalsAlongWinding(mesh);

    CompactMesh pair;
    // With one pair there is no step to divide the angle by, and the pair has to come out at angle
    // 0 and u = 0 without a division by zero.
    kpGeom::constructAnnularArc(1, 2, 1, 1, pair);
    ASSERT_EQ(pair.getNumVertices(), 2);
    EXPECT_EQ(pair.getVertices()[1], (MeshVertex {2, 0, 0})) << "a single pair lies at angle 0";
    EXPECT_EQ(pair.getUVs()[1], (kpGeom::MeshUV {0, 1}));

    // A grid of 2 by 2 cells has 9 vertices, which cannot be split into pairs. The update must
    // leave such a mesh alone and send no notice.
    const auto other = kpTest::grid(2, 2);
    const CompactMesh before(*other);
    kpTest::NoticeLog otherLog(*other);
    kpGeom::updateAnnularArc(1, 2, 1, *other);
    EXPECT_EQ(otherLog.count(), 0);
    EXPECT_TRUE(std::equal(
        other->vertexCoordinates().begin(), other->vertexCoordinates().end(), before.vertexCoordinates().begin()));
}

TEST(Primitives, UniformNormals)
{
    const auto mesh = kpTest::grid(2, 2);
    // The vector has length 5 and is normalized before it is stored, giving (0, 0.6, 0.8).
    kpGeom::addUniformNormals(*mesh, Vector(0, 3, 4));
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        EXPECT_EQ(mesh->getNormals()[v], (MeshNormal {0, 0.6f, 0.8f}));
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
}

TEST(Primitives, BuildingIntoAFullyLoadedMeshLeavesItWholeAndNew)
{
    const float r[2] = {0, 1};
    const float ranges[3][2] = {{0, 1}, {0, 2}, {0, 3}};
    // The written set names the channels a builder fills itself; the check for zeros passes over
    // them.
    const struct {
        const char* name;
        std::function<void(CompactMesh&)> build;
        std::set<std::string> written;
    } cases[] = {
        {"constructLineSegment",
            [](CompactMesh& m) { kpGeom::constructLineSegment(Point(0, 0, 0), Point(1, 1, 1), m); }, {}},
        {"constructArc", [](CompactMesh& m) { kpGeom::constructArc(Point(0, 0, 0), 1, 0, 2, 0, 4, m); }, {}},
        {"constructCircle", [](CompactMesh& m) { kpGeom::constructCircle(Point(0, 0, 0), 1, 1, 9, m); }, {"uvs"}},
        {"constructBoxEdgeLineStrips",
            [](CompactMesh& m) {
                kpGeom::constructBoxEdgeLineStrips(kpGeom::BoundingBox(kpLinear::PointFlt(0, 0, 0)), m);
            },
            {}},
        {"constructDisk", [](CompactMesh& m) { kpGeom::constructDisk(Point(0, 0, 0), 1, 2, 40, m); },
            {"normals", "uvs"}},
        {"constructRectangle", [&](CompactMesh& m) { kpGeom::constructRectangle(r, r, 0, 0, m, true); },
            {"normals", "uvs"}},
        {"constructRectangularCorner",
            [](CompactMesh& m) {
                const float x[2] = {0, 2}, c[2] = {1, 1};
                kpGeom::constructRectangularCorner(x, x, c, m, true);
            },
            {"normals", "uvs"}},
        {"constructCuboid", [&](CompactMesh& m) { kpGeom::constructCuboid(ranges, m); }, {"normals"}},
        {"constructSphere", [](CompactMesh& m) { kpGeom::constructSphere(Point(0, 0, 0), 1, 6, m); }, {"normals"}},
        {"constructAnnularArc", [](CompactMesh& m) { kpGeom::constructAnnularArc(1, 2, 1, 7, m); }, {"normals", "uvs"}},
        {"constructAnnularArc of one pair", [](CompactMesh& m) { kpGeom::constructAnnularArc(1, 2, 1, 1, m); },
            {"normals", "uvs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = kpTest::fullyLoaded();
        CompactMesh mesh(*original);
        c.build(mesh);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        // Every vertex and triangle is new: zero wherever the builder writes nothing.
        for (int a = 1; const kpGeom::MeshAttributes* channel = mesh.getAttributes(a); ++a) {
            if (c.written.count(channel->getName().str()))
                continue;
            for (int k = 0; k < channel->getNumElements() * channel->getNumComponents(); ++k)
                ASSERT_EQ(channel->asFloat()[k], 0.0f) << "channel " << channel->getName().str();
        }
        EXPECT_FALSE(mesh.getSelectedVertices().any());
        EXPECT_FALSE(mesh.getSelectedTriangles().any());
        for (int t = 0; t < mesh.getNumTriangles(); ++t)
            EXPECT_EQ(mesh.getTriangleNormals()[t], (MeshNormal {0, 0, 0}));
        EXPECT_EQ(mesh.getNumAttributes(), original->getNumAttributes()) << "the channels stay";
        // Strips, fans and polygons left over would refer to vertices of the old mesh, so none may
        // remain.
        EXPECT_EQ(mesh.getNumTriStrips() + mesh.getNumTriFans() + mesh.getNumPolys(), 0);
    }
}

} // namespace
