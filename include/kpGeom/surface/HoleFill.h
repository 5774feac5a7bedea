#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpUtil/Progress.h>

namespace kpGeom {

/// How far hole filling goes. A value outside the enumeration counts as `Fair`.
enum class HoleQuality {
    /// Triangulate each loop with its own vertices only.
    Triangulate = 0,
    /// Then split the patch at face centroids, with edge flips towards Delaunay triangles, until its triangles
    /// are as large as the edges around the hole.
    Refine = 1,
    /// Then move the new vertices so that the patch continues the surface smoothly: the bi-Laplacian of the
    /// umbrella operator vanishes at each of them, with every other vertex held.
    Fair = 2,
};

/// Closes the listed boundary loops of `mesh` with new triangles, and returns the number of holes closed.
///
/// `holes` lists indices of `boundaries`; `adjTris`, `adjVertices` and `boundaries` must describe `mesh` as it is
/// now. Each hole is triangulated from its loop (`triangulatePolygon`, avoiding diagonals that are edges of the
/// mesh already), its triangles wound as the surface around it. With `Refine` and `Fair` the patch is refined:
/// a face is split at its centroid while every corner lies farther than the local edge length (the mean edge
/// length at a loop vertex, the mean of the corners' at a new vertex) from the centroid, scaled by 1/sqrt(2), and
/// the edges inside the patch are flipped where that lowers the sum of their opposite angles. The refinement of one
/// hole stops after 100 passes or once it has made many times the vertices that the patch's area asks for at the
/// loop's mean edge length, whichever comes first; a converging run needs a few passes. With `Fair` the new
/// vertices are then faired (see `HoleQuality::Fair`) by a conjugate-gradient solve of at most three steps per
/// unknown, whose last iterate is taken also when it has not converged.
///
/// All holes are edited in one half-edge copy of the region around them (`MeshModifyRep`: the triangles with two
/// loop corners and two rings more), written back once at the end; the new vertices come after the others and
/// have zero channels, and the mesh's selections are left clear, as every edit through `MeshModifyRep` leaves
/// them. Where fans of triangles touch at a vertex, the table's loop may run round several holes, going on in
/// another fan there, or stop there; each listed loop closes every simple cycle of the boundary that its steps lie
/// on (and, for a loop that stops, the step where it stopped), as long as the cycle passes vertices of listed loops
/// only. A hole counts as filled when one of its cycles is closed. A cycle is skipped when it has fewer than three
/// vertices or is no longer a boundary because an earlier hole of the call filled it, when its triangulation would
/// repeat an edge of the mesh, or when it has more than 46340 vertices (the table of its diagonals would outgrow an
/// int). Where the loop runs through two vertices at the same
/// position and one of them is the tip of a lone triangle, that triangle and its tip are deleted first; when a
/// lone triangle hangs there by itself (all its corners lone), the hole is skipped.
///
/// `progress` rises to 1 over the holes, each hole taking a share as long as its loop, and carries the caption
/// "Filling hole %d of %d". Cancelling it abandons the whole call: the result is 0 and the mesh is unchanged, also
/// for the holes already closed. No notice is sent when no hole was closed.
///
/// Cost: the region's extraction and merge, then per hole cubic time and quadratic memory in the loop length
/// for the triangulation, plus the refinement and solve, which follow the patch's size.
///
/// @throws std::invalid_argument if `adjTris` or `adjVertices` does not have the mesh's vertex count, if `holes`
///         names no loop of `boundaries`, or a listed loop names a vertex that the mesh does not have
KPGEOM_API int meshHoleFill(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
    const MeshBoundaries& boundaries, const kp::list<int>& holes, HoleQuality quality, kpUtil::Progress& progress);

} // namespace kpGeom
