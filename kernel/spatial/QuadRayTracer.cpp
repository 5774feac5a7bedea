/*
 * Traces a packet of four rays through the octree's leaves, testing each listed triangle against
 * the whole packet until every ray has terminated or the leaves run out.
 */
#include <kpGeom/kernel/QuadRayTracer.h>

#include "TracedMesh.h"

namespace kpGeom {

QuadRayTracer::QuadRayTracer(const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh)
    : leaves_(octree),
      tested_(tracedMesh("QuadRayTracer", octree, octreeTris, mesh).getNumTriangles()),
      octreeTris_(&octreeTris),
      vertices_(mesh->getVertices()),
      triangles_(mesh->getTriangles())
{
}

void QuadRayTracer::intersect(QuadRay& packet)
{
    tested_.nextQuery();
    for (leaves_.reset(packet, false); leaves_.valid() && !packet.allRaysTerminated(); leaves_.next())
        intersectVoxel(packet, leaves_.get().getLeafIndex());
}

void QuadRayTracer::intersectVoxel(QuadRay& packet, int leaf)
{
    for (const int index : octreeTris_->triangles(leaf)) {
        // A triangle can be listed in several leaves; the marks, renewed per query, keep it from
        // being tested twice.
        if (!tested_.visit(index))
            continue;
        packet.intersect(triangles_[index], vertices_);
        // Ends this leaf only; the loop in `intersect` checks the same condition and stops the
        // walk.
        if (packet.allRaysTerminated())
            return;
    }
}

} // namespace kpGeom
