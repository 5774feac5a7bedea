#include <kpGeom/surface/ChartPacking.h>

#include <kpLinear/Tolerances.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/DebugChannel.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Ordering.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kpGeom {

namespace {

using kpLinear::Point2;
using kpLinear::Range2d;
using kpLinear::Vector2;

double rangeMaxExtent(const Range2d& range)
{
    const Vector2 size = range.size();
    return std::max(size.x, size.y);
}

bool rangeLargerFirst(const Range2d& a, const Range2d& b)
{
    return rangeMaxExtent(a) > rangeMaxExtent(b);
}

// Empty and non-finite rectangles have no size that shrinking could ever make fit.
bool packable(const Range2d& range)
{
    return !range.isEmpty() && std::isfinite(range.min().x) && std::isfinite(range.min().y) &&
        std::isfinite(range.max().x) && std::isfinite(range.max().y);
}

// The free space of the square as a binary tree of guillotine cuts, held in one array: a node is a leaf until
// it is cut, and a leaf is either free or holds one item. The walks use an explicit stack, since a long chain
// of cuts makes the tree as deep as the item count.
class PackTree {
public:
    PackTree() { nodes_.push_back({Range2d::unitSquare}); }

    // The rectangle of the leaf that now holds an item of `size`, or null when none is free and large enough.
    const Range2d* insert(const Vector2& size)
    {
        stack_.clear();
        stack_.push_back(0);
        while (!stack_.empty()) {
            const int index = stack_.back();
            stack_.pop_back();
            if (nodes_[index].firstChild >= 0) {
                stack_.push_back(nodes_[index].firstChild + 1);
                stack_.push_back(nodes_[index].firstChild);
                continue;
            }
            if (const int leaf = place(index, size); leaf >= 0)
                return &nodes_[leaf].rect;
        }
        return nullptr;
    }

private:
    struct Node {
        Range2d rect;
        int firstChild = -1; // the second child follows it
        bool filled = false;
    };

    // Puts the item into the free leaf `index`, cutting it as needed; the filled leaf, or -1 when it does not fit.
    int place(int index, const Vector2& size)
    {
        for (;;) {
            Node& leaf = nodes_[index];
            if (leaf.filled)
                return -1;
            const Vector2 spare = leaf.rect.size() - size;
            if (!(spare.x >= -kpLinear::epsilonTol && spare.y >= -kpLinear::epsilonTol))
                return -1;
            if (kpLinear::equivalent(spare, Vector2::zero, kpLinear::epsilonTol)) {
                leaf.filled = true;
                return index;
            }
            // Cut across the longer spare side, so that the larger free piece stays whole.
            const int axis = spare.x > spare.y ? 0 : 1;
            const double cut = leaf.rect.min()[axis] + size[axis];
            Point2 firstMax = leaf.rect.max();
            Point2 secondMin = leaf.rect.min();
            firstMax[axis] = cut;
            secondMin[axis] = cut;
            const Range2d first(leaf.rect.min(), firstMax);
            const Range2d second(secondMin, leaf.rect.max());
            const int firstChild = static_cast<int>(nodes_.size());
            nodes_[index].firstChild = firstChild;
            nodes_.push_back({first});
            nodes_.push_back({second});
            index = firstChild;
        }
    }

