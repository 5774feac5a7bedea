#include <kpMesh/KDTree.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kpGeom {

namespace {

// The latest points wait in a list of at most this many before they become a tree of their own.
constexpr int tailCapacity = 32;
// Ranges of at most this many points are leaves, scanned point by point.
constexpr int leafSize = 8;

bool isFinite(const MeshVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

kpLinear::PointFlt pointOf(const MeshVertex& p)
{
    return kpLinear::PointFlt(p.x, p.y, p.z);
}

bool inBox(const MeshVertex& p, const BoundingBox& box)
{
    return box.contains(pointOf(p));
}

} // namespace

KDTree::KDTree(int capacity)
{
    if (capacity > 0) {
        entries_.reserve(capacity);
        axis_.reserve(capacity);
    }
}

void KDTree::insert(const MeshVertex* points, int index)
{
    assert(points && index >= 0);
    if (!isFinite(points[index]))
        return;
    entries_.push_back(Entry {points[index], index});
    axis_.push_back(0);
    if (entries_.size() - tailBegin_ < tailCapacity)
        return;
    blocks_.push_back(Block {tailBegin_, tailCapacity, BoundingBox()});
    tailBegin_ = entries_.size();
    // Like the carry of a binary counter: two trees of one size become one of twice the size, so the sizes keep
    // decreasing and there are O(log n) of them.
    while (blocks_.size() >= 2 && blocks_[blocks_.size() - 2].size == blocks_.back().size) {
        blocks_[blocks_.size() - 2].size += blocks_.back().size;
        blocks_.pop_back();
    }
    Block& block = blocks_.back();
    block.box.setInvalid();
    for (int i = block.begin; i < block.begin + block.size; ++i)
        block.box.extend(pointOf(entries_[i].point));
    build(block.begin, block.begin + block.size, block.box);
}

void KDTree::build(int begin, int end, BoundingBox cell)
{
    if (end - begin <= leafSize)
        return;
    // Splitting the longest side of the cell, which starts as the box of the points, never splits along an axis on
    // which all points agree: flat and collinear point sets stay searchable.
    const kpLinear::VectorFlt extent = cell.max - cell.min;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);

    // The index breaks ties, so that the order is total and the split is the same on every platform.
    const int mid = begin + (end - begin) / 2;
    std::nth_element(entries_.begin() + begin, entries_.begin() + mid, entries_.begin() + end,
        [axis](const Entry& a, const Entry& b) {
            const float pa = a.point[axis];
            const float pb = b.point[axis];
            return pa < pb || (pa == pb && a.index < b.index);
        });
    axis_[mid] = static_cast<std::uint8_t>(axis);
    const float split = entries_[mid].point[axis];
    BoundingBox lower = cell;
    lower.max[axis] = split;
    BoundingBox upper = cell;
    upper.min[axis] = split;
    build(begin, mid, lower);
    build(mid + 1, end, upper);
}

template <class Visit> void KDTree::visitNode(const BoundingBox& box, int begin, int end, Visit& visit) const
{
    if (end - begin <= leafSize) {
        for (int i = begin; i < end; ++i)
            if (inBox(entries_[i].point, box))
                visit(entries_[i]);
        return;
    }
    // The points before the median are at most its coordinate on the split axis, those after it at least.
    const int mid = begin + (end - begin) / 2;
    const int axis = axis_[mid];
    const float split = entries_[mid].point[axis];
    if (box.min[axis] <= split)
        visitNode(box, begin, mid, visit);
    if (inBox(entries_[mid].point, box))
        visit(entries_[mid]);
    if (box.max[axis] >= split)
        visitNode(box, mid + 1, end, visit);
}

template <class Visit> void KDTree::visitInBox(const MeshVertex* points, const BoundingBox& box, Visit visit) const
{
    auto checked = [&](const Entry& entry) {
        assert(points && points[entry.index] == entry.point);
        (void)points;
        visit(entry.index);
    };
    for (const Block& block : blocks_)
        if (block.box.intersects(box))
            visitNode(box, block.begin, block.begin + block.size, checked);
    for (int i = tailBegin_; i < entries_.size(); ++i)
        if (inBox(entries_[i].point, box))
            checked(entries_[i]);
}

int KDTree::search(const MeshVertex* points, const BoundingBox& box) const
{
    int smallest = -1;
    visitInBox(points, box, [&](int index) {
        if (smallest < 0 || index < smallest)
            smallest = index;
    });
    return smallest;
}

void KDTree::searchAll(const MeshVertex* points, const BoundingBox& box, std::vector<int>& indices) const
{
    indices.clear();
    visitInBox(points, box, [&](int index) { indices.push_back(index); });
    std::sort(indices.begin(), indices.end());
}

} // namespace kpGeom
