/*
 * Holds a mesh as points with optional channels, triangles with optional normals and a selection,
 * and lines, strips, fans and polygons. Triangle corners are checked against the vertex count
 * before they are stored, so the vertices must be in place first. Replacing a whole mesh builds
 * the new one aside and swaps it in, so a failure on the way leaves the old one untouched. The
 * triangles, their selection and, when present, their normals keep the same length.
 */
#include <kpMesh/CompactMesh.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void checkCount(int count, const char* operation, const char* what)
{
    if (count < 0)
        throw std::invalid_argument(std::string(operation) + ": negative " + what + " count " + std::to_string(count));
}

int countOfTriples(std::size_t size, const char* what)
{
    if (size % 3 != 0)
        throw std::invalid_argument(
            std::string("CompactMesh: ") + std::to_string(size) + " " + what + " are not three per element");
    // The limit is INT_MAX / 3 elements, so that three times the count still fits an int. 12
    // coordinates make 4 vertices, while 13 are refused above.
    if (size / 3 > static_cast<std::size_t>(INT_MAX / 3))
        throw std::invalid_argument(std::string("CompactMesh: too many ") + what);
    return static_cast<int>(size / 3);
}

// Copies `count` elements of `width` floats into a new channel of the mesh.
void copyChannel(MeshAttributes& channel, const float* values, int count)
{
    // memcpy must not be given a null pointer even for zero bytes, so an absent or empty source is
    // skipped.
    if (values && count > 0)
        std::memcpy(
            channel.asFloat(), values, sizeof(float) * channel.getNumComponents() * static_cast<std::size_t>(count));
}

} // namespace

CompactMesh::CompactMesh(
    int numVertices, const float* vertices, const float* normals, const float* uvs, const float* colours)
    : PointMesh(numVertices, vertices)
{
    // A null array adds no channel. The arrays are tightly packed, with 3, 2 and 4 floats per
    // vertex.
    if (normals)
        copyChannel(allocAttributes(NormalsName, 3), normals, numVertices);
    if (uvs)
        copyChannel(allocAttributes(UVsName, 2), uvs, numVertices);
    if (colours)
        copyChannel(allocAttributes(ColoursName, 4), colours, numVertices);
}

CompactMesh::CompactMesh(std::span<const float> positions, std::span<const int> triangleIndices)
    : CompactMesh(countOfTriples(positions.size(), "coordinates"), positions.data())
{
    // The delegated constructor has stored the vertices by now, which the index check needs. The
    // object counts as constructed from there on, so an exception here runs the destructor.
    copyTriangles(countOfTriples(triangleIndices.size(), "triangle indices"), triangleIndices.data());
}

// The members are listed by hand here and in swap, and assignment relies on both: a new member has
// to be added in both places or copies will lose it.
CompactMesh::CompactMesh(const CompactMesh& other)
    : PointMesh(other),
      triangles_(other.triangles_),
      triangleNormals_(other.triangleNormals_),
      hasTriangleNormals_(other.hasTriangleNormals_),
      selectedTriangles_(other.selectedTriangles_),
      lines_(other.lines_),
      lineStrips_(other.lineStrips_),
      triStrips_(other.triStrips_),
      triFans_(other.triFans_),
      polys_(other.polys_)
{
}

CompactMesh& CompactMesh::operator=(const CompactMesh& other)
{
    if (this != &other) {
        // Copied aside first, so that a failed allocation leaves this mesh as it was.
        CompactMesh copy(other);
        swap(copy);
    }
    return *this;
}

CompactMesh::~CompactMesh() = default;

void CompactMesh::assign(std::span<const float> positions, std::span<const int> triangleIndices)
{
    // The spans are read in full before the swap, so they may view this mesh's own arrays.
    // Triangle normals, selection, lines, strips, fans and polygons go with the old contents.
    CompactMesh replacement(positions, triangleIndices);
    swap(replacement);
}

