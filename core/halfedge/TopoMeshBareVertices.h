#pragma once

#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// Deletes the vertices of `candidates` that no face uses any more, after faces were deleted, and inserts each into
/// `removed` when given.
///
/// Deleting a face can leave a vertex without its half-edge where two fans touch, although the other fan still
/// starts there; such a vertex gets one of those half-edges back and stays. One pass over the mesh's half-edges.
void deleteBareVertices(
    TopoMesh& mesh, const kp::vector<TopoMeshVertex>& candidates, kp::unordered_set<TopoMeshVertex>* removed);

} // namespace kpGeom
