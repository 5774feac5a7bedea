#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Vector.h>
#include <kpGeom/core/MeshPlacement.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// The coordinates an area is measured in. Other values measure nothing: their area is 0.
enum class MeshChannel : int {
    /// The positions, in space.
    Vertices = 0,
    /// The texture coordinates (`PointMesh::getUVs`), in the plane.
    UVs = 2,
    /// The second set of texture coordinates (`PointMesh::getSTs`), in the plane.
    STs = 3,
};

/// The surface area of the placed mesh: the sum of its triangles' areas, whichever way each is wound. In space
/// the triangle edges go through the placement's matrix first, in double; in a texture channel the triangles are
/// measured in single precision and the matrix plays no part.
///
/// 0 without a mesh, for a channel that is none of `MeshChannel`'s, and for a texture channel the mesh lacks.
/// Runs on the shared pool; the result is the same on any pool size. Linear in the triangles.
KPGEOM_API float meshArea(const MeshPlacement& placement, MeshChannel channel);
/// `meshArea` of the mesh where it lies.
KPGEOM_API float meshArea(const CompactMesh& mesh, MeshChannel channel);
/// The total area of the placed meshes, in single precision. `fractions` receives one entry per placement, in
/// list order: its share of the total, or its own area when the total is below `kpLinear::epsilonTolFlt`, in which
/// case the result is 0. For a channel that is none of `MeshChannel`'s, `fractions` is emptied and the result is 0.
KPGEOM_API float meshArea(const kp::list<MeshPlacement>& placements, MeshChannel channel, kp::vector<float>& fractions);

} // namespace kpGeom
