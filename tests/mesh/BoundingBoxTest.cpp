/*
 * Tests float bounding boxes and the planes of a view frustum against values worked out by hand or
 * in double precision. The box tests cover closed-face containment, growth from an invalid box,
 * distances, cubes and affine maps, where the result must enclose the exact one despite rounding.
 * The frustum tests build eight-corner solids and check that each plane evaluates to negative
 * inside, zero on its face and positive beyond it.
 */
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Frustum.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::Point;
using kpLinear::PointFlt;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The sides are 1, 2 and 3 long, so mixed-up axes change the results. The tests copy this box
// before modifying it.
const BoundingBox unitBox(PointFlt(0, 0, 0), PointFlt(1, 2, 3));

TEST(BoundingBox, ContainsAndIntersectsIncludeTheFaces)
{
    const struct {
        std::string name;
        PointFlt point;
        bool inside;
    } points[] = {
        {"centre", {0.5f, 1, 1.5f}, true},
        {"on the minimum x face", {0, 1, 1}, true},
        {"on the maximum z face", {0.5f, 1, 3}, true},
        {"at the maximum corner", {1, 2, 3}, true},
        {"just beyond the maximum x face", {std::nextafter(1.0f, 2.0f), 1, 1}, false},
        {"just below the minimum y face", {0.5f, std::nextafter(0.0f, -1.0f), 1}, false},
        {"NaN", {nan, 1, 1}, false},
    };
    for (const auto& [name, point, inside] : points) {
        SCOPED_TRACE(name);
        EXPECT_EQ(unitBox.contains(point), inside);
        // A box made from a single point has no extent, so containing it, meeting it and
        // containing the point must all agree, NaN included.
        EXPECT_EQ(unitBox.contains(BoundingBox(point)), inside);
        EXPECT_EQ(unitBox.intersects(BoundingBox(point)), inside);
        EXPECT_EQ(BoundingBox(point).intersects(unitBox), inside);
        if (name != "NaN") {
            // The point just below the y face is about 1.4e-45 away. That squared is 0 in float,
            // so a nonzero result needs the square taken in double.
            EXPECT_EQ(unitBox.distance2(point) == 0, inside);
        }
    }

    const struct {
        std::string name;
        BoundingBox other;
        bool intersects;
        bool intersects2D;
    } boxes[] = {
        {"touching the maximum x face", BoundingBox(PointFlt(1, 0, 0), PointFlt(2, 1, 1)), true, true},
        {"touching at a corner", BoundingBox(PointFlt(1, 2, 3), PointFlt(2, 3, 4)), true, true},
        {"apart in x", BoundingBox(PointFlt(1.5f, 0, 0), PointFlt(2, 1, 1)), false, false},
        {"apart in z only", BoundingBox(PointFlt(0, 0, 4), PointFlt(1, 1, 5)), false, true},
        {"invalid", BoundingBox(), false, false},
    };
    for (const auto& [name, other, meets, meets2D] : boxes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(unitBox.intersects(other), meets);
        EXPECT_EQ(other.intersects(unitBox), meets);
        // The 2D test ignores z: the box from z = 4 to 5 misses in space but overlaps in x and y.
        EXPECT_EQ(unitBox.intersects2D(other), meets2D);
    }
    EXPECT_TRUE(unitBox.contains(unitBox));
    EXPECT_FALSE(BoundingBox().contains(unitBox));
}

TEST(BoundingBox, ExtendStartsFromTheInvalidBox)
{
    BoundingBox box;
    EXPECT_FALSE(box.isValid());
    box.extend(PointFlt(1, 2, 3));
    EXPECT_EQ(box, BoundingBox(PointFlt(1, 2, 3)));
    // NaN coordinates are skipped axis by axis, so y still drops to -1 while x and z keep their
    // bounds.
    box.extend(PointFlt(nan, -1, nan));
    EXPECT_EQ(box, BoundingBox(PointFlt(1, -1, 3), PointFlt(1, 2, 3)));
    box.extend(BoundingBox());
    EXPECT_EQ(box, BoundingBox(PointFlt(1, -1, 3), PointFlt(1, 2, 3)));
    // A number moves every face outwards by that much: y goes from [-1, 2] to [-1.5, 2.5].
    box.extend(0.5f);
    EXPECT_EQ(box, BoundingBox(PointFlt(0.5f, -1.5f, 2.5f), PointFlt(1.5f, 2.5f, 3.5f)));
    EXPECT_EQ(BoundingBox(PointFlt(1, 2, 3), 2.0f), BoundingBox(PointFlt(-1, 0, 1), PointFlt(3, 4, 5)));

    BoundingBox zeroed;
    // Gives a valid box holding just the origin, unlike the default box, which holds nothing.
    zeroed.zero();
    EXPECT_EQ(zeroed, BoundingBox(PointFlt(0, 0, 0)));
}

