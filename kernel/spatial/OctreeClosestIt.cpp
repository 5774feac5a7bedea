#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <limits>

namespace kpGeom {

namespace {

// Makes the heap a min-heap on the distance, with nodes at equal distance in the order of the octree's node
// array: a strict order, so the leaves come out the same whatever else the heap holds. A function object, not a
// function pointer, so that the heap operations inline it.
struct FartherThan {
    static bool keys(double distance2A, const PointTreeNode* a, double distance2B, const PointTreeNode* b)
    {
        if (distance2A != distance2B)
            return distance2A > distance2B;
        return std::greater<const PointTreeNode*>()(a, b);
    }

    template <class Entry> bool operator()(const Entry& a, const Entry& b) const
    {
        return keys(a.distance2, a.node.getNode(), b.distance2, b.node.getNode());
    }
};

// The squared distances from a point to the children of a box, each the one that BoundingBox::distance2 gives for
// the child's box: the gap along an axis is one of two, for the lower and the upper half.
class ChildDistances {
public:
    ChildDistances(const BoundingBox& box, const kpLinear::PointFlt& p)
    {
        const kpLinear::PointFlt centre = box.center();
        for (int axis = 0; axis < 3; ++axis) {
            squaredGap_[axis][0] = squaredGap(box.min[axis], centre[axis], p[axis]);
            squaredGap_[axis][1] = squaredGap(centre[axis], box.max[axis], p[axis]);
        }
    }

    // Bit k of the child's number picks the upper half along axis k.
    double of(int child) const
    {
        double sum = 0;
        for (int axis = 0; axis < 3; ++axis)
            sum += squaredGap_[axis][(child >> axis) & 1];
        return sum;
    }

private:
    static double squaredGap(float low, float high, float p)
    {
        const double below = double(low) - double(p);
        const double above = double(p) - double(high);
        const double outside = below > above ? below : above;
        const double gap = outside > 0.0 ? outside : 0.0;
        return gap * gap;
    }

