/*
 * Tests the affine and projective matrices of kpLinear, which act on row vectors: a point stands
 * on the left, row 3 holds the translation, and a product applies its left factor first. Small
 * helpers build translations, scalings and general maps with setFrame, and the tests check them
 * against hand-worked points or against identities such as a matrix times its inverse. Operations
 * that can fail return false, and the tests make sure that they then leave their target untouched.
 */
#include <kpLinear/Matrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace kpLinear;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Vector randomVector(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-1, 1);
    return Vector(coordinate(random), coordinate(random), coordinate(random));
}

// A general map: rows far from each other, with a translation.
AffineMatrix randomMatrix(std::mt19937& random)
{
    // The diagonal lies between 1 and 3 and the other elements between -1 and 1. The determinant
    // may still be negative, so users of this map can't count on its orientation.
    AffineMatrix m;
    m.setFrame(Point(randomVector(random) * 10.0), Vector::xAxis * 2.0 + randomVector(random),
        Vector::yAxis * 2.0 + randomVector(random), Vector::zAxis * 2.0 + randomVector(random));
    return m;
}

AffineMatrix translation(const Vector& t)
{
    AffineMatrix m;
    m.setFrame(Point(t), Vector::xAxis, Vector::yAxis, Vector::zAxis);
    return m;
}

AffineMatrix scale(double sx, double sy, double sz)
{
    AffineMatrix m;
    m.setFrame(Point::origin, Vector::xAxis * sx, Vector::yAxis * sy, Vector::zAxis * sz);
    return m;
}

// Element by element, NaN matching NaN.
bool identical(const AffineMatrix& a, const AffineMatrix& b)
{
    // Plain equality would call a matrix holding NaN different from its own copy, as NaN is
    // unequal to itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(a(r, c) == b(r, c) || (std::isnan(a(r, c)) && std::isnan(b(r, c)))))
                return false;
    return true;
}

// The dot products of the rows must be those of the unit axes, and the determinant must be +1,
// which rules out a mirror image. The translation has to be exactly zero, without tolerance.
bool isRotation(const AffineMatrix& r, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(dot(r.row(i), r.row(j)) - (i == j ? 1 : 0)) > tol)
                return false;
    return std::abs(r.det3x3() - 1) <= tol && r.row(3) == Vector::zero;
}

TEST(AffineMatrix, PointsTakeTheTranslationAndVectorsDoNot)
{
    AffineMatrix m;
    m.setFrame(Point(10, 20, 30), Vector(0, 1, 0), Vector(-2, 0, 0), Vector(0, 0, 3));
    // (x, y, z) becomes x·row0 + y·row1 + z·row2 + row3.
    EXPECT_EQ(Point(1, 2, 3) * m, Point(10 - 4, 20 + 1, 30 + 9));
    // 1 * (0, 1, 0) + 2 * (-2, 0, 0) + 3 * (0, 0, 3) is (-4, 1, 9); the point above gets (10, 20,
    // 30) on top.
    EXPECT_EQ(Vector(1, 2, 3) * m, Vector(-4, 1, 9));
    EXPECT_EQ(Point::origin * m, Point(10, 20, 30));
    EXPECT_EQ(m(3, 1), 20);
    EXPECT_EQ(Point(1, 2, 3) * AffineMatrix::Identity, Point(1, 2, 3));
    EXPECT_EQ(Point(1, 2, 3) * AffineMatrix(2.0), Point(2, 4, 6));
}

TEST(AffineMatrix, ProductAppliesTheLeftFactorFirst)
{
    std::mt19937 random(11);
    for (int i = 0; i < 50; ++i) {
        const AffineMatrix a = randomMatrix(random);
        const AffineMatrix b = randomMatrix(random);
        const Point p(randomVector(random));
        const Vector v = randomVector(random);
        EXPECT_TRUE(equivalent(p * (a * b), (p * a) * b, 1e-12));
        EXPECT_TRUE(equivalent(v * (a * b), (v * a) * b, 1e-12));
    }
    // First moved to x = 1, then doubled to 2. In the other order the result would be 1.
    EXPECT_EQ(Point::origin * (translation(Vector(1, 0, 0)) * scale(2, 2, 2)), Point(2, 0, 0));
}

