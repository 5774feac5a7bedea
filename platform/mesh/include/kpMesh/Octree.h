#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointTreeCursor.h>
#include <kpMesh/PointTreeNode.h>

#include <array>
#include <cassert>

namespace kpGeom {

/// The cursor of every octree walk, passed by value: a node with its box (see `PointTreeCursor`); its leaf index is
/// the key of `OctreeTris`, `OctreeLines` and `Octree::firstPoint`.
using OctreeIterator = PointTreeCursor<3>;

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
    OctreeIterator getRoot() const { return OctreeIterator(root_, nodes_.data() + rootAt_); }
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
    void placeNodes(const kp::vector<PointTreeNode>& nodes);

    BoundingBox root_;
    // The root, then each inner node's eight children together; the root stands at `rootAt_`, so placed that every
    // group of siblings fills one cache line.
    kp::vector<PointTreeNode> nodes_;
    int rootAt_ = 0;
    kp::vector<int> leafStarts_; // numLeaves_ + 1 offsets into points_, empty without kept points
    kp::vector<int> points_;
    int depth_ = 1;
    int numLeaves_ = 1;
    int leafSize_;
};

} // namespace kpGeom
