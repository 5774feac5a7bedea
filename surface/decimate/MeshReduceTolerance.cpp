#include "MeshReduceBase.h"

#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/surface/MeshReduce.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshCoord.h>
#include <kpOS/StopWatch.h>
#include <kpString/CString.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kpGeom {

namespace {

/// The share of the progress that the first iteration takes; the planned ones share the rest.
constexpr double firstIterationWeight = 0.1;
/// The queue is expected to shrink by a steady ratio until it is this share of the first.
constexpr double plannedQueueShare = 0.01;
constexpr int maxPlannedIterations = 1'000'000;

/// A thread of the closest-point pass asks for cancellation and reports after every this many positions.
constexpr int reportInterval = 1000;

/// Attaches removed positions to the nearest triangle of the mesh, on the shared pool: each thread takes its share
/// of the list and writes the (triangle, position) pairs of its positions, and its own largest distance.
class TriangleToVertices : public kpUtil::ThreadedAlg {
public:
    TriangleToVertices(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris,
        const std::deque<kpLinear::Point>& positions, const std::vector<int>& unattached, std::vector<int>& pairs)
        : mesh_(mesh),
          octree_(octree),
          octreeTris_(octreeTris),
          positions_(positions),
          unattached_(unattached),
          pairs_(pairs)
    {
    }

    void initialize(int numThreads) override { maxima_.assign(static_cast<std::size_t>(numThreads), 0.0); }

    void compute(int thread, int numThreads) override
    {
        MeshClosestPoint closest(mesh_, octree_, octreeTris_);
        const int total = static_cast<int>(unattached_.size());
        const int begin = getBeginIndex(thread, numThreads, total);
        const int end = getBeginIndex(thread + 1, numThreads, total);
        double maximum = 0.0;
        for (int k = begin; k < end; ++k) {
            const int i = unattached_[static_cast<std::size_t>(k)];
            MeshCoord coord;
            const double distance = closest.compute(positions_[static_cast<std::size_t>(i)], &coord);
            // No triangle is found only for a position that no projection can reach; it stays unattached.
            if (coord.getTriangle() >= 0)
                maximum = std::max(maximum, distance);
            pairs_[2 * static_cast<std::size_t>(i)] = coord.getTriangle();
            pairs_[2 * static_cast<std::size_t>(i) + 1] = i;
            if ((k - begin) % reportInterval == 0) {
                if (cancelled(thread))
                    break;
                updateProgress(thread, static_cast<double>(k - begin) / (end - begin));
            }
        }
        maxima_[static_cast<std::size_t>(thread)] = maximum;
    }

    double maximum() const { return maxima_.empty() ? 0.0 : *std::max_element(maxima_.begin(), maxima_.end()); }

private:
    const CompactMesh& mesh_;
    const Octree& octree_;
    const OctreeTris& octreeTris_;
    const std::deque<kpLinear::Point>& positions_;
    const std::vector<int>& unattached_;
    std::vector<int>& pairs_;
    std::vector<double> maxima_;
};

/// Decimation that keeps every removed position within a tolerance of the surface. Each removed position is
/// attached to the triangle nearest it; a removal is refused when the vertex, or a position attached to a
/// triangle around it, would lie farther than the tolerance from every triangle that closes the hole.
class MeshReduceTolerance : public reduce::MeshReduceBase {
public:
    MeshReduceTolerance(CompactMesh& mesh, double tolerance) : MeshReduceBase(mesh), tolerance_(tolerance) { }

    double maxDistance() const { return maxDistance_; }

protected:
    bool wantMore(int) override { return true; }

    bool isCandidate(int vertex) override { return tolerance_ > flatness(vertex); }

    bool canRemove(int vertex, const kp::vector<reduce::Triangle>& triangles) override
    {
        if (!withinTolerance(mesh().getVertices()[vertex].asPoint(), triangles))
            return false;
        if (pointsOfTriangle_.numSets() == 0)
            return true;
        const kp::Reference<const MeshAdjTris> adjTris = cache().getAdjTris(mesh());
        for (const int t : adjTris->triangles(vertex)) {
            if (t >= pointsOfTriangle_.numSets())
                continue;
            for (const int i : pointsOfTriangle_[t])
                if (!withinTolerance(removedPoints()[static_cast<std::size_t>(i)], triangles))
                    return false;
        }
        return true;
    }

    // The triangles are needed after the merge to tell which attached positions keep their triangle.
    void saveTriangles() override
    {
        if (pointsOfTriangle_.numSets() == 0)
            return;
        const MeshTriangle* triangles = mesh().getTriangles();
        savedTriangles_.assign(triangles, triangles + mesh().getNumTriangles());
    }

    void prepare(const Array<int>& vertexRemap) override;

    void beginIteration(int iteration, int queued, kpUtil::Progress& progress) override;
    void endIteration() override
    {
        iterationProgress_.set(1.0);
        iterationProgress_.setCaption(
            kpString::CString::format("Reducing (%d verts)", mesh().getNumVertices()).c_str());
    }
    void beginBatch(int batchSize, int queued) override
    {
        iterationProgress_.subPhase(static_cast<double>(batchSize) / queued, batchProgress_);
    }
    void endBatch() override { batchProgress_.set(1.0); }

private:
    bool withinTolerance(const kpLinear::Point& p, const kp::vector<reduce::Triangle>& triangles) const
    {
        const double tolerance2 = tolerance_ * tolerance_;
        for (const reduce::Triangle& t : triangles) {
            MeshCoordBase coord;
            if (coord.projectBase(t[0], t[1], t[2], p) &&
                kpLinear::distance2(p, coord.evaluateBase(t[0], t[1], t[2])) <= tolerance2)
                return true;
        }
        return false;
    }

