#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/MeshCache.h>

#include <cmath>

// The derived structures of the standard mesh: its adjacency with the boundary walk, and its octree with the
// triangles of each leaf as a fresh cache builds them.

namespace {

void adjacency(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::MeshAdjTris adjTris;
        kpGeom::MeshAdjVertices adjVertices;
        kpGeom::MeshBoundaries boundaries;
        kpGeom::meshAdjTris(*mesh, adjTris);
        kpGeom::meshAdjVertices(*mesh, adjTris, adjVertices);
        kpGeom::meshComputeBoundary(*mesh, adjTris, adjVertices, boundaries);
        benchmark::DoNotOptimize(boundaries.size());
    }
    kpBench::reportYardsticks(state, timer);
}

void indexBuild(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::SimpleMeshCache cache;
        benchmark::DoNotOptimize(cache.getOctreeTris(*mesh)->getNumLeaves());
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declared =
    kpBench::declareJob("adjacency", 1'000'000, adjacency) && kpBench::declareJob("index-build", 1'000'000, indexBuild);

} // namespace
