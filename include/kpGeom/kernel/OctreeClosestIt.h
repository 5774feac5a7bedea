#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Octree.h>

namespace kpGeom {

/// The leaves of an octree in order of increasing distance from their box to a query point, so that a
/// closest-point search can stop at the first leaf farther away than its best candidate.
///
/// The leaves are keyed by the squared distance from their box to the point (rounded to floats), 0 for a box that
/// contains it; every leaf comes out exactly once, in non-decreasing distance, and leaves at equal distance come out
/// in the order of the octree's node array. The search goes shell by shell of distance: the nodes nearer than the
/// shell's outer distance are opened depth first, those beyond it wait for a later shell, and the leaves gathered
/// come out sorted. A shell reaches a quarter side of the first leaf beyond the one before, and no farther than the
/// caller's bound (`setBound`), so a search that stops early never opens the subtrees beyond it. The storage is kept
/// from one reset to the next. A coordinate of the point beyond the float range (infinities too) is taken to the
/// largest float of its sign: every box then lies about equally far, and every leaf comes out once all the same, those
/// at equal distance in node order.
///
/// Use: `reset` (or the constructor with an octree), then `get`, `getDistance2` and `next` while `valid`. The
/// octree must outlive the search. One thread uses an iterator at a time; any number may search one octree. `get`
/// on an iterator that is not valid gives a default cursor, `getDistance2` the largest double, and `next` does
/// nothing.
class KPGEOM_API OctreeClosestIt {
public:
    /// An iterator with no search: not valid until `reset`.
    OctreeClosestIt() = default;
    OctreeClosestIt(const Octree& octree, const kpLinear::Point& point) { reset(octree, point); }

    /// Starts a new search of `octree` from `point` and moves to the nearest leaf.
    void reset(const Octree& octree, const kpLinear::Point& point);

    bool valid() const { return valid_; }
    /// The cursor of the current leaf.
    OctreeIterator get() const { return valid_ ? shell_[nextInShell_].node : OctreeIterator(); }
    /// The node of the leaf `ahead` (at least 1) places after the current one when the search has gathered it
    /// already, null otherwise: a caller can start fetching what it will read of that leaf. The bound may end the
    /// search first.
    const PointTreeNode* following(int ahead = 1) const
    {
        return valid_ && nextInShell_ + ahead < shell_.size() ? shell_[nextInShell_ + ahead].node.getNode() : nullptr;
    }
    /// The squared distance from the current leaf's box to the point.
    double getDistance2() const;
    /// Moves to the next nearest leaf.
    void next();
    /// Ends the search before the first leaf whose distance is not below `distance2`, and keeps nodes at or beyond
    /// it out of the shells: a search that knows its best candidate sets it, so that it never opens or sorts what
    /// it will not visit. The bound only tightens; `reset` lifts it. The leaves before the bound come out as without
    /// it.
    void setBound(double distance2);

private:
    struct Entry {
        double distance2;
        OctreeIterator node;
    };

    // Children of an inner node that wait for a later shell.
    struct Waiting {
        // The smallest distance among them.
        double nearest;
        OctreeIterator node;
        // Bit k for child k.
        unsigned children;
    };
    static constexpr unsigned allChildren = (1u << OctreeIterator::numChildren) - 1;

    void findLeaf();
    // Adds the leaves of the current shell to `shell_`, sorted, from the waiting children and the nodes to open.
    void collectLeaves();
    // Opens `children` of `node`: those in the current shell become leaves of it or nodes to open, the others
    // come back as waiting.
    Waiting open(const OctreeIterator& node, unsigned children);
    // The first shell of a point inside the box of `root`, an inner node: the leaf that holds the point, and the
    // children passed on the way waiting.
    void descendToPoint(const OctreeIterator& root);

    kpLinear::PointFlt point_ {};
    double bound_ = 0.0;
    bool valid_ = false;
    // The leaves come out shell by shell: those whose distance lies below shellBelow_ and beyond the shell before,
    // sorted nearest first.
    kp::vector<Entry> shell_;
    int nextInShell_ = 0;
    double shellBelow_ = 0.0;
    // How much farther the next shell reaches than the one before: a quarter side of the first leaf, doubled after
    // each shell that held no leaf.
    double step_ = 0.0;
    // The children that wait for a later shell, by parent.
    kp::vector<Waiting> pending_;
    // The inner nodes of the current shell still to be opened.
    kp::vector<OctreeIterator> walk_;
};

} // namespace kpGeom
