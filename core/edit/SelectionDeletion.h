#pragma once

#include <kp/Reference.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Remap.h>

namespace kpGeom {

/// The deletion behind `MeshDeleteSelected`, for a caller that already knows which vertices go: deletes the mesh's
/// selected triangles and the vertices of `doomed` (selected ones that no kept triangle uses), survivors in their
/// order; prints the deletion's lines when `told`; clears both selections; sets `vertexMap` to the map of the
/// vertices; then sends the `structureChanged` notice with both maps, marked `uvsValid` when the mesh has texture
/// coordinates.
void deleteSelection(CompactMesh& mesh, const BitVector& doomed, bool told, kp::Reference<Remap>& vertexMap);

} // namespace kpGeom
