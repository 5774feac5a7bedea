#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Frustum.h>

// Tests of points, boxes and segments against a view frustum. A point is inside when it is below or on all six
// planes (their normals point out). All are pure functions that take constant time.

namespace kpGeom {

/// Whether p lies on or inside all six planes of the frustum, exactly.
KPGEOM_API bool contains(const Frustum& frustum, const kpLinear::Point& p);

/// Whether p lies above none of the six planes by more than `kpLinear::epsilonTol`: `contains` with a tolerance.
KPGEOM_API bool pointFrustumIntersect(const kpLinear::Point& p, const Frustum& frustum);

/// Whether the box and the frustum may meet: false only when the eight frustum corners all lie beyond one face
/// of the box, or the eight box corners all lie above one frustum plane. Conservative: a box that misses the
/// frustum only past one of its edges still passes, but a box that meets it always does.
KPGEOM_API bool intersects(const BoundingBox& box, const Frustum& frustum);

/// Whether the segment from a to b meets the frustum. When one end lies inside (within `kpLinear::epsilonTol`
/// of every plane), `hit` becomes that end, a if both are; otherwise `hit` becomes a point where the segment
/// crosses a face: that of the first of the twelve face triangles, in the order of `Frustum::faceCorners`, two
/// per face, that the segment passes, not necessarily the nearest to a. `hit` is written only when the result is
/// true. A segment with both ends above one plane misses at once.
KPGEOM_API bool lineFrustumIntersect(
    const kpLinear::PointFlt& a, const kpLinear::PointFlt& b, const Frustum& frustum, kpLinear::PointFlt& hit);

/// `lineFrustumIntersect` without the point.
KPGEOM_API bool lineFrustumIntersect(const kpLinear::PointFlt& a, const kpLinear::PointFlt& b, const Frustum& frustum);

} // namespace kpGeom
