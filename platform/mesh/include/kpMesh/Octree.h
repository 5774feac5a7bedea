#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeNode.h>

#include <array>
#include <cassert>

namespace kpGeom {

/// The cursor of every octree walk, passed by value: a node with its box.
///
/// Child k of a node covers the part of the node's box on one side of its centre (`BoundingBox::center`) along
/// each axis: bit 0 of k picks the upper half in x, bit 1 in y, bit 2 in z. Siblings therefore share their faces
/// bit for bit, and the children tile their parent. The default cursor has no node and an invalid box, which
/// contains no box.
class OctreeIterator {
public:
    static constexpr int numChildren = 8;

    OctreeIterator() = default;
    OctreeIterator(const BoundingBox& box, const PointTreeNode* node) : box_(box), node_(node) { }

    const BoundingBox& getBox() const { return box_; }
    const PointTreeNode* getNode() const { return node_; }
    bool isLeaf() const { return node_ && node_->isLeaf(); }
    /// The leaf index of a leaf: the key of `OctreeTris`, `OctreeLines` and `Octree::firstPoint`.
    int getLeafIndex() const
    {
        assert(isLeaf());
        return node_->getLeafIndex();
    }

    /// Turns the cursor into its child `child` (0 to 7). False, with the cursor unchanged, when there is no such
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
        for (int axis = 0; axis < 3; ++axis) {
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

/// The point octree of a set of points, usually the vertices of a mesh.
///
/// Its leaves tile the whole root box: an inner node has all eight children, and a leaf may hold no point. The
/// root is a cube around the given box and the points, padded by about a thousandth of its side, and never flat,
/// not even for a single point. A node splits when it holds more than the leaf size of points, down to
/// `maxDepth` levels or until its box is too small to split in floats, so any number of coincident points ends in
/// one deep leaf. Every finite point lies in exactly one leaf, whose box contains it (a point on a split plane goes
/// to the upper side); a point with a coordinate that is not finite lies in none. The leaves list their points in
/// ascending index order.
///
/// Nodes and point lists sit in flat arrays. The build takes O(n · depth) time and O(n) memory; it copies no
/// coordinates, so the octree does not refer to `points` afterwards. An octree never changes once built, so any
/// number of threads may walk it.
class KPGEOM_API Octree : public kp::ReferenceCount {
public:
    static constexpr int defaultLeafSize = 16;
    /// The most levels, root included, that an octree has.
    static constexpr int maxDepth = 21;

    /// The octree of the `count` points of `points` in the cube around `box`. A box that is invalid, or that
    /// misses some points, is extended by the points. With `keepPoints` the leaves keep their point lists;
    /// without, `numPoints` is 0 for every leaf and only the structure is kept (enough for `OctreeTris` and
    /// `OctreeLines`).
    ///
    /// @throws std::invalid_argument if `count` is negative, `points` is null while `count` is positive, or
    ///         `leafSize` is not positive
    Octree(int count, const MeshVertex* points, const BoundingBox& box, bool keepPoints, int leafSize);

    /// The cursor of the root, whose box is the root box.
    OctreeIterator getRoot() const { return OctreeIterator(root_, nodes_.data()); }
    const BoundingBox& getBoundingBox() const { return root_; }
    /// The number of levels, root included: 1 when the root is a leaf. A walk meets at most 7 · (depth − 1) + 1
    /// pending nodes.
    int getDepth() const { return depth_; }
    int getNumLeaves() const { return numLeaves_; }
    int getLeafSize() const { return leafSize_; }

    /// The number of points in leaf `leaf` (0 when the points were not kept), and the first of their indices.
    int numPoints(int leaf) const
    {
        assert(leaf >= 0 && leaf < numLeaves_);
        return leafStarts_.empty() ? 0 : leafStarts_[leaf + 1] - leafStarts_[leaf];
    }
    const int* firstPoint(int leaf) const
    {
        assert(leaf >= 0 && leaf < numLeaves_);
        return leafStarts_.empty() ? nullptr : points_.data() + leafStarts_[leaf];
    }

    /// The eight child indices front to back along `direction`: when a line running along the direction passes
    /// through two children, it meets the one listed first first. Children tied along the direction keep their
    /// index order; a direction that is zero or not finite gives 0 to 7.
    static std::array<int, 8> getNodeOrdering(const kpLinear::Vector& direction);

private:
    BoundingBox root_;
    kp::vector<PointTreeNode> nodes_;
    kp::vector<int> leafStarts_; // numLeaves_ + 1 offsets into points_, empty without kept points
    kp::vector<int> points_;
    int depth_ = 1;
    int numLeaves_ = 1;
    int leafSize_;
};

} // namespace kpGeom
