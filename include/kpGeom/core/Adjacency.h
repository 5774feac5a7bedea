#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshTypes.h>

// The three adjacency tables of an indexed mesh and the small services on top of them. The order of the elements
// inside every set is part of the contract: boundary walks, components, selection growth and the checks visit
// neighbours in exactly this order, so which triangle they find first and where a loop starts follow from it.
//
// Every builder runs on the calling thread, keeps no state between calls, replaces the caller's table by a swap
// (the old contents go with the local table) and prints one timing line on `kpGeom::debugChannel()`. The
// triangles of the mesh must index its vertices, as every whole mesh does.

namespace kpGeom {

/// Fills `result` with the triangles around each vertex: set v lists, in ascending triangle index, every triangle
/// that has v as a corner, once per such corner (a triangle (a, a, b) is listed twice under a).
///
/// Two passes over the corners (a counting sort); allocates the table and one counter per vertex.
/// @throws std::length_error when the mesh has more corners than an int counts
KPGEOM_API void meshAdjTris(const CompactMesh& mesh, MeshAdjTris& result);

/// Fills `result` with the neighbours of each vertex: the distinct vertices other than v that share a triangle
/// with v, in the order of first appearance when the triangles of v are taken in `adjTris` order and the corners
/// of each in the order 0, 1, 2. An isolated vertex has no neighbour.
///
/// `adjTris` must be the table of `mesh` as it is now. One pass over the corner lists of every vertex, shared among
/// the pool's threads by ranges of vertices (the same table on every thread count), then a copy of each range's
/// records into one flat array. Repeated corners are recognised by marks over a window of indices around each
/// range, by the vertex's own short list beyond it, or by visit stamps for a vertex of many triangles, so the cost
/// is linear in the corners.
/// @throws std::invalid_argument if `adjTris` has another vertex count or another corner count than `mesh`
/// @throws std::length_error when the neighbour lists hold more entries than an int counts
KPGEOM_API void meshAdjVertices(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshAdjVertices& result);

/// Fills `result` with the triangles next to each triangle: set t lists, for the edges (corner 0, 1), (1, 2),
/// (2, 0) of t in this order, the other triangles that have the same unordered pair of vertices as an edge, in
/// ascending index within each edge. Orientation plays no part, and a triangle that shares two or three edges with
/// t is listed once per shared edge (two triangles on the same three vertices list each other three times).
///
/// Sorts the 3t edges by their vertex pair with two counting passes: linear in the corners, plus the output, which
/// is quadratic in the number of triangles on one edge.
/// @throws std::length_error when the mesh has more corners than an int counts
KPGEOM_API void meshTriAdjTris(const CompactMesh& mesh, MeshTriAdjTris& result);

/// Replaces `output` by the `count` triangles of `triangles`, all around `vertex`, in fan order: starting with the
/// first given triangle, each is followed by the first of the remaining ones that is wound consistently with it
/// across the edge that ends at `vertex` (the one with the directed edge from `vertex` to the corner before
/// `vertex` in the previous triangle). Where the fan breaks (a boundary, a neighbour wound the other way), it
/// continues with whatever triangle stands next.
///
/// `meshTriangles` is the mesh's triangle array, and every given triangle must have `vertex` as a corner.
/// Quadratic in `count`, which is the valence of one vertex.
KPGEOM_API void sortAdjTris(
    int vertex, int count, const int* triangles, const MeshTriangle* meshTriangles, kp::vector<int>& output);

/// Finds the triangle across edge `edge` (0, 1 or 2: from corner `edge` to the next corner) of `triangle`: the first
/// other triangle around the edge's first vertex, in `adjTris` order, that also has the edge's second vertex as a
/// corner. Orientation plays no part.
///
/// On success `adjacent` receives that triangle and `corner` the corner at which it has the second vertex. On
/// failure `corner` is -1 and `adjacent` is left as it was. Linear in the valence of the edge's first vertex.
/// @return true when such a triangle exists
KPGEOM_API bool getSharedEdgeAdjacentTriangle(
    int triangle, int edge, const MeshTriangle* triangles, const MeshAdjTris& adjTris, int& adjacent, int& corner);

} // namespace kpGeom
