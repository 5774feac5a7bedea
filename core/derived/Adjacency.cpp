#include <kpGeom/core/Adjacency.h>

#include <kpMesh/Array.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/VisitStamps.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kpGeom {

namespace {

constexpr int cornersPerTriangle = 3;

int numCorners(const CompactMesh& mesh, const char* operation)
{
    const int numTriangles = mesh.getNumTriangles();
    if (numTriangles > INT_MAX / cornersPerTriangle)
        throw std::length_error(std::string(operation) + ": more corners than an int counts");
    return cornersPerTriangle * numTriangles;
}

/// Turns counts, one per entry, into starts: an exclusive running sum.
void countsToStarts(int* entries, int count)
{
    int next = 0;
    for (int i = 0; i < count; ++i)
        next += std::exchange(entries[i], next);
}

/// Visits the new neighbours of vertex v in first-appearance order: v's triangles in table order, each one's
/// corners in corner order. Begins a query of its own.
template <class Visit>
void forEachNewNeighbour(
    int v, const MeshTriangle* triangles, const MeshAdjTris& adjTris, VisitStamps& stamps, Visit&& visitNeighbour)
{
    stamps.nextQuery();
    stamps.visit(v);
    for (int t : adjTris.triangles(v))
        for (int corner : triangles[t].v)
            if (stamps.visit(corner))
                visitNeighbour(corner);
}

/// What a side (edge) of a triangle is grouped by: its two vertices, the smaller first. Side 3 t + k is edge k of
/// triangle t.
struct SideKey {
    int low;
    int high;
};

SideKey sideKey(const MeshTriangle& triangle, int edge)
{
    const int a = triangle[edge];
    const int b = triangle[(edge + 1) % cornersPerTriangle];
    return a < b ? SideKey {a, b} : SideKey {b, a};
}

/// The sides of all triangles grouped by their vertex pair: groups ascend by the smaller vertex, then by the
/// larger, and a group lists its sides in ascending side index, so ascending triangle index.
class SideGroups {
public:
    SideGroups(const CompactMesh& mesh, int numSides)
        : sorted_(numSides), groupOfSide_(numSides), groupStarts_(numSides + 1)
    {
        const MeshTriangle* triangles = mesh.getTriangles();
        const int numVertices = mesh.getNumVertices();
        const auto keyOf = [triangles](int side) {
            // There are three sides to a triangle: with a side to look at, the triangles are there.
            // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
            return sideKey(triangles[side / cornersPerTriangle], side % cornersPerTriangle);
        };

        // Two stable counting passes, by the larger vertex and then by the smaller, sort the sides by their pair
        // and keep equal pairs in side order.
        Array<int> byHigh(numSides);
        Array<int> counts(numVertices);
        for (int side = 0; side < numSides; ++side)
            ++counts[keyOf(side).high];
        countsToStarts(counts.data(), numVertices);
        for (int side = 0; side < numSides; ++side)
            byHigh[counts[keyOf(side).high]++] = side;

        std::fill(counts.begin(), counts.end(), 0);
        for (int side = 0; side < numSides; ++side)
            ++counts[keyOf(side).low];
        countsToStarts(counts.data(), numVertices);
        for (int side : byHigh)
            sorted_[counts[keyOf(side).low]++] = side;

        int numGroups = 0;
        for (int k = 0; k < numSides; ++k) {
            const SideKey key = keyOf(sorted_[k]);
            const SideKey before = k > 0 ? keyOf(sorted_[k - 1]) : SideKey {-1, -1};
            if (key.low != before.low || key.high != before.high)
                groupStarts_[numGroups++] = k;
            groupOfSide_[sorted_[k]] = numGroups - 1;
        }
        groupStarts_[numGroups] = numSides;
    }

    /// Calls visit(t) for every triangle t other than `triangle` that has a side in the group of `side`, in group
    /// order.
    template <class Visit> void forEachOtherTriangle(int side, int triangle, Visit&& visit) const
    {
        const int group = groupOfSide_[side];
        for (int k = groupStarts_[group]; k < groupStarts_[group + 1]; ++k)
            if (const int other = sorted_[k] / cornersPerTriangle; other != triangle)
                visit(other);
    }

private:
    Array<int> sorted_;
    Array<int> groupOfSide_;
    // One start per group in `sorted_`, then the side count.
    Array<int> groupStarts_;
};

int cornerOf(const MeshTriangle& triangle, int vertex)
{
    if (triangle[0] == vertex)
        return 0;
    return triangle[1] == vertex ? 1 : 2;
}

bool hasDirectedEdge(const MeshTriangle& triangle, int from, int to)
{
    for (int k = 0; k < cornersPerTriangle; ++k)
        if (triangle[k] == from && triangle[(k + 1) % cornersPerTriangle] == to)
            return true;
    return false;
}

} // namespace

