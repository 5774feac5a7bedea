#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>

// Whether a point lies in a triangle, in 2D (float) and in 3D (double). All of them count the border as inside.

namespace kpGeom {

/// Whether p lies in the triangle abc or on its border, and where: p = a + v·(b − a) + u·(c − a).
///
/// A triangle too small to decide on is degenerate: one whose first side has no x extent (below `epsilonTolFlt`)
/// while its second side has none either or its first side has no y extent, or else one whose doubled area is
/// below `epsilonTolFlt`. It gives false with u = v = 1/3. The sides of p are decided on the signs of exact
/// sub-areas, so that a point on a side is always inside, whatever the rounding of u and v. Constant time.
KPGEOM_API bool isPointInTriangleDefinitive(const kpLinear::Point2Flt& p, const kpLinear::Point2Flt& a,
    const kpLinear::Point2Flt& b, const kpLinear::Point2Flt& c, float& u, float& v);

/// Whether p lies in the triangle abc or on its border, with no tolerance: p = a + v·(b − a) + u·(c − a).
///
/// Only a triangle of exactly zero area is degenerate: it gives false and writes neither output. Otherwise u is
/// written; when it lies outside [0, 1] the result is false and v is left as it was, else v is written too.
/// Constant time.
KPGEOM_API bool isPointInTriangleInclusive(const kpLinear::Point2Flt& p, const kpLinear::Point2Flt& a,
    const kpLinear::Point2Flt& b, const kpLinear::Point2Flt& c, float& u, float& v);

/// Whether p lies in the triangle abc or on its border, judged by the sides of the triangle: the same as the form
/// with an area normal, with ½·(b − a) × (c − a).
KPGEOM_API bool isPointInTriangleInclusive(
    const kpLinear::Point& p, const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c);

/// Whether p lies in the triangle abc or on its border, given the triangle's area normal (the normal scaled to the
/// triangle's area).
///
/// Each corner gets the weight |sub-area| / |areaNormal| of the triangle that p forms with the opposite side, taken
/// negative when that sub-triangle turns against the normal (or has no area). p is inside unless some weight is
/// below −1e-5. The weights need not sum to 1: a point off the plane is judged by the side of each edge that its
/// projection lies on, and its height only widens the sub-areas. The length of `areaNormal` is taken as the area,
/// so a normal of another length scales the 1e-5 band. A triangle without area (a zero or non-finite normal)
/// holds no point. Constant time.
KPGEOM_API bool isPointInTriangleInclusive(const kpLinear::Point& p, const kpLinear::Point& a, const kpLinear::Point& b,
    const kpLinear::Point& c, const kpLinear::Vector& areaNormal);

} // namespace kpGeom
