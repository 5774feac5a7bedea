#pragma once

#include <kp/Export.h>
#include <kpLinear/Plane.h>
#include <kpMesh/TopoMesh.h>

// Simple shapes built straight into a half-edge mesh. A shape in the plane of an axis a lies in the coordinates
// (a + 1) mod 3 and (a + 2) mod 3, with coordinate a constant, as for the indexed primitives.

namespace kpGeom {

/// Adds the cube [v[0], v[1]]³ to `mesh` as six quadrilaterals on eight new vertices: vertex i (in creation order)
/// has x = v[1] when bit 0 of i is set, y = v[1] for bit 1 and z = v[1] for bit 2, otherwise v[0]. The faces are
/// (0, 1, 5, 4), (1, 3, 7, 5), (3, 2, 6, 7), (2, 0, 4, 6), (4, 5, 7, 6), (0, 2, 3, 1), facing outward for
/// v[0] < v[1]. Twins are not linked: run `meshTwin` when they are needed. Sends a `TopoMeshModification` of
/// type 1.
KPGEOM_API void constructQuadCube(const float v[2], TopoMesh& mesh);

/// Adds one quadrilateral to `mesh` at coordinate `axis` = `height`: new vertex k lies at (r1[k & 1], r2[k >> 1])
/// in the axis plane, and the face is (0, 1, 3, 2), facing +axis when both ranges run low to high. Twins are not
/// linked. Sends a `TopoMeshModification` of type 1.
/// @throws std::invalid_argument if `axis` is not 0, 1 or 2
KPGEOM_API void constructRectangle(const float r1[2], const float r2[2], float height, int axis, TopoMesh& mesh);

/// The rectangle with `r` for both ranges.
/// @throws std::invalid_argument if `axis` is not 0, 1 or 2
KPGEOM_API void constructSquare(const float r[2], float height, int axis, TopoMesh& mesh);

/// A new closed mesh of quadrilaterals on the sphere of `radius` about the origin O of `frame`, made by refining
/// an octahedron `levels` times; the caller owns it.
///
/// The octahedron has the vertices O + rN, O − rN, O + rU, O − rU, O + rV, O − rV (N the frame's normal, U and V
/// its directions made unit) and eight triangles facing outward; with `levels` < 1 it is the result. Each
/// refinement turns every face of k corners into k quadrilaterals (corner, edge midpoint, face centre, edge
/// midpoint) and moves the new vertices onto the sphere, so that after L >= 1 levels there are 24·4^(L−1)
/// quadrilaterals and 24·4^(L−1) + 2 vertices. Twins are linked throughout. No change notice is sent. Linear in
/// the result, which grows fourfold per level.
KPGEOM_API TopoMesh* constructSubdividedOctahedron(const kpLinear::ParamPlane& frame, int levels, double radius);

} // namespace kpGeom
