#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>

namespace kpGeom {

namespace {

// Makes the heap a min-heap on the distance, with nodes at equal distance in the order of the octree's node
// array: a strict order, so the leaves come out the same whatever else the heap holds. A function object, not a
// function pointer, so that the heap operations inline it.
struct FartherThan {
    template <class Entry> bool operator()(const Entry& a, const Entry& b) const
    {
        if (a.distance2 != b.distance2)
            return a.distance2 > b.distance2;
        return std::greater<const PointTreeNode*>()(a.node.getNode(), b.node.getNode());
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
        const double gap = std::max({double(low) - double(p), double(p) - double(high), 0.0});
        return gap * gap;
    }

    double squaredGap_[3][2];
};

} // namespace

void OctreeClosestIt::reset(const Octree& octree, const kpLinear::Point& point)
{
    point_ = kpLinear::PointFlt(point);
    bound_ = std::numeric_limits<double>::infinity();
    dropPending();
    ordered_ = false;
    const OctreeIterator root = octree.getRoot();
    pend(Entry {root.getBox().distance2(point_), root});
    findLeaf();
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

void OctreeClosestIt::findLeaf()
{
    valid_ = false;
    for (;;) {
        if (!ordered_ && nearestPending_ < 0)
            order();
        if (pending_.empty())
            return;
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
        if (nearest.node.isLeaf() || (!pending_.empty() && !FartherThan()(nearestPending(), nearest))) {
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
    if (!ordered_ && nearestPending_ < 0 && !pending_.empty())
        order();
    pending_.push_back(entry);
    if (ordered_)
        std::push_heap(pending_.begin(), pending_.end(), FartherThan());
    else if (nearestPending_ < 0 || FartherThan()(pending_[nearestPending_], entry))
        nearestPending_ = pending_.size() - 1;
}

const OctreeClosestIt::Entry& OctreeClosestIt::nearestPending()
{
    assert(!pending_.empty());
    if (!ordered_ && nearestPending_ < 0)
        order();
    return ordered_ ? pending_.front() : pending_[nearestPending_];
}

OctreeClosestIt::Entry OctreeClosestIt::takeNearest()
{
    assert(!pending_.empty() && (ordered_ || nearestPending_ >= 0));
    if (ordered_) {
        std::pop_heap(pending_.begin(), pending_.end(), FartherThan());
        const Entry nearest = pending_.back();
        pending_.pop_back();
        return nearest;
    }
    // Taken out of the gathered nodes without sorting them: the first leaf of a search needs no order.
    const Entry nearest = pending_[nearestPending_];
    pending_[nearestPending_] = pending_.back();
    pending_.pop_back();
    nearestPending_ = -1;
    return nearest;
}

void OctreeClosestIt::dropPending()
{
    pending_.clear();
    ordered_ = true;
    nearestPending_ = -1;
}

void OctreeClosestIt::order()
{
    // Nodes at or beyond the bound would never come out.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                       [&](const Entry& entry) { return !(entry.distance2 < bound_); }),
        pending_.end());
    std::make_heap(pending_.begin(), pending_.end(), FartherThan());
    ordered_ = true;
}

} // namespace kpGeom
