#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/List.h>
#include <kpGeom/core/MeshPlacement.h>
#include <kpMesh/CompactMesh.h>
#include <kpUtil/Progress.h>

namespace kpGeom {

class MeshMergeImpl;

/// Merges placed meshes into a destination mesh, welding every vertex that lies within a tolerance of a vertex
/// already kept; the destination's own vertices are welded too. The welding counterpart of `meshConcatenate`.
///
/// The weld distance is per axis: a vertex joins a kept vertex that lies in the box of half-width `tolerance`
/// around it. The first vertex met of a cluster is kept: the destination's vertices come before any source's, the
/// sources come in list order, and each mesh is visited in 100 interleaved stripes (vertices k, k + 100,
/// k + 200, ... for k = 0 ... 99), so that consecutive insertions come from all over the mesh. A vertex with a
/// coordinate that is not finite welds with nothing and stays a vertex of its own.
///
/// The result holds only positions and triangles: the destination's triangles, renumbered, then each source's
/// in list order, wound as they were (also under a mirroring placement); triangles whose corners merged stay.
/// Every other array of the destination (normals and other channels, triangle normals, lines, line strips,
/// strips, fans, polygons) is dropped, and its selections are clear. A placement of a null mesh adds nothing;
/// the destination may be a source as well. The sources must outlive the object. O(n log² n) in all vertices
/// (a k-d tree), linear in the triangles.
class KPGEOM_API MeshMerge {
public:
    /// @throws std::invalid_argument if `tolerance` is negative or NaN
    MeshMerge(CompactMesh& destination, const kp::list<MeshPlacement>& sources, float tolerance);
    ~MeshMerge();
    MeshMerge(const MeshMerge&) = delete;
    MeshMerge& operator=(const MeshMerge&) = delete;

    /// Merges into the destination and sends it a `structureChanged` notice. The progress rises over every vertex
    /// twice, inserted then mapped; it is never asked for cancellation.
    void merge(kpUtil::Progress& progress);

private:
    kp::ImplHolder<MeshMergeImpl> impl_;
};

} // namespace kpGeom
