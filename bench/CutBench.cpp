#include "Yardstick.h"

#include <MeshShapes.h>
#include <PlaneSection.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/curves/MeshCut.h>

#include <cmath>

// Cutting along a curve: the benchmark's cap, all of it selected, cut along its section by a vertical plane that
// runs from boundary to boundary through no vertex. Each pass cuts a fresh copy; the copy is part of the time.

namespace {

void cut(benchmark::State& state, int size)
{
    const kpTest::MeshRef cap = kpTest::cap(size);
    cap->getSelectedTriangles().setAll();
    cap->getSelectedVertices().setAll();
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*cap, adjTris);
    kpTest::SectionPlane plane;
    plane.normal = kpLinear::Vector(1.0, 0.1, 0.0) * (1.0 / std::sqrt(1.01));
    plane.offset = 0.37;
    const kpTest::CoordCurves curves = kpTest::planeSection(*cap, plane);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh(*cap);
        const kpGeom::CompactMeshCutResult result = kpGeom::meshCut(mesh, adjTris, curves, 1e-4);
        if (!result)
            state.SkipWithError("the cut failed");
        benchmark::DoNotOptimize(mesh.getNumTriangles());
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declared = kpBench::declareJob("cut", 500, cut);

} // namespace
