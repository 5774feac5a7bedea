#pragma once

#include <kp/Sse2.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/Ray.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpUtil/Prefetch.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kpGeom {

/// The leaves of an octree that a ray passes through before a reach, front to back, for a tracer: the leaves, the
/// order and the entry marks that `DepthFirstWalk` gives with the ray's child test (`Ray::childrenWithin` from 0 to
/// the reach, each node judged again by its mark when the walk comes to it), leaves that list nothing left out.
///
/// The walk runs in the ray's own frame, in which the axes that the ray runs down are mirrored (x becomes −x).
/// Negation is exact and commutes with every rounding of the slab test: (−b) − (−o) = −(b − o), (−r)(−s) = rs and
/// 0.5 (−a) + 0.5 (−b) = −(0.5 a + 0.5 b), so every plane of every node is met at the same t, and the nodes'
/// centres are the same. Only a plane through the origin is met at +0 where the octree's frame gives −0 (b − o is +0
/// either way), which every comparison takes for the same: the walk's judgements and marks are those of the
/// octree's frame, zeros apart, so the leaves and their order are the same. In that frame the ray enters every slab at
/// its lower bound, so a node's children are judged without picking their near and far planes; and with the usual child
/// order, front to back along the ray, a child's index in the frame is its rank in the order.
///
/// Opening a node costs the slab test of its eight children and a look at those that pass, which lie in one
/// cache line; a pending node takes 48 bytes of a stack that the caller provides, so the walk allocates nothing.
class RayWalk {
public:
    /// A node that the walk has yet to come to: its box in the ray's frame (lane 3 of each bound 0), the node, and
    /// where the ray enters it.
    struct alignas(16) Pending {
        float low[4];
        float high[4];
        const PointTreeNode* node;
        float entry;
    };

    /// The most nodes pending at once in any octree: 7 per level below the root, plus one.
    static constexpr int capacity = 7 * (Octree::maxDepth - 1) + 1;

    /// A leaf on the ray and where the ray enters its box.
    struct Leaf {
        OctreeIterator node;
        float entry;
    };

    /// The walk of `ray` through `octree`, children front to back along the ray at every level, on `stack` of
    /// `capacity` entries; `anyDirection` gives the order for a direction with a component that is zero or not
    /// finite. No leaf when the ray does not enter the root box before `reach` or is not finite. A leaf that `boxes`
    /// finds listing nothing is not reported, unless it is the root.
    RayWalk(Pending* stack, const Octree& octree, const Ray& ray, OctreeChildOrder& anyDirection,
        const OctreeTriBoxes* boxes, float reach)
        : stack_(stack), top_(stack), boxes_(boxes)
    {
        const BoundingBox& root = octree.getBoundingBox();
        float entry, exit;
        if (!(ray.interval(root, entry, exit) && entry <= exit && exit > 0.0f && entry < reach))
            return;
        const kpLinear::Vector& direction = ray.direction();
        float origin[4] = {ray.origin().x, ray.origin().y, ray.origin().z, 0.0f};
        float inverse[4] = {0, 0, 0, 0};
        Pending& first = *top_++;
        const float low[3] = {root.min.x, root.min.y, root.min.z};
        const float high[3] = {root.max.x, root.max.y, root.max.z};
        unsigned flipped = 0;
        bool alongEveryAxis = true;
        for (int axis = 0; axis < 3; ++axis) {
            // The reciprocal as `Ray` rounds it; a zero component gives an infinity of its sign.
            inverse[axis] = static_cast<float>(1.0 / direction[axis]);
            const bool mirrored = inverse[axis] < 0;
            mirrored_ |= unsigned(mirrored) << axis;
            origin[axis] = mirrored ? -origin[axis] : origin[axis];
            inverse[axis] = mirrored ? -inverse[axis] : inverse[axis];
            first.low[axis] = mirrored ? -high[axis] : low[axis];
            first.high[axis] = mirrored ? -low[axis] : high[axis];
            alongEveryAxis = alongEveryAxis && direction[axis] != 0 && std::isfinite(direction[axis]);
            flipped |= unsigned(direction[axis] < 0) << axis;
        }
        first.low[3] = 0;
        first.high[3] = 0;
        first.node = octree.getRoot().getNode();
        first.entry = entry;
        frame_ = Frame(origin, inverse, mirrored_);
        // The children that a ray passes through one after the other differ in the halves it moves into along the
        // axes it runs along: with the bits of the axes it runs down flipped, their indices only grow, so in the
        // frame the order is 0 to 7. Only the reciprocal of a component beyond the float range, which rounds to
        // -0 and leaves its axis unmirrored, gives another; a component that is 0 takes `Octree::getNodeOrdering`.
        if (alongEveryAxis && flipped == mirrored_)
            return;
        frontToBack_ = false;
        static constexpr std::array<int, 8> indexOrder = {0, 1, 2, 3, 4, 5, 6, 7};
        const std::array<int, 8>& order = alongEveryAxis ? indexOrder : anyDirection.along(direction);
        const unsigned flips = alongEveryAxis ? flipped ^ mirrored_ : mirrored_;
        for (int k = 0; k < 8; ++k)
            order_[k] = order[k] ^ int(flips);
        for (int k = 0; k < 8; ++k)
            rank_[order_[k]] = k;
    }

