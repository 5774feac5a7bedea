#include <kpGeom/kernel/FrustumIntersect.h>

#include <gtest/gtest.h>

#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using kpGeom::BoundingBox;
using kpGeom::Frustum;
using kpLinear::Point;
using kpLinear::PointFlt;

// A perspective view along +z: the near face at z = 1 and the far face at z = 3, its sides the planes |x| = z and
// |y| = z. Inside: 1 <= z <= 3, |x| <= z, |y| <= z.
Frustum pyramid()
{
    return Frustum({Point(-1, -1, 1), Point(1, -1, 1), Point(1, 1, 1), Point(-1, 1, 1), Point(-3, -3, 3),
        Point(3, -3, 3), Point(3, 3, 3), Point(-3, 3, 3)});
}

// How far p lies outside the pyramid: the largest of the amounts by which it breaks each bound (negative inside).
double outside(const Point& p)
{
    return std::max({1 - p.z, p.z - 3, std::abs(p.x) - p.z, std::abs(p.y) - p.z});
}

TEST(FrustumPoint, AgreesWithTheClosedForm)
{
    const Frustum frustum = pyramid();
    std::mt19937 random(37);
    std::uniform_real_distribution<double> coordinate(-4, 4);
    for (int trial = 0; trial < 5000; ++trial) {
        const Point p(coordinate(random), coordinate(random), coordinate(random));
        if (std::abs(outside(p)) < 1e-9)
            continue;
        EXPECT_EQ(kpGeom::contains(frustum, p), outside(p) < 0);
        EXPECT_EQ(kpGeom::pointFrustumIntersect(p, frustum), outside(p) < 0);
    }
    // Halves on the grid lie on the planes, edges and corners all the time.
    for (int i = -8; i <= 8; ++i)
        for (int j = -8; j <= 8; ++j)
            for (int k = 0; k <= 8; ++k) {
                const Point p(i / 2.0, j / 2.0, k / 2.0);
                EXPECT_EQ(kpGeom::contains(frustum, p), outside(p) <= 0) << p.x << " " << p.y << " " << p.z;
            }
    // On a plane, and just above it within the tolerance.
    const Point onSide(2, 0, 2);
    EXPECT_TRUE(kpGeom::contains(frustum, onSide));
    EXPECT_TRUE(kpGeom::contains(frustum, Point(0, 0, 1)));
    const Point justAbove(2 + 1e-11, 0, 2);
    EXPECT_FALSE(kpGeom::contains(frustum, justAbove));
    EXPECT_TRUE(kpGeom::pointFrustumIntersect(justAbove, frustum));
    EXPECT_FALSE(kpGeom::pointFrustumIntersect(Point(2 + 1e-6, 0, 2), frustum));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(kpGeom::contains(frustum, Point(nan, 0, 2)));
    EXPECT_FALSE(kpGeom::pointFrustumIntersect(Point(nan, 0, 2), frustum));
}

TEST(FrustumBox, NeverSeparatesWhatMeetsAndSeparatesByFacesAndPlanes)
{
    const Frustum frustum = pyramid();
    std::mt19937 random(41);
    std::uniform_real_distribution<float> coordinate(-4, 4);
    std::uniform_real_distribution<float> size(0, 1.5f);
    constexpr int samples = 6;
    for (int trial = 0; trial < 3000; ++trial) {
        const PointFlt lo(coordinate(random), coordinate(random), coordinate(random));
        const PointFlt hi(lo.x + size(random), lo.y + size(random), lo.z + size(random));
        const BoundingBox box(lo, hi);
        // Whether a sample of the box lies in the frustum, or a frustum corner in the box.
        bool meets = false;
        for (int i = 0; i <= samples && !meets; ++i)
            for (int j = 0; j <= samples && !meets; ++j)
                for (int k = 0; k <= samples && !meets; ++k)
                    meets = kpGeom::contains(frustum,
                        Point(lo.x + (hi.x - lo.x) * i / samples, lo.y + (hi.y - lo.y) * j / samples,
                            lo.z + (hi.z - lo.z) * k / samples));
        for (const Point& corner : frustum.getCorners())
            meets = meets || box.contains(PointFlt(corner));
        // A box that the frustum's bounding box or one plane leaves out is separated.
        bool separated = hi.z < 1 || lo.z > 3 || hi.x < -3 || lo.x > 3 || hi.y < -3 || lo.y > 3;
        for (int face = 0; face < Frustum::numFaces; ++face) {
            bool allAbove = true;
            for (int i = 0; i < 8; ++i)
                allAbove = allAbove && frustum.getPlane(face).eval(Point(box.getPoint(i))) > 0;
            separated = separated || allAbove;
        }
        const bool result = kpGeom::intersects(box, frustum);
        if (meets) {
            EXPECT_TRUE(result);
        }
        EXPECT_EQ(result, !separated);
    }
}

