#include "MeshReduceBase.h"

#include <kpGeom/kernel/PlaneFit.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kpGeom::reduce {

namespace {

/// A vertex with fewer neighbours has no neighbourhood to be flat in.
constexpr double noFlatness = std::numeric_limits<double>::max();

/// Beyond this many queued vertices a batch takes `batchSize` of them, which bounds the half-edge copy.
constexpr std::size_t batchThreshold = 98304;
constexpr std::size_t batchSize = 65536;

/// An iteration that removes less than this share of the vertices ends the run.
constexpr double minRemovedShare = 0.01;

/// How many vertices ahead of the queue's walk their neighbour lists are fetched.
constexpr std::size_t neighbourLookahead = 16;

} // namespace

MeshReduceBase::MeshReduceBase(CompactMesh& mesh)
    : mesh_(&mesh),
      initialVertices_(mesh.getNumVertices()),
      flatness_(static_cast<std::size_t>(mesh.getNumVertices()), noFlatness)
{
}

MeshReduceBase::~MeshReduceBase() = default;

void MeshReduceBase::beginIteration(int, int, kpUtil::Progress&) { }

void MeshReduceBase::beginBatch(int, int) { }

bool MeshReduceBase::canRemove(int, const kp::vector<Triangle>&)
{
    return true;
}

bool MeshReduceBase::isCandidate(int)
{
    return true;
}

void MeshReduceBase::prepare(const Array<int>&) { }

void MeshReduceBase::appendRemovedPoints(kp::vector<kpLinear::Point>& out) const
{
    out.reserve(out.size() + static_cast<int>(removed_.size()));
    for (const kpLinear::Point& p : removed_)
        out.push_back(p);
}

void MeshReduceBase::reduce(kpUtil::Progress& progress)
{
    kpOS::StopWatch watch;
    if (wantMore(mesh_->getNumVertices())) {
        for (;;) {
            computeFlatness();
            std::deque<int> queue;
            queueCandidates(queue);
            if (queue.empty())
                break;
            beginIteration(iteration_++, static_cast<int>(queue.size()), progress);
            const int removed = removeQueue(queue, progress);
            endIteration();
            const int n = mesh_->getNumVertices();
            if (progress.cancelled() || static_cast<double>(removed) / n < minRemovedShare || !wantMore(n))
                break;
        }
    }
    debugChannel().print("MeshReduce: reduced from %d vertices to %d vertices: %f s\n", initialVertices_,
        mesh_->getNumVertices(), watch.stop());
}

namespace {

// The flatness of every vertex, in chunks of the vertex range on the shared pool: each vertex's value is made by
// the same operations whichever thread makes it.
class FlatnessPass final : public kpUtil::ThreadedChunkAlg {
public:
    FlatnessPass(const MeshAdjVertices& adjVertices, const MeshVertex* positions, int n, double* flatness)
        : adjVertices_(adjVertices), positions_(positions), n_(n), flatness_(flatness)
    {
    }

    void initialize(int numThreads) override { points_.resize(static_cast<std::size_t>(numThreads)); }

    void computeChunk(int chunk, int thread) override
    {
        kp::vector<kpLinear::Point>& points = points_[static_cast<std::size_t>(thread)];
        const int end = getBeginIndex(chunk + 1, numChunks(), n_);
        for (int v = getBeginIndex(chunk, numChunks(), n_); v < end; ++v)
            flatness_[v] = flatnessOf(v, points);
    }

private:
    double flatnessOf(int v, kp::vector<kpLinear::Point>& points) const
    {
        const std::span<const int> neighbours = adjVertices_.neighbours(v);
        if (neighbours.size() < 3)
            return noFlatness;
        points.clear();
        for (const int w : neighbours)
            points.push_back(positions_[w].asPoint());
        points.push_back(positions_[v].asPoint());
        kpLinear::Plane plane;
        fit(points.size(), points.data(), plane);
        double flat = 0.0;
        bool finite = true;
        for (const kpLinear::Point& p : points) {
            const double distance = std::abs(plane.eval(p));
            finite = finite && !std::isnan(distance);
            flat = std::max(flat, distance);
        }
        // NaN would vanish in std::max and make the vertex look perfectly flat; as NaN it sorts last.
        return finite ? flat : std::numeric_limits<double>::quiet_NaN();
    }

