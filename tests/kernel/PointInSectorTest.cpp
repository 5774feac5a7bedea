/*
 * Checks the classification of a point against a sector, the region swept counter-clockwise from
 * direction d0 to direction d1 about an apex. A model built on swept angles gives the expected
 * answers on an integer grid, reflex sectors, half planes and single rays included. Further tests
 * scale the directions and feed degenerate input.
 */
#include <kpGeom/kernel/PointInSector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using kpGeom::EPointSectorIntersection;
using kpLinear::Point2;
using kpLinear::Vector2;

EPointSectorIntersection classify(const Point2& p, const Point2& apex, const Vector2& d0, const Vector2& d1)
{
    // An output the call failed to write would show up as degenerate.
    EPointSectorIntersection out = kpGeom::eSectorDegenerate;
    kpGeom::isPointInsideSector(p, apex, d0, d1, out, 1e-9);
    return out;
}

/// The counter-clockwise angle from a to b, in [0, 2π).
double turn(const Vector2& a, const Vector2& b)
{
    // `atan2` gives angles from -π to π, and the negative ones are moved up by a full turn: from
    // (1, 0) to (0, -1) it returns -π/2, which becomes 3π/2. Sectors wider than a half plane need
    // this.
    const double angle = std::atan2(cross(a, b), dot(a, b));
    return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

/// The sector as the angles swept from d0, with exact integer tests of the rays.
EPointSectorIntersection bySweep(const Point2& p, const Point2& apex, const Vector2& d0, const Vector2& d1)
{
    // The apex and both rays are settled first in exact integers. The rounded angles then only
    // compare directions that clearly differ.
    const Vector2 w = p - apex;
    const auto onRay = [&](const Vector2& d) { return cross(d, w) == 0 && dot(d, w) > 0; };
    if (w == Vector2 {} || onRay(d0) || onRay(d1))
        return kpGeom::ePointOnSectorBorder;
    // If d0 and d1 point the same way the sweep is 0 and no point is inside: the sector is just a
    // ray, all border.
    return turn(d0, w) < turn(d0, d1) ? kpGeom::ePointInsideSector : kpGeom::ePointOutsideSector;
}

TEST(PointInSector, AgreesWithTheSweptAngleOnAGrid)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    // Draws again until the vector is not zero, as a zero direction makes no sector.
    const auto gridVector = [&] {
        for (;;) {
            const Vector2 d(coordinate(random), coordinate(random));
            if (d != Vector2 {})
                return d;
        }
    };
    for (int trial = 0; trial < 500; ++trial) {
        const Point2 apex(coordinate(random), coordinate(random));
        // Opposite and equal directions get different lengths, -2 and 3 times d0, so a dependence
        // on length would show here too.
        const Vector2 d0 = gridVector();
        // Every fifth sector is a half plane or a ray, which the grid would rarely give.
        const Vector2 d1 = trial % 10 == 0 ? -2.0 * d0 : (trial % 10 == 5 ? 3.0 * d0 : gridVector());
        for (int x = -4; x <= 4; ++x) {
            for (int y = -4; y <= 4; ++y) {
                const Point2 p(x, y);
                SCOPED_TRACE(testing::Message() << "trial " << trial << " at " << x << ", " << y);
                ASSERT_EQ(classify(p, apex, d0, d1), bySweep(p, apex, d0, d1));
            }
        }
    }
}

TEST(PointInSector, OnlyTheDirectionsCount)
{
    // A quarter sector with directions of 1e-6: their cross product, 1e-12, is no reason to call them parallel.
    const Point2 apex(0, 0);
    for (double length : {1e-6, 1.0, 1e6}) {
        SCOPED_TRACE(length);
        const Vector2 d0(length, 0);
        const Vector2 d1(0, length);
        EXPECT_EQ(classify(Point2(1, 1), apex, d0, d1), kpGeom::ePointInsideSector);
        EXPECT_EQ(classify(Point2(-1, 1), apex, d0, d1), kpGeom::ePointOutsideSector);
        // Swapping the directions gives the other three quarters of the plane: (-1, -1) is 135° on
        // from d1, within the sweep of 270°.
        EXPECT_EQ(classify(Point2(-1, -1), apex, d1, d0), kpGeom::ePointInsideSector);
        EXPECT_EQ(classify(Point2(0, 3), apex, d0, d1), kpGeom::ePointOnSectorBorder);
    }
}

TEST(PointInSector, DegenerateInput)
{
    const Point2 apex(1, 1);
    EXPECT_EQ(classify(Point2(2, 2), apex, Vector2(0, 0), Vector2(1, 0)), kpGeom::eSectorDegenerate);
    // A direction of length 1e-11 counts as none, while 1e-6 in the test above is still a proper
    // one.
    EXPECT_EQ(classify(Point2(2, 2), apex, Vector2(1, 0), Vector2(1e-11, 0)), kpGeom::eSectorDegenerate);
    // A coordinate that is not a number makes the point outside; it doesn't make the sector
    // degenerate.
    EXPECT_EQ(classify(Point2(NAN, 2), apex, Vector2(1, 0), Vector2(-1, -1)), kpGeom::ePointOutsideSector);
    // The point is 1e-10 from the apex, within the tolerance of 1e-9 that `classify` passes, so it
    // counts as border.
    EXPECT_EQ(classify(Point2(1, 1 + 1e-10), apex, Vector2(1, 0), Vector2(0, 1)), kpGeom::ePointOnSectorBorder);
}

} // namespace
