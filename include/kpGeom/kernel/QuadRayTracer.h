#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/QuadRay.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpMesh/VisitStamps.h>

namespace kpGeom {

/// Traces four-ray packets through a triangle mesh by its octree: walks the leaves that some ray of the packet
/// may hit (children in index order) and tests the triangles listed for them, each triangle at most once per
/// trace however many leaves list it.
///
/// A packet without `findNearestHit` stops the trace as soon as all four rays have hit, even in the middle of a
/// leaf; its t lanes then hold some hit of each ray, not always the nearest. With `findNearestHit` each ray ends
/// with its nearest hit ahead of its origin. The mesh's vertex and triangle arrays are read in place: the mesh,
/// the octree (of the mesh's vertices) and its triangle lists must outlive the tracer and stay unchanged. Tracing
/// allocates nothing. One thread uses a tracer at a time; any number of tracers may share one mesh and octree.
class KPGEOM_API QuadRayTracer {
public:
    /// @throws std::invalid_argument if `mesh` is null or `octreeTris` does not list the leaves of `octree`
    QuadRayTracer(const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh);

    /// Traces the packet; its hit mask and t lanes carry the result. A packet already traced continues from what
    /// it holds.
    void intersect(QuadRay& packet);

private:
    // Tests the not yet tested triangles of one leaf, until the packet is finished.
    void intersectVoxel(QuadRay& packet, int leaf);

    OctreeQuadRayIntersectIt leaves_;
    VisitStamps tested_;
    const OctreeTris* octreeTris_;
    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
};

} // namespace kpGeom
