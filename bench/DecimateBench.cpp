#include "Yardstick.h"

#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/surface/MeshReduce.h>

#include <algorithm>

// Decimation of the standard torus (`size` triangles): to a tenth of its vertices, and within 0.05 of every
// removed vertex. The copy of the input is timed too. Counters: the vertices left, and for the reduction to a
// tenth the largest distance of an input vertex from the result (measured after the timing).

namespace {

constexpr double fraction = 0.1;
constexpr double tolerance = 0.05;

double largestDistance(const kpGeom::CompactMesh& input, const kpGeom::CompactMesh& result)
{
    kpGeom::SimpleMeshCache cache;
    const auto octreeTris = cache.getOctreeTris(result);
    const auto octree = cache.getOctree(result, 0);
    kpGeom::MeshClosestPoint closest(result, *octree, *octreeTris);
    double largest = 0;
    for (int v = 0; v < input.getNumVertices(); ++v)
        largest = std::max(largest, closest.compute(input.getVertices()[v].asPoint(), nullptr));
    return largest;
}

void decimate(benchmark::State& state, int size)
{
    const kpTest::MeshRef input = kpBench::standardMesh(size);
    kpGeom::CompactMesh result;
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        result = *input;
        kpUtil::Progress progress;
        kp::vector<kpLinear::Point> removed;
        kpGeom::meshReduceToFraction(result, fraction, progress, removed);
        benchmark::DoNotOptimize(removed.data());
    }
    kpBench::reportYardsticks(state, timer);
    state.counters["vertices"] = result.getNumVertices();
    state.counters["distance"] = largestDistance(*input, result);
}

void decimateTolerance(benchmark::State& state, int size)
{
    const kpTest::MeshRef input = kpBench::standardMesh(size);
    kpGeom::CompactMesh result;
    double reported = 0;
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        result = *input;
        kpUtil::Progress progress;
        kp::vector<kpLinear::Point> removed;
        reported = kpGeom::meshReduceWithTolerance(result, tolerance, progress, removed);
        benchmark::DoNotOptimize(removed.data());
    }
    kpBench::reportYardsticks(state, timer);
    state.counters["vertices"] = result.getNumVertices();
    state.counters["distance"] = reported;
}

[[maybe_unused]] const bool declaredDecimate = kpBench::declareJob("decimate", kpBench::standardTriangles, decimate);
[[maybe_unused]] const bool declaredTolerance =
    kpBench::declareJob("decimate-tolerance", kpBench::standardTriangles, decimateTolerance);

} // namespace
