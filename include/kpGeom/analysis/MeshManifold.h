#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

#include <utility>

namespace kpGeom {

/// Where a mesh is not a 2-manifold.
struct MeshManifoldResult {
    /// One bit per vertex whose triangles fall apart into two or more edge-connected fans. Left empty of set
    /// bits when the mesh has bad edges.
    BitVector badVertices;
    /// Each edge used by more than two triangles, once, as (smaller, larger) vertex index, ascending.
    kp::vector<std::pair<int, int>> badEdges;
};

/// Fills a freshly constructed `result` with the bad edges and, when there are none, the bad vertices of `mesh`,
/// and prints one line on `debugChannel()`. `adjTris` must describe the mesh as it is. n log n: a vertex costs
/// m log m in its m triangles.
KPGEOM_API void meshManifold(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshManifoldResult& result);

/// One repair step from a `result` of `meshManifold` on the same mesh and adjacency. With bad edges, deletes at
/// each all but the two triangles whose third corners have the most triangles (with the vertices only they used;
/// the user's selections survive on what is left). Otherwise gives every fan but the first of each bad vertex
/// its own copy of the vertex, with all its channels, and drops the strips and fans that then stand for a
/// triangle the mesh no longer has. Afterwards `adjTris` and `result` are stale.
///
/// @return true when the mesh was changed
KPGEOM_API bool meshMakeManifold(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshManifoldResult& result);

/// Repeats check and repair step until the mesh is manifold, or until a step can change nothing more (an edge
/// whose surplus uses all come from one index-degenerate triangle). Ends on every mesh: each step deletes a
/// triangle or leaves every split vertex with one fan.
KPGEOM_API void meshMakeManifold(CompactMesh& mesh);

} // namespace kpGeom
