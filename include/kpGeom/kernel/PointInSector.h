#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>

// A sector is the wedge swept counter-clockwise from the ray (apex, d0) to the ray (apex, d1). With
// d0 × d1 > 0 it is convex (less than a half plane), with d0 × d1 < 0 reflex (more than a half plane); d1 = −d0
// gives the half plane to the left of d0, and d1 = d0 the ray alone.

namespace kpGeom {

/// Where a point lies with respect to a sector.
enum EPointSectorIntersection {
    /// A direction is too short to give a ray.
    eSectorDegenerate = 0,
    ePointOutsideSector = 1,
    ePointInsideSector = 2,
    ePointOnSectorBorder = 3,
};

/// Classifies p against the sector from `apex` between the directions d0 and d1.
///
/// A direction shorter than `epsilonTol` gives `eSectorDegenerate`. A point within `tol` of the apex is on the
/// border, and so is a point on either ray, within `epsilonTol` of it. Only the directions of d0 and d1 count,
/// not their lengths. Directions whose angle has a sine below `epsilonTol` are parallel: the same direction makes
/// the sector its ray d0, opposite ones make it a half plane bounded by the whole line. A point with a coordinate
/// that is not finite is outside. Constant time.
KPGEOM_API void isPointInsideSector(const kpLinear::Point2& p, const kpLinear::Point2& apex,
    const kpLinear::Vector2& d0, const kpLinear::Vector2& d1, EPointSectorIntersection& out, double tol);

} // namespace kpGeom
