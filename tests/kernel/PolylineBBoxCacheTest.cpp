/*
 * Checks that PolylineBBoxCache gives the exact box of each segment of a polyline, also after
 * being copied and after being pointed at another polyline. One helper compares every box with the
 * end points of its segment, and the test repeats it after each change of state.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineBBoxCache.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using kpLinear::Point;
using polylineSamples::polylineOf;

void expectSegmentBoxes(kpGeom::PolylineBBoxCache& cache, const kpGeom::Polyline& polyline)
{
    for (int i = 0; i + 1 < polyline.getNumVertices(); ++i) {
        const Point& a = polyline.getVertex(i).point;
        const Point& b = polyline.getVertex(i + 1).point;
        const kpLinear::Range3d& box = cache.getSegmentBBox(i);
        for (int axis = 0; axis < 3; ++axis) {
            // Exact equality is right here: a box corner takes its coordinates from the two end
            // points, without arithmetic.
            EXPECT_EQ(box.min()[axis], std::min(a[axis], b[axis]));
            EXPECT_EQ(box.max()[axis], std::max(a[axis], b[axis]));
        }
    }
}

TEST(PolylineBBoxCache, BoxesSpanEachSegment)
{
    std::mt19937 random(1150);
    const kpGeom::Polyline first = polylineOf(polylineSamples::randomPoints(random, 9));
    const kpGeom::Polyline second = polylineOf(polylineSamples::gridPoints(random, 5, 3));

    kpGeom::PolylineBBoxCache cache(first);
    EXPECT_EQ(cache.getPolyline(), &first);
    expectSegmentBoxes(cache, first);

    kpGeom::PolylineBBoxCache copy = cache;
    expectSegmentBoxes(copy, first);

    // Boxes of another polyline are dropped: the second has fewer segments.
    cache.initialize(second);
    EXPECT_EQ(cache.getPolyline(), &second);
    expectSegmentBoxes(cache, second);
    // The copy must still answer for the first polyline after its source has moved on.
    expectSegmentBoxes(copy, first);
}

} // namespace
