#include <kpGeom/core/OctreePartition.h>

#include <kp/Vector.h>
#include <kpGeom/core/TriangleUtilities.h>
#include <kpGeom/kernel/BoxIntersect.h>
#include <kpGeom/kernel/DepthFirstWalk.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace kpGeom {

namespace {

/// The triangles of a mesh as partition items.
class TriangleItems {
public:
    explicit TriangleItems(const CompactMesh& mesh)
        : vertices_(mesh.getVertices()), triangles_(mesh.getTriangles()), count_(mesh.getNumTriangles())
    {
    }

    int size() const { return count_; }

    BoundingBox box(int t) const
    {
        BoundingBox box;
        box.zero();
        meshTriBoundingBox(vertices_, triangles_[t], box);
        return box;
    }

    /// Whether one triangle meets the boxes of leaves, `intersects` of the box and its corners, prepared the
    /// first time a leaf needs the full test.
    class Touches {
    public:
        Touches(const TriangleItems& items, int t)
            : a_(items.corner(t, 0)),
              b_(items.corner(t, 1)),
              c_(items.corner(t, 2)),
              smallSides_(isSmall(b_) && isSmall(c_)),
              allSmall_(smallSides_ && isSmall(a_))
        {
        }

        bool operator()(const BoundingBox& leafBox)
        {
            if (smallSides_ && holdsCorner(leafBox, a_))
                return true;
            // Measured from the first corner, the box's offsets hold the other corner's exactly rounded one on
            // every axis, and rounding keeps order: on each edge axis the box's interval, summed from products
            // rounded the same way, holds that corner's projection, and so meets the triangle's. Only the
            // triangle's normal is left to be judged.
            if (allSmall_ && (holdsCorner(leafBox, b_) || holdsCorner(leafBox, c_))) {
                if (!plane_)
                    plane_.emplace(a_, b_, c_);
                return plane_->meets(leafBox);
            }
            if (!test_)
                test_.emplace(a_, b_, c_);
            return test_->meets(leafBox);
        }

    private:
        const float* a_;
        const float* b_;
        const float* c_;
        bool smallSides_;
        bool allSmall_;
        std::optional<TrianglePlaneTest> plane_;
        std::optional<TriangleBoxTest> test_;
    };

    Touches touches(int t) const { return Touches(*this, t); }

private:
    // Below this size no product of the box/triangle test overflows.
    static constexpr float small = 0x1p30f;

    const float* corner(int t, int k) const { return &vertices_[triangles_[t][k]].x; }

    static bool isSmall(const float* p)
    {
        return std::abs(p[0]) < small && std::abs(p[1]) < small && std::abs(p[2]) < small;
    }

    // Whether the closed box, small, holds the corner. When it holds the first corner and all corners are small
    // too, `intersects` passes: it measures the box from that corner, so it sees 0 inside every projection of the
    // box and of the triangle (the box's offsets from the corner keep their signs exactly), and need not be asked.
    // The first corner of most triangles lies in one of the leaves they touch.
    static bool holdsCorner(const BoundingBox& box, const float* p)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(box.min[axis] <= p[axis] && p[axis] <= box.max[axis] && -small < box.min[axis] &&
                    box.max[axis] < small))
                return false;
        }
        return true;
    }

    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
    int count_;
};

/// The line segments of a mesh as partition items.
class LineItems {
public:
    explicit LineItems(const CompactMesh& mesh)
        : vertices_(mesh.getVertices()), lines_(mesh.getLines()), count_(mesh.getNumLines())
    {
    }

    int size() const { return count_; }

    BoundingBox box(int l) const
    {
        BoundingBox box(point(lines_[l][0]));
        box.extend(point(lines_[l][1]));
        return box;
    }

    /// Whether one segment meets the boxes of leaves.
    auto touches(int l) const
    {
        return [a = &vertices_[lines_[l][0]].x, b = &vertices_[lines_[l][1]].x](
                   const BoundingBox& leafBox) { return intersects(leafBox, a, b); };
    }

private:
    kpLinear::PointFlt point(int v) const { return {vertices_[v].x, vertices_[v].y, vertices_[v].z}; }

    const MeshVertex* vertices_;
    const MeshLine* lines_;
    int count_;
};

/// Whether `inner` lies in the interior of `outer`, away from all its faces. Such a box meets no other leaf,
/// since leaves meet only on their faces; a box with a NaN bound lies in none.
bool liesWithin(const BoundingBox& inner, const BoundingBox& outer)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(outer.min[axis] < inner.min[axis] && inner.max[axis] < outer.max[axis]))
            return false;
    return true;
}

/// The box iterator's test, `BoundingBox::intersects`, judged for the eight children of a node at once: along
/// each axis a child is one half of the node, and the box meets it where it meets that half.
struct MeetsBox {
    const BoundingBox& box;

