#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

#include <cstdint>

// Where a 2D point lies with respect to a polygon. A closed point list repeats its first point as its last: m
// points give the m − 1 edges (i, i + 1).

namespace kpGeom {

/// Where a point lies with respect to a polygon.
enum pointPolygonRelation : std::int32_t {
    ePointInside = 0,
    ePointOnBoundary = 1,
    ePointOutside = 2,
};

/// Whether `point` lies inside the polygon, exactly, by the parity of the boundary crossings right of it (the
/// even-odd rule).
///
/// `polygon` holds n + 1 points, the last repeating the first, for the n edges (i, i + 1). Fewer than three edges
/// give false. A point on an edge level with it is inside. Any other edge counts where it crosses the point's
/// height at or right of the point: a point on a square's left edge is outside, on its right edge inside, so
/// that a point on an edge shared by two polygons lies in one of them. A vertex level with the point counts as
/// lying below it, so that a boundary that passes through the vertex's height crosses once and one that turns
/// back there crosses twice or not at all. The coordinates are compared in double, where the differences of float
/// coordinates and their products are exact. O(n).
KPGEOM_API bool pointPolygonIntersect2D(const float point[2], const float polygon[][2], int n);

/// Whether p lies on the segment ab within `tol`: nearer than tol to its line, and no farther than tol beyond
/// either end along it. A segment of zero length is the point a, within tol. Constant time.
KPGEOM_API bool isPointOnEdge(
    const kpLinear::Point2& a, const kpLinear::Point2& b, const kpLinear::Point2& p, double tol);

/// Classifies p against the polygon of a closed point list: on the boundary when `isPointOnEdge` holds for an
/// edge, else inside or outside by the even-odd rule. A list of fewer than two points has no edges: p is outside.
/// O(m).
KPGEOM_API void isPointInPolygon(
    const kpLinear::Point2& p, const kp::vector<kpLinear::Point2>& polygon, pointPolygonRelation& out, double tol);

/// Classifies p against a polygon, as `isPointInPolygon`; an open polyline is read as closed by the edge from its
/// last vertex back to its first. A point farther than tol outside the bounding box is outside at once. O(n).
KPGEOM_API void intersectPointWithPolygon(
    const kpLinear::Point2& p, const Polyline2d& polygon, pointPolygonRelation& out, double tol);

} // namespace kpGeom
