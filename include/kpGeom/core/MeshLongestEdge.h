#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// The length of the longest side of any triangle of `mesh`; 0 without triangles. The squared lengths are
/// compared in single precision, and one root is taken at the end. On the calling thread; linear.
KPGEOM_API double meshLongestEdge(const CompactMesh& mesh);

/// The same measured in `coords`, two floats per vertex (texture coordinates, say), indexed like the vertices.
/// @throws std::invalid_argument if `coords` is null for a mesh with triangles
KPGEOM_API double meshLongestEdge2D(const CompactMesh& mesh, const float* coords);

} // namespace kpGeom
