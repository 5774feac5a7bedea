#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>

// Planes fitted to points. All functions run on the calling thread, allocate nothing and keep no state; each is
// linear in the number of points.

namespace kpGeom {

class PointMesh;

/// Fits a plane to the n points: through their centroid, with a normal found by eliminating their centred
/// scatter matrix (the sums of (p[i] − c[i])·(p[j] − c[j])), which also tells how many directions they span.
/// A pivot below `kpLinear::epsilonTol` (squared lengths) counts as zero. The plane is always written.
///
/// @return the rank found:
/// - 0: the points coincide (or n is not positive); the normal is (0, 0, 1), the point the centroid (the origin
///   for no points);
/// - 1: the points lie on a line; the normal is perpendicular to it;
/// - 2: the points span a plane or more. Points on a plane give its normal. Points that spread in all three
///   directions get the least-squares regression of one coordinate, chosen by the pivoting, on the other two:
///   not the plane of least perpendicular distance.
KPGEOM_API int fit(int n, const kpLinear::Point* points, kpLinear::Plane& plane);

/// `fit` over the vertices of the mesh, widened to doubles.
KPGEOM_API int fit(const PointMesh& mesh, kpLinear::Plane& plane);

/// Fits the plane through the first and the last of the n points that best follows the points between them: of
/// the planes that contain the line through the two ends, the one across which the other points spread least.
///
/// With n at most 2, or equal ends, the plane is the origin with a zero (invalid) normal. When the other points
/// all lie on the line, the plane is one of those through it.
KPGEOM_API void fitWithEndsOnPlane(int n, const kpLinear::Point* points, kpLinear::Plane& plane);

/// Whether the points lie on one plane: whether each lies within `tolerance` of the plane that `fit` gives (a
/// distance equal to the tolerance passes). Fewer than three points are not planar; three with finite coordinates
/// are, without a test. Collinear and coincident points are planar. `plane` receives the fitted plane when the
/// result is true and is left as it is otherwise.
KPGEOM_API bool recognizePlane(const kp::vector<kpLinear::Point>& points, kpLinear::Plane& plane, double tolerance);

/// `recognizePlane` over the vertices of the mesh, widened to doubles.
KPGEOM_API bool recognizePlane(const PointMesh& mesh, kpLinear::Plane& plane, double tolerance);

} // namespace kpGeom
