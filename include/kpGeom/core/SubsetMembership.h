#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/Remap.h>

// Which subsets of a list hold each triangle and each vertex of a mesh: the inverse of a partition.

namespace kpGeom {

/// Makes `membership` the map from the triangles of `mesh` to the subsets of `subsets` (numbered in list order)
/// that hold them: domain the triangle count, range the subset count. A triangle that several subsets list maps
/// to the last of them, and one that none lists is deleted (`Remap::deleted`). Linear in the lists.
/// @throws std::invalid_argument if a subset lists a triangle that `mesh` does not have; nothing is then changed
KPGEOM_API void meshTriSubsetMembership(
    const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets, Remap& membership);

/// Makes `membership` a table of one set per vertex of `mesh`: set v lists, in ascending order, the subsets of
/// `subsets` (numbered in list order) that list v, once per listing; a vertex in no subset has an empty set.
/// Linear in the lists and the vertices.
/// @throws std::invalid_argument if a subset lists a vertex that `mesh` does not have; nothing is then changed
KPGEOM_API void meshVertSubsetMembership(
    const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets, ArrayOfSets& membership);

} // namespace kpGeom
