/*
 * Checks the helpers that work on single triangles or on all triangles of a CompactMesh: listing
 * edges as lines, bounding boxes, the closest point, the normal, and interpolation of texture
 * coordinates and attribute channels. Expected values come from slower but simpler means, such as
 * a std::set of edges or a dense sampling of the triangle, or from numbers worked out by hand.
 * Inputs for the exact comparisons are chosen so that floats hold them without rounding. Outputs
 * are often given a conspicuous value beforehand, so that a result that was never written is
 * noticed.
 */
#include "DebugLines.h"

#include <kpGeom/core/TriangleUtilities.h>

#include <MeshShapes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshAttributes;
using kpGeom::MeshUV;
using kpLinear::Point;

/// The edges of every triangle as a set of (smaller, larger) pairs.
std::set<std::pair<int, int>> distinctEdges(const CompactMesh& mesh)
{
    std::set<std::pair<int, int>> edges;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int c = 0; c < 3; ++c) {
            const int a = mesh.getTriangles()[t][c];
            const int b = mesh.getTriangles()[t][(c + 1) % 3];
            // Ordering the two ends makes the two directions of a shared edge the same pair, so
            // the set keeps it once.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return edges;
}

// The function hands over an array made with new[], two ints to a line. The unique_ptr takes
// ownership at once, so the array is released when the pairs have been copied.
std::vector<std::pair<int, int>> linesOf(const CompactMesh& mesh)
{
    int count = -1;
    int* raw = nullptr;
    kpGeom::meshTrianglesAsLines(mesh, count, raw);
    const std::unique_ptr<int[]> owned(raw);
    std::vector<std::pair<int, int>> lines;
    for (int l = 0; l < count; ++l)
        lines.emplace_back(raw[2 * l], raw[2 * l + 1]);
    return lines;
}

TEST(MeshTrianglesAsLines, ListsEachEdgeOnceInAscendingOrder)
{
    // Twelve zeros make four vertices at the same place: edges are told apart by index, not by
    // position. The triangles run along the edge between 1 and 2 in opposite directions, so their
    // six sides give five lines.
    CompactMesh twoTriangles(std::vector<float>(12, 0.0f), std::vector<int> {0, 1, 2, 2, 1, 3});
    EXPECT_EQ(linesOf(twoTriangles), (std::vector<std::pair<int, int>> {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));

    std::vector<kpTest::NamedMesh> cases = kpTest::awkwardShapes();
    cases.push_back(kpTest::named("torus", kpTest::torus(9, 7)));
    cases.push_back(kpTest::named("grid", kpTest::grid(4, 3)));
    for (const auto& [name, mesh] : cases) {
        SCOPED_TRACE(name);
        const auto expected = distinctEdges(*mesh);
        // A set of pairs iterates by first and then by second value, which is the very order
        // expected of the function.
        const std::vector<std::pair<int, int>> ascending(expected.begin(), expected.end());
        EXPECT_EQ(linesOf(*mesh), ascending);
    }
}

TEST(MeshTrianglesAsLines, NoTriangleGivesNoArray)
{
    CompactMesh points(4);
    int count = -1;
    // Any non-null value serves as the start, so that the null found afterwards must have been
    // written by the call. The pointer is never followed here.
    int* lines = reinterpret_cast<int*>(&count);
    kpGeom::meshTrianglesAsLines(points, count, lines);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lines, nullptr);
}

TEST(MeshTriBoundingBoxes, HoldExactlyTheCorners)
{
    const auto mesh = kpTest::torus(6, 5);
    std::vector<kpGeom::BoundingBox> boxes(mesh->getNumTriangles());
    // Has to exist before the call in order to catch the line it prints.
    kpTest::DebugLines debug;
    kpGeom::meshTriBoundingBoxes(mesh->getVertices(), mesh->getTriangles(), mesh->getNumTriangles(), boxes.data());
    ASSERT_EQ(debug.lines.size(), 1u);
    // A 6 × 5 torus has 2 * 6 * 5 = 60 triangles. The rest of the line is left open.
    EXPECT_TRUE(debug.startsWith(0, "meshTriBoundingBoxes: 60 triangles, "));
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        for (int axis = 0; axis < 3; ++axis) {
            float low = INFINITY;
            float high = -INFINITY;
            for (int c : mesh->getTriangles()[t].v) {
                low = std::min(low, mesh->getVertices()[c][axis]);
                high = std::max(high, mesh->getVertices()[c][axis]);
            }
            // Exact equality is right here, because a bound is one of the corner coordinates and
            // not a computed value.
            EXPECT_EQ(boxes[t].min[axis], low);
            EXPECT_EQ(boxes[t].max[axis], high);
        }
}

