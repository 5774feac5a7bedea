#include "MeshReduceBase.h"

#include <kpGeom/kernel/PlaneFit.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Ordering.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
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

void MeshReduceBase::queueCandidates(std::deque<int>& queue)
{
    const int n = mesh_->getNumVertices();
    kpUtil::Ordering order(n);
    order.sort(kpUtil::Ordering::IndexedLessThan<double>(flatness_.data()));
    const kp::Reference<const MeshAdjTris> adjTris = cache_.getAdjTris(*mesh_);
    const kp::Reference<const MeshAdjVertices> adjVertices = cache_.getAdjVertices(*mesh_);
    BitVector marked(n);
    int remaining = n;
    for (const int v : order) {
        if (marked.test(v))
            continue;
        const std::span<const int> neighbours = adjVertices->neighbours(v);
        // As many triangles as neighbours: a closed fan, so not on the boundary.
        const int k = static_cast<int>(neighbours.size());
        if (k < 3 || k != adjTris->numTris(v) || !isCandidate(v))
            continue;
        queue.push_back(v);
        --remaining;
        for (const int w : neighbours)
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