void meshAdjTris(const CompactMesh& mesh, MeshAdjTris& result)
{
    kpOS::StopWatch watch;
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();
    ArrayOfSets sets(numVertices, numCorners(mesh, "meshAdjTris"));

    int* starts = sets.starts();
    for (int t = 0; t < numTriangles; ++t)
        for (int v : triangles[t].v) {
            assert(0 <= v && v < numVertices);
            ++starts[v];
        }
    countsToStarts(starts, numVertices);

    Array<int> filled(numVertices);
    int* elements = sets.elements();
    for (int t = 0; t < numTriangles; ++t)
        for (int v : triangles[t].v)
            elements[starts[v] + filled[v]++] = t;

    MeshAdjTris table(std::move(sets));
    result.swap(table);
    debugChannel().print("MeshAdjTris: %d vertices %d triangles %f\n", numVertices, numTriangles, watch.stop());
}

namespace {

/// Below this many vertices the neighbour lists are gathered on the calling thread alone.
constexpr int parallelVertices = 16384;

/// The most triangles of a vertex whose neighbours outside the window of marks are looked for in its own list.
constexpr int shortFan = 32;

/// The records of a consecutive range of vertices, made by one thread: each vertex's neighbour count followed
/// by its neighbours, in the order of `forEachNewNeighbour`.
///
/// A repeated corner is recognised by a mark per vertex in a window of indices around the range, where a
/// well-numbered mesh keeps nearly all neighbours: the mark holds the vertex that set it, so the window is never
/// cleared. A corner outside the window is looked for in the vertex's list so far, short when the vertex has
/// few triangles; a vertex with many uses visit stamps over all vertices, so that a huge fan costs no more than
/// its corners.
class NeighbourRecords {
public:
    void gather(int begin, int end, const MeshTriangle* triangles, const MeshAdjTris& adjTris, int numVertices)
    {
        if (begin == end)
            return;
        // Room for each vertex's count and two neighbours for each of its triangles: the pages that the records
        // never reach stay untouched.
        const ArrayOfSets& sets = adjTris.sets();
        const std::int64_t entries = sets.starts()[end] - sets.starts()[begin];
        records_ = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(end - begin + 2 * entries));
        const int reach = end - begin;
        const int low = std::max(0, begin - reach);
        const int high = std::min(numVertices, end + reach);
        std::vector<int> marks(static_cast<std::size_t>(high - low), -1);
        int* out = records_.get();
        for (int v = begin; v < end; ++v) {
            int* const record = out++;
            if (adjTris.numTris(v) <= shortFan) {
                const auto add = [&](int corner) {
                    const auto slot = static_cast<std::size_t>(corner - low);
                    if (slot < marks.size()) {
                        if (marks[slot] == v)
                            return;
                        marks[slot] = v;
                    } else if (std::find(record + 1, out, corner) != out) {
                        return;
                    }
                    *out++ = corner;
                };
                marks[static_cast<std::size_t>(v - low)] = v;
                for (const int t : adjTris.triangles(v)) {
                    add(triangles[t][0]);
                    add(triangles[t][1]);
                    add(triangles[t][2]);
                }
            } else {
                if (stamps_.size() == 0)
                    stamps_ = VisitStamps(numVertices);
                forEachNewNeighbour(v, triangles, adjTris, stamps_, [&out](int u) { *out++ = u; });
            }
            const auto count = static_cast<int>(out - record - 1);
            *record = count;
            maxNeighbours_ = std::max(maxNeighbours_, count);
        }
        size_ = static_cast<std::size_t>(out - records_.get());
    }

    std::span<const int> records() const { return {records_.get(), size_}; }
    int maxNeighbours() const { return maxNeighbours_; }

private:
    std::unique_ptr<int[]> records_;
    std::size_t size_ = 0;
    VisitStamps stamps_;
    int maxNeighbours_ = 0;
};

} // namespace

