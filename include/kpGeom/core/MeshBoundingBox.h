#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kpGeom/core/MeshPlacement.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointMesh.h>

// Axis-aligned boxes of a mesh's vertices, of placed meshes, and of the triangles around each vertex. A
// coordinate that is NaN extends no box; a box of nothing is the empty box of `BoundingBox::setInvalid`.

namespace kpGeom {

/// The box of every vertex of `mesh`, written over `box`. Large meshes are split over asynchronous tasks, one per
/// 10,000 vertices up to the shared pool's thread count; the box is the same however it is split. Linear.
KPGEOM_API void meshBoundingBox(const PointMesh& mesh, BoundingBox& box);
/// The box of the vertices whose bit is set in `selection`, or of every vertex when it is null.
/// @throws std::invalid_argument if `selection` is not sized to the vertex count
KPGEOM_API void meshBoundingBox(const PointMesh& mesh, const BitVector* selection, BoundingBox& box);
/// The box of every vertex: `minimum` and `maximum` receive three doubles each.
/// @throws std::invalid_argument if either pointer is null
KPGEOM_API void meshBoundingBox(const PointMesh& mesh, double* minimum, double* maximum);

/// The box that holds every placed mesh: the box of each mesh's vertices mapped by its matrix
/// (`BoundingBox::transform`). Placements without a mesh add nothing. Linear in the vertices.
KPGEOM_API void arrangementBoundingBox(const kp::list<MeshPlacement>& placements, BoundingBox& box);

/// For every vertex v, `boxes[v]` becomes the box of all corners of the triangles around v (the set of v in
/// `adjTris`); the empty box for a vertex without triangles. `boxes` holds one box per vertex. On the calling
/// thread; linear in the size of `adjTris`.
/// @throws std::invalid_argument if `adjTris` is not sized to the vertex count, or `boxes` is null for a mesh
///         with vertices
KPGEOM_API void meshComputeNeighbourBBoxes(const CompactMesh& mesh, const MeshAdjTris& adjTris, BoundingBox* boxes);

} // namespace kpGeom
