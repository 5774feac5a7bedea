#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>

namespace kpGeom {

/// Closes the gaps between open boundaries of `mesh` that run along each other within `tolerance`: the edges of
/// surface patches that were meshed apart, with different vertices along their common edges, become one surface.
///
/// The chosen boundary loops are sampled at a fifth of the tolerance (a loop of fewer than ten samples is left
/// out) and the stretches where two different loops run along each other within the
/// tolerance become seams (see `MeshLineTopology`); a stretch shorter than twice the tolerance is no seam, nor are
/// boundaries that only cross (their sides not nearly parallel), and a loop is never stitched to itself. Where
/// patches share a vertex by index, so that fans of triangles touch there, each loop is followed in the fan it came
/// in by (the table's loop, which may go on in another fan or stop there, stands for the loops that its steps lie
/// on), and each fan has a vertex of its own while the seams are zipped; the copies that no seam joins again are
/// joined afterwards, so the patches still share that vertex. When some patches face the wrong way for their seams,
/// each such patch (a component of triangles joined through shared vertices) is turned over once and the search runs
/// again; a second run that still asks for reversals fails. Then every seam is zipped (`MeshStitchSeam`): the vertices
/// of the side with fewer edges move onto the other side, whose edges are split where needed, and the two sides are
/// joined. Seam ends that fall inside a boundary edge split that edge. Only two rings of triangles around the
/// boundaries are rebuilt; every other triangle and vertex keeps its index order and values.
///
/// `tolerance` is a distance. `seamTolerance` is a fraction of an edge's length within which a vertex of one side
/// snaps onto a vertex of the other instead of splitting an edge (0.1 is a fair choice).
///
/// A seam that cannot be zipped (its two ends meet in one vertex on a side, or its ends do not lie on one loop) is
/// skipped and the call still succeeds: look at the remaining boundaries to see what was closed. A seam end that
/// falls within a sample of a vertex is that vertex. The mesh sends its own change notices; cached data of it is stale
/// afterwards. Both selections are left clear on success and as they were otherwise. Near linear in the boundaries'
/// samples plus the triangles around them.
///
/// @return true when the stitch was made and written into the mesh; false, with the mesh whole and unchanged but
///         for patches turned over, when fewer than two chosen loops are long enough, `tolerance` is not positive
///         and finite or so small that the samples would be too many, no consistent orientation exists, or the
///         second run still finds patches facing the wrong way
/// @throws std::invalid_argument if `adjTris` or `boundaries` is null or does not describe `mesh`
KPGEOM_API bool meshStitch(CompactMesh& mesh, kp::Reference<const MeshAdjTris> adjTris,
    kp::Reference<const MeshBoundaries> boundaries, const kp::vector<int>& chosen, double tolerance,
    double seamTolerance);

/// `meshStitch` of every loop of `boundaries`.
KPGEOM_API bool meshStitch(CompactMesh& mesh, kp::Reference<const MeshAdjTris> adjTris,
    kp::Reference<const MeshBoundaries> boundaries, double tolerance, double seamTolerance);

} // namespace kpGeom
