/*
 * Replaces the global operator new and delete with versions that keep a running byte total, then
 * measures a torus mesh against that total. The test builds the mesh, clears it, refills it and
 * destroys it, reading the total between stages. Only differences between readings are compared,
 * so other allocations made between two readings would count as the mesh's.
 */
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TwinLinking.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

// This program counts the bytes that are live on the heap: every allocation carries its size in front of it.
namespace {

// Constant-initialised, so allocations made while other static objects start up already find it at
// zero.
std::atomic<long long> liveBytes {0};
// A full alignment unit, though only a size_t is stored there, so the address handed out stays as
// aligned as malloc's own.
constexpr std::size_t header = alignof(std::max_align_t);

void* allocate(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    liveBytes += static_cast<long long>(size);
    return block + header;
}

void release(void* pointer) noexcept
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - header;
    liveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* pointer) noexcept
{
    release(pointer);
}
void operator delete[](void* pointer) noexcept
{
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    release(pointer);
}

namespace {

using namespace kpGeom;

// A cleared mesh is filled again in the memory it kept.
TEST(TopoMesh, TakesAtMost200BytesForEachTriangleAndKeepsThemThroughAClear)
{
    constexpr int nu = 200;
    constexpr int nv = 100;
    {
        // What the library keeps for good (its diagnostic channel) is not the mesh's.
        TopoMesh warmUp;
        meshTwin(warmUp);
    }
    const long long before = liveBytes;
    double perTriangle = 0.0;
    {
        TopoMesh mesh;
        std::vector<TopoMeshVertex> vertices;
        vertices.reserve(nu * nv);
        // Read after the reserve, so the list's 20,000 handles stay out of the figure and the
        // push_backs below never reallocate.
        const long long withoutVertexList = liveBytes;
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const double u = 2.0 * std::numbers::pi * i / nu, v = 2.0 * std::numbers::pi * j / nv;
                vertices.push_back(mesh.allocVertex(
                    kpLinear::Point((3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v))));
            }
        const auto fill = [&] {
            // Both indices wrap, closing the torus: at(200, 99) is vertices[99 * 200 + 0], the
            // first vertex of the last row.
            const auto at = [&](int i, int j) { return vertices[(j % nv) * nu + i % nu]; };
            for (int j = 0; j < nv; ++j)
                for (int i = 0; i < nu; ++i) {
                    mesh.allocTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                    mesh.allocTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
                }
            meshTwin(mesh);
        };
        fill();
        const long long used = liveBytes - withoutVertexList;
        if (liveBytes == before)
            GTEST_SKIP() << "this system does not let the program count the library's allocations";
        perTriangle = static_cast<double>(used) / mesh.numFaces();

        std::vector<kpLinear::Point> points;
        for (const TopoMeshVertex v : vertices)
            points.push_back(v.point());
        // Read once points has finished growing, so that only the clear and the refill lie between
        // this reading and the comparison.
        const long long filled = liveBytes;
        mesh.clear();
        for (std::size_t k = 0; k < points.size(); ++k)
            vertices[k] = mesh.allocVertex(points[k]);
        fill();
        EXPECT_EQ(liveBytes, filled) << "filled again without more memory";
        EXPECT_EQ(mesh.numFaces(), 2 * nu * nv);
    }
    // The inner scope has closed, so vertices and points are gone as well as the mesh.
    EXPECT_EQ(liveBytes, before) << "the mesh gives back all it took";
    EXPECT_LE(perTriangle, 200.0);
    RecordProperty("bytesPerTriangle", std::to_string(perTriangle));
}

} // namespace
