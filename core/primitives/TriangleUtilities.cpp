/*
 * Works on indexed triangle meshes: their distinct edges as line segments, boxes around triangles,
 * the closest point on a triangle, normals, and blending of values at three corners. The functions
 * share no state and can be called in any order. Some take mesh or channel objects, others raw
 * coordinate and index arrays. Only the interpolation functions check the indices they are given,
 * and throw before they write; the rest rely on the caller.
 */
#include <kpGeom/core/TriangleUtilities.h>

#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpMesh/Array.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

/// An undirected edge as one sortable number: the smaller vertex in the high half, so that the numbers sort as
/// the pairs do. Vertex indices of a whole mesh are not negative.
std::uint64_t edgeKey(int a, int b)
{
    const auto low = static_cast<std::uint32_t>(std::min(a, b));
    const auto high = static_cast<std::uint32_t>(std::max(a, b));
    // Edges 7-3 and 3-7 both give (3 << 32) | 7, so the two triangles at an edge produce equal
    // keys.
    return (std::uint64_t(low) << 32) | high;
}

kpLinear::Point pointAt(const float* coordinates, int vertex)
{
    // The offset is widened before use, since three times a large vertex index can exceed an int.
    const float* xyz = coordinates + 3 * static_cast<std::ptrdiff_t>(vertex);
    return {xyz[0], xyz[1], xyz[2]};
}

void checkElement(const MeshAttributes& channel, int element, const char* argument)
{
    if (element < 0 || element >= channel.getNumElements())
        throw std::invalid_argument(std::string("meshInterpolate: ") + argument + " " + std::to_string(element) +
            " is not an element of channel \"" + channel.getName().str() + "\"");
}

} // namespace

// Lists each undirected edge once, as a pair of vertex indices with the smaller first, sorted by
// that pair. The caller owns the array and frees it with delete[]; a mesh without triangles gives
// a null pointer.
void meshTrianglesAsLines(const CompactMesh& mesh, int& numLines, int*& lines)
{
    const int numTriangles = mesh.getNumTriangles();
    if (numTriangles == 0) {
        numLines = 0;
        lines = nullptr;
        return;
    }
    // This bound also keeps the int products below, 3 * numTriangles and 2 * l + 1, from
    // overflowing.
    if (numTriangles > INT_MAX / 6)
        throw std::length_error("meshTrianglesAsLines: " + std::to_string(numTriangles) +
            " triangles have more line ends than an int counts");

    Array<std::uint64_t> keys(3 * numTriangles);
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < numTriangles; ++t)
        for (int corner = 0; corner < 3; ++corner)
            keys[3 * t + corner] = edgeKey(triangles[t][corner], triangles[t][(corner + 1) % 3]);
    // Sorting brings equal keys together, which std::unique needs, as it drops only adjacent
    // repeats.
    std::sort(keys.begin(), keys.end());
    const auto distinctEnd = std::unique(keys.begin(), keys.end());

    // Sized for the case that no edge is shared. Two triangles with a common edge have 6 keys but
    // 5 lines, so 10 of the 12 ints are filled.
    lines = new int[6 * static_cast<std::size_t>(numTriangles)];
    numLines = static_cast<int>(distinctEnd - keys.begin());
    for (int l = 0; l < numLines; ++l) {
        lines[2 * l] = static_cast<int>(keys[l] >> 32);
        lines[2 * l + 1] = static_cast<int>(keys[l] & 0xffffffffu);
    }
}

void meshTriBoundingBox(const MeshVertex* vertices, const MeshTriangle& triangle, BoundingBox& box)
{
    const auto corner = [&](int c) {
        const MeshVertex& v = vertices[triangle[c]];
        return kpLinear::PointFlt(v.x, v.y, v.z);
    };
    // Starting from a corner discards whatever the box held before.
    box = BoundingBox(corner(0));
    box.extend(corner(1));
    box.extend(corner(2));
}

void meshTriBoundingBoxes(const MeshVertex* vertices, const MeshTriangle* triangles, int count, BoundingBox* boxes)
{
    kpOS::StopWatch watch;
    for (int t = 0; t < count; ++t)
        meshTriBoundingBox(vertices, triangles[t], boxes[t]);
    debugChannel().print("meshTriBoundingBoxes: %d triangles, %f s\n", count, watch.stop());
}

MeshCoord meshTriClosestPt(const float* coordinates, const int* triangles, int triangle, const kpLinear::Point& point)
{
    MeshCoord coord;
    // The casts hold only while MeshVertex is laid out as three packed floats and MeshTriangle as
    // three ints.
    coord.project(triangle, reinterpret_cast<const MeshVertex*>(coordinates),
        reinterpret_cast<const MeshTriangle*>(triangles), point);
    return coord;
}

// Takes the three vertex indices of one triangle, not a triangle's number.
kpLinear::Normal meshTriNormal(const float* coordinates, const int* corners)
{
    return triNormal(
        pointAt(coordinates, corners[0]), pointAt(coordinates, corners[1]), pointAt(coordinates, corners[2]));
}

void meshInterpolate(const CompactMesh& mesh, int triangle, float s, float t, MeshUV& uv)
{
    if (triangle < 0 || triangle >= mesh.getNumTriangles())
        throw std::invalid_argument(
            "meshInterpolate: triangle " + std::to_string(triangle) + " is not a triangle of the mesh");
    const MeshUV* uvs = mesh.getUVs();
    // A mesh without texture coordinates yields zero rather than an error.
    if (!uvs) {
        uv = {0.0f, 0.0f};
        return;
    }
    const MeshTriangle& corners = mesh.getTriangles()[triangle];
    const MeshUV& a = uvs[corners[0]];
    const MeshUV& b = uvs[corners[1]];
    const MeshUV& c = uvs[corners[2]];
    // The weights sum to one: s = 0.25 and t = 0.5 leave 0.25 for the first corner. They are not
    // clamped, so values outside the triangle extrapolate.
    const float r = 1.0f - s - t;
    uv = {r * a.u + s * b.u + t * c.u, r * a.v + s * b.v + t * c.v};
}

void meshInterpolate(const MeshAttributes& source, int a, int b, int c, float s, float t, MeshAttributes& destination,
    int destinationVertex)
{
    checkElement(source, a, "vertex a");
    checkElement(source, b, "vertex b");
    checkElement(source, c, "vertex c");
    checkElement(destination, destinationVertex, "destination vertex");
    const int components = source.getNumComponents();
    // A wider destination is accepted; its extra components keep their values.
    if (destination.getNumComponents() < components)
        throw std::invalid_argument("meshInterpolate: the destination channel \"" + destination.getName().str() +
            "\" has fewer components than the source \"" + source.getName().str() + "\"");

    const float* va = source.element(a);
    const float* vb = source.element(b);
    const float* vc = source.element(c);
    float* target = destination.element(destinationVertex);
    const float r = 1.0f - s - t;
    // Component j is read from all three corners before it is written, so the destination may be
    // one of them.
    for (int j = 0; j < components; ++j)
        target[j] = s * vb[j] + r * va[j] + t * vc[j];
}

} // namespace kpGeom
