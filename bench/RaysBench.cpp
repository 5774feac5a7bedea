/*
 * Measures RayTracer on a fixed torus, with the job's size as the number of rays. The shots come
 * from a seeded generator and are stored, like the octree, before the timer starts, so that the
 * timed loop only intersects.
 */
#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/kernel/RayTracer.h>

#include <cmath>
#include <random>
#include <vector>

// Nearest-hit rays against the standard mesh on one thread: from points of a sphere of radius 300 around it to
// random vertices, through its cached octree and leaf triangles.

namespace {

struct Shot {
    kpLinear::PointFlt origin;
    kpLinear::Vector direction;
};

void rays(benchmark::State& state, int numRays)
{
    const kpTest::MeshRef mesh = kpTest::torus(1000, 500);
    kpGeom::SimpleMeshCache cache;
    const kp::Reference<const kpGeom::OctreeTris> octreeTris = cache.getOctreeTris(*mesh);
    const kp::Reference<const kpGeom::Octree> octree = cache.getOctree(*mesh, 0);
    std::mt19937 random(2);
    std::uniform_int_distribution<int> vertex(0, mesh->getNumVertices() - 1);
    std::normal_distribution<double> gauss;
    std::vector<Shot> shots(static_cast<std::size_t>(numRays));
    for (Shot& shot : shots) {
        // Three independent Gaussians give a uniformly random direction, and scaling to length 300
        // puts the point on the sphere: (1, 2, 2) has length 3 and becomes (100, 200, 200).
        kpLinear::Vector onSphere(gauss(random), gauss(random), gauss(random));
        onSphere = (300.0 / onSphere.length()) * onSphere;
        const kpLinear::Point origin = kpLinear::Point(0, 0, 0) + onSphere;
        shot.origin = kpLinear::PointFlt(origin);
        // Not normalized: its length is the distance from the origin to the target vertex.
        shot.direction = mesh->getVertices()[vertex(random)].asPoint() - origin;
    }
    kpGeom::RayTracer tracer(*octree, *octreeTris, mesh.get());
    tracer.setFindNearestHit(true);
    int hits = 0;
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state)
        for (const Shot& shot : shots)
            hits += tracer.intersect(shot.origin, shot.direction);
    // Using the count keeps the compiler from dropping the loop.
    benchmark::DoNotOptimize(hits);
    kpBench::reportYardsticks(state, timer);
}

const bool declared = kpBench::declareJob("rays", 100'000, rays);

} // namespace
