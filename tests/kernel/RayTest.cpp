/*
 * Checks rays against boxes, the children of octree boxes and triangles by working out the
 * expected answer a second way and comparing. On small whole-number grids that answer comes from
 * integer fractions, so rays in faces, along edges and through corners get a definite yes or no;
 * on random input it comes from double arithmetic or from putting the result back into the
 * equations. Hand-picked cases cover degenerate directions, NaN, empty boxes and the parameter
 * window. The generators have fixed seeds, so a failing trial can be repeated. The back-face cull
 * distance is shared by the tests, and the one that changes it must restore it.
 */
#include <kpGeom/kernel/Ray.h>

#include <WholeVectors.h>
#include <gtest/gtest.h>

#include <kpLinear/Tolerances.h>
#include <kpMesh/Octree.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

namespace {

using kpGeom::BoundingBox;
using kpGeom::Ray;
using kpLinear::PointFlt;
using kpLinear::Vector;
using kpTest::crossOf;
using kpTest::dotOf;
using kpTest::Int3;
using kpTest::minus;
using kpTest::toFloat;

// Serves as the far end of the parameter window where a test sets no limit ahead of the origin.
constexpr float largestFloat = std::numeric_limits<float>::max();

// The models below compute exactly in whole numbers on grid input, where the directions' components are 0, ±1
// or ±2 so that their reciprocals and every product in float are exact too.

// num / den with den > 0.
struct Ratio {
    // Carries the sign of the fraction, which need not be in lowest terms.
    std::int64_t num;
    std::int64_t den;
};
// Moves a negative sign from den to num, so ratio(3, -2) becomes -3/2. The comparisons below
// multiply across by den, and a negative one would turn their answer round. Callers must rule out
// den == 0 first.
Ratio ratio(std::int64_t num, std::int64_t den)
{
    return den < 0 ? Ratio {-num, -den} : Ratio {num, den};
}
// Cross-multiplying avoids any rounding: 1/2 < 2/3 because 1 * 3 < 2 * 2. The grid coordinates are
// small enough for the products to fit in 64 bits.
bool operator<(const Ratio& a, const Ratio& b)
{
    return a.num * b.den < b.num * a.den;
}
// Equal fractions in different terms pass as well: for 1/2 and 2/4 both products are 4, so neither
// is less.
bool operator<=(const Ratio& a, const Ratio& b)
{
    return !(b < a);
}
// On grid values num and den convert exactly, so the division is the only step that rounds.
double value(const Ratio& r)
{
    return double(r.num) / double(r.den);
}

// Whether the ray o + t d, t > 0, meets the closed box [lo, hi], by the exact slab intervals.
bool rayMeetsBox(const Int3& o, const Int3& d, const Int3& lo, const Int3& hi)
{
    // Both stay empty until an axis with a nonzero component is met, and are then set together.
    std::optional<Ratio> entry;
    std::optional<Ratio> exit;
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0) {
            // Parallel to this slab, the ray is within it for every t or for none. The bounds are
            // inclusive, so an origin on the face stays in.
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        Ratio a = ratio(lo[axis] - o[axis], d[axis]);
        Ratio b = ratio(hi[axis] - o[axis], d[axis]);
        // Against a negative component the ray reaches hi first. With o = 4, lo = 0, hi = 2 and d
        // = -1, a is 4 and b is 2, and the swap makes 2 the entry.
        if (b < a)
            std::swap(a, b);
        // The ray is in the box only while it is in all three slabs, so the latest entry and the
        // earliest exit count.
        if (!entry || *entry < a)
            entry = a;
        if (!exit || b < *exit)
            exit = b;
    }
    if (!exit)
        return true; // a zero direction inside the box
    // Touching at a single t is a meeting, but the exit must lie strictly ahead. From o = 2 with d
    // = 1 and the slab [0, 2], the exit is 0 and the box counts as missed.
    return (!entry || *entry <= *exit) && Ratio {0, 1} < *exit;
}