TEST(MeshTriClosestPt, IsNoFartherThanAnyPointOfTheTriangle)
{
    const float xyz[] = {0, 0, 0, 2, 0, 0, 0, 1, 0.5f};
    const int corners[] = {0, 1, 2};
    const Point a(0, 0, 0), b(2, 0, 0), c(0, 1, 0.5);
    for (const Point& p :
        {Point(0.3, 0.2, 1), Point(5, 5, 5), Point(-1, -1, 0), Point(1, 0.5, 0.25), Point(0.5, -3, 0)}) {
        const kpGeom::MeshCoord coord = kpGeom::meshTriClosestPt(xyz, corners, 0, p);
        ASSERT_EQ(coord.getTriangle(), 0);
        ASSERT_TRUE(coord.valid());
        // Evaluated from the corners in double precision, so that the small tolerance below is
        // meaningful.
        const Point nearest = coord.evaluateBase(a, b, c);
        double best = INFINITY;
        constexpr int steps = 200;
        // Samples the triangle, its sides and corners included, at a + s(b - a) + t(c - a) with s
        // + t at most 1 and steps of 1/200.
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j) {
                const double s = double(i) / steps, t = double(j) / steps;
                best = std::min(best, kpLinear::distance(p, a + s * (b - a) + t * (c - a)));
            }
        EXPECT_LE(kpLinear::distance(p, nearest), best + 1e-12);
        // The lower bound catches a reported point that is off the triangle and thus too near. A
        // step is 2/200 = 0.01 along one side and about 1.118/200 = 0.0056 along the other, so
        // some sample lies within 0.016 of the true nearest point, and 0.02 leaves a margin.
        EXPECT_GT(kpLinear::distance(p, nearest), best - 0.02);
    }
    // A negative triangle index is passed on in the result and does not throw.
    EXPECT_EQ(kpGeom::meshTriClosestPt(xyz, corners, -1, Point(0, 0, 0)).getTriangle(), -1);
}

TEST(MeshTriNormal, IsTheUnitNormalOfTheWinding)
{
    const float xyz[] = {1, 1, 1, 4, 1, 1, 1, 1, 3, 7, 7, 7, 2, 2, 2};
    // The sides from vertex 0 are (3, 0, 0) and (0, 0, 2); their cross product (0, -6, 0) has the
    // unit normal -y.
    const int counterClockwiseSeenFromMinusY[] = {0, 1, 2};
    const kpLinear::Normal n = kpGeom::meshTriNormal(xyz, counterClockwiseSeenFromMinusY);
    EXPECT_DOUBLE_EQ(n.x(), 0);
    EXPECT_DOUBLE_EQ(n.y(), -1);
    EXPECT_DOUBLE_EQ(n.z(), 0);
    // Vertices 0, 3 and 4 all lie on the diagonal x = y = z, so the cross product is zero and has
    // no direction. The z axis is returned in its place, not a NaN.
    const int collinear[] = {0, 3, 4};
    const kpLinear::Normal degenerate = kpGeom::meshTriNormal(xyz, collinear);
    EXPECT_EQ(degenerate, kpLinear::Normal::zAxis);
}

