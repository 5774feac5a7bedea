#include "Yardstick.h"

#include <MeshShapes.h>
#include <MeshedApart.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/curves/MeshStitch.h>

#include <cmath>

// The cap of the benchmark in two halves meshed apart, x ≤ 0 in `size` rows and x ≥ 0 in two thirds as many,
// stitched along x = 0 with tolerance 0.05. The copy of the unstitched halves, their adjacency and boundaries are
// timed too.

namespace {

constexpr int standardRows = 500;
constexpr double tolerance = 0.05;
constexpr double seamTolerance = 0.1;

// kpTest::cap squeezed onto one half of its square, its height taken anew from the squeezed position.
kp::Reference<kpGeom::CompactMesh> capHalf(int rows, bool left)
{
    kp::Reference<kpGeom::CompactMesh> half = kpTest::cap(rows);
    kpGeom::MeshVertex* vertices = half->getVertices();
    for (int k = 0; k < half->getNumVertices(); ++k) {
        const double x = (vertices[k].x + (left ? -50.0 : 50.0)) / 2;
        const double y = vertices[k].y;
        vertices[k].set({x, y, 20.0 * std::exp(-(x * x + y * y) / 800.0)});
    }
    return half;
}

kpGeom::CompactMesh twoHalves(int rows)
{
    kpTest::Patchwork patches;
    patches.add(*capHalf(rows, true));
    patches.add(*capHalf(rows * 333 / standardRows, false));
    return *patches.mesh();
}

void stitchHalves(benchmark::State& state, int size)
{
    const kpGeom::CompactMesh halves = twoHalves(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh = halves;
        kpGeom::SimpleMeshCache cache;
        const bool stitched =
            kpGeom::meshStitch(mesh, cache.getAdjTris(mesh), cache.getBoundaries(mesh), tolerance, seamTolerance);
        benchmark::DoNotOptimize(stitched);
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("stitch", standardRows, stitchHalves);

} // namespace
