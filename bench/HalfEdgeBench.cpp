#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshModifyRep.h>

#include <cmath>

// The half-edge road on the standard mesh: the whole of it copied into a half-edge mesh with its twins linked, and
// the same copy merged back.

namespace {

void halfEdge(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*mesh, adjTris);
    const kpGeom::BitVector triangles(mesh->getNumTriangles(), true);
    const kpGeom::BitVector vertices(mesh->getNumVertices(), true);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::MeshConvertRep rep(*mesh, triangles, vertices, adjTris);
        benchmark::DoNotOptimize(rep.extract().numEdges());
    }
    kpBench::reportYardsticks(state, timer);
}

// A merge of the whole mesh without an edit puts every vertex and triangle back where it was, so the adjacency
// stays right for the next pass.
void roundTrip(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*mesh, adjTris);
    const kpGeom::BitVector triangles(mesh->getNumTriangles(), true);
    const kpGeom::BitVector vertices(mesh->getNumVertices(), true);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::MeshModifyRep rep(*mesh, triangles, vertices, adjTris);
        rep.extract();
        kpGeom::Array<int> indices;
        rep.merge(indices, nullptr);
        benchmark::DoNotOptimize(indices.data());
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declared =
    kpBench::declareJob("half-edge", 1'000'000, halfEdge) && kpBench::declareJob("round-trip", 1'000'000, roundTrip);

} // namespace