    /// Moves to the next leaf that the ray enters before `reach`, which only shrinks from call to call; false when
    /// there is none.
    bool next(float reach, Leaf& leaf)
    {
        Pending* top = top_;
        while (top != stack_) {
            --top;
            if (!(top->entry < reach))
                continue;
            const PointTreeNode* node = top->node;
            NodeBox box = NodeBox::of(top->low, top->high);
            float entry = top->entry;
            // Down to a leaf through the first child that passes at each level, the others stacked: the reach does
            // not change on the way, so the child taken would pass when it came off the stack.
            while (!node->isLeaf()) {
                alignas(16) float entries[8];
                const SplitBox split(box);
                unsigned passing = frame_.children(split, reach, entries);
                // An inner node has all its children, side by side.
                const PointTreeNode* firstChild = node->getChild(0);
                // The children of inner children are fetched now, all at once, rather than one after another as
                // the walk comes to them; a leaf that lists nothing holds nothing to hit.
                for (unsigned rest = passing; rest != 0; rest &= rest - 1) {
                    const PointTreeNode* child = firstChild + (std::countr_zero(rest) ^ int(mirrored_));
                    if (!child->isLeaf())
                        kpUtil::prefetch(child->getChild(0));
                    else if (boxes_ && boxes_->listsNone(child->getLeafIndex()))
                        passing &= ~(rest & -rest);
                }
                if (passing == 0)
                    break;
                int taken;
                if (frontToBack_) {
                    taken = std::countr_zero(passing);
                    // Stacked last to first, so that the child first in the order comes off first.
                    for (unsigned rest = passing & (passing - 1); rest != 0;) {
                        const int child = std::bit_width(rest) - 1;
                        rest &= ~(1u << child);
                        push(top++, split, child, firstChild, entries);
                    }
                } else {
                    // Which children pass is as good as random: their bits are put in walk order rather than
                    // branched on.
                    unsigned inOrder = 0;
                    for (unsigned rest = passing; rest != 0; rest &= rest - 1)
                        inOrder |= 1u << rank_[std::countr_zero(rest)];
                    taken = order_[std::countr_zero(inOrder)];
                    for (unsigned rest = inOrder & (inOrder - 1); rest != 0;) {
                        const int rank = std::bit_width(rest) - 1;
                        rest &= ~(1u << rank);
                        push(top++, split, order_[rank], firstChild, entries);
                    }
                }
                node = firstChild + (taken ^ int(mirrored_));
                box = split.child(taken);
                entry = entries[taken];
            }
            if (node->isLeaf()) {
                top_ = top;
                leaf = {OctreeIterator(frame_.original(box), node), entry};
                return true;
            }
        }
        top_ = top;
        return false;
    }

private:
#ifdef KPGEOM_SSE2
    using Lanes = __m128;
#else
    struct Lanes {
        float lane[4];
    };
#endif

