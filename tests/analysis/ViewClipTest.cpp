/*
 * Checks how points, triangles and meshes are classified and clipped against a view volume, using
 * small shapes whose results can be worked out by hand. Under the identity matrix W is 1, so the
 * volume is the box from -1 to 1 on each axis. The clipping tests hand homogeneous corners to
 * clipTriangle, which rewrites the polygon in place. The mesh tests register a callback with a
 * TriangleAlgorithm; it gets back the pointer registered with it, together with three corners, so
 * the object behind that pointer must outlive the evaluation.
 */
#include <gtest/gtest.h>
#include <kpGeom/analysis/ViewClip.h>

#include <stdexcept>
#include <vector>

using namespace kpGeom;

namespace {

const kpLinear::ProjMatrixFlt identity;

// Appends each pair at z = 0 and W = 1. The index grows with count and isn't checked, so a list
// must not be longer than ClipPolygon::maxVertices.
ClipPolygon polygonOf(std::initializer_list<std::pair<double, double>> xy)
{
    ClipPolygon polygon;
    for (const auto& [x, y] : xy) {
        ClipVert& v = polygon.vertices[polygon.count++];
        v[0] = x;
        v[1] = y;
        v[3] = 1;
    }
    return polygon;
}

struct Collected {
    std::vector<kpLinear::HPoint> corners;
    std::vector<MeshUV> uvs;
    // While this is null, collect counts calls and stores corners but asks for no UVs.
    Clip::TriangleAlgorithm* algorithm = nullptr;
    int calls = 0;
    // What collect returns: true lets the evaluation go on, false stops it.
    bool answer = true;
};

// Triangle callback that appends three corners per call, so corners[3 * k] starts the k-th
// reported triangle. With an algorithm set, uvs grows in step and the same index fits both
// vectors.
bool collect(void* data, const kpLinear::HPoint& p0, const kpLinear::HPoint& p1, const kpLinear::HPoint& p2)
{
    auto& out = *static_cast<Collected*>(data);
    ++out.calls;
    out.corners.insert(out.corners.end(), {p0, p1, p2});
    if (out.algorithm) {
        MeshUV uv[3];
        out.algorithm->getUVs(uv[0], uv[1], uv[2]);
        out.uvs.insert(out.uvs.end(), {uv[0], uv[1], uv[2]});
    }
    return out.answer;
}

} // namespace

TEST(ViewClip, OutcodesOfTheIdentity)
{
    // Each violated plane sets its own bit: (0, 3, -4) has y above 1 and z below -1, so two bits
    // are expected. A point on a plane counts as inside and sets none.
    const struct {
        float p[3];
        int code;
    } cases[] = {
        {{0.5f, 0, 0}, 0},
        {{1, 0, 0}, 0}, // on the plane X = W
        {{1.5f, 0, 0}, Clip::outsideXAbove},
        {{-2, -2, 0}, Clip::outsideXBelow | Clip::outsideYBelow},
        {{0, 3, -4}, Clip::outsideYAbove | Clip::outsideZBelow},
    };
    for (const auto& c : cases) {
        kp::vector<Clip::Vertex> out;
        Clip::projectVertices(c.p, 1, identity, out, false);
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].outcode, c.code) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_EQ(Clip::evaluatePoint(c.p, identity), c.code == 0);
    }
}

