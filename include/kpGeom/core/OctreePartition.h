#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

// The triangles and line segments that touch each leaf of a mesh's vertex octree, for the closest-point, ray and
// intersection queries that search the octree leaf by leaf.
//
// An item is listed under every leaf whose closed box meets the item's box (the box of its corners, as
// `meshTriBoundingBox` makes it) and passes the exact test (`intersects` of a box and the item's corners); each leaf
// lists its items in ascending index. The work is split over the shared thread pool, and the lists are the same on
// any number of threads. Each worker takes its items in index order and does not search the octree for an item whose
// box lies strictly inside the leaf it looked at last, which spares the descent for meshes whose triangle order
// follows the surface; a box that reaches the leaf's faces is searched, since it may touch the neighbouring leaf.
//
// The octree must be one of this mesh's vertices (or of any points: the lists depend only on its leaves) and must
// not change during the call. O(n · depth) for n items, plus a box test for each leaf an item's box reaches.

namespace kpGeom {

/// Replaces the contents of `result` by the triangles of each leaf of `octree`: one set per leaf, keyed by leaf
/// index. Leaves no triangle touches have empty sets. Prints one line with the figures on `debugChannel()`.
KPGEOM_API void computeOctreeTris(const CompactMesh& mesh, const Octree& octree, OctreeTris& result);

/// Replaces the contents of `result` by the line segments (`CompactMesh::getLines`, by index) of each leaf of
/// `octree`, as `computeOctreeTris` does for triangles.
KPGEOM_API void meshOctreeLines(const CompactMesh& mesh, const Octree& octree, OctreeLines& result);

} // namespace kpGeom
