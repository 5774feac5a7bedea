/*
 * Compares the triangle tests against another triangle, a plane and a sphere with slow models that
 * follow the geometric definition, and checks the triangle normal on worked cases. The models hold
 * points and squared distances as numerators over a positive denominator, so whole-number input is
 * decided without rounding, even where shapes just touch. The triangle and plane models both build
 * on `pointsInPlane`, while the sphere model takes the least of several candidate distances.
 * Inputs are worked cases, small grids full of ties, and random doubles; corners are also
 * permuted, since their order must not change the answer.
 */
#include <kpGeom/kernel/TriangleIntersect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace {

using kpGeom::intersect;
using kpLinear::Point;
using kpLinear::Vector;

// The exact models below run on whole numbers for grid input (where every product fits in 64 bits) and on
// doubles for random input, where no case lies within rounding of a tie.

template <class T> using Triple = std::array<T, 3>;

template <class T> Triple<T> minus(const Triple<T>& a, const Triple<T>& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
template <class T> Triple<T> crossOf(const Triple<T>& a, const Triple<T>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
template <class T> T dotOf(const Triple<T>& a, const Triple<T>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// An exact comparison: on whole numbers a zero cross product means precisely that the two vectors
// are parallel or that one of them is zero.
template <class T> bool isZero(const Triple<T>& a)
{
    return a[0] == 0 && a[1] == 0 && a[2] == 0;
}
// The cast to an integer type cuts off fractions, so that type is for points with whole
// coordinates only.
template <class T> Triple<T> triple(const Point& p)
{
    return {static_cast<T>(p.x), static_cast<T>(p.y), static_cast<T>(p.z)};
}
// The division comes last, after all decisions have been made, so on whole numbers it is the only
// step of the models that rounds.
template <class T> Point toPoint(const Triple<T>& p, T divisor = 1)
{
    return Point(double(p[0]) / double(divisor), double(p[1]) / double(divisor), double(p[2]) / double(divisor));
}

// num / den with den > 0.
template <class T> struct Ratio {
    T num;
    T den;
};
// Cross-multiplying keeps the order only because both denominators are positive: 1/2 < 2/3 since 1
// * 3 < 2 * 2.
template <class T> bool operator<(const Ratio<T>& a, const Ratio<T>& b)
{
    return a.num * b.den < b.num * a.den;
}

using Triangle = std::array<Point, 3>;

// The first three orders are rotations and keep the winding; the last three reverse it and with it
// the normal.
constexpr std::array<std::array<int, 3>, 6> cornerOrders {
    {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}}};

Triangle reorder(const Triangle& t, const std::array<int, 3>& order)
{
    return {t[order[0]], t[order[1]], t[order[2]]};
}

// A small reach makes ties frequent: reach 1 leaves just 27 places for a corner, so coincident
// corners, triangles without area and shared planes come up often.
Triangle gridTriangle(std::mt19937& random, int reach)
{
    std::uniform_int_distribution<int> coordinate(-reach, reach);
    Triangle t;
    for (Point& p : t)
        p = Point(coordinate(random), coordinate(random), coordinate(random));
    return t;
}

Triangle randomTriangle(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-1, 1);
    Triangle t;
    for (Point& p : t)
        p = Point(coordinate(random), coordinate(random), coordinate(random));
    return t;
}

// The points of a triangle that lie in a plane, from the signed distances of its corners: the corners in the
// plane and the crossings of the edges whose ends lie strictly apart. Each point comes as a multiple of the
// triangle's corners over a common denominator, so that it stays exact.
template <class T> struct PlanePoint {
    Triple<T> scaled; // the point times `den`
    T den;
};

// Gives no point when the corners lie strictly on one side, and three when they are all in the
// plane. The distances may carry any common positive factor, as only their signs and ratios
// matter. Corners are counted one by one, so two coincident corners in the plane give two points.
template <class T> std::vector<PlanePoint<T>> pointsInPlane(const std::array<Triple<T>, 3>& t, const T (&d)[3])
{
    std::vector<PlanePoint<T>> points;
    for (int i = 0; i < 3; ++i)
        if (d[i] == 0)
            points.push_back({t[i], T(1)});
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if ((d[i] < 0 && d[j] > 0) || (d[i] > 0 && d[j] < 0)) {
                // (d_j·t_i − d_i·t_j) / (d_j − d_i)
                T den = d[j] - d[i];
                Triple<T> scaled;
                for (int c = 0; c < 3; ++c)
                    scaled[c] = d[j] * t[i][c] - d[i] * t[j][c];
                // The denominator is negative when corner i lies above the plane. For d_i = 1 and
                // d_j = -2 it is -3 and the numerator is -2 t_i - t_j; flipping both signs gives
                // (2 t_i + t_j) / 3, a third of the way from i to j, with the positive denominator
                // that `Ratio` needs.
                if (den < 0) {
                    den = -den;
                    for (T& s : scaled)
                        s = -s;
                }
                points.push_back({scaled, den});
            }
    return points;
}

// The stretch of the line along `direction` that a triangle covers: its lowest and highest points in the plane.
template <class T> struct Cover {
    PlanePoint<T> low;
    PlanePoint<T> high;
};

// The position along the line, scaled by the length of `direction`. Positions compare correctly
// between two triangles only if both use the same direction.
template <class T> Ratio<T> paramOf(const PlanePoint<T>& p, const Triple<T>& direction)
{
    return {dotOf(direction, p.scaled), p.den};
}

// Needs planes that are not parallel, so that the points found lie on a single line and their
// order along `direction` is meaningful. `commonSegment` sees to that before it calls.
template <class T>
std::optional<Cover<T>> coverOf(
    const std::array<Triple<T>, 3>& t, const Triple<T>& normal, const Triple<T>& onPlane, const Triple<T>& direction)
{
    T d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = dotOf(normal, minus(t[i], onPlane));
    const std::vector<PlanePoint<T>> points = pointsInPlane(t, d);
    if (points.empty())
        return std::nullopt;
    // Starting both ends at the first point makes a triangle that touches the line at one point a
    // cover of zero length, not an empty one.
    Cover<T> cover {points[0], points[0]};
    for (const PlanePoint<T>& p : points) {
        if (paramOf(p, direction) < paramOf(cover.low, direction))
            cover.low = p;
        if (paramOf(cover.high, direction) < paramOf(p, direction))
            cover.high = p;
    }
    return cover;
}

// The common segment of two triangles in crossing planes, by the ends of each triangle's cover of the line
// where the planes meet, in the order along a's normal × b's normal.
template <class T> std::optional<std::array<Point, 2>> commonSegment(const Triangle& a, const Triangle& b)
{
    const std::array<Triple<T>, 3> ta {triple<T>(a[0]), triple<T>(a[1]), triple<T>(a[2])};
    const std::array<Triple<T>, 3> tb {triple<T>(b[0]), triple<T>(b[1]), triple<T>(b[2])};
    const Triple<T> normalA = crossOf(minus(ta[1], ta[0]), minus(ta[2], ta[0]));
    const Triple<T> normalB = crossOf(minus(tb[1], tb[0]), minus(tb[2], tb[0]));
    const Triple<T> direction = crossOf(normalA, normalB);
    // A zero direction means parallel planes, so coplanar triangles have no common segment here
    // even where they overlap. Triangles without area are turned away too, because they have no
    // normal.
    if (isZero(normalA) || isZero(normalB) || isZero(direction))
        return std::nullopt;
    const auto coverA = coverOf(ta, normalB, tb[0], direction);
    const auto coverB = coverOf(tb, normalA, ta[0], direction);
    if (!coverA || !coverB)
        return std::nullopt;
    // The overlap of two stretches runs from the greater low end to the lesser high end: 0 to 3
    // and 1 to 5 share 1 to 3. The references point into `coverA` and `coverB`, which live until
    // the return.
    const PlanePoint<T>& low =
        paramOf(coverA->low, direction) < paramOf(coverB->low, direction) ? coverB->low : coverA->low;
    const PlanePoint<T>& high =
        paramOf(coverA->high, direction) < paramOf(coverB->high, direction) ? coverA->high : coverB->high;
    // Strict, so triangles that meet in a single point count as not intersecting, like those whose
    // stretches lie apart.
    if (!(paramOf(low, direction) < paramOf(high, direction)))
        return std::nullopt;
    return std::array<Point, 2> {toPoint(low.scaled, low.den), toPoint(high.scaled, high.den)};
}

bool crosses(const Triangle& a, const Triangle& b)
{
    Point p;
    Point q;
    return intersect(a[0], a[1], a[2], b[0], b[1], b[2], p, q);
}

// The ends are compared for the given corner order only: reversing one winding turns the direction
// round and would swap p and q. The reordered calls, 36 pairs of orders with the triangles in both
// roles, compare just the yes or no.
template <class T> void expectTriangleTriangleAgrees(const Triangle& a, const Triangle& b)
{
    Point p;
    Point q;
    const bool result = intersect(a[0], a[1], a[2], b[0], b[1], b[2], p, q);
    const auto expected = commonSegment<T>(a, b);
    // Must be fatal, since the lines below read `expected` whenever `result` is true.
    ASSERT_EQ(result, expected.has_value());
    if (result) {
        EXPECT_LT(kpLinear::distance(p, (*expected)[0]), 1e-9);
        EXPECT_LT(kpLinear::distance(q, (*expected)[1]), 1e-9);
    }
    for (const auto& orderA : cornerOrders)
        for (const auto& orderB : cornerOrders) {
            ASSERT_EQ(crosses(reorder(a, orderA), reorder(b, orderB)), result);
            ASSERT_EQ(crosses(reorder(b, orderB), reorder(a, orderA)), result);
        }
}

TEST(TriNormal, IsTheUnitNormalOfCounterClockwiseCorners)
{
    struct Case {
        const char* name;
        Triangle t;
        Vector expected;
    };
    // The slanted corners have edges (-1, 1, 0) and (-1, 0, 1) with cross product (1, 1, 1).
    // Corners without area have no normal of their own and must give the z axis instead of a
    // division by zero.
    const Case cases[] = {
        {"counter-clockwise in the xy plane", {Point(0, 0, 0), Point(2, 0, 0), Point(0, 3, 0)}, Vector(0, 0, 1)},
        {"clockwise", {Point(0, 0, 0), Point(0, 3, 0), Point(2, 0, 0)}, Vector(0, 0, -1)},
        {"slanted", {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)}, Vector(1, 1, 1) / std::sqrt(3.0)},
        {"collinear", {Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2)}, Vector(0, 0, 1)},
        {"coincident", {Point(1, 2, 3), Point(1, 2, 3), Point(1, 2, 3)}, Vector(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kpLinear::Normal n = kpGeom::triNormal(c.t[0], c.t[1], c.t[2]);
        EXPECT_LT((n.vector() - c.expected).length(), 1e-15);
    }
}

TEST(TriangleTriangleIntersect, Cases)
{
    struct Case {
        const char* name;
        Triangle a;
        Triangle b;
        std::optional<std::array<Point, 2>> segment; // in the order along a's normal × b's normal
    };
    // Counter-clockwise seen from above, so its normal points along +z.
    const Triangle floor {Point(-5, -5, 0), Point(5, -5, 0), Point(0, 5, 0)};
    // The first case shows the order of the ends: b's normal points along +y, and z × y points
    // along -x, so the segment starts at x = 1 and ends at x = 0. In the linked pair the direction
    // is -z, hence z = 1 before z = 0.
    const Case cases[] = {
        {"corner 0 in the other plane, corners 1 and 2 on both sides", floor,
            {Point(0, 0, 0), Point(1, 0, 1), Point(1, 0, -1)}, std::array {Point(1, 0, 0), Point(0, 0, 0)}},
        {"linked like a chain", {Point(0, 0, 0), Point(4, 0, 0), Point(2, 0, 4)},
            {Point(2, -2, 1), Point(2, 2, 1), Point(2, 0, -3)}, std::array {Point(2, 0, 1), Point(2, 0, 0)}},
        {"coplanar, overlapping, same winding", floor, {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, std::nullopt},
        {"coplanar, overlapping, opposite winding", floor, {Point(0, 0, 0), Point(0, 1, 0), Point(1, 0, 0)},
            std::nullopt},
        {"a corner on the other's face", floor, {Point(0, 0, 0), Point(1, 0, 1), Point(0, 1, 1)}, std::nullopt},
        {"corner on corner", floor, {Point(5, -5, 0), Point(6, 0, 1), Point(6, 1, -1)}, std::nullopt},
        {"hinged on a common edge", floor, {Point(-5, -5, 0), Point(5, -5, 0), Point(0, -5, 3)},
            std::array {Point(-5, -5, 0), Point(5, -5, 0)}},
        {"apart", floor, {Point(0, 0, 1), Point(1, 0, 2), Point(0, 1, 2)}, std::nullopt},
        {"without area, lying across the other", floor, {Point(-1, 0, 0), Point(0, 0, 0), Point(1, 0, 0)},
            std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point p;
        Point q;
        // Compared before the ends, because p and q carry a meaning only when a segment is
        // reported.
        ASSERT_EQ(intersect(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], p, q), c.segment.has_value());
        if (c.segment) {
            EXPECT_LT(kpLinear::distance(p, (*c.segment)[0]), 1e-12);
            EXPECT_LT(kpLinear::distance(q, (*c.segment)[1]), 1e-12);
        }
        for (const auto& orderA : cornerOrders)
            for (const auto& orderB : cornerOrders)
                EXPECT_EQ(crosses(reorder(c.a, orderA), reorder(c.b, orderB)), c.segment.has_value());
    }
}

TEST(TriangleTriangleIntersect, AgreesWithExactCoversOnAGrid)
{
    std::mt19937 random(109);
    // Reach 1 brings more coincidences, reach 2 more variety of slopes; on whole numbers the model
    // still decides each of them exactly.
    for (int reach : {1, 2})
        for (int i = 0; i < 4000; ++i) {
            const Triangle a = gridTriangle(random, reach);
            const Triangle b = gridTriangle(random, reach);
            SCOPED_TRACE(testing::Message() << "pair " << i << " of reach " << reach);
            expectTriangleTriangleAgrees<std::int64_t>(a, b);
        }
}

TEST(TriangleTriangleIntersect, AgreesWithCoversOnRandomTriangles)
{
    std::mt19937 random(1109);
    for (int i = 0; i < 4000; ++i) {
        const Triangle a = randomTriangle(random);
        const Triangle b = randomTriangle(random);
        SCOPED_TRACE(testing::Message() << "pair " << i);
        expectTriangleTriangleAgrees<double>(a, b);
    }
}

// The triangle/plane test against the points of the triangle in the plane (tolerance 0).
struct PlaneContactResult {
    int kind = 0;
    Point p1, p2;
    // The presets lie outside the range of weights and of corner indices, so an output that was
    // not written cannot pass for a valid one.
    double t1 = -1, t2 = -1;
    int e1[2] = {-1, -1};
    int e2[2] = {-1, -1};
};

PlaneContactResult contactOf(const double* plane, const Triangle& t, double tolerance)
{
    PlaneContactResult r;
    r.kind = intersect(plane, t[0], t[1], t[2], tolerance, r.p1, r.t1, r.e1, r.p2, r.t2, r.e2);
    return r;
}

// The point t·corner i + (1 − t)·corner j that an edge pair names.
Point named(const Triangle& t, const int (&edge)[2], double weight)
{
    // A pair with the same index twice names that corner itself, whatever the weight.
    return kpLinear::combine(weight, t[edge[0]], 1 - weight, t[edge[1]]);
}

template <class T> void expectTrianglePlaneAgrees(const double (&plane)[4], const Triangle& t)
{
    const std::array<Triple<T>, 3> corners {triple<T>(t[0]), triple<T>(t[1]), triple<T>(t[2])};
    const Triple<T> normal {static_cast<T>(plane[0]), static_cast<T>(plane[1]), static_cast<T>(plane[2])};
    T d[3];
    // The distance is scaled by the length of the normal, which is not 1 on the grid. With
    // tolerance 0 the scale has no effect on which side a corner falls.
    for (int i = 0; i < 3; ++i)
        d[i] = dotOf(normal, corners[i]) + static_cast<T>(plane[3]);
    const auto inPlane = pointsInPlane(corners, d);

    const PlaneContactResult r = contactOf(plane, t, 0);
    const int cornersInPlane = (d[0] == 0) + (d[1] == 0) + (d[2] == 0);
    // Apart from a triangle lying wholly in the plane, the kind equals the number of points: 0 for
    // none, 1 for a corner, 2 for a segment. Two coincident corners in the plane therefore still
    // expect a segment.
    const int expectedKind = cornersInPlane == 3 ? kpGeom::TrianglePlaneContact::inPlane : int(inPlane.size());
    ASSERT_EQ(r.kind, expectedKind);
    for (const auto& order : cornerOrders)
        ASSERT_EQ(contactOf(plane, reorder(t, order), 0).kind, expectedKind);

    // The points reported are those in the plane, in some order, and their edge pairs name them.
    const auto isInPlane = [&](const Point& p) {
        return std::any_of(inPlane.begin(), inPlane.end(),
            [&](const PlanePoint<T>& q) { return kpLinear::distance(toPoint(q.scaled, q.den), p) < 1e-12; });
    };
    // The first point is read for a corner or a segment and the second for a segment only; the
    // other kinds promise no points.
    if (r.kind == kpGeom::TrianglePlaneContact::corner || r.kind == kpGeom::TrianglePlaneContact::segment) {
        EXPECT_LT(kpLinear::distance(named(t, r.e1, r.t1), r.p1), 1e-12);
        EXPECT_TRUE(isInPlane(r.p1));
    }
    if (r.kind == kpGeom::TrianglePlaneContact::segment) {
        EXPECT_LT(kpLinear::distance(named(t, r.e2, r.t2), r.p2), 1e-12);
        EXPECT_TRUE(isInPlane(r.p2));
    }
}

TEST(TrianglePlaneIntersect, AgreesWithThePointsInThePlaneOnAGrid)
{
    std::mt19937 random(1091);
    std::uniform_int_distribution<int> coefficient(-2, 2);
    for (int i = 0; i < 20000; ++i) {
        const double plane[4] = {double(coefficient(random)), double(coefficient(random)), double(coefficient(random)),
            double(coefficient(random))};
        // A zero normal describes no plane, so such a draw is skipped.
        if (plane[0] == 0 && plane[1] == 0 && plane[2] == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "case " << i);
        expectTrianglePlaneAgrees<std::int64_t>(plane, gridTriangle(random, 2));
    }
}

TEST(TrianglePlaneIntersect, AgreesWithThePointsInThePlaneOnRandomTriangles)
{
    std::mt19937 random(1092);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        const Vector normal = kpLinear::Normal(Vector(coordinate(random), coordinate(random), coordinate(random)));
        const double plane[4] = {normal.x, normal.y, normal.z, 0.5 * coordinate(random)};
        SCOPED_TRACE(testing::Message() << "case " << i);
        expectTrianglePlaneAgrees<double>(plane, randomTriangle(random));
    }
}

TEST(TrianglePlaneIntersect, NamesItsPointsInTheOrderOfTheCorners)
{
    // z = 0, and a tolerance that takes in a corner at height 1e-9.
    const double plane[4] = {0, 0, 1, 0};
    // The corner at height 2e-6 in the last case lies just beyond this and must count as above.
    constexpr double tolerance = 1e-6;
    struct Case {
        const char* name;
        Triangle t;
        int kind;
        Point p1, p2;
        int e1[2], e2[2];
    };
    using Contact = kpGeom::TrianglePlaneContact;
    // A corner in the plane comes before a crossing and is named by its index twice; the crossings
    // here name the higher corner index first. With corner 1 alone above, corner 0 is at height -1
    // and corner 1 at 3, so the pair {1, 0} has weight 0.25: a quarter of (0, 4, 3) plus three
    // quarters of (0, 0, -1) is (0, 1, 0).
    const Case cases[] = {
        {"one corner in, the others above", {Point(0, 0, 1), Point(2, 0, 0), Point(0, 2, 1)}, Contact::corner,
            Point(2, 0, 0), {}, {1, 1}, {}},
        {"one corner within the tolerance, the others below", {Point(0, 0, -1), Point(2, 0, -1), Point(0, 2, 1e-9)},
            Contact::corner, Point(0, 2, 1e-9), {}, {2, 2}, {}},
        {"one corner in, the others on both sides", {Point(0, 0, 1), Point(2, 0, -1), Point(5, 5, 0)}, Contact::segment,
            Point(5, 5, 0), Point(1, 0, 0), {2, 2}, {1, 0}},
        {"an edge in the plane", {Point(0, 0, 0), Point(0, 2, 3), Point(2, 0, 0)}, Contact::segment, Point(0, 0, 0),
            Point(2, 0, 0), {0, 0}, {2, 2}},
        {"corner 1 alone above", {Point(0, 0, -1), Point(0, 4, 3), Point(4, 0, -1)}, Contact::segment, Point(0, 1, 0),
            Point(3, 1, 0), {1, 0}, {2, 1}},
        {"in the plane within the tolerance", {Point(0, 0, 0), Point(1, 0, 1e-9), Point(0, 1, -1e-9)}, Contact::inPlane,
            {}, {}, {}, {}},
        {"above", {Point(0, 0, 1), Point(1, 0, 1), Point(0, 1, 2e-6)}, Contact::none, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlaneContactResult r = contactOf(plane, c.t, tolerance);
        ASSERT_EQ(r.kind, c.kind);
        if (c.kind == Contact::corner || c.kind == Contact::segment) {
            // Tight enough to tell a corner from its foot on the plane: the corner at height 1e-9
            // must be reported where it is, not moved to height 0.
            EXPECT_LT(kpLinear::distance(r.p1, c.p1), 1e-12);
            EXPECT_EQ(r.e1[0], c.e1[0]);
            EXPECT_EQ(r.e1[1], c.e1[1]);
        }
        if (c.kind == Contact::segment) {
            EXPECT_LT(kpLinear::distance(r.p2, c.p2), 1e-12);
            EXPECT_EQ(r.e2[0], c.e2[0]);
            EXPECT_EQ(r.e2[1], c.e2[1]);
        }
        Point p1;
        Point p2;
        // The shorter overload, without weights and edge pairs, must come to the same kind.
        EXPECT_EQ(intersect(plane, c.t[0], c.t[1], c.t[2], tolerance, p1, p2), c.kind);
    }
}

TEST(TrianglePlaneIntersect, ACornerThatIsNotANumberMeetsNothing)
{
    const double plane[4] = {0, 0, 1, 0};
    // The other two corners lie at heights -1 and 1, so their edge alone would cross the plane.
    // The third height is NaN even though the normal's y is 0, because 0 times NaN is NaN, and a
    // comparison of it with 0 is false either way.
    const Triangle t {Point(0, 0, -1), Point(1, 0, 1), Point(0, std::nan(""), 1)};
    Point p1;
    Point p2;
    EXPECT_EQ(intersect(plane, t[0], t[1], t[2], 0.0, p1, p2), kpGeom::TrianglePlaneContact::none);
}

// The squared distance from p to the closed triangle, as the least of the squared distances at the candidates
// for the nearest point: the foot on the plane when it falls inside, the foot on each edge line when it falls
// within the edge, and the corners.
template <class T> Ratio<T> distance2ToTriangle(const Triple<T>& p, const std::array<Triple<T>, 3>& t)
{
    std::vector<Ratio<T>> candidates;
    for (const Triple<T>& corner : t) {
        const Triple<T> w = minus(p, corner);
        candidates.push_back({dotOf(w, w), T(1)});
    }
    for (int i = 0; i < 3; ++i) {
        const Triple<T> e = minus(t[(i + 1) % 3], t[i]);
        const Triple<T> w = minus(p, t[i]);
        const T along = dotOf(e, w);
        const T length2 = dotOf(e, e);
        // The foot lies on the edge when `along` is between 0 and the squared length; an edge of
        // length zero is left to its corners. The squared distance is |w|² - along² / length2,
        // kept over length2. For an edge from (0, 0, 0) to (1, 0, 0) and p = (0.5, -1, 0), that is
        // 1.25 - 0.25 = 1.
        if (length2 > 0 && along >= 0 && along <= length2)
            candidates.push_back({dotOf(w, w) * length2 - along * along, length2});
    }
    const Triple<T> e1 = minus(t[1], t[0]);
    const Triple<T> e2 = minus(t[2], t[0]);
    const Triple<T> w = minus(p, t[0]);
    const T g11 = dotOf(e1, e1);
    const T g12 = dotOf(e1, e2);
    const T g22 = dotOf(e2, e2);
    const T r1 = dotOf(e1, w);
    const T r2 = dotOf(e2, w);
    // The squared length of e1 × e2, which is zero for a triangle without area; the face then
    // offers no candidate and the edges and corners decide.
    const T det = g11 * g22 - g12 * g12;
    const T u = r1 * g22 - r2 * g12; // times det
    const T v = r2 * g11 - r1 * g12;
    // u and v are the foot's coordinates along e1 and e2, both times det, so the foot is inside
    // when neither is negative and their sum is at most det. For e1 = (2, 0, 0), e2 = (0, 2, 0)
    // and w = (1, 0, 3), det is 16, u is 8 and v is 0; the candidate is (160 - 16) / 16 = 9, the
    // height 3 squared.
    if (det > 0 && u >= 0 && v >= 0 && u + v <= det)
        candidates.push_back({dotOf(w, w) * det - (u * r1 + v * r2), det});
    // The list is not empty, since the three corners are added without a condition.
    return *std::min_element(candidates.begin(), candidates.end());
}

bool reaches(const kpGeom::Sphere& sphere, const Triangle& t)
{
    return kpGeom::sphereTriIntersect(sphere, t[0], t[1], t[2]);
}

template <class T> void expectSphereTriangleAgrees(const kpGeom::Sphere& sphere, const Triangle& t)
{
    const std::array<Triple<T>, 3> corners {triple<T>(t[0]), triple<T>(t[1]), triple<T>(t[2])};
    const Ratio<T> nearest = distance2ToTriangle(triple<T>(sphere.centre), corners);
    const T radius2 = static_cast<T>(sphere.radius) * static_cast<T>(sphere.radius);
    // Strict, so a sphere that only touches the triangle does not reach it. Squaring drops the
    // radius's sign, so this model holds for radii that are not negative; a negative one has its
    // own worked case.
    const bool expected = nearest < Ratio<T> {radius2, T(1)};
    for (const auto& order : cornerOrders)
        ASSERT_EQ(reaches(sphere, reorder(t, order)), expected);
}

TEST(SphereTriangleIntersect, Cases)
{
    const Triangle big {Point(-100, -100, 0), Point(100, -100, 0), Point(0, 100, 0)};
    struct Case {
        const char* name;
        kpGeom::Sphere sphere;
        Triangle t;
        bool expected;
    };
    // In the high case the distances to the corners are at least sqrt(300² + 100²), about 316, so
    // with radius 301 only the foot on the face, 300 away, is within reach. The single point is
    // sqrt(2), about 1.41, from its centre and within 1.5, while the corner at the same distance
    // is beyond 1.2. The sphere of radius -1 is centred on the triangle and must still miss it.
    const Case cases[] = {
        {"containing a corner", {Point(-100, -99, 0), 2}, big, true},
        {"over the middle of a large triangle", {Point(0, 0, 1), 2}, big, true},
        {"high over a large triangle, farther from each corner than the edge from it is long", {Point(0, 0, 300), 301},
            big, true},
        {"over the middle, touching", {Point(0, 0, 1), 1}, big, false},
        {"over the middle, short of the plane", {Point(0, 0, 3), 2}, big, false},
        {"reaching an edge's line beyond the edge only", {Point(10, -1, 0), 2},
            {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, false},
        {"reaching an edge from outside", {Point(0.5, -1, 0), 1.5}, {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)},
            true},
        {"near a corner, outside every edge's range", {Point(2, -1, 0), 1.2},
            {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, false},
        {"a triangle without area, as its edges", {Point(1, 1, 0), 1.5},
            {Point(0, 0, 0), Point(1, 0, 0), Point(3, 0, 0)}, true},
        {"a single point", {Point(1, 1, 0), 1.5}, {Point(0, 0, 0), Point(0, 0, 0), Point(0, 0, 0)}, true},
        {"a negative radius", {Point(0, 0, 0), -1}, big, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& order : cornerOrders)
            EXPECT_EQ(reaches(c.sphere, reorder(c.t, order)), c.expected);
    }
}

TEST(SphereTriangleIntersect, AgreesWithTheNearestCandidateOnAGrid)
{
    std::mt19937 random(1093);
    std::uniform_int_distribution<int> coordinate(-3, 3);
    std::uniform_int_distribution<int> radius(1, 3);
    for (int i = 0; i < 20000; ++i) {
        // Whole centres and radii let the distance equal the radius exactly, which tests the
        // strict comparison.
        const kpGeom::Sphere sphere {
            Point(coordinate(random), coordinate(random), coordinate(random)), double(radius(random))};
        SCOPED_TRACE(testing::Message() << "case " << i);
        expectSphereTriangleAgrees<std::int64_t>(sphere, gridTriangle(random, 2));
    }
}

TEST(SphereTriangleIntersect, AgreesWithTheNearestCandidateOnRandomTriangles)
{
    std::mt19937 random(1094);
    // Wider than the corners' range of -1 to 1, so centres also fall well outside the triangles.
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    std::uniform_real_distribution<double> radius(0.1, 1);
    for (int i = 0; i < 20000; ++i) {
        const kpGeom::Sphere sphere {Point(coordinate(random), coordinate(random), coordinate(random)), radius(random)};
        SCOPED_TRACE(testing::Message() << "case " << i);
        expectSphereTriangleAgrees<double>(sphere, randomTriangle(random));
    }
}

} // namespace