void CompactMesh::swap(CompactMesh& other)
{
    if (this == &other)
        return;
    swapPoints(other);
    triangles_.swap(other.triangles_);
    triangleNormals_.swap(other.triangleNormals_);
    std::swap(hasTriangleNormals_, other.hasTriangleNormals_);
    selectedTriangles_.swap(other.selectedTriangles_);
    lines_.swap(other.lines_);
    lineStrips_.swap(other.lineStrips_);
    triStrips_.swap(other.triStrips_);
    triFans_.swap(other.triFans_);
    polys_.swap(other.polys_);
}

void CompactMesh::resizeTriangleArray(int n)
{
    checkCount(n, "CompactMesh::resizeTriangleArray", "triangle");
    // Room is made first, so that a failed allocation leaves every array at the old count.
    triangles_.reserve(n);
    if (hasTriangleNormals_)
        triangleNormals_.reserve(n);
    // This resize may still need memory, so it comes before the others, which already have their
    // room.
    selectedTriangles_.resize(n);
    triangles_.resize(n);
    if (hasTriangleNormals_)
        triangleNormals_.resize(n);
}

void CompactMesh::checkTriangles(int count, const int* indices, const char* operation) const
{
    checkCount(count, operation, "triangle");
    if (count > 0 && !indices)
        throw std::invalid_argument(
            std::string(operation) + ": no triangle array for " + std::to_string(count) + " triangles");
    const int numVertices = getNumVertices();
    // Counted in size_t, because three times a large int count would overflow int. The message
    // turns the position back into a triangle: index 7 belongs to triangle 2.
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(count); ++i)
        if (indices[i] < 0 || indices[i] >= numVertices)
            throw std::invalid_argument(std::string(operation) + ": triangle " + std::to_string(i / 3) +
                " names vertex " + std::to_string(indices[i]) + " of a mesh of " + std::to_string(numVertices) +
                " vertices");
}

void CompactMesh::copyTriangles(int count, const MeshTriangle* triangles)
{
    // Null is passed on as null, which the check accepts for a count of 0 and refuses for more.
    copyTriangles(count, triangles ? triangles->v : nullptr);
}

void CompactMesh::copyTriangles(int count, const int* indices)
{
    // Checked before the resize, so that a bad index leaves the old triangles in place.
    checkTriangles(count, indices, "CompactMesh::copyTriangles");
    resizeTriangleArray(count);
    if (count > 0)
        std::memcpy(
            static_cast<void*>(triangles_.data()), indices, sizeof(MeshTriangle) * static_cast<std::size_t>(count));
}

std::span<const int> CompactMesh::triangleIndices() const
{
    // An array without triangles may have no storage, so its first element is not dereferenced;
    // the result is then an empty span.
    return {triangles_.empty() ? nullptr : triangles_.data()->v, 3 * static_cast<std::size_t>(triangles_.size())};
}

MeshNormal* CompactMesh::allocTriangleNormalArray()
{
    // Normals already present keep their values; zeros are written only when the array is first
    // made.
    if (!hasTriangleNormals_) {
        triangleNormals_.assign(triangles_.size(), MeshNormal {0.0f, 0.0f, 0.0f});
        hasTriangleNormals_ = true;
    }
    return getTriangleNormals();
}

void CompactMesh::deleteTriangleNormals()
{
    // Swapping with an empty temporary releases the memory, which clear() could keep. The flag
    // must fall too, or the next resize would bring the array back.
    kp::vector<MeshNormal>().swap(triangleNormals_);
    hasTriangleNormals_ = false;
}

void CompactMesh::clearSelection()
{
    getSelectedVertices().clearAll();
    selectedTriangles_.clearAll();
}

void CompactMesh::resizeLineArray(int n)
{
    checkCount(n, "CompactMesh::resizeLineArray", "line");
    lines_.resize(n);
}

void CompactMesh::resizeSequence(MeshSequence& sequence, int numPoints, int numSequences)
{
    // Both counts are checked before either array changes, so a negative one leaves the sequence
    // as it was.
    checkCount(numPoints, "CompactMesh: resizing a sequence", "point");
    checkCount(numSequences, "CompactMesh: resizing a sequence", "sequence");
    sequence.writePoints().setSize(numPoints);
    sequence.writeLengths().setSize(numSequences);
}

} // namespace kpGeom
