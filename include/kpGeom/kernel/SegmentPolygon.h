#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

// How a 2D segment meets a polygon.

namespace kpGeom {

/// How a segment meets a polygon.
enum ELineSegmentPolygonIntersection {
    /// None of the cases below, for instance more than two crossings.
    eSegmentUndecided = 0,
    /// No contact with the boundary, both ends outside.
    eSegmentOutside = 1,
    /// No contact with the boundary, both ends inside.
    eSegmentInside = 2,
    /// The segment passes through the boundary.
    eSegmentCrosses = 3,
    /// One contact with the boundary without entering.
    eSegmentTouches = 4,
    /// The segment runs along an edge.
    eSegmentOnEdge = 5,
};

/// Intersects the segment ab with the edges of `polygon`, within `tol`.
///
/// The edges are (k − 1, k) for k = 1 .. n − 1: the closing edge of an open polyline is not tested, but the ends
/// are classified against the closed polygon (`intersectPointWithPolygon`). `points` receives the distinct contact
/// points in edge order and `parameters` their places on the polygon, (k − 1) + t at fraction t of edge k − 1; a
/// contact through a vertex is kept once, with the parameter of the first edge that found it. With c contacts:
///
/// - c = 0: `eSegmentOutside` or `eSegmentInside` when the ends agree, else `eSegmentUndecided`;
/// - c = 1: `eSegmentCrosses` when an end is inside, `eSegmentUndecided` when both are on the boundary, else
///   `eSegmentTouches`;
/// - c = 2: `eSegmentCrosses`; more: `eSegmentUndecided`.
///
/// A segment that runs along an edge for more than tol stops the search: `eSegmentOnEdge`, no points, and the one
/// parameter where the common stretch begins. O(n) in the edges, plus O(c) per contact.
KPGEOM_API void intersectLineSegmentWithPolygon(const kpLinear::Point2& a, const kpLinear::Point2& b,
    const Polyline2d& polygon, ELineSegmentPolygonIntersection& out, kp::vector<kpLinear::Point2>& points,
    kp::vector<double>& parameters, double tol);

} // namespace kpGeom
