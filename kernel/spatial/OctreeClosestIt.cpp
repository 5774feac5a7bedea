#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include <kp/Sse2.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/SortFew.h>

namespace kpGeom {

namespace {

// Nearer first, and of equally near nodes the one that comes first in the octree's node array: a strict order, so
// the leaves come out the same whatever the shells that gather them.
struct NearerThan {
    template <class Entry> bool operator()(const Entry& a, const Entry& b) const
    {
        if (a.distance2 != b.distance2)
            return a.distance2 < b.distance2;
        return std::less<const PointTreeNode*>()(a.node.getNode(), b.node.getNode());
    }
};

// The squared distances from a point to the children of a box, each the one that BoundingBox::distance2 gives for
// the child's box: the gap along an axis is one of two, for the lower and the upper half.
class ChildDistances {
public:
    ChildDistances(const BoundingBox& box, const kpLinear::PointFlt& p)
    {
        const kpLinear::PointFlt centre = box.center();
        // Summed x, y, z in that order, as BoundingBox::distance2 does; the sums over x and y are shared by the
        // children that differ in z alone.
#ifdef KPGEOM_SSE2
        // Lane 0 for the lower half along an axis, lane 1 for the upper. max(a, b) is a > b ? a : b, as below.
        __m128d squaredGap[3];
        for (int axis = 0; axis < 3; ++axis) {
            const __m128d low = _mm_set_pd(double(centre[axis]), double(box.min[axis]));
            const __m128d high = _mm_set_pd(double(box.max[axis]), double(centre[axis]));
            const __m128d at = _mm_set1_pd(double(p[axis]));
            const __m128d outside = _mm_max_pd(_mm_sub_pd(low, at), _mm_sub_pd(at, high));
            const __m128d gap = _mm_max_pd(outside, _mm_setzero_pd());
            squaredGap[axis] = _mm_mul_pd(gap, gap);
        }
        const __m128d lowY = _mm_add_pd(squaredGap[0], _mm_unpacklo_pd(squaredGap[1], squaredGap[1]));
        const __m128d highY = _mm_add_pd(squaredGap[0], _mm_unpackhi_pd(squaredGap[1], squaredGap[1]));
        const __m128d lowZ = _mm_unpacklo_pd(squaredGap[2], squaredGap[2]);
        const __m128d highZ = _mm_unpackhi_pd(squaredGap[2], squaredGap[2]);
        _mm_store_pd(distance2_ + 0, _mm_add_pd(lowY, lowZ));
        _mm_store_pd(distance2_ + 2, _mm_add_pd(highY, lowZ));
        _mm_store_pd(distance2_ + 4, _mm_add_pd(lowY, highZ));
        _mm_store_pd(distance2_ + 6, _mm_add_pd(highY, highZ));
#else
        double squaredGap[3][2];
        for (int axis = 0; axis < 3; ++axis) {
            squaredGap[axis][0] = ChildDistances::squaredGap(box.min[axis], centre[axis], p[axis]);
            squaredGap[axis][1] = ChildDistances::squaredGap(centre[axis], box.max[axis], p[axis]);
        }
        double inPlane[4];
        for (int k = 0; k < 4; ++k)
            inPlane[k] = squaredGap[0][k & 1] + squaredGap[1][k >> 1];
        for (int child = 0; child < OctreeIterator::numChildren; ++child)
            distance2_[child] = inPlane[child & 3] + squaredGap[2][child >> 2];
#endif
    }

    // Bit k of the child's number picks the upper half along axis k.
    double of(int child) const
    {
        return distance2_[child];
    }

    // The children nearer than √distance2: bit k for child k.
    unsigned nearerThan(double distance2) const
    {
        unsigned mask = 0;
#ifdef KPGEOM_SSE2
        const __m128d limit = _mm_set1_pd(distance2);
        // The four pairs written out: the compiler keeps a loop here, which costs as much as the comparisons.
        const auto pair = [&](int first) {
            return unsigned(_mm_movemask_pd(_mm_cmplt_pd(_mm_load_pd(distance2_ + first), limit))) << first;
        };
        mask = pair(0) | pair(2) | pair(4) | pair(6);
#else
        for (int child = 0; child < OctreeIterator::numChildren; ++child)
            mask |= unsigned(distance2_[child] < distance2) << child;
#endif
        return mask;
    }

private:
#ifndef KPGEOM_SSE2
    static double squaredGap(float low, float high, float p)
    {
        const double below = double(low) - double(p);
        const double above = double(p) - double(high);
        const double outside = below > above ? below : above;
        const double gap = outside > 0.0 ? outside : 0.0;
        return gap * gap;
    }
#endif

