#pragma once

#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Deletes the triangles marked in `found` (a bit vector of the triangle count), with the vertices that only
/// they used, through `MeshDeleteSelected`; when every triangle is marked, vertices that no triangle used stay all
/// the same. The user's own selections are no request to delete: they are set
/// aside for the deletion and afterwards given back on the elements that survived, renumbered. Does nothing
/// when no bit is set. Linear in the mesh.
void deleteFoundTriangles(CompactMesh& mesh, const MeshAdjTris& adjTris, const BitVector& found);

} // namespace kpGeom
