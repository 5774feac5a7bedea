/*
 * Registers a job that builds its mesh once, then in each timed pass indexes it and collects the
 * pairs of triangles that cross.
 */
#include "Yardstick.h"

#include <MeshShapes.h>
#include <kpGeom/analysis/MeshIntersect.h>
#include <kpGeom/core/MeshCache.h>
#include <kpUtil/Progress.h>

#include <cmath>
#include <deque>

// Self-intersection of the standard torus (`size` triangles), the octree and its triangle lists included.

namespace {

void selfIntersect(benchmark::State& state, int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        // Created anew in each pass, so that no octree or triangle list from an earlier pass can
        // be reused and their construction stays in the measured time.
        kpGeom::SimpleMeshCache cache;
        const kp::Reference<const kpGeom::Octree> octree = cache.getOctree(*mesh, 0);
        const kp::Reference<const kpGeom::OctreeTris> octreeTris = cache.getOctreeTris(*mesh);
        kpGeom::MeshIntersect search(*mesh, *octree, *octreeTris);
        kpUtil::Progress progress;
        std::deque<kpGeom::MeshIntersectPair> crossings;
        search.selfIntersect(progress, crossings);
        benchmark::DoNotOptimize(crossings.size());
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("self-intersect", kpBench::standardTriangles, selfIntersect);

} // namespace
