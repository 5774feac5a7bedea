#pragma once

#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeNode.h>
#include <kpUtil/ThreadPool.h>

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
        parts.nodes.push_back(PointTreeNode(true, 0));
        if (finite >= parallelFrom && splits(parts.root, 0, finite, 1))
            buildChildrenInParallel(parts, finite);
        else
            buildNode(parts, parts.points.data(), 0, parts.root, 0, finite, 1);
        parts.leafStarts.push_back(finite);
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

    bool splits(const BoundingBox& box, int begin, int end, int level) const
    {
        return end - begin > leafSize_ && level < maxDepth_ && splittable(box);
    }

    // Builds the subtree of `node` into `parts`, sorting the range [begin, end) of the point lists `indices`.
    void buildNode(PointTreeParts& parts, int* indices, int node, const BoundingBox& box, int begin, int end, int level)
    {
        parts.depth = std::max(parts.depth, level);
        if (!splits(box, begin, end, level)) {
            parts.nodes[node] = PointTreeNode(true, parts.leafStarts.size());
            parts.leafStarts.push_back(begin);
            return;
        }
        int starts[numChildren + 1];
        partition(indices, box.center(), begin, end, starts);
        const int firstChild = parts.nodes.size();
        for (int k = 0; k < numChildren; ++k)
            parts.nodes.push_back(PointTreeNode(true, 0));
        parts.nodes[node] = PointTreeNode(false, firstChild - node);
        for (int k = 0; k < numChildren; ++k)
            buildNode(parts, indices, firstChild + k, Cursor::childBox(box, k), starts[k], starts[k + 1], level + 1);
    }

    // Splits the root, then builds the subtree of each child on its own thread, each into arrays of its own, and
    // joins them in child order. A build on one thread makes each subtree's nodes after all those of the
    // subtrees before it, and numbers its leaves after theirs: the joined arrays are the same.
    void buildChildrenInParallel(PointTreeParts& parts, int count)
    {
        int starts[numChildren + 1];
        partition(parts.points.data(), parts.root.center(), 0, count, starts);
        for (int k = 0; k < numChildren; ++k)
            parts.nodes.push_back(PointTreeNode(true, 0));
        parts.nodes[0] = PointTreeNode(false, 1);

        // The point lists and the sorting scratch are shared, each subtree working on its own range of them; its
        // nodes and leaves are its own, from a root at index 0.
        struct Subtrees final : kpUtil::ThreadedAlg {
            Subtrees(PointTreeBuilder& by, PointTreeParts& of, const int* from) : builder(by), whole(of), starts(from)
            {
            }

            void compute(int thread, int numThreads) override
            {
                for (int k = getBeginIndex(thread, numThreads, numChildren);
                     k < getBeginIndex(thread + 1, numThreads, numChildren); ++k) {
                    PointTreeParts& subtree = subtrees[k];
                    subtree.nodes.push_back(PointTreeNode(true, 0));
                    builder.buildNode(
                        subtree, whole.points.data(), 0, Cursor::childBox(whole.root, k), starts[k], starts[k + 1], 2);
                }
            }

            PointTreeBuilder& builder;
            PointTreeParts& whole;
            const int* starts;
            PointTreeParts subtrees[numChildren];
        } alg(*this, parts, starts);
        kpUtil::ThreadPool::get().run(alg);

        for (int k = 0; k < numChildren; ++k) {
            const PointTreeParts& subtree = alg.subtrees[k];
            const int leafOffset = parts.leafStarts.size();
            // Node j of the subtree, j >= 1, goes to base + j - 1; offsets to children within it stay.
            const int base = parts.nodes.size();
            const auto placed = [leafOffset](const PointTreeNode& node) {
                return node.isLeaf() ? PointTreeNode(true, node.getLeafIndex() + leafOffset) : node;
            };
            const PointTreeNode& root = subtree.nodes[0];
            parts.nodes[1 + k] = root.isLeaf() ? placed(root) : PointTreeNode(false, base - (1 + k));
            for (int j = 1; j < subtree.nodes.size(); ++j)
                parts.nodes.push_back(placed(subtree.nodes[j]));
            parts.leafStarts.insert(parts.leafStarts.end(), subtree.leafStarts.begin(), subtree.leafStarts.end());
            parts.depth = std::max(parts.depth, subtree.depth);
        }
    }

    // Below this many points a build stays on one thread.
    static constexpr int parallelFrom = 1 << 16;

    // Sorts the points of [begin, end) by child, stably, so that each leaf lists its points in index order.
    void partition(int* indices, const kpLinear::PointFlt& centre, int begin, int end, int* starts)
    {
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
    kp::vector<unsigned char> codes_;
    kp::vector<int> scratch_;
};

} // namespace kpGeom::detail
