#pragma once

#include <kp/Export.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// Where a circle meets a plane. The circle lies in the plane `circle` about its point, with the given radius, and
/// its axis is that plane's normal.
///
/// Returns the number of points written to `out`, which must hold two:
/// - 0 when the planes are parallel (or one of them is invalid), or the circle stays clear of the plane;
/// - 1 when the plane touches the circle: its distance from the line where the planes meet, taken from the
///   centre, is the radius within `kpLinear::epsilonTol`; both points are then the touching point;
/// - 2 when the plane cuts the circle in out[0] and out[1]; out[0] lies farther than out[1] along the circle
///   plane's normal × the other plane's normal.
///
/// Nothing is written for 0. Pure; constant time.
KPGEOM_API int circlePlaneIntersect(
    const kpLinear::Plane& circle, double radius, const kpLinear::Plane& plane, kpLinear::Point* out);

} // namespace kpGeom
