/*
 * Checks silhouette lines of small meshes against results known from geometry: a circle on a
 * sphere, hand-worked corner weights on one triangle, and segment counts on flat patches and
 * shared edges. Line meshes returned by the silhouette go through segmentsOf, which turns them
 * into directed segments for the tests to count or compare. The values whose sign changes make a
 * silhouette come from vertex normals, so a mesh needs its normals before the compute call.
 * Several tests write those normals by hand to choose the values directly.
 */
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/curves/MeshSilhouette.h>

#include <cmath>
#include <deque>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// Directed from a to b: the tests read the positive side off this order, so swapping the ends
// changes the meaning.
struct Segment {
    kpLinear::Point a;
    kpLinear::Point b;
};

/// The segments of a line mesh of two-point strips.
std::vector<Segment> segmentsOf(const CompactMesh& lines)
{
    std::vector<Segment> segments;
    // No vertex is shared between strips, even where two segments meet. With two points per strip,
    // strip j also starts at index 2 * j of the point list, which the loop relies on.
    EXPECT_EQ(lines.getNumVertices(), 2 * lines.getNumLineStrips());
    for (int j = 0; j < lines.getNumLineStrips(); ++j) {
        EXPECT_EQ(lines.getLineStripLengths()[j], 2);
        segments.push_back({lines.getVertices()[lines.getLineStripPoints()[2 * j]].asPoint(),
            lines.getVertices()[lines.getLineStripPoints()[2 * j + 1]].asPoint()});
    }
    return segments;
}

/// Whether the segments form one closed chain, each ending where exactly one other starts.
bool oneClosedRing(const std::vector<Segment>& segments, double tolerance)
{
    const int n = static_cast<int>(segments.size());
    std::vector<int> next(n, -1);
    // The inner loop includes j == i, so in a ring a segment shorter than the tolerance matches
    // both itself and its successor, and the function returns false.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (kpLinear::distance(segments[i].b, segments[j].a) < tolerance) {
                if (next[i] >= 0)
                    return false;
                next[i] = j;
            }
    int steps = 0;
    int at = 0;
    // Follows the successors from segment 0 until they lead back to it. Two separate rings of
    // three segments return after 3 steps, and 3 != 6 rejects them. The bound on steps ends a walk
    // caught in a cycle that does not contain segment 0.
    do {
        if (next[at] < 0)
            return false;
        at = next[at];
        ++steps;
    } while (at != 0 && steps <= n);
    return n > 0 && steps == n;
}

MeshRef sphereWithNormals()
{
    const MeshRef sphere = kpTest::sphere(48, 24, 2.0);
    meshComputeNormals(*sphere);
    return sphere;
}

TEST(MeshSilhouette, SphereSeenAlongADirectionGivesItsGreatCircle)
{
    const MeshRef sphere = sphereWithNormals();
    const kpLinear::Vector d = kpLinear::Vector(0.3, -0.2, 1.0).normalized();
    MeshSilhouette silhouette(*sphere, 0.0f);
    // The points are copied out within this expression, so the segments do not depend on the
    // temporary line mesh.
    const std::vector<Segment> segments = segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(d)));
    ASSERT_GT(segments.size(), 40u);
    EXPECT_TRUE(oneClosedRing(segments, 1e-5));
    for (const Segment& s : segments) {
        // On the great circle across the view, within the flatness of the sphere's chords.
        EXPECT_LT(std::abs(dot(kpLinear::Vector(s.a), d)), 0.15);
        // The side where the normals face along the view lies on the left, seen from outside.
        const kpLinear::Vector outward(kpLinear::combine(0.5, s.a, 0.5, s.b));
        // The sphere is centred on the origin, so the midpoint serves as the outward direction.
        // For outward (1, 0, 0), a step along (0, 1, 0) and d = (0, 0, 1), the cross product is
        // (0, 0, 1) and the result is 1; reversing the segment would give -1.
        EXPECT_GT(dot(cross(outward, s.b - s.a), d), 0);
    }

    // The surface coordinates give the same points.
    std::deque<MeshCoord> coords = {MeshCoord(0, 1, 0, 0)};
    silhouette.computeOrthoOnMesh(kpLinear::VectorFlt(d), coords);
    // The deque began with one entry, so this count also shows that the call replaces old contents
    // instead of appending. Coordinates 2 * i and 2 * i + 1 are the ends of segment i, in the same
    // order as in the line mesh.
    ASSERT_EQ(coords.size(), 2 * segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_LT(
            kpLinear::distance(coords[2 * i].evaluate(sphere->getVertices(), sphere->getTriangles()), segments[i].a),
            1e-5);
        EXPECT_LT(kpLinear::distance(
                      coords[2 * i + 1].evaluate(sphere->getVertices(), sphere->getTriangles()), segments[i].b),
            1e-5);
    }
}

