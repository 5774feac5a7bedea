#include "Yardstick.h"

#include <MeshShapes.h>
#include <kpGeom/analysis/MeshRepair.h>

#include <cmath>
#include <utility>

// Repair of the standard torus (`size` triangles) with one triangle in a hundred doubled and another one in a
// hundred flipped: duplicate removal, then one orientation. The copy of the damaged mesh is timed too.

namespace {

constexpr int standardTriangles = 1'000'000;
constexpr int damageStride = 100;

kpGeom::CompactMesh damagedMesh(int triangles)
{
    const int nu = static_cast<int>(std::lround(1000 * std::sqrt(double(triangles) / standardTriangles)));
    kpGeom::CompactMesh mesh = *kpTest::torus(nu, nu / 2);
    const int n = mesh.getNumTriangles();
    mesh.resizeTriangleArray(n + n / damageStride);
    kpGeom::MeshTriangle* tris = mesh.getTriangles();
    for (int i = 0; i < n / damageStride; ++i) {
        tris[n + i] = tris[i * damageStride];
        std::swap(tris[i * damageStride + damageStride / 2][1], tris[i * damageStride + damageStride / 2][2]);
    }
    return mesh;
}

void repairAll(benchmark::State& state, int size)
{
    const kpGeom::CompactMesh damaged = damagedMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh = damaged;
        kpGeom::MeshRepair repair(mesh);
        bool repaired = false;
        repair.repairAll(&repaired);
        benchmark::DoNotOptimize(repaired);
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("repair", standardTriangles, repairAll);

} // namespace
