#pragma once

#include <kp/Export.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>

namespace kpGeom {

/// Blends two surface points of `mesh` into w0·p0 + w1·p1 (the weights as given, not normalised) and places the
/// blend on a triangle that the two points share, as the nearest point of that closed triangle.
///
/// The shared triangle comes from a local half-edge patch of the triangles around the corners of the two given
/// triangles: each point is snapped within `tolerance` (a distance) to a corner or an edge of its triangle, and
/// the first triangle of the first point's vertex fan, edge or face that the second point also lies on is taken.
/// Points on one triangle, or on two triangles at a corner or an edge that both lie on, therefore share one;
/// otherwise, and when a coordinate is the empty one, the result is the empty coordinate (triangle -1). A
/// triangle with a repeated corner takes no part in the patch.
///
/// `adjacency` must be the table of `mesh` as it is now. The cost follows the valences of the six corners, not
/// the size of the mesh.
/// @throws std::invalid_argument if `adjacency` has another vertex count than `mesh`, or a coordinate names a
///         triangle that `mesh` does not have
KPGEOM_API MeshCoord meshCoordInterpolate(const CompactMesh& mesh, const MeshAdjTris& adjacency, double w0,
    const MeshCoord& c0, double w1, const MeshCoord& c1, double tolerance);

} // namespace kpGeom