TEST(AffineMatrix, InverseTimesMatrixIsTheIdentity)
{
    std::mt19937 random(5);
    // The first scaling has a determinant of only 1e-18 and must still be inverted, so a fixed
    // limit on the determinant won't do. Its rows are short but perpendicular, unlike those of the
    // nearly flat matrix in the next test.
    std::vector<AffineMatrix> matrices = {scale(1e-6, 1e-6, 1e-6), scale(1e6, 1, 1e-6), translation(Vector(1, 2, 3))};
    for (int i = 0; i < 50; ++i)
        matrices.push_back(randomMatrix(random));
    for (const AffineMatrix& m : matrices) {
        AffineMatrix inverted = m;
        ASSERT_TRUE(inverted.invert());
        // Both ways to invert must agree exactly, not just within a tolerance.
        EXPECT_EQ(inverted, m.inverse());
        const Point p(randomVector(random));
        EXPECT_TRUE(equivalent(p * m * inverted, p, 1e-12));
        EXPECT_TRUE(equivalent(inverted * m, AffineMatrix::Identity, 1e-12));
        EXPECT_TRUE(equivalent(m * inverted, AffineMatrix::Identity, 1e-9));
    }

    AffineMatrix2 frame;
    frame.setFrame(Point2(3, 4), Vector2(0.6, 0.8), Vector2(-0.8, 0.6));
    EXPECT_TRUE(equivalent(Point2(5, -2) * frame * frame.inverse(), Point2(5, -2), 1e-14));
    EXPECT_TRUE(equivalent(Point2(1, 0) * frame, Point2(3.6, 4.8), 1e-15));
}

TEST(AffineMatrix, SingularMatricesFail)
{
    AffineMatrix flat;
    // The third row is the sum of the first two, so space is pressed into a plane.
    flat.setFrame(Point(1, 2, 3), Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0));
    AffineMatrix nearlyFlat;
    // The determinant is 1e-12 with rows of about unit length: too flat to be inverted, although
    // it isn't exactly zero.
    nearlyFlat.setFrame(Point::origin, Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 1e-12));
    AffineMatrix withNaN;
    withNaN(1, 1) = nan;
    const std::pair<const char*, AffineMatrix> cases[] = {
        {"zero", AffineMatrix(0.0)}, {"rows in a plane", flat}, {"nearly flat", nearlyFlat}, {"NaN", withNaN}};
    for (const auto& [name, m] : cases) {
        SCOPED_TRACE(name);
        AffineMatrix copy = m;
        EXPECT_FALSE(copy.invert());
        // A failed invert leaves the matrix as it was, while inverse(), which can't report
        // failure, returns NaN in all elements.
        EXPECT_TRUE(identical(copy, m));
        const AffineMatrix inverse = m.inverse();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isnan(inverse(r, c)));
        // Filled with a value that no result would have, to show that a failed call doesn't write
        // to its argument.
        AffineMatrix normals(7.0);
        EXPECT_FALSE(m.normalMatrix(normals));
        EXPECT_EQ(normals, AffineMatrix(7.0));
    }
    AffineMatrix2 line;
    line.setFrame(Point2(0, 0), Vector2(1, 2), Vector2(2, 4));
    EXPECT_FALSE(line.invert());
}

