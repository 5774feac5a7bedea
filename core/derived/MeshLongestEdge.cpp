#include <kpGeom/core/MeshLongestEdge.h>

#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

// The longest side of the triangles, by the squared length that `length2(a, b)` gives in floats.
template <class Length2> double longestSide(const CompactMesh& mesh, Length2 length2)
{
    float longest2 = 0;
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& triangle = triangles[t];
        for (int corner = 0; corner < 3; ++corner) {
            const float side2 = length2(triangle[corner], triangle[(corner + 1) % 3]);
            if (side2 > longest2)
                longest2 = side2;
        }
    }
    return std::sqrt(double(longest2));
}

} // namespace

double meshLongestEdge(const CompactMesh& mesh)
{
    const MeshVertex* vertices = mesh.getVertices();
    return longestSide(mesh, [vertices](int a, int b) {
        // Every index of a triangle is a vertex, so that a mesh with triangles has vertices.
        const float dx = vertices[b].x - vertices[a].x; // NOLINT(clang-analyzer-core.NullDereference)
        const float dy = vertices[b].y - vertices[a].y;
        const float dz = vertices[b].z - vertices[a].z;
        return dx * dx + dy * dy + dz * dz;
    });
}

double meshLongestEdge2D(const CompactMesh& mesh, const float* coords)
{
    if (mesh.getNumTriangles() == 0)
        return 0.0;
    if (!coords)
        throw std::invalid_argument("meshLongestEdge2D: null coordinates for a mesh with triangles");
    return longestSide(mesh, [coords](int a, int b) {
        const float dx = coords[2 * static_cast<std::ptrdiff_t>(b)] - coords[2 * static_cast<std::ptrdiff_t>(a)];
        const float dy =
            coords[2 * static_cast<std::ptrdiff_t>(b) + 1] - coords[2 * static_cast<std::ptrdiff_t>(a) + 1];
        return dx * dx + dy * dy;
    });
}

} // namespace kpGeom
