#include <kpGeom/kernel/RayTracer.h>

#include "RaySlabs.h"
#include "RayTriangleTest.h"
#include "TracedMesh.h"

#include <kpLinear/Tolerances.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace kpGeom {

namespace {

// The relative margin by which a leaf may be entered beyond the nearest hit and still be searched.
constexpr double reachMargin = 1e-4;
// How many leaves on the ray that list something are taken from the walk at once, so that their blocks are fetched
// together; more run the walk further past the nearest hit.
constexpr int leafBatch = 3;

// Whether the walk goes into a node: whether the ray passes through its box before the reach, judged for all
// children of a node at once from the slab planes they share. A child's mark is where the ray enters it; the
// reach only shrinks, so a child beyond it when its parent is opened stays beyond it. A child is entered no
// earlier than its parent, so a leaf whose mark is within the reach has ancestors within it too: the walk may run
// some leaves ahead of the search with a reach that is larger than it will be, as long as each leaf is judged by
// its mark once more when it is searched.
class WithinReach {
public:
    WithinReach(const Ray& ray, const float& reach, const OctreeTriBoxes* boxes)
        : ray_(ray),
#ifdef KPGEOM_SSE2
          slabs_(ray.origin(), ray.direction()),
#endif
          reach_(reach),
          boxes_(boxes)
    {
    }

    // A leaf that lists nothing holds nothing to hit: it is not stacked, and its block is never looked up.
    bool skipsLeaf(int leafIndex) const
    {
        return boxes_ && boxes_->listsNone(leafIndex);
    }

    bool enters(const BoundingBox& box, float& entry) const
    {
        float exit;
        return ray_.interval(box, entry, exit) && entry <= exit && exit > 0.0f && entry < reach_;
    }

    unsigned children(const BoundingBox& box, ChildMarks& entries) const
    {
#ifdef KPGEOM_SSE2
        return slabs_.childrenWithin(box, 0.0f, reach_, entries);
#else
        return ray_.childrenWithin(box, 0.0f, reach_, entries);
#endif
    }

    // Called by the walk alone, which judges its current leaf last.
    bool entersMarked(float entry) const
    {
        lastMark_ = entry;
        return within(entry);
    }

    // Whether a node marked `entry` is entered before the reach.
    bool within(float entry) const
    {
        return entry < reach_;
    }

    // The mark of the walk's current leaf, right after the walk came to it.
    float lastMark() const
    {
        return lastMark_;
    }

private:
    const Ray& ray_;
#ifdef KPGEOM_SSE2
    // The ray's slabs in registers once, for the many nodes a walk opens.
    const RaySlabs slabs_;
#endif
    const float& reach_;
    const OctreeTriBoxes* boxes_;
    mutable float lastMark_ = 0;
};

// The children of a node front to back along `direction`. The children that a ray passes through, one after the
// other, differ in the halves it moves into along the axes it runs along: with the bits of the axes it runs down
// flipped, their indices only grow. A direction with a zero or non-finite component takes `Octree::getNodeOrdering`.
const std::array<int, 8>& childOrderAlong(
    const kpLinear::Vector& direction, OctreeChildOrder& general, std::array<int, 8>& flippedOrder)
{
    unsigned flipped = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(direction[axis] != 0 && std::isfinite(direction[axis])))
            return general.along(direction);
        flipped |= unsigned(direction[axis] < 0) << axis;
    }
    for (int k = 0; k < 8; ++k)
        flippedOrder[k] = int(unsigned(k) ^ flipped);
    return flippedOrder;
}

struct ReachedLeaf {
    OctreeIterator node;
    float entry;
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
    const WithinReach withinReach(ray, reach, triangleBoxes_);
    bool hit = false;
    std::array<int, 8> flippedOrder;
    leaves_.start(octree_->getRoot(), childOrderAlong(direction, order_, flippedOrder), withinReach);
    while (leaves_.valid()) {
        ReachedLeaf batch[leafBatch];
        int reached = 0;
        int walked = 0;
        do {
            // A leaf that lists nothing is passed over without looking up its list (the walk stacks none but a
            // root that is a leaf).
            const OctreeIterator node = leaves_.current();
            if (!triangleBoxes_ || !triangleBoxes_->listsNone(node.getLeafIndex())) {
                batch[reached] = {node, withinReach.lastMark()};
                if (triangleBoxes_)
                    triangleBoxes_->prefetchStart(node.getLeafIndex());
                ++reached;
            }
            leaves_.next(withinReach);
        } while (++walked < leafBatch && leaves_.valid());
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
            if (!withinReach.within(batch[i].entry))
                continue;
            if (searchLeaf(batch[i].node, ray, d, o, cullDistance, reach, hit))
                return true;
        }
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
    const OctreeTriBoxes::FrameRay inFrame =
        boxes.rows ? OctreeTriBoxes::inFrame(boxes, ray.origin(), ray.direction()) : OctreeTriBoxes::FrameRay {};
    for (std::size_t first = 0; first < size; first += 64) {
        const int count = static_cast<int>(std::min<std::size_t>(64, size - first));
        std::uint64_t candidates = boxes.rows ? OctreeTriBoxes::mayBeHit(boxes, inFrame, int(first), count)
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
