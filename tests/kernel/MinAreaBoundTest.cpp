#include "PlanarShapes.h"

#include <kpGeom/kernel/MinAreaBound.h>

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <random>

namespace {

using namespace planar;
using kpGeom::Rect2;

struct Bound {
    Rect2 rect;
    float areaRatio;
};

constexpr Point2 untouched(-99, -99);

Bound boundOf(const kp::vector<Point2>& points, double margin)
{
    const kpGeom::Polyline2d curve = polyline(points);
    Bound bound {{untouched, untouched, untouched, untouched}, -1};
    kpGeom::minAreaBound(kp::vector<const kpGeom::Polyline2d*> {&curve}, margin, bound.rect, bound.areaRatio);
    return bound;
}

void expectCorners(const Rect2& rect, const Point2& p00, const Point2& p10, const Point2& p11, const Point2& p01)
{
    EXPECT_NEAR(distance(rect.p00, p00), 0, 1e-12) << rect.p00.x << ", " << rect.p00.y;
    EXPECT_NEAR(distance(rect.p10, p10), 0, 1e-12) << rect.p10.x << ", " << rect.p10.y;
    EXPECT_NEAR(distance(rect.p11, p11), 0, 1e-12) << rect.p11.x << ", " << rect.p11.y;
    EXPECT_NEAR(distance(rect.p01, p01), 0, 1e-12) << rect.p01.x << ", " << rect.p01.y;
}

kp::vector<Point2> rotatedSquare(const Point2& centre, double side, double angle)
{
    kp::vector<Point2> corners;
    for (int k = 0; k < 4; ++k) {
        const double a = angle + (2 * k + 1) * std::numbers::pi / 4;
        corners.push_back(centre + (side / std::sqrt(2.0)) * Vector2(std::cos(a), std::sin(a)));
    }
    return corners;
}

TEST(MinAreaBound, RotatedRectangle)
{
    const double r3 = std::sqrt(3.0);
    const Point2 p00(0, 0);
    const Point2 p10(r3, 1);
    const Point2 p11(r3 - 0.5, 1 + r3 / 2);
    const Point2 p01(-0.5, r3 / 2);
    // Every hull edge gives the same rectangle and the same start corner, whichever corner comes first.
    for (const auto& corners : {kp::vector<Point2> {p00, p10, p11, p01}, kp::vector<Point2> {p11, p01, p00, p10}}) {
        const Bound bound = boundOf(corners, 0);
        expectCorners(bound.rect, p00, p10, p11, p01);
        EXPECT_EQ(bound.areaRatio, 1.0f);
    }
    // The same for the vertices of a curve in space, of which only x and y count.
    const kpGeom::PolylineVertex vertices[] = {{kpLinear::Point(p11.x, p11.y, 4), 0},
        {kpLinear::Point(p00.x, p00.y, -2), 1}, {kpLinear::Point(p01.x, p01.y, 7), 2},
        {kpLinear::Point(p10.x, p10.y, 0), 3}};
    const kpGeom::Polyline curve(4, vertices);
    Bound spatial {};
    kpGeom::minAreaBound(kp::vector<const kpGeom::Polyline*> {&curve}, 0, spatial.rect, spatial.areaRatio);
    expectCorners(spatial.rect, p00, p10, p11, p01);
    EXPECT_EQ(spatial.areaRatio, 1.0f);

    // With a margin every side moves out by it.
    const Bound grown = boundOf({p00, p10, p11, p01}, 0.25);
    const Vector2 x = (p10 - p00) / 2;
    const Vector2 y = (p01 - p00);
    expectCorners(grown.rect, p00 - 0.25 * (x + y), p10 + 0.25 * (x - y), p11 + 0.25 * (x + y), p01 + 0.25 * (y - x));
}

TEST(MinAreaBound, SquaresTurnToTheAxesOnlyWhenTheyStillHoldThePoints)
{
    // The corners of a square turned by 30 degrees stick out of the axis-aligned square of its side: it stays
    // turned.
    const kp::vector<Point2> turned = rotatedSquare(Point2(2, 1), 2, std::numbers::pi / 6);
    const Bound square = boundOf(turned, 0);
    for (const Point2& corner : {square.rect.p00, square.rect.p10, square.rect.p11, square.rect.p01}) {
        const auto matches = [&](const Point2& p) { return distance(p, corner) < 1e-9; };
        EXPECT_TRUE(std::any_of(turned.begin(), turned.end(), matches));
    }
    EXPECT_NEAR(distance(square.rect.p00, square.rect.p10), 2, 1e-12);

    // A regular octagon with level sides fits its axis-aligned square exactly, although its first hull edge gives
    // the square turned by 45 degrees.
    kp::vector<Point2> octagon;
    for (int k = 0; k < 8; ++k) {
        const double a = (2 * k + 1) * std::numbers::pi / 8;
        octagon.push_back(Point2(3 + std::cos(a), 4 + std::sin(a)));
    }
    const double half = std::cos(std::numbers::pi / 8);
    const Bound aligned = boundOf(octagon, 0);
    expectCorners(aligned.rect, Point2(3 - half, 4 - half), Point2(3 + half, 4 - half), Point2(3 + half, 4 + half),
        Point2(3 - half, 4 + half));
    EXPECT_NEAR(aligned.areaRatio, 1, 1e-6);
}

TEST(MinAreaBound, PointsSegmentsAndNothing)
{
    const Bound point = boundOf({Point2(1, 2)}, 0.5);
    expectCorners(point.rect, Point2(0.5, 1.5), Point2(1.5, 1.5), Point2(1.5, 2.5), Point2(0.5, 2.5));
    EXPECT_EQ(point.areaRatio, 1.0f);
    const Bound twice = boundOf({Point2(1, 2), Point2(1, 2)}, 0);
    expectCorners(twice.rect, Point2(1, 2), Point2(1, 2), Point2(1, 2), Point2(1, 2));
    EXPECT_EQ(twice.areaRatio, 1.0f);

    // A segment from (0, 0) to (3, 4) grows into a rectangle 2·margin wide, reaching margin beyond its ends.
    for (const auto& points : {kp::vector<Point2> {Point2(0, 0), Point2(3, 4)},
             kp::vector<Point2> {Point2(0, 0), Point2(1.5, 2), Point2(3, 4), Point2(0.75, 1)}}) {
        const Bound segment = boundOf(points, 0.5);
        EXPECT_EQ(segment.areaRatio, std::numeric_limits<float>::max());
        const Vector2 along(0.6, 0.8);
        const Vector2 across(-0.8, 0.6);
        const Rect2& r = segment.rect;
        EXPECT_NEAR(distance(r.p00, r.p10), 6, 1e-12);
        EXPECT_NEAR(distance(r.p00, r.p01), 1, 1e-12);
        for (const Point2& corner : {r.p00, r.p10, r.p11, r.p01}) {
            EXPECT_NEAR(std::abs(dot(corner - Point2(1.5, 2), along)), 3, 1e-12);
            EXPECT_NEAR(std::abs(dot(corner - Point2(1.5, 2), across)), 0.5, 1e-12);
        }
    }

    for (const auto& points : {kp::vector<Point2> {}, kp::vector<Point2> {Point2(1, 1), Point2(1, 1), Point2(1, 1)}}) {
        const Bound none = boundOf(points, 1);
        EXPECT_EQ(none.areaRatio, 0);
        expectCorners(none.rect, untouched, untouched, untouched, untouched);
    }
}

/// The rectangle along the direction `angle` that holds the points, by projection.
double areaAlong(const kp::vector<Point2>& points, double angle)
{
    const Vector2 u(std::cos(angle), std::sin(angle));
    const Vector2 v(-u.y, u.x);
    double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    for (const Point2& p : points) {
        uMin = std::min(uMin, dot(Vector2(p), u));
        uMax = std::max(uMax, dot(Vector2(p), u));
        vMin = std::min(vMin, dot(Vector2(p), v));
        vMax = std::max(vMax, dot(Vector2(p), v));
    }
    return (uMax - uMin) * (vMax - vMin);
}

// The rectangle holds the points, is no larger than the rectangle along any direction (brute force over the
// directions of all point pairs, which include the hull edges), and the area ratio is the largest of those
// rectangles along hull edges over the smallest.
TEST(MinAreaBound, AgreesWithBruteForce)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    std::uniform_int_distribution<int> gridCoordinate(0, 4);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        kp::vector<Point2> points;
        for (int i = 0; i < 3 + trial % 12; ++i) {
            points.push_back(trial % 2 == 0 ? Point2(gridCoordinate(random), gridCoordinate(random))
                                            : Point2(3 * coordinate(random), coordinate(random)));
        }
        const Bound bound = boundOf(points, 0);
        if (bound.areaRatio == 0 || bound.areaRatio == std::numeric_limits<float>::max())
            continue;
        const Rect2& r = bound.rect;
        const kp::vector<Point2> ring = closed({r.p00, r.p10, r.p11, r.p01});
        EXPECT_GT(signedArea(ring), 0);
        EXPECT_NEAR(dot(r.p10 - r.p00, r.p01 - r.p00), 0, 1e-9);
        for (const Point2& p : points)
            EXPECT_TRUE(windingNumber(p, ring) == 1 || distanceToBoundary(p, ring) < 1e-9);
        double smallest = INFINITY;
        double largestAlongEdges = 0;
        double smallestAlongEdges = INFINITY;
        for (const Point2& a : points) {
            for (const Point2& b : points) {
                if (a == b)
                    continue;
                const double area = areaAlong(points, std::atan2(b.y - a.y, b.x - a.x));
                smallest = std::min(smallest, area);
                // A pair is a hull edge when all points lie on one side of it, some off its line.
                bool left = false, right = false;
                for (const Point2& p : points) {
                    const double side = cross(b - a, p - a);
                    left = left || side > 1e-12;
                    right = right || side < -1e-12;
                }
                if (left != right) {
                    largestAlongEdges = std::max(largestAlongEdges, area);
                    smallestAlongEdges = std::min(smallestAlongEdges, area);
                }
            }
        }
        EXPECT_NEAR(std::abs(signedArea(ring)), smallest, 1e-9);
        EXPECT_NEAR(bound.areaRatio, largestAlongEdges / smallestAlongEdges, 1e-5 * bound.areaRatio);
    }
}

} // namespace
