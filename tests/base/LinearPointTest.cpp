/*
 * Checks the vector, point, angle and homogeneous-point arithmetic of kpLinear with GoogleTest.
 * Much of it is table-driven: a local Case struct pairs inputs with expected results, and a loop
 * runs the same checks over the rows. Properties without a handy closed form, such as symmetry or
 * perpendicularity, are tried on random vectors from fixed seeds, so a failure can be repeated.
 * Exact comparison is used where the result must be exact, and a tolerance near double rounding
 * elsewhere. The tests share constants and helpers but no mutable state, so their order does not
 * matter.
 */
#include <kpLinear/Point.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using namespace kpLinear;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

// Arrays of points are created without touching their coordinates, and copied as bytes.
static_assert(std::is_trivially_default_constructible_v<Point> && std::is_trivially_copyable_v<Point>);
static_assert(std::is_trivially_default_constructible_v<Point2> && std::is_trivially_copyable_v<Point2>);
// Normal is held to trivial copying alone: a default-constructed one has to read as invalid, so
// its constructor has work to do.
static_assert(std::is_trivially_copyable_v<Normal>);

// The draws are constructor arguments, whose evaluation order C++ leaves open. A seed therefore
// does not settle which draw lands in which coordinate, and callers should check properties rather
// than particular vectors.
Vector randomVector(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-1, 1);
    return Vector(coordinate(random), coordinate(random), coordinate(random));
}

// The bits themselves: -0 differs from 0, and a NaN equals itself.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0; // NOLINT(bugprone-suspicious-memory-comparison)
}

