#include "Yardstick.h"

#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/curves/MeshSilhouette.h>

// The silhouette of the standard mesh for one view direction, with the object that holds the vertices' normal
// planes made beforehand, as a viewer makes it once for many views.

namespace {

void silhouette(benchmark::State& state, int numTriangles)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(numTriangles);
    kpGeom::meshComputeNormals(*mesh);
    kpGeom::MeshSilhouette silhouette(*mesh, 0.0f);
    const kpLinear::VectorFlt direction(0.36f, 0.48f, 0.8f);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(silhouette.computeOrtho(direction)->getNumVertices());
    kpBench::reportYardsticks(state, timer);
}

const bool declared = kpBench::declareJob("silhouette", kpBench::standardTriangles, silhouette);

} // namespace
