#pragma once

#include <kp/Vector.h>
#include <kpMesh/BoundingBox.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>

namespace kpGeom {

/// The marks that a test which judges siblings together gives the children of a node, by child index.
using ChildMarks = std::array<float, 8>;

/// A test that judges the children of a node together, from what they share (the slab planes of a ray), instead of
/// one box at a time: `enters(box, mark)` judges a lone box (the root) and gives its mark; `children(box, marks)`
/// judges the children of a node with box `box` and returns the mask of those that pass (bit k for child k), with
/// their marks in `marks`; `entersMarked(mark)` judges a child again, by its mark, when the walk comes to it. The
/// result must be what judging the child's box at that time would give, unless the test judges each node once,
/// when it is stacked, and then passes every child that it stacked.
template <class Test>
concept JudgesChildren = requires(Test& test, const BoundingBox& box, float& mark, ChildMarks& marks)
{
    {
        test.enters(box, mark)
        } -> std::convertible_to<bool>;
    {
        test.children(box, marks)
        } -> std::convertible_to<unsigned>;
    {
        test.entersMarked(mark)
        } -> std::convertible_to<bool>;
};

/// The depth-first walk over the leaves of an octree or a quadtree whose boxes pass a test: the one walk behind
/// the shape, leaf, packet and quadtree iterators, whatever the query shape (a tracer walks the same leaves in the
/// same order with a walk of its own, made for a single ray). `Cursor` is `OctreeIterator` or `QuadtreeIterator`.
///
/// A node is tested when the walk comes to it, and only one that passes is entered; so the walk reports exactly the
/// leaves that pass the test and whose ancestors all passed it, in child order at every level (the child named
/// first by the order comes first), and never an inner node. The test sees a box and returns whether the walk goes
/// into it; it may change between calls (a ray packet's does), and then each node is judged by the test at the time
/// the walk comes to it, after the leaves before it. A test that judges siblings together (`JudgesChildren`) does
/// its part of the work when their parent is opened; a child that fails then would fail later too, and is not
/// stacked.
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
        for (int k = 0; k < fanOut; ++k)
            rank_[order[k]] = k;
        stack_.clear();
        if constexpr (JudgesChildren<Test>) {
            float mark = 0;
            if (passes.enters(root.getBox(), mark))
                stack_.push_back({root, mark});
        } else {
            stack_.push_back({root, 0});
        }
        descendToLeaf(passes);
    }

    /// Whether there is a current leaf.
    bool valid() const { return !stack_.empty(); }

    /// The current leaf; a default cursor when there is none.
    Cursor current() const { return valid() ? stack_.back().node : Cursor(); }

    /// Moves to the next leaf; does nothing when there is no current one.
    template <class Test> void next(Test&& passes)
    {
        if (!valid())
            return;
        stack_.pop_back();
        descendToLeaf(passes);
    }

private:
    struct Pending {
        Cursor node;
        // What a test that judges siblings together gave the node.
        float mark;
    };

    // A node is tested when it comes off the stack, not when it goes on: a test that tightens as the walk goes (a
    // packet's rays once they have hit) then drops the subtrees still pending that it no longer meets, unopened.
    template <class Test> void descendToLeaf(Test& passes)
    {
        while (!stack_.empty()) {
            const Pending top = stack_.back();
            bool enters;
            if constexpr (JudgesChildren<Test>)
                enters = passes.entersMarked(top.mark);
            else
                enters = passes(top.node.getBox());
            if (!enters) {
                stack_.pop_back();
                continue;
            }
            if (top.node.isLeaf())
                return;
            stack_.pop_back();
            // Stacked last to first, so that the child named first is examined first.
            if constexpr (JudgesChildren<Test>) {
                ChildMarks marks;
                const BoundingBox& box = top.node.getBox();
                unsigned passing = passes.children(box, marks) & ((1u << fanOut) - 1);
                // An inner node has all its children; their boxes share the node's centre.
                const auto* firstChild = top.node.getNode()->getChild(0);
                // The children of the inner children are fetched now, all at once, rather than one after another
                // as the walk comes to them.
                for (unsigned rest = passing; rest != 0; rest &= rest - 1) {
                    const auto* child = firstChild + std::countr_zero(rest);
                    if (!child->isLeaf())
                        kpUtil::prefetch(child->getChild(0));
                }
                // Which children pass is as good as random, so a branch on each would often guess wrong: the
                // loops run over the passing ones only, as bits by child index and then in child order.
                unsigned inOrder = 0;
                for (unsigned rest = passing; rest != 0; rest &= rest - 1)
                    inOrder |= 1u << rank_[std::countr_zero(rest)];
                if (inOrder == 0)
                    continue;
                const auto centre = box.center();
                do {
                    const int k = std::bit_width(inOrder) - 1;
                    inOrder &= ~(1u << k);
                    const int child = order_[k];
                    stack_.push_back({Cursor(Cursor::childBox(box, centre, child), firstChild + child), marks[child]});
                } while (inOrder != 0);
            } else {
                for (int k = fanOut - 1; k >= 0; --k) {
                    Cursor cursor = top.node;
                    if (cursor.descend(order_[k]))
                        stack_.push_back({cursor, 0});
                }
            }
        }
    }

    ChildOrder order_ {};
    // Where each child stands in `order_`.
    ChildOrder rank_ {};
    kp::vector<Pending> stack_;
};

} // namespace kpGeom
