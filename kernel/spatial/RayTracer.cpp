#include <kpGeom/kernel/RayTracer.h>

#include "RayTriangleTest.h"
#include "TracedMesh.h"

#include <kpLinear/Tolerances.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>

namespace kpGeom {

namespace {

// The relative margin by which a leaf may be entered beyond the nearest hit and still be searched.
constexpr double reachMargin = 1e-4;

// Whether the walk goes into a node: whether the ray passes through its box before the reach, judged for all
// children of a node at once from the slab planes they share. A child's mark is where the ray enters it; the
// reach only shrinks, so a child beyond it when its parent is opened stays beyond it.
class WithinReach {
public:
    WithinReach(const Ray& ray, const float& reach) : ray_(ray), reach_(reach) { }

    bool enters(const BoundingBox& box, float& entry) const
    {
        float exit;
        return ray_.interval(box, entry, exit) && entry <= exit && exit > 0.0f && entry < reach_;
    }

    unsigned children(const BoundingBox& box, ChildMarks& entries) const
    {
        return ray_.childrenWithin(box, 0.0f, reach_, entries);
    }

    bool entersMarked(float entry) const { return entry < reach_; }

private:
    const Ray& ray_;
    const float& reach_;
};

} // namespace

void RayTracer::prefetchCorners(const MeshTriangle& triangle) const
{
    for (int corner = 0; corner < 3; ++corner)
        kpUtil::prefetch(&vertices_[triangle[corner]]);
}

RayTracer::RayTracer(const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh)
    : octree_(&octree),
      leaves_(octree.getDepth()),
      octreeTris_(&octreeTris),
      vertices_(tracedMesh("RayTracer", octree, octreeTris, mesh).getVertices()),
      triangles_(mesh->getTriangles()),
      triangleBoxes_(octreeTris.triangleBoxes(*mesh))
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
    const WithinReach withinReach(ray, reach);
    bool hit = false;
    for (leaves_.start(octree_->getRoot(), order_.along(direction), withinReach); leaves_.valid();
         leaves_.next(withinReach)) {
        // The walk judged the leaf with the reach of the hits before it.
        const OctreeIterator leaf = leaves_.current();
        const std::span<const int> list = octreeTris_->triangles(leaf.getLeafIndex());
        const OctreeTriBoxes::Leaf boxes =
            !list.empty() && triangleBoxes_ ? triangleBoxes_->leaf(leaf) : OctreeTriBoxes::Leaf();
        // A triangle whose coarse box the ray misses is passed over unmarked: it cannot be hit, wherever else it is
        // listed.
        const OctreeTriBoxes::FrameRay inFrame =
            boxes.rows ? OctreeTriBoxes::inFrame(boxes, origin, direction) : OctreeTriBoxes::FrameRay {};
        for (std::size_t first = 0; first < list.size(); first += 64) {
            const int count = static_cast<int>(std::min<std::size_t>(64, list.size() - first));
            std::uint64_t candidates = boxes.rows ? OctreeTriBoxes::mayBeHit(boxes, inFrame, int(first), count)
                                                  : ~std::uint64_t(0) >> (64 - count);
            // The triangles of a leaf lie far apart in memory: their fetches are started before they are needed.
            for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1) {
                const int index = list[first + std::countr_zero(rest)];
                kpUtil::prefetch(&triangles_[index]);
            }
            for (; candidates != 0; candidates &= candidates - 1) {
                // The corners are fetched two candidates ahead of the one tested.
                const std::uint64_t later = candidates & (candidates - 1);
                const std::uint64_t twoAhead = later & (later - 1);
                if (twoAhead != 0)
                    prefetchCorners(triangles_[list[first + std::countr_zero(twoAhead)]]);
                const int index = list[first + std::countr_zero(candidates)];
                if (!tested_.visit(index))
                    continue;
                const MeshTriangle& triangle = triangles_[index];
                double t, u, v;
                if (!rayTriangleTest(d, o, &vertices_[triangle[0]].x, &vertices_[triangle[1]].x,
                        &vertices_[triangle[2]].x, cullDistance, RayFaces::both, t, u, v) ||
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
    }
    return hit;
}

} // namespace kpGeom
