#pragma once

#include <cassert>

namespace kpGeom {

/// A node of a point octree or quadtree. Nodes sit in one flat array owned by the tree; a cursor (`OctreeIterator`,
/// `QuadtreeIterator`) pairs a node with its box, which the node itself does not store.
///
/// The first byte is the leaf flag. A leaf holds its leaf index, the key of the per-leaf tables. An inner node
/// has all its children (eight in an octree, four in a quadtree), consecutive in the array.
class PointTreeNode {
public:
    /// A leaf with this leaf index, or an inner node whose first child lies `value` nodes after it.
    constexpr PointTreeNode(bool leaf, int value) : leaf_(leaf), value_(value) { }

    bool isLeaf() const { return leaf_; }

    /// The leaf index: leaves are numbered from 0 in the depth-first order of the tree, children in index order.
    int getLeafIndex() const
    {
        assert(leaf_);
        return value_;
    }

    /// Child k of an inner node; null for a leaf.
    const PointTreeNode* getChild(int k) const
    {
        assert(k >= 0);
        return leaf_ ? nullptr : this + value_ + k;
    }

private:
    bool leaf_;
    int value_;
};

} // namespace kpGeom
