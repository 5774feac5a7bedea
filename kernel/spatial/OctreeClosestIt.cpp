#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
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
    heap_.clear();
    bound_ = std::numeric_limits<double>::infinity();
    push(octree.getRoot());
    expandToLeaf();
}

double OctreeClosestIt::getDistance2() const
{
    return valid() ? heap_.front().distance2 : std::numeric_limits<double>::max();
}

void OctreeClosestIt::next()
{
    if (!valid())
        return;
    std::pop_heap(heap_.begin(), heap_.end(), FartherThan());
    heap_.pop_back();
    expandToLeaf();
}

void OctreeClosestIt::setBound(double distance2)
{
    bound_ = std::min(bound_, distance2);
    if (valid() && !(heap_.front().distance2 < bound_))
        heap_.clear();
}

void OctreeClosestIt::push(const OctreeIterator& node)
{
    const double distance2 = node.getBox().distance2(point_);
    if (distance2 < bound_)
        push(Entry {distance2, node});
}

void OctreeClosestIt::push(const Entry& entry)
{
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), FartherThan());
}

void OctreeClosestIt::expandToLeaf()
{
    while (valid() && !heap_.front().node.isLeaf()) {
        std::pop_heap(heap_.begin(), heap_.end(), FartherThan());
        OctreeIterator node = heap_.back().node;
        heap_.pop_back();
        // The nearest child would come out of the heap next whenever it is nearer than the heap's top: then it is
        // opened at once instead, which spares a push and a pop on every level of the way down.
        for (;;) {
            Entry nearest {std::numeric_limits<double>::infinity(), {}};
            int nearestChild = -1;
            const ChildDistances distances(node.getBox(), point_);
            for (int child = 0; child < OctreeIterator::numChildren; ++child) {
                const double distance2 = distances.of(child);
                if (!(distance2 < bound_))
                    continue;
                // Children lie in node order, so the first of equally near children is the one the heap's
                // order takes first.
                if (distance2 < nearest.distance2) {
                    if (nearestChild >= 0)
                        push(nearest);
                    nearest.distance2 = distance2;
                    nearestChild = child;
                    nearest.node = node;
                    nearest.node.descend(child);
                } else {
                    OctreeIterator cursor = node;
                    cursor.descend(child);
                    push(Entry {distance2, cursor});
                }
            }
            if (nearestChild < 0)
                break;
            if (nearest.node.isLeaf() || (valid() && !FartherThan()(heap_.front(), nearest))) {
                push(nearest);
                break;
            }
            node = nearest.node;
        }
    }
    if (valid() && !(heap_.front().distance2 < bound_))
        heap_.clear();
}

} // namespace kpGeom
