/*
 * Measures MeshClosestPoint on a fixed torus: the job's size is the number of query points, not of
 * triangles. The octree and the queries are made before the timer starts, so building them does
 * not count.
 */
#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/core/MeshCache.h>

#include <random>
#include <vector>

// Nearest-point queries against the standard mesh, one thread, through its cached octree and leaf triangles.

namespace {

void closest(benchmark::State& state, int numQueries)
{
    const kpTest::MeshRef mesh = kpTest::torus(1000, 500);
    kpGeom::SimpleMeshCache cache;
    const kp::Reference<const kpGeom::OctreeTris> octreeTris = cache.getOctreeTris(*mesh);
    const kp::Reference<const kpGeom::Octree> octree = cache.getOctree(*mesh, 0);
    // The fixed seed repeats the same queries on every run of a build.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> vertex(0, mesh->getNumVertices() - 1);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    std::vector<kpLinear::Point> queries(numQueries);
    // A query lies within 2 units of a random vertex along each axis, so at most 2 * sqrt(3),
    // about 3.46, from the mesh.
    for (kpLinear::Point& q : queries)
        q = mesh->getVertices()[vertex(random)].asPoint() +
            kpLinear::Vector(offset(random), offset(random), offset(random));
    kpGeom::MeshClosestPoint query(*mesh, *octree, *octreeTris);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        double sum = 0;
        kpGeom::MeshCoord c;
        for (const kpLinear::Point& q : queries)
            sum += query.compute(q, &c);
        benchmark::DoNotOptimize(sum);
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declared = kpBench::declareJob("closest", 100'000, closest);

} // namespace
