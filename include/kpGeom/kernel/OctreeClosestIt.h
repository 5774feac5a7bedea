#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Octree.h>

#include <array>

namespace kpGeom {

/// The leaves of an octree in order of increasing distance from their box to a query point, so that a
/// closest-point search can stop at the first leaf farther away than its best candidate.
///
/// A best-first search: a min-heap of nodes keyed by the squared distance from their box to the point (rounded to
/// floats), 0 for a box that contains it. Since no child is nearer than its parent, every leaf comes out exactly
/// once, in non-decreasing distance; leaves at equal distance come out in the order of the octree's node array.
/// Only the children of inner nodes that come out enter the heap, so a search that stops early never opens
/// the subtrees beyond its bound. The heap keeps its storage from one reset to the next. A coordinate of the point
/// beyond the float range (infinities too) is taken to the largest float of its sign: every box then lies about
/// equally far, and every leaf comes out once all the same, those at equal distance in node order.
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
    OctreeIterator get() const { return valid_ ? current_.node : OctreeIterator(); }
    /// The squared distance from the current leaf's box to the point.
    double getDistance2() const;
    /// Moves to the next nearest leaf.
    void next();
    /// Ends the search before the first leaf whose distance is not below `distance2`, and keeps nodes at or beyond
    /// it out of the heap: a search that knows its best candidate sets it, so that it never sorts what it will
    /// not visit. The bound only tightens; `reset` lifts it. The leaves before the bound come out as without it.
    void setBound(double distance2);

private:
    struct Entry {
        double distance2;
        OctreeIterator node;
    };

    // An inner node on the way down to the first leaf, with the squared distances of its children and those of
    // them still waiting to be opened.
    struct Level {
        OctreeIterator node;
        double distance2[OctreeIterator::numChildren];
        unsigned waiting;
        // The smallest distance of the waiting children.
        double nearestWaiting;
    };

    void descendFirst(Entry entry);
    void findLeaf();
    void open(OctreeIterator node);
    void pend(const Entry& entry);
    Entry takeNearest();
    void dropPending();
    void heapDeferred();

    kpLinear::PointFlt point_ {};
    double bound_ = 0.0;
    Entry current_ {};
    bool valid_ = false;
    // The nodes waiting to be opened, a min-heap.
    kp::vector<Entry> pending_;
    // The way down to the first leaf passes nodes whose children are mostly farther than the first candidate
    // will be. They stay in their levels, with the nearest of them in `nearestDeferred_`, and only those still
    // within the caller's bound at the next step enter the heap.
    std::array<Level, Octree::maxDepth> deferred_;
    int numDeferred_ = 0;
    struct Key {
        double distance2;
        const PointTreeNode* node;
    };
    Key nearestDeferred_ {};
};

} // namespace kpGeom