    // A node's box in the ray's frame, lane 3 of each bound 0, held where it is worked on (in registers).
    struct NodeBox {
        Lanes low;
        Lanes high;
        // From 16-byte aligned bounds.
        static NodeBox of(const float* low, const float* high);
        void store(Pending& pending) const;
    };

    // A node's box with its centre, from which its children's boxes are picked.
    struct SplitBox {
        explicit SplitBox(const NodeBox& box);
        // The box of child `child` of the frame.
        NodeBox child(int child) const;
        Lanes low;
        Lanes middle;
        Lanes high;
    };

    // The ray in its frame.
    class Frame {
    public:
        Frame() = default;
        Frame(const float* origin, const float* inverse, unsigned mirrored);

        // Which children of `node` the ray enters before `reach` (bit k for child k of the frame), and where it
        // enters each of them.
        unsigned children(const SplitBox& node, float reach, float* entries) const;
        // The box in the octree's own frame.
        BoundingBox original(const NodeBox& box) const;

    private:
        Lanes origin_;
        Lanes inverse_;
        // All ones on the mirrored axes, and their sign bits.
        Lanes mirrored_;
        Lanes mirroredSigns_;
    };

    void push(
        Pending* pending, const SplitBox& split, int child, const PointTreeNode* firstChild, const float* entries) const
    {
        split.child(child).store(*pending);
        pending->node = firstChild + (child ^ int(mirrored_));
        pending->entry = entries[child];
    }

    Pending* stack_;
    Pending* top_;
    const OctreeTriBoxes* boxes_;
    // Bit a is set when the ray runs down axis a: child k of the frame is child k ^ mirrored_ of the octree.
    unsigned mirrored_ = 0;
    // Whether the child order in the frame is 0 to 7.
    bool frontToBack_ = true;
    std::array<int, 8> order_ {};
    std::array<int, 8> rank_ {};
    Frame frame_;
};

#ifdef KPGEOM_SSE2

inline RayWalk::NodeBox RayWalk::NodeBox::of(const float* low, const float* high)
{
    return {_mm_load_ps(low), _mm_load_ps(high)};
}

inline void RayWalk::NodeBox::store(Pending& pending) const
{
    _mm_store_ps(pending.low, low);
    _mm_store_ps(pending.high, high);
}

inline RayWalk::SplitBox::SplitBox(const NodeBox& box)
    : low(box.low),
      // BoundingBox::center: 0.5 min + 0.5 max.
      middle(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), box.low), _mm_mul_ps(_mm_set1_ps(0.5f), box.high))),
      high(box.high)
{
}

inline RayWalk::NodeBox RayWalk::SplitBox::child(int child) const
{
    // Lane a is all ones where child `child` lies in the upper half along axis a.
    alignas(16) static constexpr std::int32_t upperHalves[8][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0},
        {-1, -1, 0, 0}, {0, 0, -1, 0}, {-1, 0, -1, 0}, {0, -1, -1, 0}, {-1, -1, -1, 0}};
    const __m128 upper = _mm_load_ps(reinterpret_cast<const float*>(upperHalves[child]));
    return {_mm_or_ps(_mm_and_ps(upper, middle), _mm_andnot_ps(upper, low)),
        _mm_or_ps(_mm_and_ps(upper, high), _mm_andnot_ps(upper, middle))};
}

