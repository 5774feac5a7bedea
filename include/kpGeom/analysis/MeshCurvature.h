#pragma once

#include <kp/Export.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

// Discrete curvature per vertex: the cotangent Laplacian and the angle deficit over the mixed Voronoi area at
// interior vertices, averages of neighbours at boundary vertices.

namespace kpGeom {

/// The curvature `meshCurvature` reports.
enum class MeshCurvature : int {
    /// Half the length of the Laplacian over the mixed area, negative where the Laplacian points against the
    /// vertex normal. So a sphere with outward normals has mean curvature -1/r: the sign is kept this way on
    /// purpose, because hosts colour by it.
    Mean = 0,
    /// The angle deficit over the mixed area.
    Gaussian = 1,
    /// The principal curvature of smaller magnitude: H ∓ sqrt(|H² - K|).
    PrincipalMin = 2,
    /// The principal curvature of larger magnitude (H + sqrt(|H² - K|) on equal magnitudes).
    PrincipalMax = 3,
};

/// Writes one curvature value of kind `kind` per vertex of `mesh`, measured after `transform`, into `out`.
///
/// An interior vertex (as many neighbours as triangles) with at least two neighbours gets the discrete value of
/// its fan; one with fewer gets 0. A boundary vertex with three or more neighbours then gets the mean of its
/// interior neighbours' values, and only after that, in a second loop, a boundary vertex with exactly two
/// neighbours gets the mean of its neighbours that have more than two neighbours; 0 when none qualifies.
/// A kind that is none of `MeshCurvature`'s gives 0 at interior vertices. Degenerate fans (no mixed area,
/// coincident points) give infinite or NaN values as they come.
///
/// A `transform` within `kpLinear::epsilonTolFlt` of the identity measures the mesh's own arrays; any other
/// measures transformed copies of the positions and normals. `adjTris` and `adjVertices` must be the tables of
/// `mesh` as it is now. Prints its timings on `debugChannel`. Runs three loops on the shared pool; the result is
/// the same on any pool size. Linear in the corners (times the largest vertex valence for the fan order).
/// @throws std::invalid_argument if `out` is null for a mesh with vertices, the mesh has no vertex normals,
///         or the tables have another vertex or corner count than `mesh`
KPGEOM_API void meshCurvature(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
    const kpLinear::AffineMatrixFlt& transform, MeshCurvature kind, float* out);

} // namespace kpGeom