TEST(BoundingBox, MeasuresAgainstClosedForms)
{
    EXPECT_EQ(unitBox.center(), PointFlt(0.5f, 1, 1.5f));
    EXPECT_EQ(unitBox.halfDiagonal(), kpLinear::VectorFlt(0.5f, 1, 1.5f));
    // Beside a face, beside an edge, beside a corner.
    EXPECT_DOUBLE_EQ(unitBox.distance2(PointFlt(0.5f, 1, -2)), 4);
    // The point is 3 below in x, 4 above in y and within the range in z, so z adds nothing.
    EXPECT_DOUBLE_EQ(unitBox.distance2(PointFlt(-3, 6, 1)), 9 + 16);
    EXPECT_DOUBLE_EQ(unitBox.distance(PointFlt(2, 4, 5)), 3);
    // Bit k of the corner number picks the maximum on axis k: corner 5 is binary 101, which gives
    // (1, 0, 3).
    for (int i = 0; i < 8; ++i) {
        const PointFlt corner = unitBox.getPoint(i);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(corner[axis], ((i >> axis) & 1) ? unitBox.max[axis] : unitBox.min[axis]);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(unitBox[i], i < 3 ? unitBox.min[i] : unitBox.max[i - 3]);
}

TEST(BoundingBox, ExtendToCubeGrowsAboutTheCentre)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coordinate(-1e3f, 1e3f);
    std::uniform_real_distribution<float> size(0, 100);
    for (int i = 0; i < 200; ++i) {
        const PointFlt low(coordinate(random), coordinate(random), coordinate(random));
        // The factor i % 2 makes every other box flat in z, so the cube also has to grow an axis
        // of zero length.
        const BoundingBox box(
            low, PointFlt(low.x + size(random), low.y + size(random), low.z + size(random) * (i % 2)));
        BoundingBox cube = box;
        cube.extendToCube();
        // Containment is checked without tolerance, so rounding about the centre must not cut off
        // any part of the box.
        EXPECT_TRUE(cube.contains(box));
        double longest = 0;
        for (int axis = 0; axis < 3; ++axis)
            longest = std::max(longest, double(box.max[axis]) - box.min[axis]);
        for (int axis = 0; axis < 3; ++axis) {
            // The fixed part allows for position: near 1000, floats are about 6e-5 apart however
            // small the box is.
            const double tol = 2e-4 + 1e-6 * longest;
            EXPECT_NEAR(double(cube.max[axis]) - cube.min[axis], longest, tol);
            EXPECT_NEAR(0.5 * cube.max[axis] + 0.5 * cube.min[axis], 0.5 * box.max[axis] + 0.5 * box.min[axis], tol);
        }
    }
    BoundingBox invalid;
    invalid.extendToCube();
    EXPECT_FALSE(invalid.isValid());
}

TEST(BoundingBox, TransformHoldsTheImageOfTheBox)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<double> element(-2, 2);
    for (int i = 0; i < 100; ++i) {
        kpLinear::AffineMatrix m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = element(random);
        BoundingBox box = unitBox;
        box.transform(m);
        // The box of the mapped corners, in double: the float box holds it and is no more than rounding larger.
        Point low(1e300, 1e300, 1e300);
        Point high(-1e300, -1e300, -1e300);
        // An affine map takes the box to the hull of its mapped corners, so the eight corners give
        // the exact bounds.
        for (int k = 0; k < 8; ++k) {
            const Point image = Point(unitBox.getPoint(k)) * m;
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], image[axis]);
                high[axis] = std::max(high[axis], image[axis]);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            // No tolerance on this side: bounds have to round outwards, as rounding to nearest
            // could leave part of the image outside.
            EXPECT_LE(box.min[axis], low[axis]);
            EXPECT_GE(box.max[axis], high[axis]);
            // One float ulp at most.
            EXPECT_NEAR(box.min[axis], low[axis], 1.2e-7 * std::max(1.0, std::abs(low[axis])));
            EXPECT_NEAR(box.max[axis], high[axis], 1.2e-7 * std::max(1.0, std::abs(high[axis])));
        }
    }
    // A quarter turn about z and a shift map the box onto a box exactly.
    kpLinear::AffineMatrixFlt turn(0.0f);
    // Points are row vectors, with the shift in row 3. So x' = 10 - y, y' = x and z' = z, which
    // takes y in [0, 2] to x' in [8, 10].
    turn(0, 1) = 1;
    turn(1, 0) = -1;
    turn(2, 2) = 1;
    turn(3, 0) = 10;
    BoundingBox box = unitBox;
    box.transform(turn);
    EXPECT_EQ(box, BoundingBox(PointFlt(8, 0, 0), PointFlt(10, 1, 3)));
}

