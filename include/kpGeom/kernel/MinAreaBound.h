#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

// The smallest-area rectangle around a set of 2D polylines.

namespace kpGeom {

/// A rectangle in the plane by its four corners: `p00` the start corner, `p10` its neighbour along the first axis,
/// `p01` its neighbour along the second axis and `p11` the corner opposite `p00`. Counter-clockwise the corners
/// run `p00`, `p10`, `p11`, `p01`.
struct Rect2 {
    kpLinear::Point2 p00;
    kpLinear::Point2 p10;
    kpLinear::Point2 p01;
    kpLinear::Point2 p11;
};

/// The smallest-area rectangle that holds every vertex of the polylines, each side moved out by `margin`.
///
/// The rectangle lies along an edge of the vertices' convex hull (the first such edge on a tie). Its start corner
/// is its lowest or its leftmost one, whichever has the more nearly horizontal side running counter-clockwise
/// from it: that side is the first axis. A rectangle whose four sides agree within 1e-6 is turned to the axes
/// about its centre when the turned square still holds every vertex (within 1e-6).
///
/// `areaRatio` is the largest area over the smallest among the rectangles along the hull's edges: 1 when the
/// orientation does not matter, large when it matters much. Special cases:
/// - a single point (or two equal ones) gives all four corners at it and `areaRatio` 1; with a margin it becomes the
/// axis-aligned
///   square of side 2·margin around it;
/// - vertices on a line give `p00` = `p01` at one end and `p10` = `p11` at the other, and `areaRatio` the largest
///   float; with a margin the rectangle reaches margin to either side and beyond either end;
/// - no vertices, or three or more that all coincide, give `areaRatio` 0 and leave `rect` as it was.
///
/// O(n log n) in the vertices.
///
/// @throws std::invalid_argument if a polyline pointer is null
KPGEOM_API void minAreaBound(
    const kp::vector<const Polyline2d*>& polylines, double margin, Rect2& rect, float& areaRatio);

/// The same for the (x, y) of the vertices of 3D polylines.
///
/// @throws std::invalid_argument if a polyline pointer is null
KPGEOM_API void minAreaBound(
    const kp::vector<const Polyline*>& polylines, double margin, Rect2& rect, float& areaRatio);

} // namespace kpGeom