TEST(ViewClip, ClassifiesPointSets)
{
    // Rejected needs one plane that all points lie beyond, here x = 1. The points (2, 0, 0) and
    // (0, 2, 0) are both outside but share no plane, so the segment between them could still touch
    // the box: Straddling. One point inside, the origin in the third set, is enough for Visible.
    const float rejected[] = {2, 0, 0, 3, 1, 0};
    const float straddling[] = {2, 0, 0, 0, 2, 0};
    const float visible[] = {2, 0, 0, 0, 2, 0, 0, 0, 0};
    EXPECT_EQ(Clip::clipVertices(rejected, 2, identity), Clip::Rejected);
    EXPECT_EQ(Clip::clipVertices(straddling, 2, identity), Clip::Straddling);
    EXPECT_EQ(Clip::clipVertices(visible, 3, identity), Clip::Visible);
    // An empty set has no visible point and counts as Rejected.
    EXPECT_EQ(Clip::clipVertices(visible, 0, identity), Clip::Rejected);

    // With the last argument true, a set that proves Visible leaves no projected vertices behind,
    // while a straddling one delivers them all for later clipping.
    kp::vector<Clip::Vertex> out;
    EXPECT_EQ(Clip::projectVertices(visible, 3, identity, out, true), Clip::Visible);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Clip::projectVertices(straddling, 2, identity, out, true), Clip::Straddling);
    EXPECT_EQ(out.size(), 2);

    // A perspective-like matrix with W = z: a point behind the eye lies outside.
    kpLinear::ProjMatrix perspective;
    perspective(2, 3) = 1;
    perspective(3, 3) = 0;
    // With W = z the first point becomes (0.5, 0.5, 1, 1), whose z lies on the plane and is still
    // inside. The second gets W = -1, and x = 0.5 is above that.
    const double ahead[] = {0.5, 0.5, 1};
    const double behind[] = {0.5, 0.5, -1};
    // The nines are a marker: a failed projection must leave the output point as it was.
    kpLinear::HPoint p(9, 9, 9, 9);
    EXPECT_FALSE(Clip::projectPoint(behind, perspective, p));
    EXPECT_EQ(p, kpLinear::HPoint(9, 9, 9, 9));
    EXPECT_TRUE(Clip::projectPoint(ahead, perspective, p));
    EXPECT_EQ(p, kpLinear::HPoint(0.5, 0.5, 1, 1));
}

TEST(ViewClip, ClipsTriangleAgainstTheBox)
{
    ClipPolygon cut = polygonOf({{0, 0}, {2, 0}, {0, 2}});
    ASSERT_EQ(clipTriangle(cut, ClipBox()), IntersectionClipped);
    // The edge from (2, 0) to (0, 2) passes exactly through the box corner (1, 1). Cutting at x =
    // 1 leaves (0, 0), (1, 0), (1, 1), (0, 2); cutting that at y = 1 adds a crossing at (1, 1)
    // again and one at (0, 1). Callers must therefore expect repeated vertices. The comparison
    // also fixes which vertex comes first.
    const double expected[5][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 1}};
    ASSERT_EQ(cut.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(cut.vertices[i][0], expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(cut.vertices[i][1], expected[i][1]) << i;
    }

    ClipPolygon inside = polygonOf({{0, 0}, {0.5, 0}, {0, 0.5}});
    EXPECT_EQ(clipTriangle(inside, ClipBox()), IntersectionInside);
    EXPECT_EQ(inside.count, 3);
    ClipPolygon beyond = polygonOf({{2, 0}, {3, 0}, {2, 0.5}});
    EXPECT_EQ(clipTriangle(beyond, ClipBox()), IntersectionOutside);
    EXPECT_EQ(beyond.count, 0);
}

TEST(ViewClip, ClipInterpolatesOnlyMaskedEntries)
{
    ClipPolygon polygon = polygonOf({{-3, 0}, {1, 0}, {1, 0.5}});
    // Bits 0 to 3 select the coordinates x, y, z and W, bit 7 the attribute under test. Entry 9
    // holds a value too, but its bit stays clear.
    polygon.mask = 15 | (1u << 7);
    const double attribute[] = {0, 4, 4};
    for (int i = 0; i < 3; ++i) {
        polygon.vertices[i][7] = attribute[i];
        polygon.vertices[i][9] = 100;
    }
    ASSERT_EQ(clipTriangle(polygon, ClipBox()), IntersectionClipped);
    for (int i = 0; i < polygon.count; ++i) {
        // The cut at x = -1 lies halfway between x = -3 and x = 1, so the attribute there is 2,
        // halfway between 0 and 4.
        const ClipVert& v = polygon.vertices[i];
        EXPECT_GE(v[0], -1);
        // The attribute is linear in x along both cut edges: 4 at x = 1, 0 at x = -3.
        EXPECT_DOUBLE_EQ(v[7], v[0] + 3) << i;
    }
}

