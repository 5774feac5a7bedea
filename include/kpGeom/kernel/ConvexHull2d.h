#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

// The convex hull of a set of 2D points.

namespace kpGeom {

/// The corners of the convex hull of `points`, counter-clockwise, as indices into `points`.
///
/// The hull starts at the lowest point (on equal y the one with the larger x) and keeps only strict corners:
/// points inside, on a hull edge, or repeated are left out. Of several points at one corner the first stands for
/// the start corner and the last for any other. Points with a coordinate that is not finite take no part.
///
/// Fewer than three points are returned as they are, 0 .. n − 1, with true (also for none). Otherwise the result
/// is true when the hull has at least two corners: collinear points give their two extreme points, and points
/// that all coincide give false with that one point alone. O(n log n).
KPGEOM_API bool convexHull2d(const kp::vector<kpLinear::Point2>& points, kp::vector<int>& hull);

/// The hull of `points` as in the index form, as the corner points themselves. `hull` is written only when the
/// result is true.
KPGEOM_API bool convexHull2d(const kp::vector<kpLinear::Point2>& points, kp::vector<kpLinear::Point2>& hull);

/// The hull of all vertices of the polylines, gathered polyline by polyline, as in the index form; the corners
/// come as points with z = 0. `hull` is written only when the result is true.
KPGEOM_API bool convexHull2d(const kp::vector<const Polyline2d*>& polylines, kp::vector<kpLinear::Point>& hull);

/// The hull of the (x, y) of all vertices of the polylines, gathered polyline by polyline, as in the index form;
/// the corners come as points with z = 0. `hull` is written only when the result is true.
KPGEOM_API bool convexHull2d(const kp::vector<const Polyline*>& polylines, kp::vector<kpLinear::Point>& hull);

} // namespace kpGeom