    bool enters(const BoundingBox& node, float& mark) const
    {
        mark = 0;
        return box.intersects(node);
    }

    unsigned children(const BoundingBox& node, ChildMarks& marks) const
    {
        marks.fill(0);
        const kpLinear::PointFlt centre = node.center();
        unsigned passing = 0xff;
        for (int axis = 0; axis < 3; ++axis) {
            // The children with bit `axis` clear lie in the lower half, [min, centre].
            const unsigned upper = halves[axis];
            if (!(node.min[axis] <= box.max[axis] && box.min[axis] <= centre[axis]))
                passing &= upper;
            if (!(centre[axis] <= box.max[axis] && box.min[axis] <= node.max[axis]))
                passing &= ~upper;
        }
        return passing;
    }

    // The box does not change during a walk.
    static bool entersMarked(float) { return true; }

    // The children in the upper half along each axis.
    static constexpr unsigned halves[3] = {0xaa, 0xcc, 0xf0};
};

/// Lists the items of each leaf in parallel: every thread takes its part of the items in index order, with its
/// own box iterator on the shared octree, and collects (leaf, item) pairs in a slot of its own. Joined in thread
/// order, the pairs list each leaf's items in ascending index.
template <class Items> class PartitionAlg final : public kpUtil::ThreadedAlg {
public:
    PartitionAlg(const Octree& octree, const Items& items) : octree_(octree), items_(items) { }

    void initialize(int numThreads) override { slots_ = kp::vector<Slot>(numThreads); }

    void compute(int thread, int numThreads) override
    {
        Slot& slot = slots_[thread];
        const int begin = getBeginIndex(thread, numThreads, items_.size());
        const int end = getBeginIndex(thread + 1, numThreads, items_.size());
        slot.pairs.reserve(
            static_cast<int>(std::min<std::int64_t>(INT_MAX, std::int64_t(2 * pairsReserved) * (end - begin))));

        DepthFirstWalk<OctreeIterator> leaves(octree_.getDepth());
        Holders holders(octree_);
        // The default cursor's box holds no box, so the first item is searched.
        OctreeIterator current;
        for (int item = begin; item < end; ++item) {
            const BoundingBox box = items_.box(item);
            auto touches = items_.touches(item);
            if (liesWithin(box, current.getBox())) {
                // Always true for finite corners; tested all the same, so that an item with a NaN coordinate is
                // placed as a search would place it.
                if (touches(current.getBox()))
                    slot.add(current.getLeafIndex(), item);
                ++slot.shortcuts;
                continue;
            }
            // The leaves that meet the box are those below the smallest node that holds it in its interior: the
            // walk from there yields them in the order of a walk from the root, which passes every node above.
            const MeetsBox meets {box};
            for (leaves.start(holders.innermost(box), xOrder_, meets); leaves.valid(); leaves.next(meets)) {
                current = leaves.current();
                if (touches(current.getBox()))
                    slot.add(current.getLeafIndex(), item);
            }
        }
    }

    /// The leaf sets of the run; requires a finished run. Built on the pool: every slot counts its pairs by leaf,
    /// the counts give each slot its place in every leaf's set, after the slots before it, and every slot writes
    /// its items there, so each set lists its items as the slots joined in order would.
    ArrayOfSets leafSets() const
    {
        const int numLeaves = octree_.getNumLeaves();
        int numPairs = 0;
        for (const Slot& slot : slots_)
            numPairs += slot.pairs.size() / 2;
        ArrayOfSets sets(numLeaves, numPairs);
        kp::vector<kp::vector<int>> places(slots_.size());
        const int numSlots = slots_.size();
        // Slot by slot, then leaf by leaf in chunks of a number that does not depend on the thread count.
        const auto bySlot = [&](auto&& work) {
            kpUtil::forEachPart(kpUtil::ThreadPool::get(), numSlots,
                [&](int s) { work(s, slots_[s].pairs.data(), slots_[s].pairs.size() / 2); });
        };
        const int numChunks = std::min(numLeaves, leafChunks);
        const auto chunkBegin = [&](int chunk) { return getBeginIndex(chunk, numChunks, numLeaves); };

        bySlot([&](int s, const int* pairs, int count) {
            places[s].assign(numLeaves, 0);
            int* counts = places[s].data();
            for (int k = 0; k < count; ++k)
                ++counts[pairs[2 * k]];
        });
        kp::vector<int> chunkStarts(numChunks + 1, 0);
        kpUtil::forEachPart(kpUtil::ThreadPool::get(), numChunks, [&](int chunk) {
            int sum = 0;
            for (int leaf = chunkBegin(chunk); leaf < chunkBegin(chunk + 1); ++leaf)
                for (const kp::vector<int>& counts : places)
                    sum += counts[leaf];
            chunkStarts[chunk + 1] = sum;
        });
        for (int chunk = 0; chunk < numChunks; ++chunk)
            chunkStarts[chunk + 1] += chunkStarts[chunk];
        int* starts = sets.starts();
        kpUtil::forEachPart(kpUtil::ThreadPool::get(), numChunks, [&](int chunk) {
            int next = chunkStarts[chunk];
            for (int leaf = chunkBegin(chunk); leaf < chunkBegin(chunk + 1); ++leaf) {
                starts[leaf] = next;
                for (kp::vector<int>& counts : places)
                    next += std::exchange(counts[leaf], next);
            }
        });
        int* elements = sets.elements();
        bySlot([&](int s, const int* pairs, int count) {
            int* next = places[s].data();
            for (int k = 0; k < count; ++k)
                elements[next[pairs[2 * k]]++] = pairs[2 * k + 1];
        });
        return sets;
    }

    int numShortcuts() const
    {
        int count = 0;
        for (const Slot& slot : slots_)
            count += slot.shortcuts;
        return count;
    }

private:
    // Most items of a fine octree touch one or two leaves.
    static constexpr int pairsReserved = 2;
    // The leaves' share of joining the slots goes in this many chunks.
    static constexpr int leafChunks = 256;

    // The deepest node from the root down whose interior holds a box, or the root when none does (a box with a NaN
    // bound lies in none). The children of a node split it at its centre, so at most one child holds the box, and
    // every node above a holder holds it too: the search goes up the path to the last box's holder as far as the
    // first node that holds this box, and down from there, the way a search from the root would go.
    class Holders {
    public:
        explicit Holders(const Octree& octree) { path_.push_back(octree.getRoot()); }

        OctreeIterator innermost(const BoundingBox& box)
        {
            while (path_.size() > 1 && !liesWithin(box, path_.back().getBox()))
                path_.pop_back();
            OctreeIterator node = path_.back();
            if (path_.size() == 1 && !liesWithin(box, node.getBox()))
                return node;
            while (!node.isLeaf()) {
                const kpLinear::PointFlt centre = node.getBox().center();
                int child = 0;
                for (int axis = 0; axis < 3; ++axis) {
                    if (centre[axis] < box.min[axis])
                        child |= 1 << axis;
                    else if (!(box.max[axis] < centre[axis]))
                        return node;
                }
                node.descend(child);
                path_.push_back(node);
            }
            return node;
        }

    private:
        // From the root down to the last holder.
        kp::vector<OctreeIterator> path_;
    };

    // The child order of the box iterator, which the current leaf after a search depends on.
    const std::array<int, 8> xOrder_ = Octree::getNodeOrdering(kpLinear::Vector::xAxis);

    struct Slot {
        kp::vector<int> pairs; // leaf, item, leaf, item, ...
        int shortcuts = 0;

        void add(int leaf, int item)
        {
            pairs.push_back(leaf);
            pairs.push_back(item);
        }
    };

    const Octree& octree_;
    const Items& items_;
    kp::vector<Slot> slots_;
};

