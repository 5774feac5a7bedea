#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

// The common part of two 2D polygons, and of a sector and a polygon (see PointInSector.h for sectors). Polygons
// are closed `Polyline2d`s: their last vertex repeats their first.

namespace kpGeom {

/// How two polygons meet.
enum EPolygonsIntersection {
    ePolygonsInvalid = 0,
    ePolygonsDisjoint = 1,
    eSecondInsideFirst = 2,
    eFirstInsideSecond = 3,
    ePolygonsCoincide = 4,
    ePolygonsOverlap = 5,
};

/// How a sector meets a polygon. The value 0 is never produced.
enum ESectorPolygonIntersection {
    eDegenerateSector = 1,
    eDegeneratePolygon = 2,
    eSectorMissesPolygon = 3,
    eSectorOverlapsPolygon = 4,
    eSectorTouchesPolygon = 5,
};

/// The common part of two polygons, and how they meet.
///
/// The common boundary is traced from the stretches of each boundary that lie inside the other and the
/// stretches that the two share running the same way, starting at the first polygon's vertex 0 when that lies on
/// it; the result runs the way the first polygon does, whatever the second's orientation. Where the boundaries
/// only touch, in points or along edges from either side, there is no common part. Points within tol count as
/// one, and a polygon lies in the other when none of its vertices is outside it (within 1e-6); then:
///
/// - both lie in each other: `ePolygonsCoincide`, `result` = first;
/// - only one lies in the other: `eSecondInsideFirst` or `eFirstInsideSecond`, `result` = the inner one;
/// - otherwise a common boundary of three or more points gives `ePolygonsOverlap` with `result` = that boundary
///   as a polygon, parameters 0, 1, 2, ...; none gives `ePolygonsDisjoint` with an empty `result`.
///
/// For polygons that are not convex the common part may have several pieces; `result` is then the one met first
/// along the first polygon. A polygon with fewer than four vertices, not closed, with a bounding box without area
/// or with a coordinate that is not finite gives `ePolygonsInvalid` and leaves `result` as it was.
/// O(n·m) in the vertices of the two, plus O(k·(n + m)) for k crossings.
KPGEOM_API void intersectPolygons(
    const Polyline2d& first, const Polyline2d& second, EPolygonsIntersection& out, Polyline2d& result, double tol);

/// The common part of the sector from `apex` between the directions d0 and d1 and a polygon.
///
/// The common boundary is traced as by `intersectPolygons`, the sector being cut off far around the polygon: along
/// the polygon inside the sector and along the rays inside the polygon, running as the polygon does and starting at
/// its vertex 0 when that lies on it. Points within 1e-6 count as one. A reflex sector can cut a polygon in two;
/// the piece met first along the polygon is then the result. An open polygon is read as closed.
///
/// - A common part with area: `eSectorOverlapsPolygon`, `result` its boundary as a closed polygon with the
///   parameters 1, 2, ..., count + 1. `result` is written only in this case.
/// - Boundaries that meet without a common area (at points, along an edge from outside, or a sector of no angle
///   across the polygon): `eSectorTouchesPolygon`. Otherwise `eSectorMissesPolygon`.
/// - A direction shorter than `epsilonTol` or an apex that is not finite: `eDegenerateSector`; a polygon of fewer
///   than three vertices, with a bounding box without area or a coordinate that is not finite:
///   `eDegeneratePolygon`.
///
/// `tol` takes no part. O(n) in the vertices, plus O(k·n) for k crossings.
KPGEOM_API void isSectorPolygonIntersect(const kpLinear::Point2& apex, const kpLinear::Vector2& d0,
    const kpLinear::Vector2& d1, const Polyline2d& polygon, ESectorPolygonIntersection& out, Polyline2d& result,
    double tol);

} // namespace kpGeom
