#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
#include <limits>

namespace kpGeom {

namespace {

// Makes the heap a min-heap on the distance.
template <class Entry> bool fartherThan(const Entry& a, const Entry& b)
{
    return a.distance2 > b.distance2;
}

} // namespace

void OctreeClosestIt::reset(const Octree& octree, const kpLinear::Point& point)
{
    point_ = kpLinear::PointFlt(point);
    heap_.clear();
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
    std::pop_heap(heap_.begin(), heap_.end(), fartherThan<Entry>);
    heap_.pop_back();
    expandToLeaf();
}

void OctreeClosestIt::push(const OctreeIterator& node)
{
    heap_.push_back(Entry {node.getBox().distance2(point_), node});
    std::push_heap(heap_.begin(), heap_.end(), fartherThan<Entry>);
}

void OctreeClosestIt::expandToLeaf()
{
    while (valid() && !heap_.front().node.isLeaf()) {
        std::pop_heap(heap_.begin(), heap_.end(), fartherThan<Entry>);
        const OctreeIterator node = heap_.back().node;
        heap_.pop_back();
        for (int child = 0; child < OctreeIterator::numChildren; ++child) {
            OctreeIterator cursor = node;
            if (cursor.descend(child))
                push(cursor);
        }
    }
}

} // namespace kpGeom
