#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Exchanges the contents of two meshes; each keeps its listeners. Then each sends a `structureChanged` notice
/// marked `vertexAttribsModified` for every channel of either mesh, and `polysModified`, `stripsAndFansModified`,
/// `triangleNormalsModified`, `linesModified` and `lineStripsModified` for what either mesh has; `a` sends
/// first. Constant time, apart from the notices.
KPGEOM_API void meshSwap(CompactMesh& a, CompactMesh& b);

} // namespace kpGeom