TEST(ViewClip, ClipNeverOverflowsThePolygon)
{
    // A ten-pointed star: not convex, so the planes cut it into more pieces than a polygon holds.
    ClipPolygon star;
    star.count = ClipPolygon::maxVertices;
    for (int i = 0; i < star.count; ++i) {
        // Radius 3 puts the even vertices outside the box and 0.2 the odd ones inside, so every
        // edge of the star crosses the boundary.
        const double radius = i % 2 == 0 ? 3.0 : 0.2;
        const double angle = 2 * 3.14159265358979 * i / star.count;
        star.vertices[i][0] = radius * std::cos(angle);
        star.vertices[i][1] = radius * std::sin(angle);
        star.vertices[i][3] = 1;
    }
    ASSERT_EQ(clipTriangle(star, ClipBox()), IntersectionClipped);
    EXPECT_LE(star.count, ClipPolygon::maxVertices);
    for (int i = 0; i < star.count; ++i) {
        // The margin absorbs the rounding of computed crossing points.
        EXPECT_LE(std::abs(star.vertices[i][0]), 1 + 1e-12);
        EXPECT_LE(std::abs(star.vertices[i][1]), 1 + 1e-12);
    }
    ClipPolygon tooMany;
    // One more than the vertex array holds: such a count must be refused with an exception.
    tooMany.count = ClipPolygon::maxVertices + 1;
    EXPECT_THROW(clipTriangle(tooMany, ClipBox()), std::invalid_argument);
}

TEST(ViewClip, SelectedOnlyLooksAtSelectedTrianglesAlone)
{
    // Triangle 0 is in view, triangle 1 lies beyond x max: vertex 0 in view must not make triangle 1 visible.
    const float positions[] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 2, 0, 0, 3, 0, 0, 2, 0.5f, 0};
    const int indices[] = {0, 1, 2, 3, 4, 5};
    CompactMesh mesh(positions, indices);
    Clip::TriangleAlgorithm algorithm;
    EXPECT_TRUE(algorithm.evaluateMesh(mesh, identity));

    algorithm.setSelectedTrianglesOnly(true);
    EXPECT_FALSE(algorithm.evaluateMesh(mesh, identity)); // nothing selected
    mesh.getSelectedTriangles().setBit(1);
    EXPECT_FALSE(algorithm.evaluateMesh(mesh, identity));
    mesh.getSelectedTriangles().setBit(0);
    EXPECT_TRUE(algorithm.evaluateMesh(mesh, identity));
    // Only triangle 1, which is out of view, stays selected, so the callback must not run at all.
    mesh.getSelectedTriangles().clearBit(0);

    Collected seen;
    algorithm.setTriangleFunc(collect, &seen);
    EXPECT_FALSE(algorithm.evaluateMesh(mesh, identity));
    EXPECT_EQ(seen.calls, 0);
}

TEST(ViewClip, ReportsClippedFansWithUVs)
{
    // One triangle cut by x max into a quadrilateral: two fan triangles, UVs interpolated along with positions.
    const float positions[] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
    const int indices[] = {0, 1, 2};
    CompactMesh mesh(positions, indices);
    MeshUV* uvs = mesh.allocUVArray();
    uvs[0] = {0, 0};
    uvs[1] = {1, 0};
    uvs[2] = {0, 1};

    Clip::TriangleAlgorithm algorithm;
    Collected seen;
    // Lets collect ask the running algorithm for the UVs that belong to the corners it has just
    // been given.
    seen.algorithm = &algorithm;
    algorithm.setTriangleFunc(collect, &seen);
    EXPECT_TRUE(algorithm.evaluateMesh(mesh, identity));
    // The cut at x = 1 gives the corners (0, 0), (1, 0), (1, 0.5) and (0, 1). At (1, 0.5) the UV
    // must be (0.5, 0.5).
    ASSERT_EQ(seen.calls, 2);
    for (size_t i = 0; i < seen.corners.size(); ++i) {
        const kpLinear::HPoint& p = seen.corners[i];
        EXPECT_LE(p.x, p.w);
        // u = x / 2 and v = y hold on the whole triangle.
        EXPECT_FLOAT_EQ(seen.uvs[i].u, float(p.x / 2));
        EXPECT_FLOAT_EQ(seen.uvs[i].v, float(p.y));
    }
}

