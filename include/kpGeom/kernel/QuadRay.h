#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/DepthFirstWalk.h>
#include <kpLinear/Point.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/Octree.h>
#include <kpUtil/BitField.h>

#include <array>
#include <cstdint>

// Four-ray packets: four rays from one origin traced together, one ray in each lane of a four-float register (SSE
// where the processor has it, four plain floats elsewhere, with the same results). Everything is computed in
// float; directions are used as given, not normalised.

namespace kpGeom {

/// Four rays from one origin with the nearest hit of each so far.
///
/// Ray i is origin + t · di. Its hit state only grows: once it has hit a triangle its bit in the hit mask is set
/// for good, and its t (the largest float before the first hit) only decreases. Without `findNearestHit` a ray
/// that has hit something stops taking part in box tests, and the packet is finished once all four have hit; with
/// it every ray keeps looking for its nearest hit. A ray whose direction, or the origin, has a coordinate that is
/// not finite meets no box and no triangle. A packet is used by one thread at a time.
class KPGEOM_API QuadRay {
public:
    static constexpr int numLanes = 4;

    /// Four float lanes, as one register holds them: lane i belongs to ray i.
    struct alignas(16) Lanes {
        float lane[numLanes];
    };

    // The lane constants of the packet tests, each the same in all four lanes and filled when the library is
    // loaded.
    /// The largest float (bits 0x7f7fffff): the t of a ray that has hit nothing.
    static const Lanes maxfloat;
    /// 0.0f.
    static const Lanes zero;
    /// The bits of a float that hold its sign (0x80000000), and those that hold its magnitude (0x7fffffff).
    static const Lanes sgn_mask;
    static const Lanes abs_mask;
    /// `kpLinear::epsilonTolFlt`: the smallest |det| (see Ray.h) and the smallest t of a hit.
    static const Lanes eps;
    /// The distance from which back faces count in packets: `kpLinear::epsilonTolFlt` until
    /// `setBackfaceCullDistance` replaces it. One value for the process, read by every tracing thread.
    static Lanes cullDistance;

    /// Sets all four lanes of `cullDistance`; call it before concurrent tracing starts.
    static void setBackfaceCullDistance(float distance);

    /// The packet of the rays from `origin` along d0 to d3, none of which has hit anything.
    QuadRay(const kpLinear::PointFlt& origin, const kpLinear::VectorFlt& d0, const kpLinear::VectorFlt& d1,
        const kpLinear::VectorFlt& d2, const kpLinear::VectorFlt& d3, bool findNearestHit);

    /// Tests the four rays against triangle `triangle` of the vertex array `vertices`. A ray hits when it meets
    /// the closed triangle (edges and corners included) with |det| at least `eps`, at t above `eps`, and either
    /// on the front face (the side towards (c1 − c0) × (c2 − c0)) or at t of at least `cullDistance`. A hit sets
    /// the ray's bit and lowers its t when nearer. Each stage stops as soon as no ray is left.
    void intersect(const MeshTriangle& triangle, const MeshVertex* vertices);

    /// Sets bits 0 to 3 of `lanes`, and clears all others, to the rays that are still searching and may hit
    /// inside the closed box: those that pass through it at some t between 0 and their own t. A box containing
    /// the origin passes every searching ray; one wholly behind the origin, or entered only beyond a ray's t,
    /// fails it. A direction component of 0 gives a slab that holds the ray for all t or for none, also when the
    /// origin lies on one of its faces. No division.
    void intersect(const BoundingBox& box, kpUtil::BitField32& lanes) const;

    /// Whether the packet is finished: without `findNearestHit`, every ray has hit. Always false with it.
    bool allRaysTerminated() const { return !findNearestHit_ && hitMask_ == allLanes; }
    /// Whether ray `lane` has hit a triangle.
    bool triHit(int lane) const { return (hitMask_ >> lane) & 1u; }
    /// The t of the nearest hit of ray `lane`, the largest float while it has none.
    float triIntersectionRayParam(int lane) const { return t_[lane]; }
    /// ((d0 + d1) + d2) + d3, each component then times 0.25: not normalised.
    const kpLinear::VectorFlt& meanDirection() const { return meanDirection_; }

private:
    static constexpr std::uint32_t allLanes = 0xfu;

    std::uint32_t searchingLanes() const;

    kpLinear::PointFlt origin_;
    kpLinear::VectorFlt meanDirection_;
    // Lane i of each row belongs to ray i: the directions by axis, their reciprocals (a zero component gives an
    // infinity of its sign), and the nearest t.
    alignas(16) float direction_[3][numLanes];
    alignas(16) float inverse_[3][numLanes];
    alignas(16) float t_[numLanes];
    std::uint32_t hitMask_ = 0;
    // The rays whose origin and direction are finite.
    std::uint32_t finiteLanes_;
    bool findNearestHit_;
};

/// The leaves of an octree whose box, and every ancestor's box, some ray of a packet may hit when it is stacked
/// (`QuadRay::intersect` with a box). Depth first, with the children of every node in index order, or front to
/// back along the packet's mean direction when ordered.
///
/// The packet is read through a pointer throughout the walk and may change under it. A node is tested once, when
/// its parent is opened (the root at `reset`), and what is stacked stays: a ray that hits something stops
/// carrying the nodes stacked after its hit, while a leaf stacked before it is still reported, and its triangles
/// can still lower that ray's t. The octree and the packet must outlive the walk. Walking allocates nothing. `get`
/// on an iterator that is not valid gives a default cursor, and `next` does nothing.
class OctreeQuadRayIntersectIt {
public:
    /// An iterator with no packet: not valid until `reset`.
    explicit OctreeQuadRayIntersectIt(const Octree& octree) : octree_(&octree), walk_(octree.getDepth()) { }
    OctreeQuadRayIntersectIt(const Octree& octree, QuadRay& packet) : OctreeQuadRayIntersectIt(octree)
    {
        reset(packet, false);
    }

    /// Starts over from the root for this packet and moves to the first leaf.
    void reset(QuadRay& packet, bool ordered)
    {
        packet_ = &packet;
        const std::array<int, 8> order =
            ordered ? Octree::getNodeOrdering(kpLinear::Vector(packet.meanDirection())) : indexOrder;
        walk_.start(octree_->getRoot(), order, SomeRayMayHit {packet_});
    }

    bool valid() const { return walk_.valid(); }
    OctreeIterator get() const { return walk_.current(); }
    void next() { walk_.next(SomeRayMayHit {packet_}); }

private:
    static constexpr std::array<int, 8> indexOrder = {0, 1, 2, 3, 4, 5, 6, 7};

    // Judges the children of a node when it is opened, and never again: a node once stacked is walked whatever
    // the packet's rays hit meanwhile.
    struct SomeRayMayHit {
        const QuadRay* packet;

        bool mayHit(const BoundingBox& box) const
        {
            kpUtil::BitField32 lanes;
            packet->intersect(box, lanes);
            return lanes.any();
        }
        bool enters(const BoundingBox& box, float& mark) const
        {
            mark = 0;
            return mayHit(box);
        }
        unsigned children(const BoundingBox& box, ChildMarks& marks) const
        {
            unsigned passing = 0;
            for (int child = 0; child < OctreeIterator::numChildren; ++child) {
                marks[child] = 0;
                if (mayHit(OctreeIterator::childBox(box, child)))
                    passing |= 1u << child;
            }
            return passing;
        }
        bool entersMarked(float) const { return true; }
    };

    const Octree* octree_;
    const QuadRay* packet_ = nullptr;
    DepthFirstWalk<OctreeIterator> walk_;
};

} // namespace kpGeom
