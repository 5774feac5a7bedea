#pragma once

#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeNode.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

/// Calls `work(part)` for every part in [0, count) on the shared pool, each thread a range of parts.
template <class Work> void forEachPart(int count, Work&& work)
{
    struct Parts final : kpUtil::ThreadedAlg {
        Parts(int n, Work& w) : count(n), work(w) { }
        void compute(int thread, int numThreads) override
        {
            for (int part = getBeginIndex(thread, numThreads, count);
                 part < getBeginIndex(thread + 1, numThreads, count); ++part)
                work(part);
        }
        int count;
        Work& work;
    } parts(count, work);
    kpUtil::ThreadPool::get().run(parts);
}

/// Below this many points a build stays on one thread.
inline constexpr int parallelFrom = 1 << 16;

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
        collectFinite(count, parts.points);
        const int finite = parts.points.size();
        codes_.resize(finite);
        scratch_.resize(finite);
        parts.nodes.push_back(PointTreeNode(true, 0));
        if (finite >= parallelFrom && splits(parts.root, 0, finite, 1))
            buildTopInParallel(parts, finite);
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

    // The nodes of the two top levels: the root's children and, where a child splits, its children, whose
    // subtrees are built on the pool, each into arrays of its own, and then joined in the order a build on one
    // thread makes them. That build makes a node's children together, then the subtree of each child after all
    // those of the children before it, numbering the leaves in the same order: the joined arrays are the same.
    struct TopChild {
        BoundingBox box;
        int begin = 0;
        int end = 0;
        bool split = false;
        int starts[numChildren + 1] = {};
    };

    void buildTopInParallel(PointTreeParts& parts, int count)
    {
        int* points = parts.points.data();
        int rootStarts[numChildren + 1];
        partitionInParallel(points, parts.root.center(), 0, count, rootStarts);
        TopChild children[numChildren];
        for (int k = 0; k < numChildren; ++k) {
            TopChild& child = children[k];
            child.box = Cursor::childBox(parts.root, k);
            child.begin = rootStarts[k];
            child.end = rootStarts[k + 1];
            child.split = splits(child.box, child.begin, child.end, 2);
        }
        // The children's points are split on the pool, each child's range by one thread.
        forEachPart(numChildren, [&](int k) {
            TopChild& child = children[k];
            if (child.split)
                partition(points, child.box.center(), child.begin, child.end, child.starts);
        });
        PointTreeParts subtrees[numChildren * numChildren];
        forEachPart(numChildren * numChildren, [&](int task) {
            const TopChild& child = children[task / numChildren];
            if (!child.split)
                return;
            const int g = task % numChildren;
            PointTreeParts& subtree = subtrees[task];
            subtree.nodes.push_back(PointTreeNode(true, 0));
            buildNode(subtree, points, 0, Cursor::childBox(child.box, g), child.starts[g], child.starts[g + 1], 3);
        });

        for (int k = 0; k < numChildren; ++k)
            parts.nodes.push_back(PointTreeNode(true, 0));
        parts.nodes[0] = PointTreeNode(false, 1);
        parts.depth = 2;
        for (int k = 0; k < numChildren; ++k) {
            const TopChild& child = children[k];
            if (!child.split) {
                parts.nodes[1 + k] = PointTreeNode(true, parts.leafStarts.size());
                parts.leafStarts.push_back(child.begin);
                continue;
            }
            const int firstChild = parts.nodes.size();
            for (int g = 0; g < numChildren; ++g)
                parts.nodes.push_back(PointTreeNode(true, 0));
            parts.nodes[1 + k] = PointTreeNode(false, firstChild - (1 + k));
            for (int g = 0; g < numChildren; ++g)
                join(parts, firstChild + g, subtrees[k * numChildren + g]);
        }
    }

    // Puts the subtree built into arrays of its own, from a root at index 0, in place of node `at` of `parts`.
    static void join(PointTreeParts& parts, int at, const PointTreeParts& subtree)
    {
        const int leafOffset = parts.leafStarts.size();
        // Node j of the subtree, j >= 1, goes to base + j - 1; offsets to children within it stay.
        const int base = parts.nodes.size();
        const auto placed = [leafOffset](const PointTreeNode& node) {
            return node.isLeaf() ? PointTreeNode(true, node.getLeafIndex() + leafOffset) : node;
        };
        const PointTreeNode& root = subtree.nodes[0];
        parts.nodes[at] = root.isLeaf() ? placed(root) : PointTreeNode(false, base - at);
        for (int j = 1; j < subtree.nodes.size(); ++j)
            parts.nodes.push_back(placed(subtree.nodes[j]));
        parts.leafStarts.insert(parts.leafStarts.end(), subtree.leafStarts.begin(), subtree.leafStarts.end());
        parts.depth = std::max(parts.depth, subtree.depth);
    }

    // The finite points in index order, found in chunks on the pool when there are many.
    void collectFinite(int count, kp::vector<int>& finite)
    {
        if (count < parallelFrom) {
            finite.reserve(count);
            for (int i = 0; i < count; ++i)
                if (isFinite(points_[i]))
                    finite.push_back(i);
            return;
        }
        int numFinite[numChunks + 1] = {};
        forEachPart(numChunks, [&](int chunk) {
            for (int i = chunkBegin(chunk, count); i < chunkBegin(chunk + 1, count); ++i)
                numFinite[chunk + 1] += isFinite(points_[i]) ? 1 : 0;
        });
        for (int chunk = 0; chunk < numChunks; ++chunk)
            numFinite[chunk + 1] += numFinite[chunk];
        finite.resize(numFinite[numChunks]);
        int* out = finite.data();
        forEachPart(numChunks, [&](int chunk) {
            int next = numFinite[chunk];
            for (int i = chunkBegin(chunk, count); i < chunkBegin(chunk + 1, count); ++i)
                if (isFinite(points_[i]))
                    out[next++] = i;
        });
    }

    // `partition` on the pool: the codes and the counts by chunk, then every chunk's points in their places,
    // after those of the chunks before it, so the order within each child is the same.
    void partitionInParallel(int* indices, const kpLinear::PointFlt& centre, int begin, int end, int* starts)
    {
        const int n = end - begin;
        int counts[numChunks][numChildren] = {};
        forEachPart(numChunks, [&](int chunk) {
            for (int i = begin + chunkBegin(chunk, n); i < begin + chunkBegin(chunk + 1, n); ++i) {
                codes_[i] = childOf(points_[indices[i]], centre);
                ++counts[chunk][codes_[i]];
            }
        });
        starts[0] = begin;
        for (int k = 0; k < numChildren; ++k) {
            int next = starts[k];
            for (int chunk = 0; chunk < numChunks; ++chunk)
                next += std::exchange(counts[chunk][k], next);
            starts[k + 1] = next;
        }
        forEachPart(numChunks, [&](int chunk) {
            int* next = counts[chunk];
            for (int i = begin + chunkBegin(chunk, n); i < begin + chunkBegin(chunk + 1, n); ++i)
                scratch_[next[codes_[i]]++] = indices[i];
        });
        forEachPart(numChunks, [&](int chunk) {
            std::copy(scratch_.begin() + begin + chunkBegin(chunk, n),
                scratch_.begin() + begin + chunkBegin(chunk + 1, n), indices + begin + chunkBegin(chunk, n));
        });
    }

    // The chunks of the passes over all points that run on the pool.
    static constexpr int numChunks = 64;
    static int chunkBegin(int chunk, int n) { return kpUtil::ThreadedAlgBase::getBeginIndex(chunk, numChunks, n); }

    static unsigned char childOf(const MeshVertex& p, const kpLinear::PointFlt& centre)
    {
        int child = (p.x >= centre.x ? 1 : 0) | (p.y >= centre.y ? 2 : 0);
        if constexpr (numAxes == 3)
            child |= p.z >= centre.z ? 4 : 0;
        return static_cast<unsigned char>(child);
    }

    // Sorts the points of [begin, end) by child, stably, so that each leaf lists its points in index order.
    void partition(int* indices, const kpLinear::PointFlt& centre, int begin, int end, int* starts)
    {
        int counts[numChildren] = {};
        for (int i = begin; i < end; ++i) {
            codes_[i] = childOf(points_[indices[i]], centre);
            ++counts[codes_[i]];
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
