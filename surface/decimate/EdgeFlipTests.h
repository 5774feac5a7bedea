#pragma once

#include <kpLinear/Point.h>

namespace kpGeom::flip {

// The flip criteria of MeshEdgeSwapper on the positions of an edge's corners, for callers that hold them already:
// the edge a → b of triangle (a, b, c) whose twin lies in triangle (b, a, d), flipped to c–d. Each answers
// whether its criterion lets the edge flip, as `MeshEdgeSwapper::minimizeOppositeAngleSum` and
// `MeshEdgeSwapper::preventFoldover` answer for an edge with these corners.

/// Whether the flip strictly lowers the sum of the angles opposite the edge.
bool lowersOppositeAngleSum(
    const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& d);

/// Whether the new triangles (c, d, b) and (a, d, c) both have a normal and make an angle of at most pi/2.
bool keepsFacing(
    const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& d);

} // namespace kpGeom::flip
