#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>

#include <cstdint>
#include <vector>

namespace kpGeom {

/// A k-d tree over points of a caller's array, which takes the points one at a time and answers box searches.
///
/// Points are often inserted in sorted order, as along a curve, so the tree does not grow by splitting leaves: it
/// keeps a few balanced trees whose sizes double, rebuilding two of one size into one of the next, and a short
/// list of the latest points. Its depth is therefore O(log n) whatever the order. An insertion costs O(log² n)
/// amortised, a search O(log² n + k log k) for k points found. The results depend on the inserted points alone,
/// not on the order of insertion.
///
/// The tree copies each point when it is inserted and searches its copies. The searches still take the point
/// array, which must be the one the points were inserted from, unchanged (checked in debug builds).
class KPGEOM_API KDTree {
public:
    /// An empty tree with room reserved for `capacity` points.
    explicit KDTree(int capacity = 0);

    /// Adds point `index` of `points`. A point with a coordinate that is not finite is never found.
    void insert(const MeshVertex* points, int index);

    /// The smallest index of the inserted points that lie in `box` (faces included), or -1 when none does.
    int search(const MeshVertex* points, const BoundingBox& box) const;
    /// Replaces the contents of `indices` by the indices of all inserted points that lie in `box` (faces
    /// included), in ascending order.
    void searchAll(const MeshVertex* points, const BoundingBox& box, std::vector<int>& indices) const;

private:
    struct Entry {
        MeshVertex point;
        int index;
    };
    // A balanced tree over entries_[begin, begin + size), and the box of its points.
    struct Block {
        int begin;
        int size;
        BoundingBox box;
    };

    template <class Visit> void visitInBox(const MeshVertex* points, const BoundingBox& box, Visit visit) const;
    template <class Visit> void visitNode(const BoundingBox& box, int begin, int end, Visit& visit) const;
    void build(int begin, int end, BoundingBox cell);

    // The blocks, in decreasing size, then the latest points, unsorted.
    kp::vector<Entry> entries_;
    // The split axis of the node whose median sits at that position of entries_.
    kp::vector<std::uint8_t> axis_;
    kp::vector<Block> blocks_;
    int tailBegin_ = 0;
};

} // namespace kpGeom