TEST(MeshInterpolate, TexturesWeighTheCornersBarycentrically)
{
    // The first corner is vertex 3, so taking the corner number for the vertex index would give
    // wrong values below.
    CompactMesh mesh(std::vector<float>(12, 0.0f), std::vector<int> {3, 1, 2});
    EXPECT_THROW(
        [&] {
            MeshUV uv;
            kpGeom::meshInterpolate(mesh, 1, 0, 0, uv);
        }(),
        std::invalid_argument);
    // Starting from 7 shows that zeros are really written when the mesh has no texture
    // coordinates.
    MeshUV uv {7, 7};
    kpGeom::meshInterpolate(mesh, 0, 0.25f, 0.5f, uv);
    EXPECT_EQ(uv, (MeshUV {0, 0})) << "a mesh without texture coordinates";

    MeshUV* uvs = mesh.allocUVArray();
    uvs[3] = {0.5f, 0.25f};
    uvs[1] = {-2.0f, 3.0f};
    uvs[2] = {8.0f, 16.0f};
    const struct {
        float s, t;
        MeshUV expected;
    } cases[] = {
        {0, 0, uvs[3]}, {1, 0, uvs[1]}, {0, 1, uvs[2]}, {0.25f, 0.5f, {0.125f - 0.5f + 4.0f, 0.0625f + 0.75f + 8.0f}}};
    for (const auto& c : cases) {
        kpGeom::meshInterpolate(mesh, 0, c.s, c.t, uv);
        EXPECT_EQ(uv, c.expected) << "at (" << c.s << ", " << c.t << ")";
    }
}

TEST(MeshInterpolate, ChannelsWeighTheCornersIntoTheDestinationVertex)
{
    MeshAttributes source("colour", 2, 3);
    const float values[3][2] = {{1, 2}, {4, 8}, {-16, 32}};
    for (int v = 0; v < 3; ++v)
        std::copy_n(values[v], 2, source.element(v));

    // A wider destination keeps its own layout: vertex 1 is floats 3 to 5, and its third value stays.
    MeshAttributes destination("wide", 3, 2);
    std::fill_n(destination.asFloat(), 6, 99.0f);
    const struct {
        float s, t;
        float expected[2];
    } cases[] = {{0, 0, {1, 2}}, {1, 0, {4, 8}}, {0, 1, {-16, 32}}, {0.5f, 0.25f, {2 + 0.25f - 4, 4 + 0.5f + 8}}};
    for (const auto& c : cases) {
        kpGeom::meshInterpolate(source, 0, 1, 2, c.s, c.t, destination, 1);
        EXPECT_EQ(destination.element(1)[0], c.expected[0]);
        EXPECT_EQ(destination.element(1)[1], c.expected[1]);
        EXPECT_EQ(destination.element(1)[2], 99.0f);
        EXPECT_EQ(destination.element(0)[2], 99.0f) << "vertex 0 is not written";
    }

    // Three refusals: a destination with fewer channels than the source, source vertex 3 of 3, and
    // destination vertex 2 of 2.
    MeshAttributes narrow("narrow", 1, 2);
    EXPECT_THROW(kpGeom::meshInterpolate(source, 0, 1, 2, 0, 0, narrow, 0), std::invalid_argument);
    EXPECT_THROW(kpGeom::meshInterpolate(source, 0, 1, 3, 0, 0, destination, 0), std::invalid_argument);
    EXPECT_THROW(kpGeom::meshInterpolate(source, 0, 1, 2, 0, 0, destination, 2), std::invalid_argument);
}

} // namespace

TEST(MeshTriBoundingBoxes, ANaNOfALaterCornerLeavesItsBoundAlone)
{
    const float nan = std::nanf("");
    // A NaN drops out for its own axis only. Vertex 1 has no usable x but still sets the lowest y,
    // -1, and the highest z, 5.
    const kpGeom::MeshVertex vertices[] = {{1, 2, 3}, {nan, -1, 5}, {4, nan, 0}};
    kpGeom::BoundingBox box;
    kpGeom::meshTriBoundingBox(vertices, kpGeom::MeshTriangle {{0, 1, 2}}, box);
    EXPECT_EQ(box.min[0], 1.0f);
    EXPECT_EQ(box.max[0], 4.0f);
    EXPECT_EQ(box.min[1], -1.0f);
    EXPECT_EQ(box.max[1], 2.0f);
    EXPECT_EQ(box.min[2], 0.0f);
    EXPECT_EQ(box.max[2], 5.0f);
}