/// Lists the leaves of `items` over `octree` into `result`, and prints the run's line in `format`: the item and
/// leaf counts, the seconds, then the coherence, the leaves per item and the items per second. The ratios are
/// divided as floats, so that an empty mesh gives not-a-number rather than a failure. An octree without leaves
/// leaves `result` as it was.
template <class Table, class Items>
void partitionInto(const Octree& octree, const Items& items, Table& result, const char* format)
{
    if (octree.getNumLeaves() < 1)
        return;
    kpOS::StopWatch watch;
    PartitionAlg<Items> alg(octree, items);
    kpUtil::ThreadPool::get().run(alg);
    Table table(alg.leafSets());
    const double seconds = watch.stop();
    result.swap(table);
    const float numItems = float(items.size());
    debugChannel().print(format, items.size(), octree.getNumLeaves(), seconds,
        double(float(alg.numShortcuts()) / numItems), double(float(result.sets().numElements()) / numItems),
        double(numItems) / seconds);
}

} // namespace

void computeOctreeTris(const CompactMesh& mesh, const Octree& octree, OctreeTris& result)
{
    partitionInto(octree, TriangleItems(mesh), result,
        "OctreeTris:  Partitioned %d triangles into %d voxels in %.3f seconds.\n"
        "             (%.2f coherence, %.2f voxels/tri, %.0f tri/sec)\n");
}

void meshOctreeLines(const CompactMesh& mesh, const Octree& octree, OctreeLines& result)
{
    partitionInto(octree, LineItems(mesh), result,
        "OctreeLines:  Partitioned %d lines into %d voxels in %.3f seconds.\n"
        "             (%.2f coherence, %.2f duplication, %.0f tri/sec)\n");
}

} // namespace kpGeom
