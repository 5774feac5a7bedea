#include <kpGeom/kernel/OctreeClosestIt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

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
        double squaredGap[3][2];
        for (int axis = 0; axis < 3; ++axis) {
            squaredGap[axis][0] = ChildDistances::squaredGap(box.min[axis], centre[axis], p[axis]);
            squaredGap[axis][1] = ChildDistances::squaredGap(centre[axis], box.max[axis], p[axis]);
        }
        // Summed x, y, z in that order, as BoundingBox::distance2 does; the sums over x and y are shared by the
        // children that differ in z alone.
        double inPlane[4];
        for (int k = 0; k < 4; ++k)
            inPlane[k] = squaredGap[0][k & 1] + squaredGap[1][k >> 1];
        for (int child = 0; child < OctreeIterator::numChildren; ++child)
            distance2_[child] = inPlane[child & 3] + squaredGap[2][child >> 2];
    }

    // Bit k of the child's number picks the upper half along axis k.
    double of(int child) const { return distance2_[child]; }

private:
    static double squaredGap(float low, float high, float p)
    {
        const double below = double(low) - double(p);
        const double above = double(p) - double(high);
        const double outside = below > above ? below : above;
        const double gap = outside > 0.0 ? outside : 0.0;
        return gap * gap;
    }

    double distance2_[OctreeIterator::numChildren];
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
    shellBelow_ = std::nextafter(rootDistance2, std::numeric_limits<double>::infinity());
    if (root.isLeaf())
        shell_.push_back(Entry {rootDistance2, root});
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

OctreeIterator OctreeClosestIt::get() const
{
    return valid_ ? shell_[nextInShell_].node : OctreeIterator();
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
    std::sort(shell_.begin(), shell_.end(), NearerThan());
}

OctreeClosestIt::Waiting OctreeClosestIt::open(const OctreeIterator& node, unsigned children)
{
    const BoundingBox& box = node.getBox();
    const kpLinear::PointFlt centre = box.center();
    const ChildDistances distances(box, point_);
    const PointTreeNode* first = node.getNode()->getChild(0);
    Waiting rest {std::numeric_limits<double>::infinity(), node, 0};
    for (; children != 0; children &= children - 1) {
        const int child = std::countr_zero(children);
        const double distance2 = distances.of(child);
        if (!(distance2 < bound_))
            continue;
        if (!(distance2 < shellBelow_)) {
            rest.children |= 1u << child;
            rest.nearest = std::min(rest.nearest, distance2);
        } else if (first[child].isLeaf()) {
            shell_.push_back(
                Entry {distance2, OctreeIterator(OctreeIterator::childBox(box, centre, child), first + child)});
        } else {
            walk_.push_back(OctreeIterator(OctreeIterator::childBox(box, centre, child), first + child));
        }
    }
    return rest;
}

} // namespace kpGeom
