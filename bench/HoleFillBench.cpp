#include "Yardstick.h"

#include <MeshShapes.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/surface/HoleFill.h>

#include <cmath>
#include <vector>

// Filling, refining and fairing the hole of `cap(n)` without the triangles that have a corner within 15 of its
// axis: for n = 200, a loop of 208 edges and a patch of about a thousand vertices.

namespace {

constexpr double holeRadius = 15.0;

kpTest::MeshRef capWithHole(int n)
{
    const kpTest::MeshRef cap = kpTest::cap(n);
    const kpGeom::MeshVertex* vertices = cap->getVertices();
    const auto nearAxis = [&](int v) { return std::hypot(vertices[v].x, vertices[v].y) < holeRadius; };
    std::vector<int> corners;
    for (int t = 0; t < cap->getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& triangle = cap->getTriangles()[t];
        if (!nearAxis(triangle[0]) && !nearAxis(triangle[1]) && !nearAxis(triangle[2]))
            corners.insert(corners.end(), {triangle[0], triangle[1], triangle[2]});
    }
    // The vertices inside the hole stay, isolated: nothing uses them.
    return kpTest::MeshRef(new kpGeom::CompactMesh(cap->vertexCoordinates(), corners));
}

void holeFill(benchmark::State& state, int n)
{
    const kpTest::MeshRef original = capWithHole(n);
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*original, adjTris);
    kpGeom::MeshAdjVertices adjVertices;
    kpGeom::meshAdjVertices(*original, adjTris, adjVertices);
    kpGeom::MeshBoundaries boundaries;
    kpGeom::meshComputeBoundary(*original, adjTris, adjVertices, boundaries);
    kp::list<int> holes;
    for (int k = 0; k < boundaries.size(); ++k)
        if (boundaries.getLength(k) < 4 * (n - 1))
            holes.push_back(k);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh(*original);
        kpUtil::Progress progress;
        benchmark::DoNotOptimize(
            kpGeom::meshHoleFill(mesh, adjTris, adjVertices, boundaries, holes, kpGeom::HoleQuality::Fair, progress));
    }
    kpBench::reportYardsticks(state, timer);
}

const bool declared = kpBench::declareJob("hole-fill", 200, holeFill);

} // namespace
