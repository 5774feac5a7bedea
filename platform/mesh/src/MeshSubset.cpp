/*
 * Builds a subset from copies of the caller's vertex and triangle lists.
 */
#include <kpMesh/MeshSubset.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

Array<int> copyList(int count, const int* list, const char* name)
{
    // A null list is accepted with a count of zero; a negative count is refused before it can size
    // the array.
    if (count < 0 || (count > 0 && !list))
        throw std::invalid_argument(std::string("MeshSubset: bad ") + name + " list");
    Array<int> copy(count);
    std::copy(list, list + count, copy.begin());
    return copy;
}

} // namespace

MeshSubset::MeshSubset(int numVertices, const int* vertices, int numTriangles, const int* triangles)
    : vertices_(copyList(numVertices, vertices, "vertex")), triangles_(copyList(numTriangles, triangles, "triangle"))
{
}

MeshSubset::~MeshSubset() = default;

} // namespace kpGeom
