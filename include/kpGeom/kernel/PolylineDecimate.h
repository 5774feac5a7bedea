#pragma once

#include <kp/Export.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// Thins the polyline in place: removes interior vertices one at a time, always the one whose removal moves the
/// curve least, while that move stays below `tol`. The kept vertices keep their positions and parameters and their
/// order; the first and the last vertex always stay.
///
/// The move of removing a vertex is its error: the largest distance from the input vertices between its two
/// kept neighbours (those removed earlier included) to the infinite line through the neighbours, or to their
/// common point when they coincide, as the ends of a closed polyline do. Of equal errors the vertex that came first
/// in the input goes first. In the result every input vertex therefore lies nearer than `tol` to the line of the
/// kept segment it was removed from. A tol of 0 or less, or NaN, removes nothing; a vertex with a coordinate that is
/// not finite, and its neighbours while it is kept, are never removed.
///
/// Measuring a vertex is linear in the input vertices between its neighbours, and each removal measures the two
/// neighbours again; on top comes n log n for the order. Long stretches that go one vertex at a time, as on a
/// straight line of many vertices, thus cost up to quadratic time.
KPGEOM_API void decimate(Polyline& polyline, double tol);

} // namespace kpGeom
