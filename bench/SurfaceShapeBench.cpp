#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/surface/CatmullClark.h>
#include <kpGeom/surface/MeshOffset.h>
#include <kpMesh/TwinLinking.h>

#include <memory>
#include <vector>

// Changing the shape of whole meshes: one level of Catmull-Clark subdivision of the quad torus `torus(n, n / 2)`
// into a new mesh, without maps; the shell of the triangle torus `torus(n, n / 2)` at distance 1, its octree,
// boundaries and adjacency taken from a cache filled before the timing, as a host's cache holds them.

namespace {

// The polygons of an indexed mesh as faces of a half-edge mesh, twins linked.
std::unique_ptr<kpGeom::TopoMesh> polygonsOf(const kpGeom::CompactMesh& mesh)
{
    auto topo = std::make_unique<kpGeom::TopoMesh>();
    std::vector<kpGeom::TopoMeshVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(mesh.getNumVertices()));
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        vertices.push_back(topo->allocVertex(mesh.getVertices()[v].asPoint()));
    std::vector<kpGeom::TopoMeshVertex> corners;
    for (const auto polygon : mesh.getPolys()) {
        corners.clear();
        for (const int v : polygon)
            corners.push_back(vertices[static_cast<std::size_t>(v)]);
        topo->allocFace(corners.data(), static_cast<int>(corners.size()));
    }
    kpGeom::meshTwin(*topo);
    return topo;
}

void subdivide(benchmark::State& state, int n)
{
    const std::unique_ptr<kpGeom::TopoMesh> torus = polygonsOf(*kpTest::torus(n, n / 2, kpTest::Cells::quads));
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        const std::unique_ptr<kpGeom::TopoMesh> result(kpGeom::computeSubdivMesh(*torus, 1));
        benchmark::DoNotOptimize(result->numFaces());
    }
    kpBench::reportYardsticks(state, timer);
}

void offset(benchmark::State& state, int n)
{
    const kpTest::MeshRef torus = kpTest::torus(n, n / 2);
    kpGeom::SimpleMeshCache cache;
    const auto octree = cache.getOctree(*torus, 0);
    const auto boundaries = cache.getBoundaries(*torus);
    const auto adjacency = cache.getAdjTris(*torus);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::MeshOffset shell(*torus, *octree, *boundaries, *adjacency, 1.0);
        const std::unique_ptr<kpGeom::CompactMesh> result(shell.calculate(true));
        benchmark::DoNotOptimize(result->getNumTriangles());
    }
    kpBench::reportYardsticks(state, timer);
}

const bool subdivideDeclared = kpBench::declareJob("subdivide", 500, subdivide);
const bool offsetDeclared = kpBench::declareJob("offset", 500, offset);

} // namespace