TEST(MeshSilhouette, SphereSeenFromAnEyeGivesTheCircleOfTangents)
{
    const MeshRef sphere = sphereWithNormals();
    // The eye must lie outside the sphere of radius 2 for tangents to exist: its distance is
    // sqrt(30), about 5.48. The circle then lies about 4 / 5.48 = 0.73 from the centre towards the
    // eye.
    const kpLinear::Point eye(1.0, 2.0, 5.0);
    const kpLinear::Vector toEye(eye);
    MeshSilhouette silhouette(*sphere, 0.0f);
    const std::vector<Segment> segments = segmentsOf(*silhouette.computePersp(kpLinear::PointFlt(eye)));
    ASSERT_GT(segments.size(), 40u);
    EXPECT_TRUE(oneClosedRing(segments, 1e-5));
    // The lines from the eye touch the sphere where p · e = R².
    for (const Segment& s : segments)
        EXPECT_NEAR(dot(kpLinear::Vector(s.a), toEye) / toEye.length(), 4.0 / toEye.length(), 0.15);
}

/// One triangle in the plane z = 0 whose normals' z components are the given values: seen along +z, they are
/// the values of its corners.
MeshRef valuedTriangle(float f0, float f1, float f2)
{
    const std::vector<float> positions = {0, 0, 0, 4, 0, 0, 0, 4, 0};
    MeshRef mesh(new CompactMesh(positions, std::vector<int> {0, 1, 2}));
    // The normals are deliberately not of unit length: their dot product with (0, 0, 1) has to be
    // exactly the given value.
    MeshNormal* normals = mesh->allocNormalArray();
    const float values[3] = {f0, f1, f2};
    for (int v = 0; v < 3; ++v)
        normals[v] = {0, 0, values[v]};
    return mesh;
}

TEST(MeshSilhouette, CasesOfOneTriangle)
{
    // Weights follow from linear interpolation along an edge. Values 1 and -3 cross zero at 1 / (1
    // + 3) = 0.25 of the way from c0 to c1, giving {0.75, 0.25, 0}; values 1 and -1 cross halfway.
    // The start and end are ordered so that the positive corners lie on the left, which is why
    // negating all values swaps them.
    struct Case {
        const char* name;
        float values[3];
        float threshold;
        // Weights of the corners at the segment's start and end.
        double start[3];
        double end[3];
    };
    const Case cases[] = {
        {"+, -, -: from the crossing on c0 c1 to that on c2 c0", {1, -3, -1}, 0, {0.75, 0.25, 0}, {0.5, 0, 0.5}},
        {"-, +, +: the other way", {-1, 3, 1}, 0, {0.5, 0, 0.5}, {0.75, 0.25, 0}},
        {"+, 0, -: from the zero corner", {1, 0, -1}, 0, {0, 1, 0}, {0.5, 0, 0.5}},
        {"a value within the threshold is zero", {1, 0.25f, -1}, 0.5f, {0, 1, 0}, {0.5, 0, 0.5}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const MeshRef mesh = valuedTriangle(row.values[0], row.values[1], row.values[2]);
        // In the last row 0.25 lies within the threshold 0.5, so the segment starts at c1 itself.
        // Plain interpolation between 0.25 and -1 would instead put the start on c1 c2, with
        // weights {0, 0.8, 0.2}.
        MeshSilhouette silhouette(*mesh, row.threshold);
        std::deque<MeshCoord> coords;
        silhouette.computeOrthoOnMesh(kpLinear::VectorFlt(0, 0, 1), coords);
        ASSERT_EQ(coords.size(), 2u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(coords[0].getWeight(k), row.start[k], 1e-7);
            EXPECT_NEAR(coords[1].getWeight(k), row.end[k], 1e-7);
        }
        EXPECT_EQ(coords[0].getTriangle(), 0);
        const std::vector<Segment> segments = segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(0, 0, 1)));
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_LT(
            kpLinear::distance(segments[0].a, coords[0].evaluate(mesh->getVertices(), mesh->getTriangles())), 1e-6);
    }
    // No sign change, or one corner in the band and two on one side: nothing.
    for (const auto& values : {std::vector<float> {1, 2, 3}, {0, -1, -2}, {0.1f, 0.2f, 0.3f}}) {
        const MeshRef mesh = valuedTriangle(values[0], values[1], values[2]);
        // With threshold 0 only an exact zero is in the band: {0, -1, -2} has such a corner, while
        // 0.1, 0.2 and 0.3 simply count as positive.
        MeshSilhouette silhouette(*mesh, 0.0f);
        EXPECT_EQ(silhouette.computeOrtho(kpLinear::VectorFlt(0, 0, 1))->getNumVertices(), 0);
    }
}

