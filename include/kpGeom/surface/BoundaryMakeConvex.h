#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/CompactMesh.h>

// Filling the notches of a boundary loop with new triangles, so that the boundary, seen in the plane of the
// triangle on each boundary edge, turns only one way: towards the mesh.
//
// A corner of the loop is concave when its outgoing edge turns to the side away from the triangle of its incoming
// edge by more than an angle limit. Concave corners are cut off pass by pass (a corner's plane is the one of the
// triangle on its incoming edge in the first pass, kept for later passes); every stretch of the loop between two
// corners that stay (a pocket) is then triangulated (`triangulatePolygon`) and its triangles, wound against the
// triangulation so that they face the way the mesh does, are appended to the mesh. A corner whose incoming edge
// runs against the winding of every triangle there has no plane and is never concave.
//
// The mesh is changed in place: triangles are only appended, never removed, and no vertex is added. Each pass is
// linear in the loop; a pocket of c vertices costs c³ to triangulate.

namespace kpGeom {

/// Makes the one boundary loop of `mesh` convex, with no angle limit (every corner that turns away at all is
/// cut) and passes until one cuts nothing.
///
/// `kept` receives the vertex indices of the corners that stay, in loop order. The mesh sends a
/// `MeshModification` of type `structureChanged` without maps, also when no triangle was added.
///
/// @return 0 when done; -1, with the mesh and `kept` unchanged, when the mesh has no loop or more than one, or
///         when every corner was cut away
KPGEOM_API int meshBoundaryMakeConvex(CompactMesh& mesh, kp::vector<int>& kept);

/// Makes each boundary loop of more than 32 vertices convex in two passes at most, cutting only corners that turn
/// away by more than pi/8 (22.5 degrees).
///
/// The loops are taken in the order of the boundary list of the mesh as it is at the call; each one is then read
/// from the list of the mesh as it is after the loops before it were changed, so that loop i of the call may be
/// another loop by then, and a loop index beyond that list ends the work. `kept` holds the corners of the last
/// loop treated; each loop treated sends its own change notice.
///
/// @return 0 when done; -1 at the first loop whose every corner was cut away (that loop is unchanged, the loops
///         before it stay changed)
KPGEOM_API int meshBoundaryMakeConvexForZeDuzo(CompactMesh& mesh, kp::vector<int>& kept);

} // namespace kpGeom