TEST(RayBox, AgreesWithExactSlabsOnTheGrid)
{
    // Rays along and across the faces of boxes on a grid: zero components with the origin on a face are common.
    std::mt19937 random(7);
    // With six values per axis, origins on faces and boxes of zero thickness turn up often.
    std::uniform_int_distribution<int> coordinate(-1, 4);
    std::uniform_int_distribution<int> component(-2, 2);
    for (int trial = 0; trial < 20000; ++trial) {
        Int3 lo {}, hi {}, o {}, d {};
        for (int axis = 0; axis < 3; ++axis) {
            const int a = coordinate(random);
            const int b = coordinate(random);
            lo[axis] = std::min(a, b);
            hi[axis] = std::max(a, b);
            o[axis] = coordinate(random);
            d[axis] = component(random);
        }
        const Ray ray(toFloat(o), Vector(double(d[0]), double(d[1]), double(d[2])));
        const bool expected = rayMeetsBox(o, d, lo, hi);
        ASSERT_EQ(ray.intersects(BoundingBox(toFloat(lo), toFloat(hi)), 0.0f, largestFloat), expected)
            << "box (" << lo[0] << " " << lo[1] << " " << lo[2] << ")-(" << hi[0] << " " << hi[1] << " " << hi[2]
            << "), origin (" << o[0] << " " << o[1] << " " << o[2] << "), direction (" << d[0] << " " << d[1] << " "
            << d[2] << ")";
    }
}

// Real-valued input has no exact model here, so the expectation is computed in double and trials
// too close to call are dropped.
TEST(RayBox, AgreesWithSlabsOnRandomInput)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    for (int trial = 0; trial < 20000; ++trial) {
        PointFlt lo {}, hi {}, o {};
        Vector d {};
        for (int axis = 0; axis < 3; ++axis) {
            const float a = coordinate(random);
            const float b = coordinate(random);
            lo[axis] = std::min(a, b);
            hi[axis] = std::max(a, b);
            o[axis] = coordinate(random);
            d[axis] = coordinate(random);
        }
        // The slab intervals in double, with the margin by which the answer holds.
        double entry = 0;
        // Starting from [0, infinity) leaves out what lies behind the origin: a box wholly behind
        // has a negative exit, which is less than the entry.
        double exit = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            double a = (lo[axis] - o[axis]) / d[axis];
            double b = (hi[axis] - o[axis]) / d[axis];
            if (b < a)
                std::swap(a, b);
            entry = std::max(entry, a);
            exit = std::min(exit, b);
        }
        // Nearly equal ends mean a ray that grazes an edge or corner, or one about to leave the
        // box, such as entry 0 and exit 0.00005. Rounding in float could decide these either way.
        if (std::abs(exit - entry) < 1e-4)
            continue;
        const Ray ray(o, d);
        EXPECT_EQ(ray.intersects(BoundingBox(lo, hi), 0.0f, largestFloat), entry < exit);
    }
}