TEST(BoundingBox, EquivalentComparesEveryBound)
{
    BoundingBox shifted = unitBox;
    shifted.max.z += 0.01f;
    EXPECT_TRUE(equivalent(unitBox, shifted, 0.02f));
    EXPECT_FALSE(equivalent(unitBox, shifted, 0.005f));
    EXPECT_TRUE(equivalent(BoundingBox(), BoundingBox(), 0));
    // Even a tolerance of 1e30 must not make an invalid box match a valid one, though two invalid
    // boxes match at 0.
    EXPECT_FALSE(equivalent(BoundingBox(), unitBox, 1e30f));
}

// A perspective frustum looking along +z from near the origin: a square of half size 1 at z = 1, of half size
// 10 at z = 10.
std::array<Point, 8> perspectiveCorners()
{
    // The near face comes first, then the far face in the same order, so corner k + 4 lies behind
    // corner k.
    return {Point(-1, -1, 1), Point(1, -1, 1), Point(1, 1, 1), Point(-1, 1, 1), Point(-10, -10, 10), Point(10, -10, 10),
        Point(10, 10, 10), Point(-10, 10, 10)};
}

TEST(Frustum, PlanesPassThroughTheFacesAndPointOut)
{
    // The box [0, 4] × [0, 2] × [0, 8] as a frustum, and the perspective one with its corners in either winding.
    const std::array<Point, 8> box = {Point(0, 0, 0), Point(4, 0, 0), Point(4, 2, 0), Point(0, 2, 0), Point(0, 0, 8),
        Point(4, 0, 8), Point(4, 2, 8), Point(0, 2, 8)};
    std::array<Point, 8> mirrored = perspectiveCorners();
    // Negating x reverses the winding of each face, so normals taken from the winding alone would
    // point inwards.
    for (Point& p : mirrored)
        p.x = -p.x;
    for (const auto& corners : {box, perspectiveCorners(), mirrored}) {
        const Frustum frustum(corners);
        Point centre(0, 0, 0);
        // Averages the corners; for a convex solid that point lies strictly inside, hence the
        // strict test below.
        for (const Point& p : corners)
            centre = centre + kpLinear::Vector(p) / 8.0;
        for (int face = 0; face < Frustum::numFaces; ++face) {
            const kpLinear::Plane& plane = frustum.getPlane(face);
            ASSERT_TRUE(plane.isValid());
            EXPECT_LT(plane.eval(centre), 0) << "face " << face << " faces inwards";
            for (int k : Frustum::faceCorners[face])
                EXPECT_NEAR(plane.eval(corners[k]), 0, 1e-12);
            // The other corners must lie on the plane or behind it, which shows that the face
            // bounds the whole solid.
            for (int k = 0; k < 8; ++k)
                EXPECT_LE(plane.eval(corners[k]), 1e-12);
        }
    }
    // Points exactly on the faces of the box frustum evaluate to exactly 0 on their face's plane and are below
    // the others.
    const Frustum boxFrustum(box);
    // Entry k lies on face k, which fixes the face order for this box: z = 0, y = 0, x = 0, x = 4,
    // y = 2, z = 8.
    const Point onFaces[] = {
        Point(1, 1, 0), Point(1, 0, 3), Point(0, 1, 3), Point(4, 1, 3), Point(1, 2, 3), Point(1, 1, 8)};
    for (int face = 0; face < Frustum::numFaces; ++face) {
        EXPECT_EQ(boxFrustum.getPlane(face).eval(onFaces[face]), 0) << "face " << face;
        for (int other = 0; other < Frustum::numFaces; ++other)
            EXPECT_LE(boxFrustum.getPlane(other).eval(onFaces[face]), 0);
    }
    EXPECT_GT(boxFrustum.getPlane(5).eval(Point(1, 1, 8.5)), 0);
}

TEST(Frustum, ViewsAlongItsAxis)
{
    const Frustum frustum(perspectiveCorners());
    EXPECT_EQ(frustum.getVector(), kpLinear::Vector(0, 0, 1));
    const kpLinear::Line ray = frustum.getRay();
    // The ray starts at the centre of the near face, not at the origin where the side edges would
    // meet.
    EXPECT_EQ(ray.origin, Point(0, 0, 1));
    EXPECT_EQ(ray.direction.vector(), kpLinear::Vector(0, 0, 1));
    EXPECT_EQ(frustum.getCorner(6), Point(10, 10, 10));

    // A frustum whose near face is a point has no near plane, which excludes nothing.
    std::array<Point, 8> pyramid = perspectiveCorners();
    // Collapses the near face to a point, which leaves no normal to compute.
    for (int k = 0; k < 4; ++k)
        pyramid[k] = Point(0, 0, 0);
    const Frustum apex(pyramid);
    EXPECT_FALSE(apex.getPlane(0).isValid());
    // The point lies behind the apex, yet the missing plane gives 0 and not a positive value, so a
    // test for "outside" by this plane passes over it.
    EXPECT_EQ(apex.getPlane(0).eval(Point(0, 0, -5)), 0);
    EXPECT_GT(apex.getPlane(5).eval(Point(0, 0, 11)), 0);
}

} // namespace
