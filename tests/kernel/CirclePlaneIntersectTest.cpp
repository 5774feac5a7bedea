/*
 * Checks circlePlaneIntersect, which writes up to two points where a circle, given as a plane and
 * a radius, meets a second plane. A hand-written table covers the special positions. Two seeded
 * loops compare the returned count with expectedCount, which works from the unnormalised axis and
 * normal and so shares no square root with the planes under test. After the count is asserted,
 * expectPointsOnBoth takes the same inputs and verifies the points themselves, their order
 * included.
 */
#include <kpGeom/kernel/CirclePlaneIntersect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

using kpGeom::circlePlaneIntersect;
using kpLinear::Normal;
using kpLinear::Plane;
using kpLinear::Point;
using kpLinear::Vector;

// The number of points where the circle meets the plane, from the distance of the centre from the line where
// the planes meet: with e the centre's distance from the plane times |m|, that distance squared is
// e²·|a|² / |a × m|² for the circle's axis a and the plane's normal m, neither of unit length. Exact in whole
// numbers.
template <class T>
int expectedCount(const Point& centre, const Vector& axis, double radius, const Plane& plane, const Vector& planeNormal)
{
    const auto t = [](double v) { return static_cast<T>(v); };
    const T ax = t(axis.x), ay = t(axis.y), az = t(axis.z);
    const T mx = t(planeNormal.x), my = t(planeNormal.y), mz = t(planeNormal.z);
    // The cross product axis × planeNormal, which runs along the line where the two planes meet.
    const T sx = ay * mz - az * my, sy = az * mx - ax * mz, sz = ax * my - ay * mx;
    const T sine2 = sx * sx + sy * sy + sz * sz;
    // Parallel planes, coincident planes and a zero normal all give a zero cross product. They
    // count as no points, even when the circle lies wholly in the plane.
    if (sine2 == 0)
        return 0;
    const T e = mx * (t(centre.x) - t(plane.point.x)) + my * (t(centre.y) - t(plane.point.y)) +
        mz * (t(centre.z) - t(plane.point.z));
    const T r = t(radius);
    // Comparing r² with the squared distance after multiplying both by |a × m|² avoids a division,
    // so whole numbers stay exact. For axis (0, 0, 1), radius 5 and a plane through (3, 4, 0) with
    // normal (3, 4, 7): sine2 = 25, e = -25, slack = 25·25 - 625 = 0, one point.
    const T slack = r * r * sine2 - e * e * (ax * ax + ay * ay + az * az);
    return slack < 0 ? 0 : (slack == 0 ? 1 : 2);
}

void expectPointsOnBoth(const Plane& circle, double radius, const Plane& plane, int count, const Point* out)
{
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(kpLinear::distance(out[i], circle.point), radius, 1e-9);
        EXPECT_NEAR(circle.eval(out[i]), 0, 1e-9);
        EXPECT_NEAR(plane.eval(out[i]), 0, 1e-9);
    }
    // A touching point is written to both slots, so a caller may read out[1] even when the count
    // is 1.
    if (count == 1) {
        EXPECT_EQ(out[0], out[1]);
    }
    // Two points come in a fixed order: the step from out[1] to out[0] runs along circle.normal ×
    // plane.normal. Swapping either normal's sign swaps the points.
    if (count == 2) {
        EXPECT_GT(dot(out[0] - out[1], cross(circle.normal, plane.normal)), 0);
    }
}

TEST(CirclePlaneIntersect, Cases)
{
    const Plane circle(Point(0, 0, 0), Normal::zAxis);
    struct Case {
        const char* name;
        double radius;
        Plane plane;
        int expected;
        // Read only when one point is expected; the other rows leave it at its default.
        Point touch;
    };
    const Case cases[] = {
        {"parallel planes", 5, Plane(Point(0, 0, 1), Normal::zAxis), 0, {}},
        {"the same plane", 5, Plane(Point(0, 0, 0), Normal(0, 0, -1)), 0, {}},
        {"an invalid plane", 5, Plane(Point(0, 0, 0), Normal()), 0, {}},
        {"clear of the circle", 5, Plane(Point(6, 0, 0), Normal(1, 0, 1)), 0, {}},
        {"touching along a slanted normal", 5, Plane(Point(3, 4, 0), Normal(3, 4, 0)), 1, Point(3, 4, 0)},
        {"touching, slanted both ways", 5, Plane(Point(3, 4, 0), Normal(3, 4, 7)), 1, Point(3, 4, 0)},
        {"cutting", 5, Plane(Point(3, 0, 0), Normal(1, 0, 0)), 2, {}},
        {"a negative radius", -1, Plane(Point(0, 0, 0), Normal(1, 0, 0)), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point out[2];
        const int count = circlePlaneIntersect(circle, c.radius, c.plane, out);
        ASSERT_EQ(count, c.expected);
        expectPointsOnBoth(circle, c.radius, c.plane, count, out);
        if (count == 1) {
            EXPECT_LT(kpLinear::distance(out[0], c.touch), 1e-12);
        }
    }
}

TEST(CirclePlaneIntersect, AgreesWithTheDistanceFromTheLineOnAGrid)
{
    std::mt19937 random(1095);
    // Small whole coordinates make exact tangency and parallel planes turn up among the trials,
    // and expectedCount<std::int64_t> can tell them apart without rounding.
    std::uniform_int_distribution<int> coordinate(-2, 2);
    std::uniform_int_distribution<int> radius(1, 3);
    const auto gridVector = [&] { return Vector(coordinate(random), coordinate(random), coordinate(random)); };
    for (int i = 0; i < 20000; ++i) {
        const Vector axis = gridVector();
        const Vector planeNormal = gridVector();
        // A zero vector has no direction to serve as a normal, so the trial is dropped.
        if (axis == Vector::zero || planeNormal == Vector::zero)
            continue;
        const Plane circle {Point(gridVector()), Normal(axis)};
        const Plane plane {Point(gridVector()), Normal(planeNormal)};
        const double r = radius(random);
        SCOPED_TRACE(testing::Message() << "case " << i);
        Point out[2];
        const int count = circlePlaneIntersect(circle, r, plane, out);
        // The raw axis and planeNormal are passed, not the normals stored in the planes: those are
        // of unit length and would be cut to whole numbers by the cast to T.
        ASSERT_EQ(count, expectedCount<std::int64_t>(circle.point, axis, r, plane, planeNormal));
        expectPointsOnBoth(circle, r, plane, count, out);
    }
}

TEST(CirclePlaneIntersect, AgreesWithTheDistanceFromTheLineOnRandomInput)
{
    std::mt19937 random(1096);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    const auto randomVector = [&] { return Vector(coordinate(random), coordinate(random), coordinate(random)); };
    for (int i = 0; i < 20000; ++i) {
        const Vector axis = randomVector();
        const Vector planeNormal = randomVector();
        const Plane circle {Point(randomVector()), Normal(axis)};
        const Plane plane {Point(randomVector()), Normal(planeNormal)};
        // The radius lies between 0.1 and 1.1, so it is never zero or negative here.
        const double r = 0.1 + std::abs(coordinate(random));
        SCOPED_TRACE(testing::Message() << "case " << i);
        Point out[2];
        const int count = circlePlaneIntersect(circle, r, plane, out);
        // In double the slack carries rounding, so its sign is reliable only away from tangency.
        ASSERT_EQ(count, expectedCount<double>(circle.point, axis, r, plane, planeNormal));
        expectPointsOnBoth(circle, r, plane, count, out);
    }
}

} // namespace