TEST(RayBox, KeepsTheBoxOfARayInItsFace)
{
    // Along an axis through a symmetric model a ray runs in the faces of the boxes it meets: 0 × inf.
    const BoundingBox box(PointFlt(-1, -1, -1), PointFlt(1, 1, 1));
    struct Case {
        const char* name;
        PointFlt origin;
        Vector direction;
        bool meets;
    };
    // The -0.0 in the fourth case has -inf as its reciprocal, so that slab's two distances come
    // out as +inf and -inf, in reverse order, and must still not limit the ray.
    for (const Case& c : {
             Case {"in the minimum x face", PointFlt(-1, 0, -5), Vector(0, 0, 1), true},
             Case {"in the maximum y face, going down", PointFlt(0, 1, 5), Vector(0, 0, -1), true},
             Case {"along an edge", PointFlt(1, 1, -5), Vector(0, 0, 1), true},
             Case {"in a face, from inside the box", PointFlt(-1, 0, 0), Vector(0, -0.0, 1), true},
             Case {"beside the face", PointFlt(-1.5f, 0, -5), Vector(0, 0, 1), false},
             Case {"in the face, pointing away", PointFlt(-1, 0, 5), Vector(0, 0, 1), false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ray(c.origin, c.direction).intersects(box, 0.0f, largestFloat), c.meets);
    }
    // This box has no thickness in y and the ray runs in its plane, so both bounds of the y slab
    // give 0 × inf at once.
    const BoundingBox flat(PointFlt(-1, 2, -1), PointFlt(1, 2, 1));
    EXPECT_TRUE(Ray(PointFlt(0, 2, -5), Vector(0, 0, 1)).intersects(flat, 0.0f, largestFloat));
}

TEST(RayBox, InvalidRaysAndBoxesMeetNothing)
{
    // The box surrounds the origin, so the first two rays below would meet it if their NaN were an
    // ordinary zero.
    const BoundingBox box(PointFlt(-1, -1, -1), PointFlt(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Ray(PointFlt(nan, 0, 0), Vector(0, 0, 1)).intersects(box, 0.0f, largestFloat));
    EXPECT_FALSE(Ray(PointFlt(0, 0, 0), Vector(0, double(nan), 1)).intersects(box, 0.0f, largestFloat));
    EXPECT_FALSE(Ray(PointFlt(0, 0, 0), Vector(0, 0, 1)).intersects(BoundingBox(), 0.0f, largestFloat));
    // The parameter window.
    const Ray ray(PointFlt(0, 0, -5), Vector(0, 0, 1));
    // The ray is in the box from t = 4 to t = 6. The first window overlaps that although it opens
    // after the entry; the second opens after the exit, and the third closes before the entry.
    EXPECT_TRUE(ray.intersects(box, 5.5f, 6.5f));
    EXPECT_FALSE(ray.intersects(box, 6.5f, 7.0f));
    EXPECT_FALSE(ray.intersects(box, 0.0f, 3.5f));
}

TEST(RayBox, JudgesChildrenAsTheirOwnBoxes)
{
    // Boxes on the grid, so that rays run in their faces and centre planes (0 × inf) as often as across them, and
    // random boxes and rays; each child, judged with its siblings, must pass exactly when its own box does, and
    // enter at the same t bit for bit.
    std::mt19937 random(13);
    std::uniform_int_distribution<int> cell(-2, 2);
    std::uniform_int_distribution<int> component(-1, 1);
    std::uniform_real_distribution<float> coordinate(-2, 2);
    // The limited windows make children fail on t alone, at the far end or the near end, and not
    // just because the ray passes beside them.
    const float windows[][2] = {{0.0f, largestFloat}, {0.0f, 1.5f}, {0.5f, 2.0f}};
    for (int trial = 0; trial < 4000; ++trial) {
        const bool onGrid = trial % 2 == 0;
        PointFlt lo {}, hi {}, o {};
        Vector d {};
        for (int axis = 0; axis < 3; ++axis) {
            // Grid boxes have side 2 and even corners, so their centre planes are at odd numbers:
            // a = -2 gives [-2, 0] with its centre at -1. A whole-numbered origin therefore often
            // lies in a face or a centre plane.
            const float a = onGrid ? float(2 * cell(random)) : coordinate(random);
            const float b = onGrid ? a + 2.0f : coordinate(random);
            lo[axis] = std::min(a, b);
            hi[axis] = std::max(a, b);
            o[axis] = onGrid ? float(cell(random)) : coordinate(random);
            d[axis] = onGrid ? double(component(random)) : double(coordinate(random));
        }
        const BoundingBox box(lo, hi);
        const Ray ray(o, d);
        for (const auto& window : windows) {
            std::array<float, 8> entries {};
            // Bit i of the result stands for child i, in the numbering that childBox uses. The
            // entries are compared below for the children that fail too, so they must be filled in
            // for all eight.
            const unsigned passing = ray.childrenWithin(box, window[0], window[1], entries);
            for (int child = 0; child < 8; ++child) {
                const BoundingBox own = kpGeom::OctreeIterator::childBox(box, child);
                const bool passes = ray.intersects(own, window[0], window[1]);
                ASSERT_EQ(((passing >> child) & 1) != 0, passes) << "trial " << trial << ", child " << child;
                float entry = 0, exit = 0;
                // This must hold even for children the ray misses, so a true result from interval
                // does not mean a hit; only intersects decides that.
                ASSERT_TRUE(ray.interval(own, entry, exit));
                // Comparing bits tells 0 from -0, which == on floats would take as equal.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(entries[child]), std::bit_cast<std::uint32_t>(entry))
                    << "trial " << trial << ", child " << child;
            }
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 8> entries {};
    const BoundingBox box(PointFlt(-1, -1, -1), PointFlt(1, 1, 1));
    // A NaN in the origin must leave no child passing, so the whole mask is zero.
    EXPECT_EQ(Ray(PointFlt(nan, 0, 0), Vector(0, 0, 1)).childrenWithin(box, 0.0f, largestFloat, entries), 0u);
}

// The exact meeting of the ray o + t d with the triangle, by Cramer's rule on o + t d = c0 + u e1 + v e2.
struct ExactHit {
    std::int64_t det; // e1 · (d × e2): positive for a front face
    // t counts in lengths of d; u and v are the weights of c1 and c2, which leaves 1 - u - v for
    // c0.
    Ratio t, u, v;
    // Edges and corners count as inside. Neither the sign of t nor the side the triangle faces
    // plays a part, so callers add those conditions.
    bool inside;
};

// Solves s = u e1 + v e2 - t d by triple products over one determinant. For c0 = (0,0,0), c1 =
// (2,0,0), c2 = (0,2,0), o = (1,1,1) and d = (0,0,-1), det is 4, u and v are both 2/4, and t is
// 4/4. The sum of u and v is then exactly 1, so the hit lies on the edge from c1 to c2 and is
// inside.
ExactHit exactHit(const Int3& o, const Int3& d, const Int3& c0, const Int3& c1, const Int3& c2)
{
    const Int3 e1 = minus(c1, c0);
    const Int3 e2 = minus(c2, c0);
    const Int3 s = minus(o, c0);
    const std::int64_t det = dotOf(e1, crossOf(d, e2));
    // Zero means that d is parallel to the plane, that d is zero, or that the triangle has no
    // area. There is nothing to divide by, and the result reads as no hit.
    if (det == 0)
        return {0, {0, 1}, {0, 1}, {0, 1}, false};
    const Ratio u = ratio(dotOf(s, crossOf(d, e2)), det);
    const Ratio v = ratio(dotOf(d, crossOf(s, e1)), det);
    const Ratio t = ratio(dotOf(e2, crossOf(s, e1)), det);
    // Adds the fractions over a common denominator, so that the far edge is tested without
    // rounding: 2/4 + 2/4 becomes 16/16.
    const Ratio uv = ratio(u.num * v.den + v.num * u.den, u.den * v.den);
    const bool inside = Ratio {0, 1} <= u && Ratio {0, 1} <= v && uv <= Ratio {1, 1};
    return {det, t, u, v, inside};
}

TEST(RayTriangle, AgreesWithCramersRuleOnTheGrid)
{
    // Grid rays through grid triangles pass edges and corners, and lie in planes, all the time.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    for (int trial = 0; trial < 20000; ++trial) {
        Int3 o {}, d {}, c0 {}, c1 {}, c2 {};
        // The direction and the corners are drawn from the same range, so zero directions and
        // collapsed triangles occur as well.
        for (Int3* p : {&o, &d, &c0, &c1, &c2})
            for (auto& x : *p)
                x = coordinate(random);
        const ExactHit exact = exactHit(o, d, c0, c1, c2);
        const bool front = exact.det > 0;
        // The raw test accepts a front face at any t, even behind the origin, but a back face only
        // from the cull distance on.
        const bool expected = exact.inside && (front || kpGeom::defaultBackfaceCullDistance <= value(exact.t));
        const bool expectedCull = exact.inside && front;

        const double direction[3] = {double(d[0]), double(d[1]), double(d[2])};
        const PointFlt origin = toFloat(o);
        const PointFlt corners[3] = {toFloat(c0), toFloat(c1), toFloat(c2)};
        double t = -1, u = -1, v = -1;
        ASSERT_EQ(
            kpGeom::intersectRayTriangle(direction, &origin.x, &corners[0].x, &corners[1].x, &corners[2].x, t, u, v),
            expected);
        if (expected) {
            EXPECT_NEAR(t, value(exact.t), 1e-12);
            EXPECT_NEAR(u, value(exact.u), 1e-12);
            EXPECT_NEAR(v, value(exact.v), 1e-12);
        }
        // This form also requires t to be beyond a small tolerance, so hits at or behind the
        // origin drop out. The Ray method further down does the same with the float tolerance.
        EXPECT_EQ(kpGeom::intersectRayTriangle(
                      Vector(direction[0], direction[1], direction[2]), origin, corners[0], corners[1], corners[2]),
            expected && value(exact.t) > kpLinear::epsilonTol);
        EXPECT_EQ(kpGeom::intersectRayTriangleCull(
                      direction, &origin.x, &corners[0].x, &corners[1].x, &corners[2].x, t, u, v),
            expectedCull);

        const kpGeom::MeshVertex vertices[3] = {{corners[0].x, corners[0].y, corners[0].z},
            {corners[1].x, corners[1].y, corners[1].z}, {corners[2].x, corners[2].y, corners[2].z}};
        // A ray keeps the nearest hit it has found, so each trial needs a new one; a hit left from
        // an earlier triangle would hide the result.
        const Ray ray(origin, Vector(direction[0], direction[1], direction[2]));
        const bool ahead = expected && value(exact.t) > double(kpLinear::epsilonTolFlt);
        EXPECT_EQ(ray.intersects(kpGeom::MeshTriangle {{0, 1, 2}}, vertices), ahead);
        if (ahead) {
            EXPECT_NEAR(ray.triIntersectionRayParam(), value(exact.t), 1e-12);
        } else {
            EXPECT_EQ(ray.triIntersectionRayParam(), Ray::noHit);
        }
    }
}

TEST(RayTriangle, FacesAndTheCullDistance)
{
    // The triangle faces +z; a ray coming down from above meets its front face.
    const float c0[3] = {0, 0, 0};
    const float c1[3] = {2, 0, 0};
    const float c2[3] = {0, 2, 0};
    const double down[3] = {0, 0, -1};
    const double up[3] = {0, 0, 1};
    const float above[3] = {0.5f, 0.5f, 0.5f};
    const float below[3] = {0.5f, 0.5f, -0.5f};
    double t, u, v;

    // The meeting point (0.5, 0.5, 0) is a quarter of the way along both edges of length 2, hence
    // u = v = 0.25.
    EXPECT_TRUE(kpGeom::intersectRayTriangle(down, above, c0, c1, c2, t, u, v));
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(u, 0.25);
    EXPECT_DOUBLE_EQ(v, 0.25);
    // A front face behind the origin: the raw test says yes with t < 0, the forms that look ahead say no.
    EXPECT_TRUE(kpGeom::intersectRayTriangle(down, below, c0, c1, c2, t, u, v));
    EXPECT_DOUBLE_EQ(t, -0.5);
    EXPECT_FALSE(kpGeom::intersectRayTriangle(
        Vector(0, 0, -1), PointFlt(0.5f, 0.5f, -0.5f), PointFlt(0, 0, 0), PointFlt(2, 0, 0), PointFlt(0, 2, 0)));
    const kpGeom::MeshVertex vertices[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    EXPECT_FALSE(
        Ray(PointFlt(0.5f, 0.5f, -0.5f), Vector(0, 0, -1)).intersects(kpGeom::MeshTriangle {{0, 1, 2}}, vertices));

    // The back face at t = 0.5: hit by default, not from a cull distance of 1 on, never by the culling form.
    EXPECT_TRUE(kpGeom::intersectRayTriangle(up, below, c0, c1, c2, t, u, v));
    EXPECT_FALSE(kpGeom::intersectRayTriangleCull(up, below, c0, c1, c2, t, u, v));
    // The setting reaches the Ray method as well as the free function. The back face at 0.5 is now
    // nearer than the cull distance and drops out.
    kpGeom::setBackfaceCullDistance(1.0);
    EXPECT_FALSE(kpGeom::intersectRayTriangle(up, below, c0, c1, c2, t, u, v));
    EXPECT_FALSE(
        Ray(PointFlt(0.5f, 0.5f, -0.5f), Vector(0, 0, 1)).intersects(kpGeom::MeshTriangle {{0, 1, 2}}, vertices));
    // Front faces ignore the cull distance: this one is also at t = 0.5.
    EXPECT_TRUE(kpGeom::intersectRayTriangle(down, above, c0, c1, c2, t, u, v));
    // Later tests expect the default. The checks above are EXPECT and not ASSERT, since a failing
    // ASSERT would leave the test before this line.
    kpGeom::setBackfaceCullDistance(kpGeom::defaultBackfaceCullDistance);
    EXPECT_EQ(kpGeom::backfaceCullDistance(), kpGeom::defaultBackfaceCullDistance);

    // In the plane, and too small for the fixed determinant bound.
    const float inPlane[3] = {-1, 0.5f, 0};
    const double along[3] = {1, 0, 0};
    EXPECT_FALSE(kpGeom::intersectRayTriangle(along, inPlane, c0, c1, c2, t, u, v));
    // The ray passes through the inside of this triangle, at u = v = 0.2, but the determinant is
    // only 1e-4 * 1e-4 = 1e-8, which is taken as parallel.
    const float tiny1[3] = {1e-4f, 0, 0};
    const float tiny2[3] = {0, 1e-4f, 0};
    const float overTiny[3] = {2e-5f, 2e-5f, 1};
    EXPECT_FALSE(kpGeom::intersectRayTriangle(down, overTiny, c0, tiny1, tiny2, t, u, v));
}

TEST(RayTriangle, HitRecordKeepsTheNearest)
{
    const kpGeom::MeshVertex vertices[6] = {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {0, 0, 3}, {2, 0, 3}, {0, 2, 3}};
    // With a direction of length 0.5, t is twice the distance: the triangles at z = 1 and z = 3
    // are met at t = 2 and t = 6. The farther one is tried first so that the nearer has a record
    // to replace. The record changes although the ray is const.
    const Ray ray(PointFlt(0.5f, 0.25f, 0), Vector(0, 0, 0.5));
    EXPECT_TRUE(ray.intersects(kpGeom::MeshTriangle {{3, 4, 5}}, vertices));
    EXPECT_DOUBLE_EQ(ray.triIntersectionRayParam(), 6.0);
    EXPECT_TRUE(ray.intersects(kpGeom::MeshTriangle {{0, 1, 2}}, vertices));
    EXPECT_DOUBLE_EQ(ray.triIntersectionRayParam(), 2.0);
    EXPECT_DOUBLE_EQ(ray.triIntersectionBaryU(), 0.25);
    EXPECT_DOUBLE_EQ(ray.triIntersectionBaryV(), 0.125);
    // A farther hit still counts as a hit but leaves the record.
    EXPECT_TRUE(ray.intersects(kpGeom::MeshTriangle {{3, 4, 5}}, vertices));
    EXPECT_DOUBLE_EQ(ray.triIntersectionRayParam(), 2.0);
}

// The coordinates describe where the line meets the triangle's plane, inside the triangle or not,
// so the check computes that point from both sides of the equation and compares.
TEST(RayTriangle, CoordinatesRoundTrip)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 1000; ++trial) {
        double origin[3] {}, direction[3] {};
        float c[3][3] {};
        for (int i = 0; i < 3; ++i) {
            origin[i] = coordinate(random);
            direction[i] = coordinate(random);
            for (auto& corner : c)
                corner[i] = float(coordinate(random));
        }
        double t, u, v;
        kpGeom::rayTriangleCoord(origin, direction, c[0], c[1], c[2], t, u, v);
        for (int i = 0; i < 3; ++i) {
            const double onLine = origin[i] + t * direction[i];
            const double onPlane = c[0][i] + u * (double(c[1][i]) - c[0][i]) + v * (double(c[2][i]) - c[0][i]);
            // A line nearly parallel to the plane gives large t, u and v, and rounding grows with
            // them, so the allowed error does too.
            EXPECT_NEAR(onLine, onPlane, 1e-7 * (1 + std::abs(t) + std::abs(u) + std::abs(v)));
        }
    }
}

// The expectation puts no bound on s, so the whole line through a and b counts and not just the
// part between them. For a = (0,0,2), b = (0,0,1) and a triangle in z = 0 with a corner at the
// origin, s is 2, past b, and the answer is still yes.
TEST(CheckRayTriangle, AgreesWithThePlaneMeetingOnTheGrid)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    for (int trial = 0; trial < 20000; ++trial) {
        Int3 a {}, b {}, c0 {}, c1 {}, c2 {};
        for (Int3* p : {&a, &b, &c0, &c1, &c2})
            for (auto& x : *p)
                x = coordinate(random);
        // The line a + s (b − a) meets the plane n · (x − c0) = 0 at s = num / den; there the point, times den, is
        // tested against the three edges.
        const Int3 n = crossOf(minus(c1, c0), minus(c2, c0));
        const Int3 d = minus(b, a);
        std::int64_t den = dotOf(n, d);
        std::int64_t num = dotOf(n, minus(c0, a));
        bool expected = false;
        // A zero den covers a line parallel to the plane, a triangle without area and a equal to
        // b; none of them counts as a meeting.
        if (den != 0) {
            // Changing both signs leaves s as it is. The point is scaled by den below, and a
            // negative scale would turn the edge tests round.
            if (den < 0) {
                den = -den;
                num = -num;
            }
            const Int3 scaled = {a[0] * den + num * d[0], a[1] * den + num * d[1], a[2] * den + num * d[2]};
            expected = true;
            const Int3 corners[3] = {c0, c1, c2};
            for (int edge = 0; edge < 3; ++edge) {
                const Int3& p = corners[edge];
                const Int3& q = corners[(edge + 1) % 3];
                const Int3 pScaled = {p[0] * den, p[1] * den, p[2] * den};
                // The meeting point must be on the inner side of the edge or on it. Since n comes
                // from the same corners, the sign is right for either winding.
                expected = expected && dotOf(n, crossOf(minus(q, p), minus(scaled, pScaled))) >= 0;
            }
        }
        const double from[3] = {double(a[0]), double(a[1]), double(a[2])};
        const double to[3] = {double(b[0]), double(b[1]), double(b[2])};
        const PointFlt corners[3] = {toFloat(c0), toFloat(c1), toFloat(c2)};
        ASSERT_EQ(kpGeom::checkRayTriangle(from, to, &corners[0].x, &corners[1].x, &corners[2].x), expected)
            << "line (" << a[0] << " " << a[1] << " " << a[2] << ")-(" << b[0] << " " << b[1] << " " << b[2] << ")";
    }
}

} // namespace