    const MeshAdjVertices& adjVertices_;
    const MeshVertex* positions_;
    int n_;
    double* flatness_;
    std::vector<kp::vector<kpLinear::Point>> points_;
};

/// The key of a double in the order of `kpUtil::totalLess` as an unsigned number: -0 and +0 alike, every NaN last.
std::uint64_t orderKey(double x)
{
    if (std::isnan(x))
        return std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t sign = std::uint64_t {1} << 63;
    const auto bits = std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

/// The indices 0 .. n-1 in ascending order of their values, equal ones in index order: the order of a stable sort
/// by `kpUtil::totalLess`, by a radix sort of the values' keys, 11 bits a pass. With 2048 buckets the lines that a
/// pass writes to stay in the cache, where 65536 cost a miss for nearly every element: six passes take less time
/// than four.
std::vector<int> orderByValue(const double* values, int n)
{
    struct Keyed {
        std::uint64_t key;
        int index;
    };
    constexpr int digitBits = 11;
    constexpr int buckets = 1 << digitBits;
    constexpr int digits = (64 + digitBits - 1) / digitBits;
    const auto bucketOf = [](std::uint64_t key, int digit) {
        return static_cast<std::size_t>((key >> (digitBits * digit)) & (buckets - 1));
    };
    // Every element is written before it is read: the arrays are not zeroed first, which would cost a pass each.
    const auto from = std::make_unique_for_overwrite<Keyed[]>(static_cast<std::size_t>(n));
    const auto to = std::make_unique_for_overwrite<Keyed[]>(static_cast<std::size_t>(n));
    Keyed* source = from.get();
    Keyed* target = to.get();
    std::vector<std::array<int, buckets>> counts(digits);
    for (std::array<int, buckets>& count : counts)
        count.fill(0);
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = orderKey(values[i]);
        source[i] = {key, i};
        for (int d = 0; d < digits; ++d)
            ++counts[static_cast<std::size_t>(d)][bucketOf(key, d)];
    }
    for (int d = 0; d < digits; ++d) {
        std::array<int, buckets>& count = counts[static_cast<std::size_t>(d)];
        // A digit that all keys share leaves the order as it is.
        if (n == 0 || count[bucketOf(source[0].key, d)] == n)
            continue;
        int start = 0;
        for (int& c : count)
            start += std::exchange(c, start);
        for (const Keyed* k = source; k != source + n; ++k)
            target[count[bucketOf(k->key, d)]++] = *k;
        std::swap(source, target);
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = source[i].index;
    return order;
}

} // namespace

// The flatness of a vertex is the largest distance of it and its neighbours from the plane fitted to them all.
void MeshReduceBase::computeFlatness()
{
    kpOS::StopWatch watch;
    const kp::Reference<const MeshAdjVertices> adjVertices = cache_.getAdjVertices(*mesh_);
    const int n = mesh_->getNumVertices();
    if (flatness_.size() < static_cast<std::size_t>(n))
        flatness_.resize(static_cast<std::size_t>(n));
    FlatnessPass pass(*adjVertices, mesh_->getVertices(), n, flatness_.data());
    kpUtil::ThreadPool::get().run(pass);
    debugChannel().print("MeshReduce: flatness computed in %f s\n", watch.stop());
}

namespace {

// Which vertices could be queued, had no neighbour been queued before them: those of a closed fan of at least three
// triangles that the variant takes. Judged in chunks of the vertex range on the shared pool.
template <class IsCandidate> class EligibilityPass final : public kpUtil::ThreadedChunkAlg {
public:
    EligibilityPass(const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices, const IsCandidate& isCandidate,
        std::vector<std::uint8_t>& eligible)
        : adjTris_(adjTris), adjVertices_(adjVertices), isCandidate_(isCandidate), eligible_(eligible)
    {
    }

    void computeChunk(int chunk, int) override
    {
        const int n = static_cast<int>(eligible_.size());
        const int end = getBeginIndex(chunk + 1, numChunks(), n);
        for (int v = getBeginIndex(chunk, numChunks(), n); v < end; ++v) {
            // As many triangles as neighbours: a closed fan, so not on the boundary.
            const int k = adjVertices_.numNeighbours(v);
            eligible_[static_cast<std::size_t>(v)] = k >= 3 && k == adjTris_.numTris(v) && isCandidate_(v);
        }
    }

private:
    const MeshAdjTris& adjTris_;
    const MeshAdjVertices& adjVertices_;
    const IsCandidate& isCandidate_;
    std::vector<std::uint8_t>& eligible_;
};

} // namespace

void MeshReduceBase::queueCandidates(std::deque<int>& queue)
{
    const int n = mesh_->getNumVertices();
    const std::vector<int> order = orderByValue(flatness_.data(), n);
    const kp::Reference<const MeshAdjTris> adjTris = cache_.getAdjTris(*mesh_);
    const kp::Reference<const MeshAdjVertices> adjVertices = cache_.getAdjVertices(*mesh_);
    std::vector<std::uint8_t> eligible(static_cast<std::size_t>(n));
    const auto isCandidateVertex = [this](int v) { return isCandidate(v); };
    EligibilityPass pass(*adjTris, *adjVertices, isCandidateVertex, eligible);
    kpUtil::ThreadPool::get().run(pass);
    BitVector marked(n);
    int remaining = n;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The vertices come in flatness order, scattered over the mesh: their neighbour lists are asked for ahead.
        if (i + neighbourLookahead < order.size())
            kpUtil::prefetch(adjVertices->neighbourIndices(order[i + neighbourLookahead]));
        const int v = order[i];
        if (marked.test(v) || !eligible[static_cast<std::size_t>(v)])
            continue;
        queue.push_back(v);
        --remaining;
        for (const int w : adjVertices->neighbours(v))
            marked.setBit(w);
        if (!wantMore(remaining))
            break;
    }
}

int MeshReduceBase::removeQueue(std::deque<int>& queue, kpUtil::Progress& progress)
{
    const int total = static_cast<int>(queue.size());
    int removedNow = 0;
    Array<int> vertexRemap;
    while (!queue.empty()) {
        const std::size_t take = queue.size() > batchThreshold ? batchSize : queue.size();
        BitVector batch(mesh_->getNumVertices());
        for (std::size_t i = 0; i < take; ++i) {
            batch.setBit(queue.front());
            queue.pop_front();
        }
        beginBatch(batch.count(), total);
        const int removed = removeBatch(batch, vertexRemap);
        endBatch();
        if (progress.cancelled())
            break;
        if (removed > 0) {
            removedNow += removed;
            // The merge renumbered the vertices; a queued vertex lies outside the batch, so it survives.
            for (int& v : queue)
                v = vertexRemap[v];
            std::erase_if(queue, [](int v) { return v < 0; });
        }
    }
    return removedNow;
}

} // namespace kpGeom::reduce
