#pragma once

#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>

#include <algorithm>
#include <array>

namespace kpGeom {

/// The depth-first walk over the leaves of an octree or a quadtree whose boxes pass a test: the one walk behind
/// the shape, leaf, packet and quadtree iterators and the ray tracer, whatever the query shape. `Cursor` is
/// `OctreeIterator` or `QuadtreeIterator`.
///
/// A node is tested when the walk comes to it, and only one that passes is entered; so the walk reports exactly the
/// leaves that pass the test and whose ancestors all passed it, in child order at every level (the child named
/// first by the order comes first), and never an inner node. The test sees a box and returns whether the walk goes
/// into it; it may change between calls (a ray packet's does, and a tracer's reach shrinks with its hits), and then
/// each node is judged by the test at the time the walk comes to it, after the leaves before it.
///
/// The pending nodes sit in one stack, reserved for the deepest walk of a tree of the given depth, so walking
/// allocates nothing. Each step costs one test per child of each inner node it enters.
template <class Cursor> class DepthFirstWalk {
public:
    static constexpr int fanOut = Cursor::numChildren;
    using ChildOrder = std::array<int, fanOut>;

    /// The most nodes pending at once in a tree of `depth` levels, root included: fanOut − 1 per level below the
    /// root, plus one.
    static constexpr int maxPending(int depth) { return (fanOut - 1) * std::max(depth - 1, 0) + 1; }

    /// A walk that has no current leaf.
    DepthFirstWalk() = default;
    /// A walk with room for a tree of `depth` levels.
    explicit DepthFirstWalk(int depth) { reserve(depth); }

    /// Makes room for a tree of `depth` levels; the room only ever grows.
    void reserve(int depth) { stack_.reserve(maxPending(depth)); }

    /// Starts over from `root`, its children visited in `order` (a permutation of 0 to fanOut − 1), and stops
    /// at the first leaf, if any. Whatever the last walk left is dropped.
    template <class Test> void start(const Cursor& root, const ChildOrder& order, Test&& passes)
    {
        order_ = order;
        stack_.clear();
        stack_.push_back(root);
        descendToLeaf(passes);
    }

    /// Whether there is a current leaf.
    bool valid() const { return !stack_.empty(); }

    /// The current leaf; a default cursor when there is none.
    Cursor current() const { return valid() ? stack_.back() : Cursor(); }

    /// Moves to the next leaf; does nothing when there is no current one.
    template <class Test> void next(Test&& passes)
    {
        if (!valid())
            return;
        stack_.pop_back();
        descendToLeaf(passes);
    }

private:
    // A node is tested when it comes off the stack, not when it goes on: a test that tightens as the walk goes (a
    // tracer's reach once it has a hit) then drops the subtrees still pending that it no longer meets, unopened.
    template <class Test> void descendToLeaf(Test& passes)
    {
        while (!stack_.empty()) {
            const Cursor node = stack_.back();
            if (!passes(node.getBox())) {
                stack_.pop_back();
                continue;
            }
            if (node.isLeaf())
                return;
            stack_.pop_back();
            // Stacked last to first, so that the child named first is examined first.
            for (int k = fanOut - 1; k >= 0; --k) {
                Cursor child = node;
                if (child.descend(order_[k]))
                    stack_.push_back(child);
            }
        }
    }

    ChildOrder order_ {};
    kp::vector<Cursor> stack_;
};

} // namespace kpGeom
