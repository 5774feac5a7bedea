/*
 * Applies one affine matrix to a polyline in place and checks the vertices, parameters and
 * bounding box against a formula written out by hand.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineTransform.h>
#include <kpLinear/Matrix.h>

#include <gtest/gtest.h>

namespace {

using kpLinear::Point;

TEST(PolylineTransform, MovesEveryVertexAndKeepsTheParameters)
{
    // Entries not set below must already be those of the identity, since z is expected to become z
    // + 5. Points multiply as rows, so entry (1, 0) feeds y into x and (1, 2, 3) goes to (5, 0,
    // 8).
    kpLinear::AffineMatrix transform;
    // A shear and a scale, then the translation (1, -2, 5).
    transform(0, 0) = 2;
    transform(1, 0) = 1;
    transform(3, 0) = 1;
    transform(3, 1) = -2;
    transform(3, 2) = 5;
    const std::vector<Point> points {Point(0, 0, 0), Point(1, 2, 3), Point(-1, 4, 0.5)};
    const std::vector<double> params {-1, 0.5, 2};
    kpGeom::Polyline polyline = polylineSamples::polylineOf(points, params);
    kpGeom::polylineTransform(polyline, transform);

    ASSERT_EQ(polyline.getNumVertices(), 3);
    // Grown from the expected points, so a box kept from before the move would fail.
    kpLinear::Range3d box;
    for (int i = 0; i < 3; ++i) {
        const Point& p = points[i];
        const Point expected(2 * p.x + p.y + 1, p.y - 2, p.z + 5);
        EXPECT_EQ(polyline.getVertex(i).point, expected);
        EXPECT_EQ(polyline.getVertex(i).param, params[i]);
        box.include(expected);
    }
    EXPECT_EQ(polyline.getBoundingBox().min(), box.min());
    EXPECT_EQ(polyline.getBoundingBox().max(), box.max());
}

} // namespace
