#include <kpGeom/core/OctreePartition.h>

#include <kp/Vector.h>
#include <kpGeom/core/TriangleUtilities.h>
#include <kpGeom/kernel/BoxIntersect.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>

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

    bool touches(const BoundingBox& leafBox, int t) const
    {
        const MeshTriangle& triangle = triangles_[t];
        return intersects(leafBox, corner(triangle[0]), corner(triangle[1]), corner(triangle[2]));
    }

private:
    const float* corner(int v) const { return &vertices_[v].x; }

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

    bool touches(const BoundingBox& leafBox, int l) const
    {
        return intersects(leafBox, &vertices_[lines_[l][0]].x, &vertices_[lines_[l][1]].x);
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

        OctreeBBoxIntersectIt leaves(octree_);
        // The default cursor's box holds no box, so the first item is searched.
        OctreeIterator current;
        for (int item = begin; item < end; ++item) {
            const BoundingBox box = items_.box(item);
            if (liesWithin(box, current.getBox())) {
                // Always true for finite corners; tested all the same, so that an item with a NaN coordinate is
                // placed as a search would place it.
                if (items_.touches(current.getBox(), item))
                    slot.add(current.getLeafIndex(), item);
                ++slot.shortcuts;
                continue;
            }
            for (leaves.reset(box); leaves.valid(); leaves.next()) {
                current = leaves.get();
                if (items_.touches(current.getBox(), item))
                    slot.add(current.getLeafIndex(), item);
            }
        }
    }

    /// The leaf sets of the run; requires a finished run.
    ArrayOfSets leafSets() const
    {
        int numPairs = 0;
        for (const Slot& slot : slots_)
            numPairs += slot.pairs.size() / 2;
        kp::vector<int> pairs;
        pairs.reserve(2 * numPairs);
        for (const Slot& slot : slots_)
            pairs.insert(pairs.end(), slot.pairs.begin(), slot.pairs.end());
        ArrayOfSets sets;
        sets.assignFromPairs(octree_.getNumLeaves(), numPairs, pairs.data());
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
