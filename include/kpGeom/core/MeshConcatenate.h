#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Vector.h>
#include <kpGeom/core/MeshPlacement.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointMesh.h>

namespace kpGeom {

/// Replaces the contents of `destination` by the placed sources laid end to end, without welding (that is
/// `MeshMerge`): vertex k of source i becomes vertex (the vertices of the sources before i) + k, and the
/// triangles follow in source order.
///
/// The channels copied are those named in `channels` or, when it is null, every channel that all sources have
/// with the same component count; each keeps the first source's flags. The positions are copied only when their
/// name is among them; otherwise the destination keeps its own for as many vertices as it had, and the rest are
/// zero, as is every channel not copied. A placement within
/// `kpLinear::epsilonTolFlt` of the identity copies the values as they are; any other moves the positions by its
/// matrix and the normals by its normal matrix (the inverse transpose, not renormalised; left as they are when
/// the matrix is singular), and copies every other channel as it is. Strips and fans are carried only when every
/// source has at least one strip or fan. Triangle normals, lines, line strips, polygons and selections are not
/// produced: the destination ends without them, with clear selections.
///
/// Source i is turned over when `flips` has true at i (`testDeterminants` tells which placements mirror): its
/// triangles (a, b, c) become (c, b, a), its strips and fans are turned so that they stand for those, and its
/// normals point the other way (negated, or through the negated normal matrix). A placement of a null mesh, or
/// of a mesh without vertices, adds nothing. A source may be the destination itself. An empty list changes
/// nothing and sends nothing; otherwise the destination sends a `structureChanged` notice marked
/// `vertexAttribsModified` for every copied channel and `stripsAndFansModified` when strips and fans were
/// carried. Linear in the sources.
///
/// @throws std::invalid_argument if `channels` names a channel that a source lacks or has with another
///         component count, or `flips` does not have one entry per placement; nothing is then changed
KPGEOM_API void meshConcatenate(CompactMesh& destination, const kp::list<MeshPlacement>& sources,
    const MeshAttributeNames* channels = nullptr, const kp::vector<bool>* flips = nullptr);

/// Sets `mirrors` to one entry per placement: true when the determinant of the linear part of its matrix, taken
/// in double, is below 0 (a singular matrix gives false). An empty list gives an empty vector.
KPGEOM_API void testDeterminants(const kp::list<MeshPlacement>& placements, kp::vector<bool>& mirrors);

} // namespace kpGeom
