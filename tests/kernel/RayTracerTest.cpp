#include <kpGeom/kernel/RayTracer.h>

#include <gtest/gtest.h>

#include "OctreeModels.h"

#include <kpLinear/Tolerances.h>

#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using kpGeom::Ray;
using kpGeom::RayTracer;
using kpLinear::PointFlt;
using kpLinear::Vector;

// The nearest hit over all triangles, by the same test and the same bound on t as the tracer.
std::optional<double> bruteForceNearest(const kpGeom::CompactMesh& mesh, const PointFlt& origin, const Vector& d)
{
    const double direction[3] = {d.x, d.y, d.z};
    const kpGeom::MeshVertex* v = mesh.getVertices();
    std::optional<double> nearest;
    for (int i = 0; i < mesh.getNumTriangles(); ++i) {
        const kpGeom::MeshTriangle& tri = mesh.getTriangles()[i];
        double t, a, b;
        if (kpGeom::intersectRayTriangle(direction, &origin.x, &v[tri[0]].x, &v[tri[1]].x, &v[tri[2]].x, t, a, b) &&
            t > double(kpLinear::epsilonTolFlt) && (!nearest || t < *nearest))
            nearest = t;
    }
    return nearest;
}

struct RayCase {
    PointFlt origin;
    Vector direction;
};

// Random rays from around the model towards random points near it.
std::vector<RayCase> randomRays(const kpGeom::BoundingBox& box, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    const PointFlt c = box.center();
    const kpLinear::VectorFlt half = box.halfDiagonal();
    std::vector<RayCase> rays;
    for (int i = 0; i < count; ++i) {
        const PointFlt from(
            c.x + 2 * half.x * unit(random), c.y + 2 * half.y * unit(random), c.z + 2 * half.z * unit(random));
        const PointFlt to(c.x + half.x * unit(random), c.y + half.y * unit(random), c.z + half.z * unit(random));
        rays.push_back({from, Vector(to - from)});
    }
    return rays;
}

// Rays from whole-numbered points along the axes and the diagonals: through shared edges and corners, in the
// planes of faces, and in the faces of octree leaves. A component of -0 runs down its axis for the slab test (1 / -0
// is -inf), but no way at all for the order of children.
std::vector<RayCase> gridRays(int low, int high)
{
    std::vector<RayCase> rays;
    for (int x = low; x <= high; x += 2)
        for (int y = low; y <= high; y += 2)
            for (int z = low; z <= high; z += 2)
                for (const Vector& d : {Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1), Vector(1, 1, 0),
                         Vector(-1, 1, 1), Vector(0, 1, -1), Vector(-0.0, -0.0, 1), Vector(-1, -0.0, -1)})
                    rays.push_back({PointFlt(float(x), float(y), float(z)), d});
    return rays;
}

// Rays along the axes and the diagonals through the centre of the octree's root, where its children split: they
// run in the faces of leaves, or pass from child to child through the corner that all eight share.
std::vector<RayCase> raysThroughTheRootCentre(const kpGeom::Octree& octree)
{
    const PointFlt centre = octree.getBoundingBox().center();
    const float reach = octree.getBoundingBox().halfDiagonal().x;
    std::vector<RayCase> rays;
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            PointFlt origin = centre;
            origin[axis] += side * reach;
            Vector direction = Vector::zero;
            direction[axis] = -side;
            rays.push_back({origin, direction});
        }
    for (int signs = 0; signs < 8; ++signs) {
        const Vector direction((signs & 1) ? -1 : 1, (signs & 2) ? -1 : 1, (signs & 4) ? -1 : 1);
        const PointFlt origin(centre.x - reach * float(direction.x), centre.y - reach * float(direction.y),
            centre.z - reach * float(direction.z));
        rays.push_back({origin, direction});
    }
    return rays;
}

struct TracerCase {
    const char* name;
    kpTest::MeshRef mesh;
    std::function<std::vector<RayCase>(const kpGeom::Octree&)> rays;
};

std::vector<TracerCase> tracerCases()
{
    kpTest::MeshRef torus = kpTest::torus(40, 20);
    kpGeom::BoundingBox torusBox;
    for (int i = 0; i < torus->getNumVertices(); ++i)
        torusBox.extend(PointFlt(torus->getVertices()[i].x, torus->getVertices()[i].y, torus->getVertices()[i].z));
    return {
        {"torus, random rays", torus, [=](const kpGeom::Octree&) { return randomRays(torusBox, 300, 89); }},
        {"whole-numbered cube, grid rays", kpTest::integerCube(),
            [](const kpGeom::Octree&) { return gridRays(-1, 5); }},
        {"sphere, rays along the axes through its centre", kpTest::sphere(16, 8, 2), raysThroughTheRootCentre},
        {"torus, rays along the axes through its centre", torus, raysThroughTheRootCentre},
    };
}

