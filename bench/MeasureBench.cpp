#include "Yardstick.h"

#include <MeshShapes.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpGeom/core/MeshNormals.h>

#include <cmath>
#include <vector>

// Welding a mesh read as separate face corners, and vertex normals, on the standard torus (`size` triangles).

namespace {

// The mesh as a reader of face corners writes it: one vertex per corner of every triangle.
kpTest::MeshRef separateCorners(const kpGeom::CompactMesh& mesh)
{
    std::vector<float> positions;
    std::vector<int> corners;
    positions.reserve(9 * static_cast<std::size_t>(mesh.getNumTriangles()));
    corners.reserve(3 * static_cast<std::size_t>(mesh.getNumTriangles()));
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (const int v : mesh.getTriangles()[t].v) {
            const kpGeom::MeshVertex& p = mesh.getVertices()[v];
            positions.insert(positions.end(), {p.x, p.y, p.z});
            corners.push_back(static_cast<int>(corners.size()));
        }
    return kpTest::MeshRef(new kpGeom::CompactMesh(positions, corners));
}

// Each pass welds a fresh copy; only the weld is timed.
void weld(benchmark::State& state, int size)
{
    const kpTest::MeshRef corners = separateCorners(*kpBench::standardMesh(size));
    double seconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh = *corners;
        kpUtil::Progress progress;
        const kpBench::JobTimer timer;
        kpGeom::meshCompact(mesh, progress);
        seconds += timer.seconds();
        benchmark::DoNotOptimize(mesh.getVertices());
    }
    state.counters["yardsticks"] = seconds / static_cast<double>(state.iterations()) / kpBench::yardstickSeconds();
}

void normals(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::meshComputeNormals(*mesh);
        benchmark::DoNotOptimize(mesh->getNormals());
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("weld", kpBench::standardTriangles, weld) &&
    kpBench::declareJob("normals", kpBench::standardTriangles, normals);

} // namespace