TEST(AffineMatrix, NormalMatrixIsTheInverseTransposeWithoutTranslation)
{
    AffineMatrix m = scale(2, 4, 8) * translation(Vector(5, 6, 7));
    AffineMatrix normals;
    ASSERT_TRUE(m.normalMatrix(normals));
    // For a pure scaling the inverse transpose has the reciprocals 1/2, 1/4 and 1/8; the
    // translation leaves no trace.
    EXPECT_EQ(normals, scale(0.5, 0.25, 0.125));

    // Normals stay perpendicular to the tangents they were perpendicular to: (n N) · (v M) = n · v.
    std::mt19937 random(9);
    for (int i = 0; i < 50; ++i) {
        m = randomMatrix(random);
        ASSERT_TRUE(m.normalMatrix(normals));
        EXPECT_EQ(normals.row(3), Vector::zero);
        const Vector n = randomVector(random);
        const Vector v = randomVector(random);
        // Multiplying n as a Point adds row 3, which was just found to be zero, so it behaves like
        // a vector here.
        EXPECT_NEAR(dot(Vector(Point(n) * normals), v * m), dot(n, v), 1e-12);
    }

    // The normal of a transformed triangle is its normal carried by the normal matrix.
    m = randomMatrix(random);
    ASSERT_TRUE(m.normalMatrix(normals));
    // The triangle lies in the plane z = 0, so its normal before the map is (0, 0, 1).
    const Point a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // A map that turns space inside out also turns the cross product of the images round.
    const double orientation = m.det3x3() > 0 ? 1 : -1;
    const Normal expected(cross(b * m - a * m, c * m - a * m) * orientation);
    EXPECT_TRUE(equivalent(Normal(Vector(Point(0, 0, 1) * normals)), expected, 1e-12));
}

TEST(AffineMatrix, RotateTakesFromOntoTo)
{
    std::mt19937 random(13);
    // The lengths of the two vectors must not matter, only their directions. For opposite
    // directions the cross product is zero and gives no axis, so any perpendicular axis will do;
    // the checks below ask only for a proper rotation that takes one onto the other.
    std::vector<std::pair<Vector, Vector>> cases = {
        {Vector::xAxis, Vector::yAxis}, {Vector(0, 0, 5), Vector(0, 0, 2)}, // equal directions
        {Vector::xAxis, -Vector::xAxis}, // opposite along each axis
        {Vector::yAxis, -Vector::yAxis}, {Vector::zAxis, -Vector::zAxis}, {Vector(1, 2, 3), Vector(-2, -4, -6)},
        {Vector(1, 2, 3), Vector(-1, -2, -3 + 1e-9)}, // nearly opposite
        {Vector(1, 2, 3), Vector(1, 2, 3 + 1e-9)}, // nearly equal
    };
    for (int i = 0; i < 100; ++i) {
        const Vector from = randomVector(random);
        cases.push_back({from, randomVector(random)});
        cases.push_back({from, -from});
    }
    // Angles from a right angle up to a hair short of a half turn, in decades.
    const Vector start(0.3, -0.5, 0.8);
    // Turning start about a perpendicular axis gives targets at an exactly known angle. In the
    // last decades pi minus the small rest rounds to pi itself, so the series ends in a true half
    // turn.
    const Normal across(start.orthogonalVector());
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
    for (double shortOfHalfTurn = 1; shortOfHalfTurn > 1e-17; shortOfHalfTurn /= 10)
        cases.push_back({start, rotate(start, across, std::numbers::pi - shortOfHalfTurn)});
    for (const auto& [from, to] : cases) {
        AffineMatrix r;
        // The matrix starts as the identity, so afterwards it holds the rotation alone.
        ASSERT_TRUE(r.rotate(from, to));
        EXPECT_TRUE(isRotation(r, 1e-14));
        EXPECT_TRUE(equivalent(Normal(from).vector() * r, Normal(to), 1e-14))
            << from.x << " " << from.y << " " << from.z << " -> " << to.x << " " << to.y << " " << to.z;
        // The axis from × to stays where it is: the rotation is the shortest one. The axis is known to about
        // 1e-16 over its length.
        const Vector axis = cross(Normal(from), Normal(to));
        // Below this length the cross product consists largely of rounding errors. Above it the
        // tolerance grows as the axis gets shorter: a length of 1e-3 allows 1e-12.
        if (axis.length() > 1e-6) {
            EXPECT_TRUE(equivalent(Normal(axis).vector() * r, Normal(axis), 1e-15 / axis.length()));
        }
    }
    AffineMatrix same;
    ASSERT_TRUE(same.rotate(Vector(1, 2, 3), Vector(2, 4, 6)));
    EXPECT_TRUE(equivalent(same, AffineMatrix::Identity, 1e-15));
}

