#pragma once

#include <kp/Sse2.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/PointTreeNode.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kpGeom {

/// The cursor of a walk of a point tree, passed by value: a node with its box. `Axes` is 3 for an octree and 2
/// for a quadtree, whose z range is the root's throughout.
///
/// Child k of a node covers the part of the node's box on one side of its centre (`BoundingBox::center`) along
/// each split axis: bit 0 of k picks the upper half in x, bit 1 in y, bit 2 in z. Siblings therefore share their
/// faces bit for bit, and the children tile their parent. The default cursor has no node and an invalid box,
/// which contains no box.
template <int Axes> class PointTreeCursor {
    static_assert(Axes == 2 || Axes == 3);

public:
    static constexpr int numChildren = 1 << Axes;

    PointTreeCursor() = default;
    PointTreeCursor(const BoundingBox& box, const PointTreeNode* node) : box_(box), node_(node) { }

    const BoundingBox& getBox() const { return box_; }
    const PointTreeNode* getNode() const { return node_; }
    bool isLeaf() const { return node_ && node_->isLeaf(); }
    /// The leaf index of a leaf: the key of the tree's per-leaf tables.
    int getLeafIndex() const
    {
        assert(isLeaf());
        return node_->getLeafIndex();
    }

    /// Turns the cursor into its child `child` (0 to numChildren - 1). False, with the cursor unchanged, when
    /// there is no such child: always for a leaf.
    bool descend(int child)
    {
        if (!node_ || node_->isLeaf() || child < 0 || child >= numChildren)
            return false;
        box_ = childBox(box_, child);
        node_ = node_->getChild(child);
        return true;
    }

    /// The box of child `child` of a node with box `box`: the rule that the build and every walk share.
    static BoundingBox childBox(const BoundingBox& box, int child) { return childBox(box, box.center(), child); }

    /// `childBox(box, child)` for the centre of `box`, computed once for all of its children.
    static BoundingBox childBox(const BoundingBox& box, const kpLinear::PointFlt& centre, int child)
    {
#ifdef KPGEOM_SSE2
        if constexpr (Axes == 3)
            return childBoxOfOctree(box, centre, child);
#endif
        BoundingBox result = box;
        // The halves are picked by index, not by a branch: which half a walk takes next is as good as random.
        const auto split = [child](int axis, float low, float middle, float high, float& childLow, float& childHigh) {
            const float bounds[3] = {low, middle, high};
            const int upper = (child >> axis) & 1;
            childLow = bounds[upper];
            childHigh = bounds[upper + 1];
        };
        split(0, box.min.x, centre.x, box.max.x, result.min.x, result.max.x);
        split(1, box.min.y, centre.y, box.max.y, result.min.y, result.max.y);
        if constexpr (Axes == 3)
            split(2, box.min.z, centre.z, box.max.z, result.min.z, result.max.z);
        return result;
    }

private:
#ifdef KPGEOM_SSE2
    // The same picks as `childBox`, the three axes in the lanes of one register.
    static BoundingBox childBoxOfOctree(const BoundingBox& box, const kpLinear::PointFlt& centre, int child)
    {
        static_assert(sizeof(BoundingBox) == 6 * sizeof(float) && std::is_trivially_copyable_v<BoundingBox>);
        // Lane a is all ones where child `child` lies in the upper half along axis a.
        alignas(16) static constexpr std::int32_t upperHalves[8][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0},
            {-1, -1, 0, 0}, {0, 0, -1, 0}, {-1, 0, -1, 0}, {0, -1, -1, 0}, {-1, -1, -1, 0}};
        float bounds[6];
        std::memcpy(bounds, &box, sizeof bounds);
        const __m128 low = _mm_loadu_ps(bounds);
        // Lanes 1 to 3 hold max.x to max.z; the shuffle moves them down.
        const __m128 high = _mm_shuffle_ps(_mm_loadu_ps(bounds + 2), _mm_loadu_ps(bounds + 2), _MM_SHUFFLE(3, 3, 2, 1));
        const __m128 middle = _mm_setr_ps(centre.x, centre.y, centre.z, 0.0f);
        const __m128 upper = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(upperHalves[child & 7])));
        const __m128 childLow = _mm_or_ps(_mm_and_ps(upper, middle), _mm_andnot_ps(upper, low));
        const __m128 childHigh = _mm_or_ps(_mm_and_ps(upper, high), _mm_andnot_ps(upper, middle));
        alignas(16) float lanes[8];
        _mm_store_ps(lanes, childLow);
        _mm_store_ps(lanes + 4, childHigh);
        const float picked[6] = {lanes[0], lanes[1], lanes[2], lanes[4], lanes[5], lanes[6]};
        BoundingBox result;
        std::memcpy(&result, picked, sizeof picked);
        return result;
    }
#endif

    BoundingBox box_;
    const PointTreeNode* node_ = nullptr;
};

} // namespace kpGeom
