#pragma once

#include <kp/Export.h>
#include <kp/UnorderedSet.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// Deletes the faces of `faces` from `mesh` with their half-edges (`TopoMesh::deleteFace`); the twins of those
/// half-edges become boundary half-edges and the vertices stay, isolated when no face is left to them.
///
/// Each corner that keeps a face of its fan gets as its half-edge the first one of its fan, turning
/// counter-clockwise from its old half-edge, whose face survives; this choice does not depend on the order in
/// which the faces are deleted. The faces of each edge-connected group go breadth-first from the group's first
/// face in the set's order. Sends a `TopoMeshModification` of type 1, also for an empty set.
///
/// Linear in the half-edges of the faces and their corners' fans.
/// @throws std::invalid_argument if `faces` holds a null or deleted face; nothing is then changed
KPGEOM_API void deleteTopoMeshFaces(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces);

} // namespace kpGeom
