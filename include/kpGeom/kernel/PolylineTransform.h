#pragma once

#include <kp/Export.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// Moves every vertex of the polyline by `transform` (points on the left); the parameters stay. Tells the polyline
/// once, through `Polyline::modified`. Linear in the vertices.
KPGEOM_API void polylineTransform(Polyline& polyline, const kpLinear::AffineMatrix& transform);

} // namespace kpGeom