TEST(RayTracer, AgreesWithBruteForce)
{
    for (const auto& [name, mesh, makeRays] : tracerCases()) {
        SCOPED_TRACE(name);
        const kpTest::MeshOctree model = kpTest::meshOctree(mesh, 4);
        const std::vector<RayCase> rays = makeRays(*model.octree);
        RayTracer first(*model.octree, *model.tris, mesh.get());
        RayTracer nearest(*model.octree, *model.tris, mesh.get());
        nearest.setFindNearestHit(true);
        for (const RayCase& ray : rays) {
            const std::optional<double> expected = bruteForceNearest(*mesh, ray.origin, ray.direction);
            ASSERT_EQ(first.intersect(ray.origin, ray.direction), expected.has_value());
            EXPECT_EQ(first.intersectionDist(), Ray::noHit);
            ASSERT_EQ(nearest.intersect(ray.origin, ray.direction), expected.has_value());
            EXPECT_EQ(nearest.intersectionDist(), expected.value_or(Ray::noHit));
        }
    }
}

TEST(RayTracer, TracersBuiltOnSeveralThreadsAtOnceAgreeWithBruteForce)
{
    // The tracers make the lists' boxes together, each racing the others for the leaves.
    const kpTest::MeshRef mesh = kpTest::torus(40, 20);
    const kpTest::MeshOctree model = kpTest::meshOctree(mesh, 4);
    const kpGeom::BoundingBox box = model.octree->getBoundingBox();
    const std::vector<RayCase> rays = randomRays(box, 200, 17);
    std::vector<std::optional<double>> expected;
    for (const RayCase& ray : rays)
        expected.push_back(bruteForceNearest(*mesh, ray.origin, ray.direction));
    constexpr int numThreads = 6;
    std::vector<std::vector<double>> found(numThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back([&, i] {
            RayTracer tracer(*model.octree, *model.tris, mesh.get());
            tracer.setFindNearestHit(true);
            for (const RayCase& ray : rays)
                found[i].push_back(tracer.intersect(ray.origin, ray.direction) ? tracer.intersectionDist() : -1.0);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < numThreads; ++i)
        for (std::size_t k = 0; k < rays.size(); ++k)
            EXPECT_EQ(found[i][k], expected[k].value_or(-1.0)) << "thread " << i << ", ray " << k;
}

TEST(RayTracer, BackFacesFromTheCullDistance)
{
    // From inside a closed, outward-facing cube every hit is a back face.
    const kpTest::MeshOctree model = kpTest::meshOctree(kpTest::integerCube(), 4);
    RayTracer tracer(*model.octree, *model.tris, model.mesh.get());
    tracer.setFindNearestHit(true);
    EXPECT_TRUE(tracer.intersect(PointFlt(2, 2, 1), Vector(0, 0, 1)));
    EXPECT_DOUBLE_EQ(tracer.intersectionDist(), 3.0);
    kpGeom::setBackfaceCullDistance(10);
    EXPECT_FALSE(tracer.intersect(PointFlt(2, 2, 1), Vector(0, 0, 1)));
    EXPECT_EQ(tracer.intersectionDist(), Ray::noHit);
    // The front face across the cube from outside is still hit.
    EXPECT_TRUE(tracer.intersect(PointFlt(2, 2, -1), Vector(0, 0, 1)));
    EXPECT_DOUBLE_EQ(tracer.intersectionDist(), 1.0);
    kpGeom::setBackfaceCullDistance(kpGeom::defaultBackfaceCullDistance);
}

TEST(RayTracer, RefusesTablesOfAnotherOctree)
{
    const kpTest::MeshOctree model = kpTest::meshOctree(kpTest::integerCube(), 4);
    const kpGeom::OctreeTris none;
    EXPECT_THROW(RayTracer(*model.octree, none, model.mesh.get()), std::invalid_argument);
    EXPECT_THROW(RayTracer(*model.octree, *model.tris, nullptr), std::invalid_argument);
}

} // namespace