TEST(AffineMatrix, RotateAppendsToTheMatrixAndRefusesZeroDirections)
{
    AffineMatrix m = translation(Vector(1, 0, 0));
    ASSERT_TRUE(m.rotate(Vector::xAxis, Normal::zAxis));
    // The point is first moved, then rotated: (0, 0, 0) -> (1, 0, 0) -> (0, 0, 1).
    EXPECT_TRUE(equivalent(Point::origin * m, Point(0, 0, 1), 1e-15));

    // A zero or NaN direction must be refused before the matrix is changed.
    const AffineMatrix before = m;
    EXPECT_FALSE(m.rotate(Vector::zero, Vector::xAxis));
    EXPECT_FALSE(m.rotate(Vector::xAxis, Vector(nan, 0, 0)));
    EXPECT_EQ(m, before);
}

TEST(AffineMatrix, MirrorReflectsInThePlane)
{
    const Plane plane(Point(0, 0, 2), Normal(Vector(0, 0, 1)));
    AffineMatrix m;
    ASSERT_TRUE(m.mirror(plane));
    // Height 5 is 3 above the plane z = 2 and goes to 3 below it, at -1.
    EXPECT_TRUE(equivalent(Point(1, 2, 5) * m, Point(1, 2, -1), 1e-15));
    EXPECT_TRUE(equivalent(Point(1, 2, 2) * m, Point(1, 2, 2), 1e-15));
    EXPECT_NEAR(m.det3x3(), -1, 1e-15);

    const Plane slanted(Point(1, -2, 3), Normal(Vector(1, 1, 1)));
    AffineMatrix twice;
    ASSERT_TRUE(twice.mirror(slanted));
    const Point p(4, 5, 6);
    // Reflection keeps the distance to the plane and turns its sign; the second reflection below
    // must restore the identity.
    EXPECT_NEAR(slanted.eval(p * twice), -slanted.eval(p), 1e-14);
    ASSERT_TRUE(twice.mirror(slanted));
    EXPECT_TRUE(equivalent(twice, AffineMatrix::Identity, 1e-14));

    AffineMatrix unchanged;
    EXPECT_FALSE(unchanged.mirror(Plane()));
    EXPECT_EQ(unchanged, AffineMatrix::Identity);
}

TEST(AffineMatrix, EquivalentComparesEveryElement)
{
    AffineMatrixFlt m = AffineMatrixFlt::Identity;
    // Only one element of the translation row differs, so a comparison limited to the 3x3 part
    // would miss the second value.
    m(3, 2) = 0.5e-6f;
    EXPECT_TRUE(equivalent(m, AffineMatrixFlt::Identity, epsilonTolFlt));
    m(3, 2) = 2e-6f;
    EXPECT_FALSE(equivalent(m, AffineMatrixFlt::Identity, epsilonTolFlt));
    // 2, 3 and 4 are exact in float, so the way there and back loses nothing.
    EXPECT_EQ(AffineMatrix(AffineMatrixFlt(scale(2, 3, 4))), scale(2, 3, 4));
}

TEST(ProjMatrix, ElementRowColumnIsAtFourRowsPlusColumn)
{
    ProjMatrix m;
    m[12] = 1; // row 3 carries the translation of a row vector (x, y, z, 1)
    m[13] = 2;
    // Element (3, 2) is number 4 * 3 + 2 = 14, next to the two set by index above.
    m(3, 2) = 3;
    EXPECT_EQ(HPoint(Point(10, 20, 30)) * m, HPoint(11, 22, 33, 1));

    // A perspective divide by -z: w = -z.
    ProjMatrixFlt perspective;
    // Element (2, 3) sends -z into w, and clearing (3, 3) drops the w of the input, so z = -4
    // gives w = 4.
    perspective(2, 3) = -1;
    perspective(3, 3) = 0;
    const HPoint p = HPoint(Point(1, 2, -4)) * perspective;
    EXPECT_EQ(p, HPoint(1, 2, -4, 4));
    // Here z equals -w, right on the limit, and still counts as inside.
    EXPECT_TRUE(p.insideView(true));
    EXPECT_EQ(ProjMatrix(perspective)[11], -1);
}

} // namespace