TEST(MeshSilhouette, FlatPatchInTheBandIsOutlinedOrListed)
{
    const MeshRef grid = kpTest::grid(2, 2);
    meshComputeNormals(*grid);
    MeshSilhouette silhouette(*grid, 0.0f);
    // Seen along x the values are all zero, so the 8 triangles each draw their 3 sides. No
    // adjacency is set, so the 8 inner edges appear twice: 8 + 2 * 8 = 24.
    EXPECT_EQ(segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(1, 0, 0))).size(), 24u);
    // The -1 must survive: triangles are appended to the caller's list, unlike the coordinate
    // deque, which is emptied first. While a list is set, flat triangles go there and leave no
    // outline; a null pointer brings the outlines back.
    kp::list<int> flat = {-1};
    silhouette.setZeroCrossingTriangleList(&flat);
    EXPECT_EQ(silhouette.computeOrtho(kpLinear::VectorFlt(1, 0, 0))->getNumVertices(), 0);
    EXPECT_EQ(flat, (kp::list<int> {-1, 0, 1, 2, 3, 4, 5, 6, 7}));
    silhouette.setZeroCrossingTriangleList(nullptr);
    EXPECT_EQ(segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(1, 0, 0))).size(), 24u);
}

TEST(MeshSilhouette, EdgeInTheBandIsDrawnOnceWhereTheSurfaceTurns)
{
    // Two triangles on the edge 0 – 1 of value zero; the far corners 2 and 3 have the given values.
    struct Case {
        const char* name;
        float far2;
        float far3;
        // Segments expected once adjacency is known. Values 1 and -1 change sign across the edge,
        // so it stays once; 1 and 2 do not, so both copies go.
        std::size_t withAdjacency;
        // Each triangle keeps the positive side on the segment's left: on opposite sides that is the same side.
        bool sameDirection;
    };
    for (const Case& row :
        {Case {"far corners on opposite sides", 1, -1, 1, true}, Case {"far corners on one side", 1, 2, 0, false}}) {
        SCOPED_TRACE(row.name);
        const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -1, 0};
        CompactMesh mesh(positions, std::vector<int> {0, 1, 2, 1, 0, 3});
        MeshNormal* normals = mesh.allocNormalArray();
        const float values[4] = {0, 0, row.far2, row.far3};
        for (int v = 0; v < 4; ++v)
            normals[v] = {0, 0, values[v]};
        MeshSilhouette silhouette(mesh, 0.0f);
        const std::vector<Segment> both = segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(0, 0, 1)));
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ(both[0].a, kpLinear::Point(0, 0, 0));
        EXPECT_EQ(both[0].b, kpLinear::Point(1, 0, 0));
        // With far3 = -1 the positive side of the second triangle is above the edge, as for the
        // first, so both run from 0 to 1. With far3 = 2 it is below, and the second runs from 1 to
        // 0.
        EXPECT_EQ(both[1].a, row.sameDirection ? both[0].a : both[0].b);
        MeshAdjTris adjTris;
        meshAdjTris(mesh, adjTris);
        silhouette.setAdjacentTrianglesForDuplicateEdgeDetection(adjTris);
        EXPECT_EQ(segmentsOf(*silhouette.computeOrtho(kpLinear::VectorFlt(0, 0, 1))).size(), row.withAdjacency);
    }
}

TEST(MeshSilhouette, CopiesShareTheWorkAndOddMeshesGiveNothing)
{
    const MeshRef sphere = sphereWithNormals();
    MeshSilhouette silhouette(*sphere, 0.0f);
    const kpLinear::VectorFlt d(0.3f, 0.1f, 1.0f);
    {
        // The copy, and a temporary copy of it, are destroyed at the end of this block; the
        // original has to go on working afterwards.
        const MeshSilhouette copy(silhouette);
        EXPECT_EQ(
            segmentsOf(*MeshSilhouette(copy).computeOrtho(d)).size(), segmentsOf(*silhouette.computeOrtho(d)).size());
    }
    EXPECT_GT(silhouette.computeOrtho(d)->getNumVertices(), 0);

    // This sphere is not passed to meshComputeNormals, and the expected result is an empty line
    // mesh, not an exception.
    const MeshRef bare = kpTest::sphere(8, 4);
    EXPECT_EQ(MeshSilhouette(*bare, 0.0f).computeOrtho(d)->getNumVertices(), 0);
    CompactMesh empty;
    std::deque<MeshCoord> coords = {MeshCoord(0, 1, 0, 0)};
    MeshSilhouette(empty, 0.0f).computePerspOnMesh(kpLinear::PointFlt(0, 0, 5), coords);
    EXPECT_TRUE(coords.empty());

    // Must be built before the resize, since the test is about a vertex count that changes under
    // an existing silhouette. The resize alters the sphere that the earlier silhouette uses too,
    // so it comes after that one's last use.
    MeshSilhouette grown(*sphere, 0.0f);
    sphere->resizeVertexArray(sphere->getNumVertices() + 1);
    EXPECT_THROW(grown.computeOrtho(d), std::invalid_argument);

    for (const auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        meshComputeNormals(*mesh);
        // No segment count is expected for these shapes, only that the line mesh itself passes
        // checkMesh.
        const kp::Reference<CompactMesh> lines = MeshSilhouette(*mesh, 0.0f).computeOrtho(d);
        EXPECT_EQ(kpTest::checkMesh(*lines), "");
    }
}

} // namespace
