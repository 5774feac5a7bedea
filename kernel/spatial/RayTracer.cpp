#include <kpGeom/kernel/RayTracer.h>

#include "RayTriangleTest.h"
#include "RayWalk.h"
#include "TracedMesh.h"

#include <kpLinear/Tolerances.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace kpGeom {

namespace {

// The relative margin by which a leaf may be entered beyond the nearest hit and still be searched.
constexpr double reachMargin = 1e-4;
// How many leaves on the ray that list something are taken from the walk at once, so that their blocks are fetched
// together; more run the walk further past the nearest hit.
constexpr int leafBatch = 3;

} // namespace

void RayTracer::prefetchCorners(const MeshTriangle& triangle) const
{
    for (int corner = 0; corner < 3; ++corner)
        kpUtil::prefetch(&vertices_[triangle[corner]]);
}

RayTracer::RayTracer(const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh)
    : octree_(&octree),
      octreeTris_(&octreeTris),
      vertices_(tracedMesh("RayTracer", octree, octreeTris, mesh).getVertices()),
      triangles_(mesh->getTriangles()),
      triangleBoxes_(octreeTris.triangleBoxes(*mesh, octree))
{
}

bool RayTracer::intersect(const kpLinear::PointFlt& origin, const kpLinear::Vector& direction)
{
    const Ray ray(origin, direction);
    const double d[3] = {direction.x, direction.y, direction.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    const double cullDistance = backfaceCullDistance();
    distance_ = Ray::noHit;
    tested_.nextQuery();

    // Where the walk stops looking: the nearest hit so far, widened by far more than the rounding of the float
    // slab test, which enters a leaf holding the point of a hit at t no later than t (1 + 1e-6).
    float reach = std::numeric_limits<float>::max();
    bool hit = false;
    RayWalk::Pending pending[RayWalk::capacity];
    RayWalk leaves(pending, *octree_, ray, order_, triangleBoxes_, reach);
    for (;;) {
        RayWalk::Leaf batch[leafBatch];
        int reached = 0;
        while (reached < leafBatch && leaves.next(reach, batch[reached])) {
            // The walk reports a leaf that lists nothing only when it is the root.
            const int leafIndex = batch[reached].node.getLeafIndex();
            if (!triangleBoxes_ || !triangleBoxes_->listsNone(leafIndex)) {
                if (triangleBoxes_)
                    triangleBoxes_->prefetchStart(leafIndex);
                ++reached;
            }
        }
        if (reached == 0)
            break;
        // A leaf's block is asked for two leaves ahead of its search, once where it lies has come in.
        constexpr int blockAhead = 2;
        if (triangleBoxes_)
            for (int i = 0; i < std::min(blockAhead, reached); ++i)
                triangleBoxes_->prefetch(batch[i].node.getLeafIndex());
        for (int i = 0; i < reached; ++i) {
            if (triangleBoxes_ && i + blockAhead < reached)
                triangleBoxes_->prefetch(batch[i + blockAhead].node.getLeafIndex());
            // The walk judged the leaf with the reach of the hits before the batch; the hits before the leaf
            // may have brought the reach nearer.
            if (!(batch[i].entry < reach))
                continue;
            if (searchLeaf(batch[i].node, ray, d, o, cullDistance, reach, hit))
                return true;
        }
        if (reached < leafBatch)
            break;
    }
    return hit;
}

bool RayTracer::searchLeaf(const OctreeIterator& leaf, const Ray& ray, const double* d, const float* o,
    double cullDistance, float& reach, bool& hit)
{
    const std::span<const int> lists = octreeTris_->triangles(leaf.getLeafIndex());
    const OctreeTriBoxes::Leaf boxes =
        !lists.empty() && triangleBoxes_ ? triangleBoxes_->leaf(leaf) : OctreeTriBoxes::Leaf();
    // The leaf's own copy of its list, with the triangles' corners, lies beside its boxes.
    const OctreeTriBoxes::Listed* listed = boxes.rows ? boxes.listed : nullptr;
    const int* list = lists.data();
    const std::size_t size = lists.size();
    // A triangle whose coarse box the ray misses is passed over unmarked: it cannot be hit, wherever else it is
    // listed.
    if (boxes.rows && std::memcmp(&slopesFor_, &ray.direction(), sizeof slopesFor_) != 0) {
        slopesFor_ = ray.direction();
        OctreeTriBoxes::setSlopes(slopes_, slopesFor_);
    }
    const OctreeTriBoxes::FrameRay inFrame =
        boxes.rows ? OctreeTriBoxes::inFrame(boxes, ray.origin(), slopes_) : OctreeTriBoxes::FrameRay {};
    for (std::size_t first = 0; first < size; first += 64) {
        const int count = static_cast<int>(std::min<std::size_t>(64, size - first));
        std::uint64_t candidates = boxes.rows ? OctreeTriBoxes::mayBeHit(boxes, slopes_, inFrame, int(first), count)
                                              : ~std::uint64_t(0) >> (64 - count);
        // The corners of a leaf's triangles lie far apart in memory: their fetches are started before they are
        // needed, all at once where the leaf keeps its triangles' corners, else each after its triangle.
        if (listed) {
            for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1)
                kpUtil::prefetch(&listed[first + std::countr_zero(rest)]);
            for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1)
                prefetchCorners(listed[first + std::countr_zero(rest)].corners);
        } else {
            for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1)
                kpUtil::prefetch(&triangles_[list[first + std::countr_zero(rest)]]);
        }
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t listing = first + std::countr_zero(candidates);
            if (!listed) {
                // The corners are fetched two candidates ahead of the one tested.
                const std::uint64_t later = candidates & (candidates - 1);
                const std::uint64_t twoAhead = later & (later - 1);
                if (twoAhead != 0)
                    prefetchCorners(triangles_[list[first + std::countr_zero(twoAhead)]]);
            }
            if (!tested_.visit(listed ? listed[listing].triangle : list[listing]))
                continue;
            const MeshTriangle& triangle = listed ? listed[listing].corners : triangles_[list[listing]];
            double t, u, v;
            if (!rayTriangleTest(d, o, &vertices_[triangle[0]].x, &vertices_[triangle[1]].x, &vertices_[triangle[2]].x,
                    cullDistance, RayFaces::both, t, u, v) ||
                !(t > double(kpLinear::epsilonTolFlt)))
                continue;
            if (!findNearestHit_)
                return true;
            if (t < distance_) {
                distance_ = t;
                reach = std::min(reach, static_cast<float>(t * (1 + reachMargin)));
            }
            hit = true;
        }
    }
    return false;
}

} // namespace kpGeom
