#pragma once

#include <kp/Export.h>
#include <kpMesh/TopoMesh.h>

#include <span>
#include <vector>

namespace kpGeom {

/// Links as twins the half-edges without a twin that join the same two vertices, over the whole mesh: the step
/// after building faces one by one.
///
/// Half-edges are paired by their unordered vertex pair. Of several on one pair, those running opposite ways
/// are paired first, in creation order; half-edges that run the same way are paired after that, so that the
/// walks and edits of the mesh see them (edits refuse such an edge). A pair that occurs once stays boundary, and
/// half-edges that have a twin already take no part. Sends a `TopoMeshModification` of type 1 when it linked a
/// pair. One sort of the twinless half-edges: n log n.
KPGEOM_API void meshTwin(TopoMesh& mesh);

/// `meshTwin(mesh)` for a caller that knows the mesh's half-edges without a twin, listed in `twinless` in any
/// order, each once: the same links and notice, without a pass over every half-edge. n log n in the listed ones.
KPGEOM_API void meshTwin(TopoMesh& mesh, std::span<const std::vector<TopoMeshEdge>> twinless);

} // namespace kpGeom
