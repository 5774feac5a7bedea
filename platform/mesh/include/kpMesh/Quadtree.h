#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeCursor.h>
#include <kpMesh/PointTreeNode.h>

#include <cassert>

namespace kpGeom {

/// The cursor of a quadtree walk, passed by value: a node with its box (see `PointTreeCursor`); the z range is the
/// root's throughout.
using QuadtreeIterator = PointTreeCursor<2>;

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

    /// A cursor on the root node, from which the iterators walk; valid while the quadtree lives.
    QuadtreeIterator getRoot() const { return QuadtreeIterator(root_, nodes_.data()); }
    /// The root's box: the padded square around the given box and the points, which the leaves tile.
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