// The part [low, high] of the segment a + s (b − a), s in [0, 1], inside all six planes, by clipping in double.
struct Clipped {
    double low = 0;
    double high = 1;
};

Clipped clipToFrustum(const Point& a, const Point& b, const Frustum& frustum)
{
    Clipped part;
    for (int face = 0; face < Frustum::numFaces; ++face) {
        const double fa = frustum.getPlane(face).eval(a);
        const double fb = frustum.getPlane(face).eval(b);
        if (fa == fb) {
            if (fa > 0)
                part.high = -1;
            continue;
        }
        const double s = fa / (fa - fb);
        if (fa > fb)
            part.low = std::max(part.low, s);
        else
            part.high = std::min(part.high, s);
    }
    return part;
}

TEST(FrustumSegment, AgreesWithClippingOnRandomInput)
{
    const Frustum frustum = pyramid();
    std::mt19937 random(43);
    std::uniform_real_distribution<float> coordinate(-5, 5);
    for (int trial = 0; trial < 5000; ++trial) {
        const PointFlt a(coordinate(random), coordinate(random), coordinate(random));
        const PointFlt b(coordinate(random), coordinate(random), coordinate(random));
        const Clipped part = clipToFrustum(Point(a), Point(b), frustum);
        if (std::abs(part.high - part.low) < 1e-4)
            continue;
        PointFlt hit {};
        const bool result = kpGeom::lineFrustumIntersect(a, b, frustum, hit);
        ASSERT_EQ(result, part.low < part.high) << "trial " << trial;
        EXPECT_EQ(kpGeom::lineFrustumIntersect(a, b, frustum), result);
        if (!result)
            continue;
        // The point lies on the segment and in the frustum, up to float rounding.
        EXPECT_LT(outside(Point(hit)), 1e-5);
        const kpLinear::Vector ab = Point(b) - Point(a);
        const double s = dot(Point(hit) - Point(a), ab) / dot(ab, ab);
        EXPECT_LT(distance(Point(hit), Point(a) + s * ab), 1e-5);
        EXPECT_GT(s, part.low - 1e-5);
        EXPECT_LT(s, part.high + 1e-5);
    }
}

TEST(FrustumSegment, ReportsTheEndThatIsInside)
{
    const Frustum frustum = pyramid();
    const PointFlt inside(0, 0, 2);
    const PointFlt alsoInside(0.5f, 0.5f, 2.5f);
    const PointFlt outsideSide(10, 0, 2);
    struct Case {
        const char* name;
        PointFlt a, b;
        bool meets;
        PointFlt hit;
    };
    for (const Case& c : {
             Case {"both inside", inside, alsoInside, true, inside},
             Case {"a inside", inside, outsideSide, true, inside},
             Case {"only b inside", outsideSide, inside, true, inside},
             Case {"both beyond the far plane", PointFlt(0, 0, 4), PointFlt(1, 0, 5), false, {}},
             Case {"crossing", PointFlt(-10, 0, 2), outsideSide, true, PointFlt(-2, 0, 2)},
         }) {
        SCOPED_TRACE(c.name);
        PointFlt hit(-99, -99, -99);
        EXPECT_EQ(kpGeom::lineFrustumIntersect(c.a, c.b, frustum, hit), c.meets);
        if (c.meets) {
            EXPECT_LT(distance(Point(hit), Point(c.hit)), 1e-5);
        } else {
            EXPECT_EQ(hit, PointFlt(-99, -99, -99));
        }
    }
}

} // namespace