// Each thread gathers the records of its range of vertices; the ranges' records are then laid one after the
// other in vertex order, as one walk over the vertices would lay them.
void meshAdjVertices(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshAdjVertices& result)
{
    kpOS::StopWatch watch;
    const int numVertices = mesh.getNumVertices();
    if (adjTris.numVertices() != numVertices || adjTris.sets().numElements() != numCorners(mesh, "meshAdjVertices"))
        throw std::invalid_argument("meshAdjVertices: adjTris is not the table of this mesh");
    const MeshTriangle* triangles = mesh.getTriangles();

    const int numRanges = numVertices < parallelVertices ? 1 : kpUtil::ThreadPool::get().numThreads();
    std::vector<NeighbourRecords> ranges(static_cast<std::size_t>(numRanges));
    kpUtil::forEachPart(kpUtil::ThreadPool::get(), numRanges, [&](int range) {
        ranges[static_cast<std::size_t>(range)].gather(
            kpUtil::ThreadedAlgBase::getBeginIndex(range, numRanges, numVertices),
            kpUtil::ThreadedAlgBase::getBeginIndex(range + 1, numRanges, numVertices), triangles, adjTris, numVertices);
    });

    // A record is the neighbour count followed by the neighbours, so vertex v's record follows the records of all
    // vertices before it.
    std::int64_t total = 0;
    int maxNeighbours = 0;
    for (const NeighbourRecords& range : ranges) {
        total += static_cast<std::int64_t>(range.records().size());
        maxNeighbours = std::max(maxNeighbours, range.maxNeighbours());
    }
    if (total > INT_MAX)
        throw std::length_error("meshAdjVertices: more neighbours than an int counts");
    Array<int> starts(numVertices);
    Array<int> records(static_cast<int>(total));
    std::vector<int> firstRecord(static_cast<std::size_t>(numRanges));
    for (int range = 0, next = 0; range < numRanges; ++range) {
        firstRecord[static_cast<std::size_t>(range)] = next;
        next += static_cast<int>(ranges[static_cast<std::size_t>(range)].records().size());
    }
    kpUtil::forEachPart(kpUtil::ThreadPool::get(), numRanges, [&](int range) {
        const std::span<const int> own = ranges[static_cast<std::size_t>(range)].records();
        int at = firstRecord[static_cast<std::size_t>(range)];
        std::copy(own.begin(), own.end(), records.data() + at);
        const int end = kpUtil::ThreadedAlgBase::getBeginIndex(range + 1, numRanges, numVertices);
        for (int v = kpUtil::ThreadedAlgBase::getBeginIndex(range, numRanges, numVertices); v < end; ++v) {
            starts[v] = at;
            at += records[at] + 1;
        }
    });

    MeshAdjVertices table(numVertices, maxNeighbours, std::move(starts), std::move(records));
    result.swap(table);
    debugChannel().print(
        "MeshAdjVertices: %d vertices, %d triangles: %f s\n", numVertices, mesh.getNumTriangles(), watch.stop());
}

void meshTriAdjTris(const CompactMesh& mesh, MeshTriAdjTris& result)
{
    kpOS::StopWatch watch;
    const int numTriangles = mesh.getNumTriangles();
    const SideGroups groups(mesh, numCorners(mesh, "meshTriAdjTris"));

    std::int64_t total = 0;
    for (int t = 0; t < numTriangles; ++t)
        for (int edge = 0; edge < cornersPerTriangle; ++edge)
            groups.forEachOtherTriangle(cornersPerTriangle * t + edge, t, [&total](int) { ++total; });
    if (total > INT_MAX)
        throw std::length_error("meshTriAdjTris: more neighbours than an int counts");

    ArrayOfSets sets(numTriangles, static_cast<int>(total));
    int* starts = sets.starts();
    int* elements = sets.elements();
    int written = 0;
    for (int t = 0; t < numTriangles; ++t) {
        starts[t] = written;
        for (int edge = 0; edge < cornersPerTriangle; ++edge)
            groups.forEachOtherTriangle(
                cornersPerTriangle * t + edge, t, [&](int other) { elements[written++] = other; });
    }

    MeshTriAdjTris table(std::move(sets));
    result.swap(table);
    debugChannel().print(
        "MeshTriAdjTris: %d vertices %d triangles %f\n", mesh.getNumVertices(), numTriangles, watch.stop());
}

void sortAdjTris(
    int vertex, int count, const int* triangles, const MeshTriangle* meshTriangles, kp::vector<int>& output)
{
    kp::vector<int> fan(triangles, triangles + std::max(count, 0));
    for (int i = 1; i < count; ++i) {
        const MeshTriangle& previous = meshTriangles[fan[i - 1]];
        const int before = previous[(cornerOf(previous, vertex) + 2) % cornersPerTriangle];
        for (int j = i; j < count; ++j)
            if (hasDirectedEdge(meshTriangles[fan[j]], vertex, before)) {
                std::swap(fan[i], fan[j]);
                break;
            }
    }
    output.swap(fan);
}

bool getSharedEdgeAdjacentTriangle(
    int triangle, int edge, const MeshTriangle* triangles, const MeshAdjTris& adjTris, int& adjacent, int& corner)
{
    assert(0 <= edge && edge < cornersPerTriangle);
    const int a = triangles[triangle][edge];
    const int b = triangles[triangle][(edge + 1) % cornersPerTriangle];
    corner = -1;
    for (int other : adjTris.triangles(a)) {
        if (other == triangle)
            continue;
        for (int k = 0; k < cornersPerTriangle; ++k)
            if (triangles[other][k] == b) {
                corner = k;
                adjacent = other;
                return true;
            }
    }
    return false;
}

} // namespace kpGeom