TEST(ViewClip, StoppingCallbackEndsTheWholeEvaluation)
{
    const float positions[] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0};
    const int indices[] = {0, 1, 2, 1, 3, 2};
    CompactMesh mesh(positions, indices);
    Clip::TriangleAlgorithm algorithm;
    Collected seen;
    // Both triangles are in view, so a second call could only come from ignoring this answer. The
    // result is still true, because something visible was found before the stop.
    seen.answer = false;
    algorithm.setTriangleFunc(collect, &seen);
    EXPECT_TRUE(algorithm.evaluateMesh(mesh, identity));
    EXPECT_EQ(seen.calls, 1);

    // Resets the counters and sets answer back to true. The object keeps its address, so the
    // pointer registered above stays valid.
    seen = Collected();
    // Four corners inside the box make a fan of 4 - 2 = 2 triangles.
    const double fan[] = {0, 0, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0};
    EXPECT_TRUE(algorithm.evaluateConvexPolygon(fan, 4, kpLinear::ProjMatrix()));
    EXPECT_EQ(seen.calls, 2);
}

TEST(ViewClip, CullsByWinding)
{
    // Seen from positive z, a, b, c run counter-clockwise and a, c, b clockwise.
    const kpLinear::PointFlt a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const struct {
        bool clockwiseFront, cullFront, cullBack;
        bool counterClockwiseCulled, clockwiseCulled;
    } cases[] = {
        {false, false, false, false, false},
        {false, false, true, false, true},
        {true, false, true, true, false},
        {false, true, false, true, false},
    };
    for (const auto& k : cases) {
        Clip::TriangleAlgorithm algorithm;
        algorithm.setClockwiseFront(k.clockwiseFront);
        algorithm.setCullFaces(k.cullFront, k.cullBack);
        EXPECT_EQ(algorithm.cullFace(a, b, c), k.counterClockwiseCulled);
        // Reports on the triangle last passed to cullFace, so it has to be asked before the next
        // line tests the opposite winding. It must be right even when no culling is on.
        EXPECT_EQ(algorithm.isFrontFacing(), !k.clockwiseFront);
        EXPECT_EQ(algorithm.cullFace(a, c, b), k.clockwiseCulled);
    }
}

TEST(ViewClip, CallbackKnowsWhichMeshTriangleItIsGiven)
{
    // Triangles 0 and 2 are in view, triangle 1 lies beyond x max; triangle 2 is cut into a fan of two.
    const float positions[] = {
        0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 2, 0, 0, 3, 0, 0, 2, 0.5f, 0, -0.5f, 0, 0, 2, 0, 0, -0.5f, 0.5f, 0};
    const int indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const CompactMesh mesh(positions, indices);
    // Keeps the algorithm beside the results, because the callback captures nothing and reaches
    // both through its data pointer.
    struct Seen {
        Clip::TriangleAlgorithm algorithm;
        std::vector<int> triangles;
    } seen;
    seen.algorithm.setTriangleFunc(
        [](void* data, const kpLinear::HPoint&, const kpLinear::HPoint&, const kpLinear::HPoint&) {
            auto& s = *static_cast<Seen*>(data);
            s.triangles.push_back(s.algorithm.getTriangleNum());
            return true;
        },
        &seen);
    EXPECT_TRUE(seen.algorithm.evaluateMesh(mesh, identity));
    // The numbers are positions in the mesh, not a running count of reports: the rejected triangle
    // leaves a gap, and both pieces of the cut one carry the number 2.
    EXPECT_EQ(seen.triangles, (std::vector<int> {0, 2, 2}));
}
