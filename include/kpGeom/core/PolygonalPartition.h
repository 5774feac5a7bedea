#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/Remap.h>

// Repairing a partition of a mesh whose triangles come from polygons, so that no polygon is cut apart.

namespace kpGeom {

/// Moves the triangles of every polygon that `subsets` cut apart into one subset, then splits every subset
/// into its edge-connected pieces.
///
/// `polygonOfTriangle` maps each triangle of `mesh` to its polygon; polygons 0 to `mesh.getNumPolys()` - 1 are
/// looked at. A polygon whose triangles lie in several subsets goes whole to the subset of its first triangle in
/// ascending order (the subsets of a polygon are taken in the order its triangles first reach them); from each
/// other subset its triangles leave in ascending order, each swapped with the last entry of that subset's list and
/// appended to the receiving list. When no polygon moved, the result is `subsets` itself: the same subsets in the
/// same order. Otherwise every list that kept a triangle becomes, in subset order, one new subset per
/// edge-connected piece: a piece grows breadth-first over `triAdjTris` from the first triangle of the list not yet
/// in a piece, lists its triangles in the order it reached them and its vertices in ascending order.
///
/// The subsets should hold every triangle of a polygon once. A triangle that they hold twice counts for the last
/// subset that lists it; one that they leave out stays out.
///
/// `triAdjTris` must describe `mesh`. Linear in the triangles and the adjacency, plus n log n in the triangles of
/// each polygon that moves and in the corners of each piece.
/// @throws std::invalid_argument if `polygonOfTriangle` or `triAdjTris` is not sized to the triangles of `mesh`,
///         or a subset lists a triangle that `mesh` does not have
KPGEOM_API kp::list<kp::Reference<MeshSubset>> polygonalPartition(const CompactMesh& mesh,
    const Remap& polygonOfTriangle, const MeshTriAdjTris& triAdjTris,
    const kp::list<kp::Reference<MeshSubset>>& subsets);

} // namespace kpGeom
