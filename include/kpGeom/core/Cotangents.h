#pragma once

#include <kp/Export.h>
#include <kpMesh/Array.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshTypes.h>

namespace kpGeom {

/// The cotangents of the interior angles of one triangle at its corners 0, 1 and 2, in the order the triangle lists
/// its vertices: the weights of the cotangent Laplacian.
struct Cotangents {
    double corner[3];
};

/// Fills `result` with the cotangents of every triangle of `mesh`, one element per triangle in triangle order,
/// measured on `vertices` (indexed like the mesh's vertices, which it may replace: moved or deformed positions).
///
/// The cotangent at a corner is the cosine over the sine of the angle between the two edges leaving it, in double.
/// A right angle gives 0, an obtuse one a negative value; a triangle without area gives infinite or NaN values.
/// Runs on the shared pool; each triangle is computed alone, so the result is the same on any pool size. Linear.
/// @throws std::invalid_argument if `vertices` is null for a mesh with triangles
KPGEOM_API void computeCotangents(const CompactMesh& mesh, const MeshVertex* vertices, Array<Cotangents>& result);

} // namespace kpGeom
