#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/surface/CutSurface.h>
#include <kpGeom/surface/ReparameterizeMesh.h>

// Flattening the cap of `cap(n)` (n² vertices, one boundary loop), and cutting the closed torus `torus(n, n / 2)`
// open to a disk.

namespace {

void flatten(benchmark::State& state, int n)
{
    const kpTest::MeshRef original = kpTest::cap(n);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh(*original);
        benchmark::DoNotOptimize(kpGeom::reparameterizeMesh(mesh).flatten());
    }
    kpBench::reportYardsticks(state, timer);
}

void makeDisk(benchmark::State& state, int n)
{
    const kpTest::MeshRef original = kpTest::torus(n, n / 2);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh(*original);
        kpGeom::cutSurface().makeDisk(mesh);
        benchmark::DoNotOptimize(mesh.getNumVertices());
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declaredFlatten = kpBench::declareJob("flatten", 200, flatten);
const bool declaredMakeDisk = kpBench::declareJob("make-disk", 500, makeDisk);

} // namespace