TEST(Normal, IsUnitOrInvalidAndReadsZeroWhenInvalid)
{
    struct Case {
        const char* name;
        Vector v;
        Vector unit; // zero when the normal is invalid
    };
    // The smallest subnormal is 2^-1074, so this is 16 of those steps and 3 * tiny and 4 * tiny
    // are exact. Their squares, near 2^-2140, round to 0, so a length taken straight from the
    // squares would be 0 instead of 5 * tiny.
    const double tiny = std::ldexp(1.0, -1070); // subnormal: its squares vanish
    const Case cases[] = {
        {"ordinary", Vector(3, -4, 12), Vector(3, -4, 12) / 13.0},
        {"axis", Vector(0, 0, -2), Vector(0, 0, -1)},
        {"subnormal coordinates", Vector(3 * tiny, 4 * tiny, 0), Vector(0.6, 0.8, 0)},
        {"squares that overflow", Vector(3e200, -4e200, 1e200), Vector(3, -4, 1) / std::sqrt(26.0)},
        {"zero", Vector(0, 0, 0), Vector::zero},
        {"NaN coordinate", Vector(1, nan, 0), Vector::zero},
        {"infinite coordinate", Vector(inf, 0, 0), Vector::zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected vector doubles as the flag: a valid unit vector cannot be zero.
        const bool valid = c.unit != Vector::zero;
        const Normal n(c.v);
        EXPECT_EQ(n.isValid(), valid);
        EXPECT_TRUE(equivalent(n, c.unit, 4e-16));
        EXPECT_EQ(c.v.normalized(), n);

        Vector normalized = c.v;
        EXPECT_EQ(normalized.normalize(), valid);
        if (valid) {
            EXPECT_EQ(normalized, n.vector());
        } else if (!std::isnan(c.v.y)) {
            // The NaN row is left out because NaN differs from itself, so even an untouched vector
            // would fail the comparison. Its NaN sits in y, hence the test of y alone.
            EXPECT_EQ(normalized, c.v); // a failed normalize leaves the vector as it was
        }
    }
}

TEST(Normal, DefaultIsInvalidAndAssignmentNormalises)
{
    Normal n;
    EXPECT_FALSE(n.isValid());
    n = Vector(0, 5, 0);
    EXPECT_TRUE(n.isValid());
    EXPECT_EQ(n.vector(), Vector(0, 1, 0));
    // A failed set returns false and clears the direction held before, unlike Vector::normalize,
    // which keeps the old coordinates.
    EXPECT_FALSE(n.set(Vector::zero));
    EXPECT_EQ(n.vector(), Vector::zero);

    n.set(Vector(0, 0, 1), Promise::unitLength);
    EXPECT_EQ(n, Normal::zAxis);
    // The promise spares the caller no validity check: a NaN coordinate still has to give an
    // invalid normal.
    n.set(Vector(nan, 0, 0), Promise::unitLength);
    EXPECT_FALSE(n.isValid());
    EXPECT_EQ((-Normal::xAxis).vector(), Vector(-1, 0, 0));
}

TEST(Angle, IsSymmetricToTheBitAndInZeroToPi)
{
    std::mt19937 random(7);
    std::vector<std::pair<Vector, Vector>> pairs;
    for (int i = 0; i < 2000; ++i) {
        const Vector a = randomVector(random);
        pairs.push_back({a, randomVector(random)});
        // Almost parallel and almost opposite pairs push the result against 0 and pi, where
        // rounding could carry it out of range or, through acos of a value just above 1, turn it
        // into NaN. The range assertions below fail on NaN too.
        pairs.push_back({a, a * 3.0 + randomVector(random) * 1e-9}); // nearly parallel
        pairs.push_back({a, a * -2.0 + randomVector(random) * 1e-9}); // nearly opposite
    }
    for (const auto& [a, b] : pairs) {
        const double ab = angle(a, b);
        // ASSERT rather than EXPECT, so that one broken formula stops at the first of the 6000
        // pairs instead of reporting thousands.
        ASSERT_TRUE(sameBits(ab, angle(b, a))) << ab;
        ASSERT_TRUE(sameBits(angle(Normal(a), Normal(b)), angle(Normal(b), Normal(a))));
        ASSERT_GE(ab, 0.0);
        ASSERT_LE(ab, pi);
    }
}

TEST(Angle, ClosedForms)
{
    struct Case {
        Vector a;
        Vector b;
        double angle;
    };
    // A zero vector has no direction, and its angle to anything here is expected to be 0. The −0
    // row matters because atan2(0, −0) is pi, not 0.
    const Case cases[] = {
        {Vector(1, 0, 0), Vector(2, 0, 0), 0}, {Vector(1, 0, 0), Vector(0, 3, 0), pi / 2},
        {Vector(1, 0, 0), Vector(-1, 0, 0), pi}, {Vector(1, 0, 0), Vector(1, 1, 0), pi / 4},
        {Vector(1, 1, 1), Vector(-1, -1, -1), pi}, {Vector(0, 0, 0), Vector(1, 0, 0), 0},
        {Vector(0, 0, 0), Vector(-1, -1, -1), 0}, // a dot product of −0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angle(c.a, c.b), c.angle, 1e-15);
    EXPECT_NEAR(angle(Vector2(1, 0), Vector2(-1, 1)), 3 * pi / 4, 1e-15);
}

TEST(LinearVector, OrthogonalVectorIsPerpendicularAndNonzero)
{
    std::mt19937 random(3);
    // The axes and (-5, 0, 0) have two zero coordinates, so dropping the wrong one would give
    // zero. (1, 1, 1) is the tightest case for the length: sqrt(2) / sqrt(3) is about 0.816, just
    // above the 0.8 asked for.
    std::vector<Vector> vectors = {
        Vector::xAxis, Vector::yAxis, Vector::zAxis, Vector(1, 1, 1), Vector(0, 1e-300, 0), Vector(-5, 0, 0)};
    for (int i = 0; i < 200; ++i)
        vectors.push_back(randomVector(random));
    for (const Vector& v : vectors) {
        const Vector u = v.orthogonalVector();
        // Its length is at least sqrt(2/3) of v's: it drops only the shortest coordinate.
        EXPECT_GE(u.length(), 0.8 * v.length());
        // Rounding in the dot product grows with the squared length, so the tolerance does as
        // well. For (0, 1e-300, 0) the square underflows to 0 and the dot product has to be
        // exactly 0.
        EXPECT_NEAR(dot(u, v), 0.0, 1e-15 * v.length2());
    }
    EXPECT_EQ(Vector::zero.orthogonalVector(), Vector::zero);
}

TEST(LinearVector, RotateAboutAnAxis)
{
    EXPECT_TRUE(equivalent(rotate(Vector::xAxis, Normal::zAxis, pi / 2), Vector::yAxis, 1e-15));
    EXPECT_TRUE(equivalent(rotate(Vector(1, 0, 5), Normal::zAxis, pi), Vector(-1, 0, 5), 1e-15));
    // A full turn in twelve steps comes back, and every step keeps the length and the height along the axis.
    const Normal axis(Vector(1, 2, 3));
    const Vector u(3, -1, 2);
    for (int i = 0; i <= 12; ++i) {
        const Vector w = rotate(u, axis, i * (2 * pi / 12));
        EXPECT_NEAR(w.length(), u.length(), 1e-14);
        EXPECT_NEAR(dot(w, axis), dot(u, axis), 1e-14);
        if (i == 3) {
            // At 90 degrees the cosine is 0 and the sine 1, so the part across the axis becomes
            // cross(axis, u) while the part along it stays.
            EXPECT_TRUE(equivalent(w, cross(axis, u) + project(u, axis), 1e-14)); // a quarter turn
        }
    }
    EXPECT_TRUE(equivalent(rotate(u, axis, 2 * pi), u, 1e-14));
    // With an invalid axis the vector comes back unchanged, to the last bit of each coordinate's
    // value, hence no tolerance.
    EXPECT_EQ(rotate(u, Normal(), 1.0), u);
}

TEST(LinearVector, ProjectLeavesThePerpendicularPart)
{
    const Normal onto(Vector(1, 1, 0));
    const Vector v(2, 0, 7);
    // The unit direction is (1, 1, 0) / sqrt(2) and its dot product with v is sqrt(2), so the
    // projection is (1, 1, 0); the 7 along z drops out.
    const Vector along = project(v, onto);
    EXPECT_TRUE(equivalent(along, Vector(1, 1, 0), 1e-15));
    EXPECT_NEAR(dot(v - along, onto), 0.0, 1e-15);
    EXPECT_EQ(project(v, Normal()), Vector::zero);
}

TEST(Equivalent, IsDistanceAtMostTheTolerance)
{
    struct Case {
        Point b;
        double tol;
        bool equivalent;
    };
    const Point a(1, 2, 3);
    // The offset (0.375, 0.5) is a 3-4-5 triangle scaled by 0.125, exact in binary, so the
    // tolerance can be met with equality. The row with -1 catches a comparison of squares that
    // forgets the sign, since (-1)^2 would accept equal points.
    const Case cases[] = {
        {Point(1, 2, 3), 0, true},
        {Point(1, 2, 3.5), 0.5, true},
        {Point(1, 2, 3.5), 0.499, false},
        {Point(1.375, 2.5, 3), 0.625, true}, // a distance of exactly 0.625
        {Point(1.375, 2.5, 3), 0.624, false},
        {Point(1, 2, 3), -1, false},
        {Point(1, 2, nan), 1e300, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equivalent(a, c.b, c.tol), c.equivalent) << c.b.x << " " << c.b.y << " " << c.b.z << " " << c.tol;
    EXPECT_TRUE(equivalent(Point2(0, 0), Point2(0.6, 0.8), 1.0));
    EXPECT_FALSE(equivalent(Point2(0, 0), Point2(0.6, 0.8), 0.99));
    EXPECT_TRUE(equivalent(PointFlt(1, 1, 1), PointFlt(1, 1, 1.0000005f), epsilonTolFlt));
    EXPECT_TRUE(equivalent(Vector2(1e-11, 0), Vector2::zero, epsilonTol));
}

TEST(IsParallel, AcceptsParallelAndOppositeDirections)
{
    const Normal a(Vector(1, 2, 3));
    EXPECT_TRUE(isParallel(a, a, parallelTol));
    EXPECT_TRUE(isParallel(a, -a, parallelTol));
    // These directions are about 1.6e-4 radians apart, which parallelTol has to tell from
    // parallel.
    EXPECT_FALSE(isParallel(a, Normal(Vector(1, 2, 3.001)), parallelTol));
    // The corner test passes 1 - angle: directions 0.1 radians apart are parallel for 1 - 0.2, not for 1 - 0.001.
    const Normal b(rotate(a.vector(), Normal(a.vector().orthogonalVector()), 0.1));
    // The cosine of 0.1 is about 0.995. It lies above 0.8 and below 0.999, so the last argument
    // acts as a floor for the cosine, not as an angle.
    EXPECT_TRUE(isParallel(a, b, 1 - 0.2));
    EXPECT_FALSE(isParallel(a, b, 1 - 0.001));
}

TEST(Point, ArithmeticKeepsPointsAndVectorsApart)
{
    const Point p(1, 2, 3);
    const Point q(4, 6, 3);
    EXPECT_EQ(q - p, Vector(3, 4, 0));
    EXPECT_EQ(p + (q - p), q);
    EXPECT_EQ(distance(p, q), 5);
    EXPECT_EQ(distance2(p, q), 25);
    EXPECT_EQ(combine(0.5, p, 0.5, q), Point(2.5, 4, 3));
    EXPECT_EQ(combine(0.25, Vector::xAxis, 0.5, Normal::yAxis, 2.0, Vector::zAxis), Vector(0.25, 0.5, 2));
    EXPECT_EQ(Point(Point2(7, 8)), Point(7, 8, 0));
    // The trip through float is exact because 1, 2 and 3 are representable there; other
    // coordinates could come back rounded.
    EXPECT_EQ(Point(PointFlt(p)), p);
    EXPECT_EQ(cross(Vector::xAxis, Vector::yAxis), Vector::zAxis);
    EXPECT_EQ(cross(Vector2(1, 0), Vector2(0, 1)), 1);
}

TEST(HPoint, InsideViewIncludesTheBoundingPlanes)
{
    struct Case {
        HPoint p;
        bool withDepth;
        bool inside;
    };
    // Coordinates are held against w without dividing: (2, 0, 0, 2) lies on the plane x = w and
    // counts as inside. The last row shows why: 0.5 / -1 = -0.5 would look inside, yet a negative
    // w must be refused. Without depth, z = 3 is ignored.
    const Case cases[] = {
        {HPoint(Point(0.5, -0.5, 0)), true, true},
        {HPoint(1, -1, 1, 1), true, true},
        {HPoint(2, 0, 0, 2), true, true},
        {HPoint(1.01, 0, 0, 1), true, false},
        {HPoint(0, -1.01, 0, 1), true, false},
        {HPoint(0, 0, 3, 1), true, false},
        {HPoint(0, 0, 3, 1), false, true},
        {HPoint(0.5, 0, 0, -1), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.p.insideView(c.withDepth), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z << " " << c.p.w;
}

} // namespace
