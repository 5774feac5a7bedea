#pragma once

#include <kp/Export.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpUtil/Progress.h>

// Smoothing of the selected vertices of a mesh: along the normal by a bilateral filter of the heights around
// each vertex, or to the mean of the neighbours.

namespace kpGeom {

/// Moves every selected vertex along its vertex normal by a weighted mean of the heights, above its tangent
/// plane, of the vertices around it: those reached from it through vertices that all lie within `sigma` of it.
/// A sample at squared distance d² and height h weighs exp(−d²/2σ²)·exp(−h²/2s²), s² being the variance of the
/// heights, so near samples and samples of typical height count more and a sharp feature is kept.
///
/// The move is the stored normal times the mean height, so a normal that is not unit scales it. A vertex without
/// samples, with heights of no variance (a flat neighbourhood) or with weights that sum to nothing keeps its
/// position, as does a vertex whose normal is zero. Every new position is computed from the old ones before any
/// is written, so the order of the vertices does not matter. A type-0 change notice follows, also when nothing is
/// selected. Cancelling leaves the mesh untouched and sends no notice. Each vertex costs the size of its
/// neighbourhood.
///
/// `adjacency` must describe `mesh` as it is now.
/// @throws std::invalid_argument if the mesh has vertices but no vertex normals, or `adjacency` is of another
///         vertex count
KPGEOM_API void meshSmoothBilateral(
    CompactMesh& mesh, const MeshAdjVertices& adjacency, double sigma, kpUtil::Progress& progress);

/// Moves every selected vertex to the mean of its neighbours' positions (in single precision). Neighbours at
/// positions that are not finite are left out; a vertex without other neighbours keeps its position. Every new position
/// is computed from the old ones before any is written. A type-0 change notice follows, also when nothing is selected.
/// Cancelling leaves the mesh untouched and sends no notice. Linear in the adjacency.
///
/// `adjacency` must describe `mesh` as it is now.
/// @throws std::invalid_argument if `adjacency` is of another vertex count
KPGEOM_API void meshSmoothLaplacian(CompactMesh& mesh, const MeshAdjVertices& adjacency, kpUtil::Progress& progress);

} // namespace kpGeom
