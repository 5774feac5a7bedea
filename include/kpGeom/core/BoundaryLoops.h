#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/Remap.h>
#include <kpMesh/TopoMesh.h>

// The boundary loops of a triangle mesh: the chains of edges that only one triangle uses, each traversed in the
// winding of that triangle. Hole filling, offsetting, flattening, stitching and collars read them.
//
// An edge a -> b counts as a boundary edge when some triangle has it, no triangle has b -> a, and b is a boundary
// vertex: one whose neighbour count differs from its triangle count (around an interior vertex of a manifold mesh
// the two are equal; along a boundary there is one neighbour more). Two triangles that share an edge in the same
// direction therefore both leave it on the boundary.
//
// The adjacency tables passed in must be those of the mesh as it is now (`Adjacency.h`).

namespace kpGeom {

/// The walking steps of the boundary loops, for callers that follow a boundary on their own.
namespace Boundary {

/// The vertex that follows `vertex` in the corner order of `triangle`: the corner after the first corner that is
/// `vertex`. -1 when `vertex` is no corner of it.
KPGEOM_API int findEdge(int vertex, const MeshTriangle& triangle);

/// Whether some triangle around `a` has `b` right after `a` in its corner order: the directed edge a -> b.
/// Linear in the valence of `a`.
KPGEOM_API bool hasEdge(const CompactMesh& mesh, const MeshAdjTris& adjTris, int a, int b);

/// Whether a boundary edge leaves `vertex`; `next` then receives its far end. Of several, the one of the first
/// triangle in `adjTris` order is taken. When none leaves, `next` holds the far end of the last triangle tried (or
/// is untouched when `vertex` has no triangle). Costs the valences of `vertex` and its neighbours.
KPGEOM_API bool walkBoundary(
    int vertex, int& next, const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices);

} // namespace Boundary

/// Replaces the loops of `boundaries` by the boundary loops of `mesh`, each a sequence of vertex indices whose
/// first vertex is not repeated at its end.
///
/// The vertices are scanned in ascending order and each walk follows boundary edges from the first vertex that no
/// earlier walk met, so loops come in ascending order of their start, and a loop starts at its lowest vertex unless
/// an earlier loop passed through one of its vertices. A walk ends when it comes back to a vertex already met
/// (its own start closes the loop) or at a vertex that no boundary edge leaves, which it does not list. Where two
/// fans of triangles touch at one vertex, the loop of the second fan therefore stops before that vertex and does
/// not close: callers must cope with a loop whose last vertex is not joined to its first. A mesh without boundary
/// gives no loops.
///
/// Each vertex is walked at most once; a step costs the valences of the vertex and of the candidate neighbour.
/// @throws std::invalid_argument if a table has another vertex count than `mesh`
KPGEOM_API void meshComputeBoundary(const CompactMesh& mesh, const MeshAdjTris& adjTris,
    const MeshAdjVertices& adjVertices, MeshBoundaries& boundaries);

/// Replaces the loops of `boundaries` by the loops around the triangles of one part of a partitioned mesh,
/// including the borders that the part shares with other parts.
///
/// `triangleParts` maps every triangle to its part number; a vertex whose set in `vertexParts` has two or more
/// elements counts as lying on a border between parts. The walks start from the vertices of `subset` in its order
/// and follow only the triangles of part `part`; otherwise they behave as those of `meshComputeBoundary`.
/// @throws std::invalid_argument if a table has another vertex count than `mesh`, `triangleParts` another domain
///         than its triangle count, or `subset` lists a vertex that `mesh` does not have
KPGEOM_API void meshComputeSubsetBoundary(const CompactMesh& mesh, const MeshSubset& subset, int part,
    const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices, const ArrayOfSets& vertexParts,
    const Remap& triangleParts, MeshBoundaries& boundaries);

/// Replaces `loops` by the boundary half-edges of `mesh` (those without a twin), one vector per loop in walking
/// order. Loops come in the order of their first half-edge in the mesh's half-edge list, and each starts there.
/// A mesh whose half-edges all have twins gives no loops.
///
/// Linear in the half-edges, with one hash lookup each; a walk that comes back to a half-edge already listed ends,
/// whatever the links.
KPGEOM_API void meshComputeBoundary(const TopoMesh& mesh, kp::vector<kp::vector<TopoMeshEdge>>& loops);

} // namespace kpGeom
