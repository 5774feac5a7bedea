#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeNode.h>

#include <cassert>

namespace kpGeom {

/// The cursor of a quadtree walk, passed by value: a node with its box.
///
/// Child k of a node covers the part of the node's box on one side of its centre in x and y: bit 0 of k picks
/// the upper half in x, bit 1 in y; the z range is the root's throughout. Siblings share their sides bit for bit.
/// The default cursor has no node and an invalid box.
class QuadtreeIterator {
public:
    static constexpr int numChildren = 4;

    QuadtreeIterator() = default;
    QuadtreeIterator(const BoundingBox& box, const PointTreeNode* node) : box_(box), node_(node) { }

    const BoundingBox& getBox() const { return box_; }
    const PointTreeNode* getNode() const { return node_; }
    bool isLeaf() const { return node_ && node_->isLeaf(); }
    /// The leaf index of a leaf: the key of `Quadtree::firstPoint`.
    int getLeafIndex() const
    {
        assert(isLeaf());
        return node_->getLeafIndex();
    }

    /// Turns the cursor into its child `child` (0 to 3). False, with the cursor unchanged, when there is no such
    /// child: always for a leaf.
    bool descend(int child)
    {
        if (!node_ || node_->isLeaf() || child < 0 || child >= numChildren)
            return false;
        box_ = childBox(box_, child);
        node_ = node_->getChild(child);
        return true;
    }

    /// The box of child `child` of a node with box `box`: the rule that the build and every walk share.
    static BoundingBox childBox(const BoundingBox& box, int child)
    {
        const kpLinear::PointFlt centre = box.center();
        BoundingBox result = box;
        for (int axis = 0; axis < 2; ++axis) {
            if ((child >> axis) & 1)
                result.min[axis] = centre[axis];
            else
                result.max[axis] = centre[axis];
        }
        return result;
    }

private:
    BoundingBox box_;
    const PointTreeNode* node_ = nullptr;
};

/// The point quadtree of a set of points in x and y, their z ignored.
///
/// The same rules as for `Octree`: the leaves tile the whole root box (an inner node has all four children, a
/// leaf may be empty), the root is a padded square around the given box and the points, splitting stops at
/// `maxDepth` levels or when a box is too small to split, a finite point lies in exactly one leaf, which lists its
/// points in ascending index order, and a point that is not finite lies in none. O(n · depth) to build.
class KPGEOM_API Quadtree : public kp::ReferenceCount {
public:
    static constexpr int defaultLeafSize = 16;
    /// The most levels, root included, that a quadtree has.
    static constexpr int maxDepth = 21;

    /// The quadtree of the `count` points of `points` in the square around `box`.
    ///
    /// @throws std::invalid_argument if `count` is negative, `points` is null while `count` is positive, or
    ///         `leafSize` is not positive
    Quadtree(int count, const MeshVertex* points, const BoundingBox& box, int leafSize);

    QuadtreeIterator getRoot() const { return QuadtreeIterator(root_, nodes_.data()); }
    const BoundingBox& getBoundingBox() const { return root_; }
    /// The number of levels, root included: 1 when the root is a leaf.
    int getDepth() const { return depth_; }
    int getNumLeaves() const { return leafStarts_.size() - 1; }
    int getLeafSize() const { return leafSize_; }

    /// The number of points in leaf `leaf`, and the first of their indices.
    int numPoints(int leaf) const
    {
        assert(leaf >= 0 && leaf < getNumLeaves());
        return leafStarts_[leaf + 1] - leafStarts_[leaf];
    }
    const int* firstPoint(int leaf) const
    {
        assert(leaf >= 0 && leaf < getNumLeaves());
        return points_.data() + leafStarts_[leaf];
    }

private:
    BoundingBox root_;
    kp::vector<PointTreeNode> nodes_;
    kp::vector<int> leafStarts_;
    kp::vector<int> points_;
    int depth_ = 1;
    int leafSize_;
};

} // namespace kpGeom