    double squaredGap_[3][2];
};

// The query point in float. A coordinate beyond the float range has no float, and converting it as it stands is
// undefined: it is taken to the largest float of its sign. Every box then lies about equally far, at a finite distance,
// so that every leaf still comes out, and a caller that measures its candidates in double goes on through all of
// them. NaN stays NaN.
kpLinear::PointFlt inFloatRange(const kpLinear::Point& p)
{
    constexpr double largest = std::numeric_limits<float>::max();
    kpLinear::PointFlt result;
    for (int axis = 0; axis < 3; ++axis)
        result[axis] = float(p[axis] > largest ? largest : (p[axis] < -largest ? -largest : p[axis]));
    return result;
}

} // namespace

void OctreeClosestIt::reset(const Octree& octree, const kpLinear::Point& point)
{
    point_ = inFloatRange(point);
    bound_ = std::numeric_limits<double>::infinity();
    valid_ = false;
    dropPending();
    const OctreeIterator root = octree.getRoot();
    const Entry entry {root.getBox().distance2(point_), root};
    if (entry.distance2 < bound_)
        descendFirst(entry);
}

double OctreeClosestIt::getDistance2() const
{
    return valid_ ? current_.distance2 : std::numeric_limits<double>::max();
}

void OctreeClosestIt::next()
{
    if (valid_)
        findLeaf();
}

void OctreeClosestIt::setBound(double distance2)
{
    bound_ = std::min(bound_, distance2);
    if (valid_ && !(current_.distance2 < bound_)) {
        valid_ = false;
        dropPending();
    }
}

void OctreeClosestIt::descendFirst(Entry entry)
{
    // Nothing is pending but the deferred children of the levels above: the nearest child is opened at once while
    // it comes before all of them.
    for (;;) {
        if (entry.node.isLeaf()) {
            current_ = entry;
            valid_ = true;
            return;
        }
        Level& level = deferred_[numDeferred_];
        level.node = entry.node;
        level.waiting = 0;
        const ChildDistances distances(entry.node.getBox(), point_);
        // The nearest child and the nearest of the others; children lie in node order, so of equally near ones
        // the first is the one the heap's order takes first.
        int nearest = -1;
        int runnerUp = -1;
        for (int child = 0; child < OctreeIterator::numChildren; ++child) {
            const double distance2 = distances.of(child);
            level.distance2[child] = distance2;
            if (!(distance2 < bound_))
                continue;
            level.waiting |= 1u << child;
            if (nearest < 0 || distance2 < level.distance2[nearest]) {
                runnerUp = nearest;
                nearest = child;
            } else if (runnerUp < 0 || distance2 < level.distance2[runnerUp]) {
                runnerUp = child;
            }
        }
        if (nearest < 0)
            break;
        ++numDeferred_;
        Entry child {level.distance2[nearest], entry.node};
        child.node.descend(nearest);
        level.nearestWaiting = level.distance2[nearest];
        if (!FartherThan::keys(
                nearestDeferred_.distance2, nearestDeferred_.node, child.distance2, child.node.getNode()))
            break;
        level.waiting &= ~(1u << nearest);
        level.nearestWaiting = std::numeric_limits<double>::infinity();
        if (runnerUp >= 0) {
            level.nearestWaiting = level.distance2[runnerUp];
            const PointTreeNode* other = entry.node.getNode()->getChild(runnerUp);
            if (FartherThan::keys(nearestDeferred_.distance2, nearestDeferred_.node, level.nearestWaiting, other))
                nearestDeferred_ = {level.nearestWaiting, other};
        }
        entry = child;
    }
    // A deferred node comes before the nearest child, or there is no child: the heap takes over.
    findLeaf();
}

void OctreeClosestIt::heapDeferred()
{
    // Nodes at or beyond the bound would never come out; on most levels the nearest waiting child already is.
    for (int i = 0; i < numDeferred_; ++i) {
        const Level& level = deferred_[i];
        if (!(level.nearestWaiting < bound_))
            continue;
        for (unsigned waiting = level.waiting; waiting != 0; waiting &= waiting - 1) {
            const int child = std::countr_zero(waiting);
            if (!(level.distance2[child] < bound_))
                continue;
            Entry entry {level.distance2[child], level.node};
            entry.node.descend(child);
            pending_.push_back(entry);
        }
    }
    numDeferred_ = 0;
    nearestDeferred_ = {std::numeric_limits<double>::infinity(), nullptr};
    std::make_heap(pending_.begin(), pending_.end(), FartherThan());
}

void OctreeClosestIt::findLeaf()
{
    valid_ = false;
    if (numDeferred_ > 0)
        heapDeferred();
    while (!pending_.empty()) {
        const Entry nearest = takeNearest();
        // Whatever is still pending lies no nearer.
        if (!(nearest.distance2 < bound_)) {
            dropPending();
            return;
        }
        if (nearest.node.isLeaf()) {
            current_ = nearest;
            valid_ = true;
            return;
        }
        open(nearest.node);
    }
}

void OctreeClosestIt::open(OctreeIterator node)
{
    // The nearest child would come out of the heap next whenever it is nearer than every pending node: then it is
    // opened at once instead, which spares a push and a pop on every level of the way down.
    for (;;) {
        Entry nearest {std::numeric_limits<double>::infinity(), {}};
        int nearestChild = -1;
        const ChildDistances distances(node.getBox(), point_);
        for (int child = 0; child < OctreeIterator::numChildren; ++child) {
            const double distance2 = distances.of(child);
            if (!(distance2 < bound_))
                continue;
            // Children lie in node order, so the first of equally near children is the one the heap's order takes
            // first.
            if (distance2 < nearest.distance2) {
                if (nearestChild >= 0)
                    pend(nearest);
                nearest.distance2 = distance2;
                nearestChild = child;
                nearest.node = node;
                nearest.node.descend(child);
            } else {
                OctreeIterator cursor = node;
                cursor.descend(child);
                pend(Entry {distance2, cursor});
            }
        }
        if (nearestChild < 0)
            return;
        if (nearest.node.isLeaf() || (!pending_.empty() && !FartherThan()(pending_.front(), nearest))) {
            pend(nearest);
            return;
        }
        node = nearest.node;
    }
}

void OctreeClosestIt::pend(const Entry& entry)
{
    if (!(entry.distance2 < bound_))
        return;
    pending_.push_back(entry);
    std::push_heap(pending_.begin(), pending_.end(), FartherThan());
}

OctreeClosestIt::Entry OctreeClosestIt::takeNearest()
{
    assert(!pending_.empty());
    std::pop_heap(pending_.begin(), pending_.end(), FartherThan());
    const Entry nearest = pending_.back();
    pending_.pop_back();
    return nearest;
}

void OctreeClosestIt::dropPending()
{
    pending_.clear();
    numDeferred_ = 0;
    nearestDeferred_ = {std::numeric_limits<double>::infinity(), nullptr};
}

} // namespace kpGeom