    /// The triangle of the merged mesh with corners a, b, c in this order, found around a; -1 when there is none.
    static int findTriangle(const MeshAdjTris& adjTris, const MeshTriangle* triangles, int a, int b, int c)
    {
        for (const int t : adjTris.triangles(a))
            if (triangles[t][0] == a && triangles[t][1] == b && triangles[t][2] == c)
                return t;
        return -1;
    }

    double tolerance_;
    double maxDistance_ = 0.0;
    /// For each triangle of the mesh, the removed positions attached to it; no sets before the first merge.
    ArrayOfSets pointsOfTriangle_;
    std::vector<MeshTriangle> savedTriangles_;
    int previousQueued_ = 0;
    int plannedIterations_ = 1;
    double progressSum_ = 0.0;
    kpUtil::Progress iterationProgress_;
    kpUtil::Progress batchProgress_;
};

// Positions keep their triangle when it came through the merge with the same corners; the others are attached to
// the nearest triangle anew.
void MeshReduceTolerance::prepare(const Array<int>& vertexRemap)
{
    const int m = static_cast<int>(removedPoints().size());
    std::vector<int> pairs(2 * static_cast<std::size_t>(m), -1);
    BitVector attached(m);
    const kp::Reference<const MeshAdjTris> adjTris = cache().getAdjTris(mesh());
    const MeshTriangle* triangles = mesh().getTriangles();
    const int oldTriangles = std::min(static_cast<int>(savedTriangles_.size()), pointsOfTriangle_.numSets());
    for (int t = 0; t < oldTriangles; ++t) {
        if (pointsOfTriangle_.count(t) == 0)
            continue;
        const MeshTriangle& old = savedTriangles_[static_cast<std::size_t>(t)];
        const int a = vertexRemap[old[0]], b = vertexRemap[old[1]], c = vertexRemap[old[2]];
        if (a < 0 || b < 0 || c < 0)
            continue;
        const int now = findTriangle(*adjTris, triangles, a, b, c);
        if (now < 0)
            continue;
        for (const int i : pointsOfTriangle_[t]) {
            attached.setBit(i);
            pairs[2 * static_cast<std::size_t>(i)] = now;
            pairs[2 * static_cast<std::size_t>(i) + 1] = i;
        }
    }
    std::vector<int> unattached;
    for (int i = 0; i < m; ++i)
        if (!attached.test(i))
            unattached.push_back(i);

    const kp::Reference<const Octree> octree = cache().getOctree(mesh(), 64);
    const kp::Reference<const OctreeTris> octreeTris = cache().getOctreeTris(mesh());
    TriangleToVertices attach(mesh(), *octree, *octreeTris, removedPoints(), unattached, pairs);
    attach.setProgress(&batchProgress_);
    kpUtil::ThreadPool::get().run(attach);
    maxDistance_ = std::max(maxDistance_, attach.maximum());
    if (batchProgress_.cancelled())
        return;

    // A position that found no triangle is left out of the sets.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pairs.size(); i += 2)
        if (pairs[i] >= 0) {
            pairs[kept++] = pairs[i];
            pairs[kept++] = pairs[i + 1];
        }
    pointsOfTriangle_.assignFromPairs(mesh().getNumTriangles(), static_cast<int>(kept / 2), pairs.data());
    savedTriangles_.clear();
}

// The first iteration takes a tenth of the progress. The second plans how many iterations the queue will take
// to shrink to a hundredth, at the ratio it shrank by, and shares the rest among them. Iterations beyond the plan
// get half of what was handed out so far, which the progress cuts at 1.
void MeshReduceTolerance::beginIteration(int iteration, int queued, kpUtil::Progress& progress)
{
    double weight = 0.0;
    if (iteration == 0) {
        progressSum_ = firstIterationWeight;
        weight = firstIterationWeight;
    } else {
        if (iteration == 1) {
            const double planned =
                std::ceil(std::log(plannedQueueShare) / std::log(static_cast<double>(queued) / previousQueued_));
            // A queue that does not shrink gives no positive plan.
            plannedIterations_ = planned >= 1 ? static_cast<int>(std::min(planned, double(maxPlannedIterations))) : 1;
        }
        weight = iteration < plannedIterations_ || iteration == 1 ? (1 - firstIterationWeight) / plannedIterations_
                                                                  : progressSum_ * 0.5;
        progressSum_ += weight;
    }
    progress.subPhase(weight, iterationProgress_);
    previousQueued_ = queued;
}

} // namespace

double meshReduceWithTolerance(
    CompactMesh& mesh, double tolerance, kpUtil::Progress& progress, kp::vector<kpLinear::Point>& removed)
{
    kpOS::StopWatch watch;
    MeshReduceTolerance reduction(mesh, tolerance);
    reduction.reduce(progress);
    reduction.appendRemovedPoints(removed);
    debugChannel().print("meshReduce: iterations(%d): %f s\n", reduction.iterations(), watch.stop());
    if (!progress.cancelled())
        progress.set(1.0);
    return reduction.maxDistance();
}

} // namespace kpGeom
