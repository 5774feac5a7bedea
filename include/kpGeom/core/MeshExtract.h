#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>

namespace kpGeom {

/// Replaces `destination` by the part of `source` that `subset` names: vertex k of the destination is source
/// vertex `subset.vertices()[k]`, with all its channels (and their flags), and triangle k is source triangle
/// `subset.triangles()[k]`, its corners renumbered to match. Nothing else is copied: the destination ends with no
/// triangle normals, lines, line strips, strips, fans or polygons, no channel that the source lacks, and clear
/// selections. It then sends a `structureChanged` notice marked `vertexAttribsModified` for every channel but
/// the positions. Linear in the subset and the source's vertex count.
///
/// @throws std::invalid_argument if `destination` is `source`, if the subset names a vertex or triangle that the
///         source does not have, or if a listed triangle has a corner that the vertex list lacks; nothing is then
///         changed
KPGEOM_API void meshExtract(CompactMesh& destination, const CompactMesh& source, const MeshSubset& subset);

/// `meshExtract` of the selected vertices and triangles of `source`, in ascending order
/// (`meshSubsetFromSelection`). Every corner of a selected triangle must be selected.
KPGEOM_API void meshExtract(CompactMesh& destination, const CompactMesh& source);

} // namespace kpGeom
