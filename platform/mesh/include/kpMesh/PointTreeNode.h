#pragma once

#include <cassert>
#include <cstdint>

namespace kpGeom {

/// A node of a point octree or quadtree. Nodes sit in one flat array owned by the tree; a cursor (`OctreeIterator`,
/// `QuadtreeIterator`) pairs a node with its box, which the node itself does not store.
///
/// A node is one 32-bit word: the leaf flag in its lowest bit, above it a leaf's leaf index (the key of the per-leaf
/// tables) or an inner node's distance to its first child, so that the eight children of an octree node take half a
/// cache line. An inner node has all its children (eight in an octree, four in a quadtree), consecutive in the array.
class PointTreeNode {
public:
    /// A leaf with this leaf index, or an inner node whose first child lies `value` nodes after it.
    /// `value` is not negative.
    constexpr PointTreeNode(bool leaf, int value) : bits_(std::uint32_t(value) << 1 | std::uint32_t(leaf))
    {
        assert(value >= 0);
    }

    bool isLeaf() const { return bits_ & 1; }

    /// The leaf index: leaves are numbered from 0 in the depth-first order of the tree, children in index order.
    int getLeafIndex() const
    {
        assert(isLeaf());
        return static_cast<int>(bits_ >> 1);
    }

    /// Child k of an inner node; null for a leaf.
    const PointTreeNode* getChild(int k) const
    {
        assert(k >= 0);
        return isLeaf() ? nullptr : this + (bits_ >> 1) + k;
    }

private:
    std::uint32_t bits_;
};

} // namespace kpGeom
