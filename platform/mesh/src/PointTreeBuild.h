#pragma once

#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeNode.h>

#include <algorithm>
#include <cmath>

// The build shared by the point octree and the point quadtree. `Cursor` (OctreeIterator or QuadtreeIterator)
// supplies the child count and the child boxes, so that the build splits exactly where the walks look.

namespace kpGeom::detail {

/// The flat arrays of a built tree.
struct PointTreeParts {
    BoundingBox root;
    kp::vector<PointTreeNode> nodes;
    kp::vector<int> leafStarts; // one offset into `points` per leaf, then the total
    kp::vector<int> points;
    int depth = 1;
};

inline bool isFinite(const MeshVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

inline kpLinear::PointFlt pointOf(const MeshVertex& p)
{
    return kpLinear::PointFlt(p.x, p.y, p.z);
}

/// The root of a point tree: the cube around `box` and the finite points, padded.
BoundingBox pointTreeRoot(int count, const MeshVertex* points, const BoundingBox& box);

template <class Cursor> class PointTreeBuilder {
public:
    static constexpr int numChildren = Cursor::numChildren;
    static constexpr int numAxes = numChildren == 8 ? 3 : 2;

    PointTreeBuilder(const MeshVertex* points, int leafSize, int maxDepth)
        : points_(points), leafSize_(leafSize), maxDepth_(maxDepth)
    {
    }

    PointTreeParts build(int count, const BoundingBox& box)
    {
        PointTreeParts parts;
        parts.root = pointTreeRoot(count, points_, box);
        parts.points.reserve(count);
        for (int i = 0; i < count; ++i)
            if (isFinite(points_[i]))
                parts.points.push_back(i);
        const int finite = parts.points.size();
        codes_.resize(finite);
        scratch_.resize(finite);
        parts_ = &parts;
        parts.nodes.push_back(PointTreeNode(true, 0));
        buildNode(0, parts.root, 0, finite, 1);
        parts.leafStarts.push_back(finite);
        parts_ = nullptr;
        return parts;
    }

private:
    // Whether the box can be split at its centre into children that are not flat.
    static bool splittable(const BoundingBox& box)
    {
        const kpLinear::PointFlt centre = box.center();
        for (int axis = 0; axis < numAxes; ++axis)
            if (!(box.min[axis] < centre[axis] && centre[axis] < box.max[axis]))
                return false;
        return true;
    }

    void buildNode(int node, const BoundingBox& box, int begin, int end, int level)
    {
        PointTreeParts& parts = *parts_;
        parts.depth = std::max(parts.depth, level);
        if (end - begin <= leafSize_ || level >= maxDepth_ || !splittable(box)) {
            parts.nodes[node] = PointTreeNode(true, parts.leafStarts.size());
            parts.leafStarts.push_back(begin);
            return;
        }
        int starts[numChildren + 1];
        partition(box.center(), begin, end, starts);
        const int firstChild = parts.nodes.size();
        for (int k = 0; k < numChildren; ++k)
            parts.nodes.push_back(PointTreeNode(true, 0));
        parts.nodes[node] = PointTreeNode(false, firstChild - node);
        for (int k = 0; k < numChildren; ++k)
            buildNode(firstChild + k, Cursor::childBox(box, k), starts[k], starts[k + 1], level + 1);
    }

    // Sorts the points of [begin, end) by child, stably, so that each leaf lists its points in index order.
    void partition(const kpLinear::PointFlt& centre, int begin, int end, int* starts)
    {
        int* const indices = parts_->points.data();
        int counts[numChildren] = {};
        for (int i = begin; i < end; ++i) {
            const MeshVertex& p = points_[indices[i]];
            int child = (p.x >= centre.x ? 1 : 0) | (p.y >= centre.y ? 2 : 0);
            if constexpr (numAxes == 3)
                child |= p.z >= centre.z ? 4 : 0;
            codes_[i] = static_cast<unsigned char>(child);
            ++counts[child];
        }
        starts[0] = begin;
        for (int k = 0; k < numChildren; ++k)
            starts[k + 1] = starts[k] + counts[k];
        int next[numChildren];
        std::copy(starts, starts + numChildren, next);
        for (int i = begin; i < end; ++i)
            scratch_[next[codes_[i]]++] = indices[i];
        std::copy(scratch_.begin() + begin, scratch_.begin() + end, indices + begin);
    }

    const MeshVertex* points_;
    int leafSize_;
    int maxDepth_;
    PointTreeParts* parts_ = nullptr;
    kp::vector<unsigned char> codes_;
    kp::vector<int> scratch_;
};

} // namespace kpGeom::detail