    kp::vector<Node> nodes_;
    kp::vector<int> stack_;
};

/// n failed attempts shrink the items by this much in all. 0.499 rather than 0.5: n failures must shrink by more
/// than half, or a layout that fits only at exactly half the size could be missed by rounding.
constexpr double shrinkPerN = 0.499;

// The items of `sorted`, each at `scale` of its size with its minimum at the origin, as one attempt places them.
bool packAtScale(const kp::vector<Range2d>& sorted, double scale, kp::vector<Range2d>& attempt)
{
    attempt.clear();
    for (const Range2d& item : sorted) {
        const Vector2 size = item.size() * scale;
        attempt.push_back(Range2d(Point2(0, 0), Point2(size.x, size.y)));
    }
    return pack(attempt);
}

// Attempt k, counted from 0, tries the items at 0.499^(k / n) of their size: after every n failures the sizes are
// 0.499 times what they were. The first attempt that succeeds is searched for, not walked to: for a large n the
// steps are so fine that the attempts would never end. Those in which the largest item is larger than the square
// cannot succeed and are passed over at once; from the first that can, the count of failures is doubled until an
// attempt succeeds and then halved back to the first success after a failure. Returns that attempt's number, with
// its layout in `placed`.
std::int64_t packFirstFit(const kp::vector<Range2d>& sorted, int n, kp::vector<Range2d>& placed)
{
    const auto scaleAt = [n](std::int64_t k) { return std::pow(shrinkPerN, static_cast<double>(k) / n); };
    // As an attempt puts the largest item into the empty square.
    const double largest = rangeMaxExtent(sorted.front());
    const auto largestFits = [&](std::int64_t k) { return 1.0 - largest * scaleAt(k) >= -kpLinear::epsilonTol; };
    std::int64_t first = 0;
    if (!largestFits(0)) {
        first = static_cast<std::int64_t>(std::ceil(n * std::log(largest) / -std::log(shrinkPerN)));
        while (first > 0 && largestFits(first - 1))
            --first;
        while (!largestFits(first))
            ++first;
    }
    kp::vector<Range2d> attempt;
    if (packAtScale(sorted, scaleAt(first), placed))
        return first;
    std::int64_t failed = first;
    std::int64_t succeeded = first;
    for (std::int64_t step = 1;; step *= 2) {
        succeeded = failed + step;
        if (packAtScale(sorted, scaleAt(succeeded), attempt)) {
            placed.swap(attempt);
            break;
        }
        failed = succeeded;
    }
    while (succeeded - failed > 1) {
        const std::int64_t middle = failed + (succeeded - failed) / 2;
        if (packAtScale(sorted, scaleAt(middle), attempt)) {
            succeeded = middle;
            placed.swap(attempt);
        } else {
            failed = middle;
        }
    }
    return succeeded;
}

} // namespace

bool pack(kp::vector<Range2d>& items)
{
    if (items.empty())
        return true;
    if (rangeMaxExtent(items.back()) > 1.0)
        return false;
    PackTree tree;
    for (Range2d& item : items) {
        const Range2d* placed = packable(item) ? tree.insert(item.size()) : nullptr;
        if (!placed)
            return false;
        item = *placed;
    }
    return true;
}

void pack(kp::vector<Range2d>& items, int n)
{
    if (n < 1)
        throw std::invalid_argument("kpGeom::pack: n must be at least 1");
    kpOS::StopWatch watch;

    kp::vector<int> order;
    for (int i = 0; i < items.size(); ++i)
        if (packable(items[i]))
            order.push_back(i);
    kp::vector<Range2d> working;
    for (const int k : order)
        working.push_back(items[k]);
    kpUtil::Ordering sorted(working.size());
    sorted.sort(kpUtil::Ordering::IndexedBinaryPredicate(working.data(), rangeLargerFirst));
    {
        kp::vector<Range2d> inOrder;
        kp::vector<int> orderInOrder;
        for (const int i : sorted) {
            inOrder.push_back(working[i]);
            orderInOrder.push_back(order[i]);
        }
        working.swap(inOrder);
        order.swap(orderInOrder);
    }
    if (working.empty())
        return;

    kp::vector<Range2d> attempt;
    const std::int64_t failures = packFirstFit(working, n, attempt);
    const double coverage = std::pow(shrinkPerN, static_cast<double>(failures) / n);
    const long long iterations = failures + 1;

    auto& debug = debugChannel();
    constexpr int printedItems = 6;
    Range2d bounds;
    for (int i = 0; i < order.size(); ++i) {
        Range2d& item = items[order[i]];
        if (i < printedItems)
            debug.print("Packed (%.4f,%.4f)-(%.4f,%.4f) to (%.4f,%.4f)-(%.4f,%.4f)\n", item.min().x, item.min().y,
                item.max().x, item.max().y, attempt[i].min().x, attempt[i].min().y, attempt[i].max().x,
                attempt[i].max().y);
        item = attempt[i];
        bounds.include(item);
    }

    // A layout of points alone has no extent to scale by.
    const double extent = rangeMaxExtent(bounds);
    const double scale = extent > 0 ? 1.0 / extent : 1.0;
    if (scale > 1.01) {
        debug.print("Scaling packing by %.2f\n", scale);
        for (const int k : order) {
            const Point2 low(items[k].min().x * scale, items[k].min().y * scale);
            const Point2 high(items[k].max().x * scale, items[k].max().y * scale);
            items[k] = Range2d(low, high);
        }
    }
    debug.print("Packed %d items with %.2f coverage in %lld iterations in %.2f seconds.\n", items.size(), coverage,
        iterations, watch.elapsed());
}

} // namespace kpGeom
