#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

#include <deque>

namespace kpGeom {

/// A line segment in float: its start, then its end. One 16-byte-aligned element of 32 bytes.
struct alignas(16) Segment {
    kpLinear::PointFlt start;
    kpLinear::PointFlt end;

    /// Leaves the points unset.
    Segment() = default;
    Segment(const kpLinear::PointFlt& from, const kpLinear::PointFlt& to) : start(from), end(to) { }
    /// Rounds each coordinate to the nearest float.
    Segment(const kpLinear::Point& from, const kpLinear::Point& to) : start(from), end(to) { }
};

static_assert(sizeof(Segment) == 32 && alignof(Segment) == 16);

/// Chains line segments whose ends meet within a tolerance into polylines. The function object keeps no state; all
/// working data lives for one call.
class KPGEOM_API MergeSegments {
public:
    /// Replaces the contents of `out` by one polyline per chain, in the order in which the chains were started.
    ///
    /// Each segment not yet chained, in input order, starts a chain, which grows first at its start and then at its
    /// end. At each step it takes the unchained segment with an end nearest the chain's end point: an end inside the
    /// cube of half-size `tol` around it whose squared distance is below the larger of 2·tol and tol² (the first
    /// of equally near ends). The nearer end of that segment is dropped and its other end added. A segment that
    /// repeats the chain's last one backwards (both ends within 1% of the shorter length) is dropped as a copy. A
    /// chain whose two ends come to meet so closes: its last point is made its first, and the polyline is closed by
    /// position.
    ///
    /// A chain's polyline has one vertex per chain point, widened to double, with the parameters 0, 1, 2, ... in
    /// chain order. A `tol` of 0, a negative or a NaN one chains nothing, not even equal ends, and at an end with a
    /// coordinate that is not finite nothing joins. O(n log² n) for n segments, plus the end points that the searches
    /// find.
    void operator()(kp::vector<kp::Reference<Polyline>>& out, const std::deque<Segment>& segments, float tol) const;
};

} // namespace kpGeom