    alignas(16) double distance2_[OctreeIterator::numChildren];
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

// The largest side of a box.
double largestSide(const BoundingBox& box)
{
    double side = 0;
    for (int axis = 0; axis < 3; ++axis)
        side = std::max(side, double(box.max[axis]) - double(box.min[axis]));
    return side;
}

} // namespace

void OctreeClosestIt::reset(const Octree& octree, const kpLinear::Point& point)
{
    point_ = inFloatRange(point);
    bound_ = std::numeric_limits<double>::infinity();
    valid_ = false;
    shell_.clear();
    nextInShell_ = 0;
    pending_.clear();
    walk_.clear();
    const OctreeIterator root = octree.getRoot();
    const double rootDistance2 = root.getBox().distance2(point_);
    // A point that is not a number lies at no distance from the root: no leaf comes out.
    if (!(rootDistance2 < bound_))
        return;
    // The leaves tile the root's box, so one of them lies as near as the root: the first shell holds those.
    // The next double up: rootDistance2 is finite and not negative, so its bits counted up by one.
    shellBelow_ = std::bit_cast<double>(std::bit_cast<std::uint64_t>(rootDistance2) + 1);
    if (root.isLeaf())
        shell_.push_back(Entry {rootDistance2, root});
    else if (rootDistance2 == 0)
        descendToPoint(root);
    else
        walk_.push_back(root);
    collectLeaves();
    step_ = largestSide(shell_.empty() ? root.getBox() : shell_.front().node.getBox()) / 4;
    findLeaf();
}

double OctreeClosestIt::getDistance2() const
{
    return valid_ ? shell_[nextInShell_].distance2 : std::numeric_limits<double>::max();
}

void OctreeClosestIt::next()
{
    if (!valid_)
        return;
    ++nextInShell_;
    findLeaf();
}

void OctreeClosestIt::setBound(double distance2)
{
    bound_ = std::min(bound_, distance2);
    if (valid_ && !(shell_[nextInShell_].distance2 < bound_))
        valid_ = false;
}

void OctreeClosestIt::findLeaf()
{
    valid_ = false;
    for (;;) {
        if (nextInShell_ < shell_.size()) {
            // The shell is sorted: whatever follows lies no nearer.
            valid_ = shell_[nextInShell_].distance2 < bound_;
            return;
        }
        // Every leaf nearer than the shell's outer distance has come out.
        if (!(shellBelow_ < bound_) || pending_.empty())
            return;
        // The next shell is a step thicker, up to the bound; the step doubles after a shell without leaves.
        const double reach = std::sqrt(shellBelow_) + step_;
        const double from = shellBelow_;
        shellBelow_ = std::min(bound_, reach * reach);
        // Boxes without extent, or distances so large that the step is lost: the rest goes in one shell.
        if (!(step_ > 0) || !(shellBelow_ > from))
            shellBelow_ = bound_;
        shell_.clear();
        nextInShell_ = 0;
        collectLeaves();
        if (shell_.empty())
            step_ *= 2;
    }
}

void OctreeClosestIt::collectLeaves()
{
    // The waiting children nearer than the shell's outer distance are opened, and then the inner nodes among them,
    // depth first; the children beyond it wait for a later shell, those beyond the bound for none.
    int kept = 0;
    for (const Waiting& waiting : pending_) {
        if (!(waiting.nearest < bound_))
            continue;
        if (!(waiting.nearest < shellBelow_))
            pending_[kept++] = waiting;
        else if (const Waiting rest = open(waiting.node, waiting.children); rest.children != 0)
            pending_[kept++] = rest;
    }
    pending_.resize(kept);
    while (!walk_.empty()) {
        const OctreeIterator node = walk_.back();
        walk_.pop_back();
        if (const Waiting rest = open(node, allChildren); rest.children != 0)
            pending_.push_back(rest);
    }
    // The few leaves of a shell by insertion, the many of a far point's single shell as std::sort does; the order is
    // strict, so either way gives the same sequence.
    constexpr std::ptrdiff_t fewEntries = 16;
    kpUtil::sortFew(shell_.begin(), shell_.end(), fewEntries, NearerThan());
}

void OctreeClosestIt::descendToPoint(const OctreeIterator& root)
{
    // Off the planes that halve a node, the point lies in the box of one child alone, at distance 0, and the nearest of
    // the seven others is one across a single plane: its distance is the squared gap along that axis, as
    // ChildDistances adds it up with two zeros. On such a plane several children hold the point, and `open` sorts
    // them out.
    OctreeIterator node = root;
    for (;;) {
        const BoundingBox& box = node.getBox();
        const kpLinear::PointFlt centre = box.center();
        int child = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            if (point_[axis] == centre[axis]) {
                walk_.push_back(node);
                return;
            }
            child |= int(point_[axis] > centre[axis]) << axis;
            const double gap = double(centre[axis]) - double(point_[axis]);
            nearest = std::min(nearest, gap * gap);
        }
        pending_.push_back(Waiting {nearest, node, allChildren & ~(1u << child)});
        const PointTreeNode* first = node.getNode()->getChild(0);
        const OctreeIterator cursor(OctreeIterator::childBox(box, centre, child), first + child);
        if (first[child].isLeaf()) {
            shell_.push_back(Entry {0.0, cursor});
            return;
        }
        node = cursor;
    }
}

OctreeClosestIt::Waiting OctreeClosestIt::open(const OctreeIterator& node, unsigned children)
{
    const BoundingBox& box = node.getBox();
    const kpLinear::PointFlt centre = box.center();
    const ChildDistances distances(box, point_);
    const PointTreeNode* first = node.getNode()->getChild(0);
    // Children at or beyond the bound never come out; those beyond the shell wait.
    const unsigned inBound = children & distances.nearerThan(bound_);
    const unsigned inShell = inBound & distances.nearerThan(shellBelow_);
    Waiting rest {std::numeric_limits<double>::infinity(), node, inBound & ~inShell};
    for (unsigned waiting = rest.children; waiting != 0; waiting &= waiting - 1)
        rest.nearest = std::min(rest.nearest, distances.of(std::countr_zero(waiting)));
    for (unsigned now = inShell; now != 0; now &= now - 1) {
        const int child = std::countr_zero(now);
        const OctreeIterator cursor(OctreeIterator::childBox(box, centre, child), first + child);
        if (first[child].isLeaf()) {
            shell_.push_back(Entry {distances.of(child), cursor});
        } else {
            // Opened later in this shell: its children, a cache line of their own, are asked for now.
            kpUtil::prefetch(first[child].getChild(0));
            walk_.push_back(cursor);
        }
    }
    return rest;
}

} // namespace kpGeom
