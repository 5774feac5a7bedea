#pragma once

#include <kp/Export.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Turns every triangle of `mesh` over: (a, b, c) becomes (b, a, c), and the strips, fans and polygons are
/// turned with them so that they stand for the same triangles, facing the other way (a strip of even length
/// other than 4 splits into two, see below). The triangle normals are negated, and so are the vertex normals
/// when `reverseNormals` is true. Then the mesh sends a `structureChanged` notice marked `normalsModified` when
/// `reverseNormals` is true and `normalsValid` otherwise, and always `triangleNormalsModified`, `uvsValid` and
/// `stripsAndFansModified` (and `polysModified` when it has polygons). Linear.
///
/// A strip of length 4 (p0, p1, p2, p3) becomes (p0, p2, p1, p3), one of odd length is reversed end to end, and
/// one of another even length L becomes (p2, p1, p0) and (p1, ..., p(L-1)). A fan or polygon keeps its first
/// point and reverses the others. Turning twice gives back the triangles, fans, polygons and normals exactly, and
/// strips that stand for the same triangles.
KPGEOM_API void meshReverseWinding(CompactMesh& mesh, bool reverseNormals);

/// Turns over the piece of `mesh` around the triangle `seed`: the seed is added to the selected triangles, the
/// selection grows to every triangle joined to it by a chain of shared vertices
/// (`MeshSelect::selectTrianglesRecursive`), and the selected triangles are turned (`meshReverseSelectedWinding`).
/// The selection is left as grown. Linear.
///
/// @throws std::invalid_argument if `seed` is not a triangle of the mesh or `adjTris` does not describe it
KPGEOM_API void meshReverseWinding(CompactMesh& mesh, const MeshAdjTris& adjTris, int seed);

/// Turns the selected triangles over, (a, b, c) becoming (b, a, c), and negates their triangle normals and, once
/// each, the vertex normals of their corners (also of a corner that unselected triangles share). Strips and fans
/// that then stand for a triangle the mesh does not have are dropped; polygons are left as they are. Then the
/// mesh sends a `structureChanged` notice marked `normalsModified`, `triangleNormalsModified` and `uvsValid`
/// (and `stripsAndFansModified` when some were dropped), also when nothing is selected. Linear, plus n log n in
/// the triangles when the mesh has strips or fans.
KPGEOM_API void meshReverseSelectedWinding(CompactMesh& mesh);

} // namespace kpGeom
