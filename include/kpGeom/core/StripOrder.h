#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Renumbers the vertices of `mesh` in the order in which its strips, then its fans, use them, and rebuilds the
/// triangles from the strips and fans, so that a renderer reads the vertex array in one pass.
///
/// Every strip and fan point in turn takes a new vertex, a copy of its old one with all its channels and its
/// selection bit, unless its old vertex is among the last `cacheSize` vertices copied: then it takes the latest
/// copy of it. With a cache size of 0 or less every point has a vertex of its own. Vertices that no strip or fan
/// uses go. The triangles become those the strips stand for, in order, then those of the fans (L - 2 for L
/// points, degenerate ones included), without triangle normals and with a clear selection. Lines, line strips and
/// polygons move to the first copy of each of their vertices; those that lose a vertex go (a line strip is cut
/// there). Then the mesh sends a `structureChanged` notice marked `stripsAndFansModified` and modified for every
/// array it had. A mesh without strips and fans is left as it is and sends nothing.
///
/// O(points × cacheSize), linear in the rest.
/// @throws std::invalid_argument if a strip or fan names a vertex the mesh does not have; nothing is then changed
KPGEOM_API void meshRemapStripsAndFans(CompactMesh& mesh, int cacheSize);

} // namespace kpGeom