inline RayWalk::Frame::Frame(const float* origin, const float* inverse, unsigned mirrored)
    : origin_(_mm_loadu_ps(origin)),
      inverse_(_mm_loadu_ps(inverse)),
      mirrored_(_mm_castsi128_ps(
          _mm_setr_epi32(-int(mirrored & 1), -int((mirrored >> 1) & 1), -int((mirrored >> 2) & 1), 0))),
      mirroredSigns_(_mm_and_ps(mirrored_, _mm_set1_ps(-0.0f)))
{
}

inline unsigned RayWalk::Frame::children(const SplitBox& node, float reach, float* entries) const
{
    const __m128 atLow = _mm_mul_ps(_mm_sub_ps(node.low, origin_), inverse_);
    const __m128 atMiddle = _mm_mul_ps(_mm_sub_ps(node.middle, origin_), inverse_);
    const __m128 atHigh = _mm_mul_ps(_mm_sub_ps(node.high, origin_), inverse_);
    // The lower half of each axis is entered at its low plane and left at the middle, the upper half entered at
    // the middle and left at the high plane. Lane i of a group of four children holds the child with x half i & 1
    // and y half i >> 1. The slabs narrow the interval in axis order, as `Ray::interval` does: max and min keep their
    // second operand when the first is not a number (a ray in a slab's face, 0 × inf).
    const __m128 entryXY = _mm_unpacklo_ps(atLow, atMiddle);
    const __m128 exitXY = _mm_unpacklo_ps(atMiddle, atHigh);
    const __m128 startEntry = _mm_max_ps(_mm_shuffle_ps(entryXY, entryXY, _MM_SHUFFLE(3, 3, 2, 2)),
        _mm_max_ps(_mm_movelh_ps(entryXY, entryXY), _mm_set1_ps(-std::numeric_limits<float>::infinity())));
    const __m128 startExit = _mm_min_ps(_mm_shuffle_ps(exitXY, exitXY, _MM_SHUFFLE(3, 3, 2, 2)),
        _mm_min_ps(_mm_movelh_ps(exitXY, exitXY), _mm_set1_ps(std::numeric_limits<float>::infinity())));
    const __m128 to = _mm_set1_ps(reach);
    const __m128 from = _mm_setzero_ps();
    const __m128 lowerEntry = _mm_max_ps(_mm_shuffle_ps(atLow, atLow, _MM_SHUFFLE(2, 2, 2, 2)), startEntry);
    const __m128 lowerExit = _mm_min_ps(_mm_shuffle_ps(atMiddle, atMiddle, _MM_SHUFFLE(2, 2, 2, 2)), startExit);
    const __m128 upperEntry = _mm_max_ps(_mm_shuffle_ps(atMiddle, atMiddle, _MM_SHUFFLE(2, 2, 2, 2)), startEntry);
    const __m128 upperExit = _mm_min_ps(_mm_shuffle_ps(atHigh, atHigh, _MM_SHUFFLE(2, 2, 2, 2)), startExit);
    _mm_store_ps(entries, lowerEntry);
    _mm_store_ps(entries + 4, upperEntry);
    const __m128 lower = _mm_and_ps(
        _mm_cmple_ps(lowerEntry, lowerExit), _mm_and_ps(_mm_cmplt_ps(lowerEntry, to), _mm_cmpgt_ps(lowerExit, from)));
    const __m128 upper = _mm_and_ps(
        _mm_cmple_ps(upperEntry, upperExit), _mm_and_ps(_mm_cmplt_ps(upperEntry, to), _mm_cmpgt_ps(upperExit, from)));
    return unsigned(_mm_movemask_ps(lower)) | unsigned(_mm_movemask_ps(upper)) << 4;
}

inline BoundingBox RayWalk::Frame::original(const NodeBox& box) const
{
    // On a mirrored axis the lower bound is the negated upper bound of the frame, and the other way round.
    const __m128 low =
        _mm_xor_ps(_mm_or_ps(_mm_and_ps(mirrored_, box.high), _mm_andnot_ps(mirrored_, box.low)), mirroredSigns_);
    const __m128 high =
        _mm_xor_ps(_mm_or_ps(_mm_and_ps(mirrored_, box.low), _mm_andnot_ps(mirrored_, box.high)), mirroredSigns_);
    alignas(16) float bounds[8];
    _mm_store_ps(bounds, low);
    _mm_store_ps(bounds + 4, high);
    return BoundingBox(
        kpLinear::PointFlt(bounds[0], bounds[1], bounds[2]), kpLinear::PointFlt(bounds[4], bounds[5], bounds[6]));
}

#else

inline RayWalk::NodeBox RayWalk::NodeBox::of(const float* low, const float* high)
{
    NodeBox box;
    for (int lane = 0; lane < 4; ++lane) {
        box.low.lane[lane] = low[lane];
        box.high.lane[lane] = high[lane];
    }
    return box;
}

inline void RayWalk::NodeBox::store(Pending& pending) const
{
    for (int lane = 0; lane < 4; ++lane) {
        pending.low[lane] = low.lane[lane];
        pending.high[lane] = high.lane[lane];
    }
}

inline RayWalk::SplitBox::SplitBox(const NodeBox& box) : low(box.low), high(box.high)
{
    for (int lane = 0; lane < 4; ++lane)
        middle.lane[lane] = 0.5f * low.lane[lane] + 0.5f * high.lane[lane];
}

inline RayWalk::NodeBox RayWalk::SplitBox::child(int child) const
{
    NodeBox box;
    for (int axis = 0; axis < 3; ++axis) {
        const bool upper = (child >> axis) & 1;
        box.low.lane[axis] = upper ? middle.lane[axis] : low.lane[axis];
        box.high.lane[axis] = upper ? high.lane[axis] : middle.lane[axis];
    }
    box.low.lane[3] = 0;
    box.high.lane[3] = 0;
    return box;
}

inline RayWalk::Frame::Frame(const float* origin, const float* inverse, unsigned mirrored)
{
    for (int lane = 0; lane < 4; ++lane) {
        origin_.lane[lane] = origin[lane];
        inverse_.lane[lane] = inverse[lane];
        mirrored_.lane[lane] = float((mirrored >> lane) & 1);
    }
}

inline unsigned RayWalk::Frame::children(const SplitBox& node, float reach, float* entries) const
{
    // Each axis's planes at t: the low bound, the middle, the high bound (see the vector form).
    float at[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        at[axis][0] = (node.low.lane[axis] - origin_.lane[axis]) * inverse_.lane[axis];
        at[axis][1] = (node.middle.lane[axis] - origin_.lane[axis]) * inverse_.lane[axis];
        at[axis][2] = (node.high.lane[axis] - origin_.lane[axis]) * inverse_.lane[axis];
    }
    // SSE's max and min: the second operand when either is not a number.
    const auto larger = [](float a, float b) { return a > b ? a : b; };
    const auto smaller = [](float a, float b) { return a < b ? a : b; };
    unsigned passing = 0;
    for (int child = 0; child < 8; ++child) {
        float entry = -std::numeric_limits<float>::infinity();
        float exit = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            const int upper = (child >> axis) & 1;
            entry = larger(at[axis][upper], entry);
            exit = smaller(at[axis][upper + 1], exit);
        }
        entries[child] = entry;
        passing |= unsigned(entry <= exit && entry < reach && exit > 0.0f) << child;
    }
    return passing;
}

inline BoundingBox RayWalk::Frame::original(const NodeBox& box) const
{
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        const bool mirrored = mirrored_.lane[axis] != 0;
        low[axis] = mirrored ? -box.high.lane[axis] : box.low.lane[axis];
        high[axis] = mirrored ? -box.low.lane[axis] : box.high.lane[axis];
    }
    return BoundingBox(kpLinear::PointFlt(low[0], low[1], low[2]), kpLinear::PointFlt(high[0], high[1], high[2]));
}

#endif

} // namespace kpGeom
