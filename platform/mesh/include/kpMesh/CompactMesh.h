#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/MeshSequence.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointMesh.h>

#include <span>

namespace kpGeom {

/// The indexed mesh that almost every operation takes: the vertices and channels of a `PointMesh`, and
/// triangles (three vertex indices in winding order), optional triangle normals, a triangle selection, line
/// segments, line strips, triangle strips, triangle fans and polygons.
///
/// Strips, fans and polygons are index sequences (`MeshSequence`). A strip p0 ... p(L-1) stands for the
/// triangles (p(k-2), p(k-1), pk) for even k and (p(k-1), p(k-2), pk) for odd k, k = 2 ... L - 1; a fan for the
/// triangles (p0, p(k-1), pk). They are another form of some of the triangles, kept for drawing.
///
/// A mesh is **whole** when each channel has one entry per vertex, triangle normals are one per triangle or
/// absent, every index of every triangle, line, line strip, strip, fan and polygon is a vertex of the mesh, each
/// sequence's lengths sum to its points, the selections are sized to their counts, and every strip and fan stands
/// for triangles of the mesh. Every edit leaves the mesh whole; the helpers of `MeshRenumber.h` carry all arrays
/// through a renumbering. The resize operations keep the mesh whole as far as their own arrays go: new
/// triangles and lines are (0, 0, 0) and (0, 0), so the caller fills them before the mesh is used.
///
/// Create a shared mesh with `new` and hold it in a `kp::Reference<CompactMesh>`; a mesh on the stack works as
/// well. A host makes one from its own arrays and reads it back in a few lines:
///
///     kpGeom::CompactMesh mesh(positions, triangleIndices);  // spans of 3n floats and 3m ints
///     run(mesh);
///     std::span<const float> xyz = mesh.vertexCoordinates();
///     std::span<const int> corners = mesh.triangleIndices();
class KPGEOM_API CompactMesh : public PointMesh {
public:
    /// A mesh of `numVertices` vertices and no triangles, with positions copied from `vertices` (zero when null)
    /// and normals, texture coordinates (two floats per vertex) and colours (four floats per vertex) when their
    /// arrays are given.
    /// @throws std::invalid_argument for a negative count
    explicit CompactMesh(int numVertices = 0, const float* vertices = nullptr, const float* normals = nullptr,
        const float* uvs = nullptr, const float* colours = nullptr);
    /// A mesh of the given positions (three floats per vertex) and triangles (three indices per triangle).
    /// @throws std::invalid_argument when a size is not a multiple of 3 or an index is not a vertex
    CompactMesh(std::span<const float> positions, std::span<const int> triangleIndices);
    CompactMesh(const CompactMesh& other);
    CompactMesh& operator=(const CompactMesh& other);
    ~CompactMesh() override;

    /// Replaces everything the mesh holds by the given positions and triangles, as the constructor does. The
    /// listeners stay and are not told; the caller sends the notice.
    /// @throws std::invalid_argument as the constructor; the mesh is then unchanged
    void assign(std::span<const float> positions, std::span<const int> triangleIndices);

    /// Exchanges the contents of the two meshes; listeners and reference counts stay with their meshes.
    void swap(CompactMesh& other);

    // Triangles.

    /// The number of triangles.
    int getNumTriangles() const { return triangles_.size(); }
    /// Null when there is no triangle.
    MeshTriangle* getTriangles() { return triangles_.empty() ? nullptr : triangles_.data(); }
    const MeshTriangle* getTriangles() const { return triangles_.empty() ? nullptr : triangles_.data(); }
    /// Makes the triangle count n: the first min(old count, n) triangles stay, new ones are (0, 0, 0); the
    /// triangle normals (when present) and the triangle selection follow. Amortised constant per added triangle.
    /// @throws std::invalid_argument for a negative n
    void resizeTriangleArray(int n);
    /// Replaces the triangles by `count` triangles copied from `triangles` (or three ints per triangle).
    /// @throws std::invalid_argument for a negative count or an index that is not a vertex; the mesh is then
    ///         unchanged
    void copyTriangles(int count, const MeshTriangle* triangles);
    void copyTriangles(int count, const int* indices);
    /// The triangles as three ints each, for a host reading the result.
    std::span<const int> triangleIndices() const;

    /// One normal per triangle; null when the mesh has none (or no triangle).
    MeshNormal* getTriangleNormals() { return triangleNormals_.empty() ? nullptr : triangleNormals_.data(); }
    const MeshNormal* getTriangleNormals() const
    {
        return triangleNormals_.empty() ? nullptr : triangleNormals_.data();
    }
    bool hasTriangleNormals() const { return hasTriangleNormals_; }
    /// Gives the mesh triangle normals, zero, unless it has them; returns them.
    MeshNormal* allocTriangleNormalArray();
    void deleteTriangleNormals();

    /// One bit per triangle.
    BitVector& getSelectedTriangles() { return selectedTriangles_; }
    const BitVector& getSelectedTriangles() const { return selectedTriangles_; }
    /// Clears every bit of both selections; their sizes stay.
    void clearSelection();

    // Line segments.

    /// The number of line segments.
    int getNumLines() const { return lines_.size(); }
    /// Null when there is no line.
    MeshLine* getLines() { return lines_.empty() ? nullptr : lines_.data(); }
    const MeshLine* getLines() const { return lines_.empty() ? nullptr : lines_.data(); }
    /// Makes the line count n; new lines are (0, 0).
    void resizeLineArray(int n);

    // Index sequences. Writers resize through the resize operations or write through the sequence's
    // `writePoints` and `writeLengths`; either way the lengths must sum to the points again before the mesh is used.

    /// Each sequence comes as a `MeshSequence` with its count; the strips and the fans also with their count of
    /// points over all of them, and the strips with their raw point and length arrays, which are null when empty.
    /// The resize operations make the point and sequence counts, the first entries kept.
    /// @throws std::invalid_argument from a resize for a negative count
    MeshSequence& getLineStrips() { return lineStrips_; }
    const MeshSequence& getLineStrips() const { return lineStrips_; }
    int getNumLineStrips() const { return lineStrips_.size(); }
    int getNumLineStripPoints() const { return lineStrips_.points().size(); }
    const int* getLineStripPoints() const { return lineStrips_.points().data(); }
    const int* getLineStripLengths() const { return lineStrips_.lengths().data(); }
    /// Makes the point and strip counts; new points and lengths are 0.
    void resizeLineStripArrays(int numPoints, int numStrips) { resizeSequence(lineStrips_, numPoints, numStrips); }

    MeshSequence& getTriStrips() { return triStrips_; }
    const MeshSequence& getTriStrips() const { return triStrips_; }
    int getNumTriStrips() const { return triStrips_.size(); }
    int getNumTriStripPoints() const { return triStrips_.points().size(); }
    const int* getTriStripPoints() const { return triStrips_.points().data(); }
    const int* getTriStripLengths() const { return triStrips_.lengths().data(); }
    void resizeTriStripArrays(int numPoints, int numStrips) { resizeSequence(triStrips_, numPoints, numStrips); }

    MeshSequence& getTriFans() { return triFans_; }
    const MeshSequence& getTriFans() const { return triFans_; }
    int getNumTriFans() const { return triFans_.size(); }
    int getNumTriFanPoints() const { return triFans_.points().size(); }
    void resizeTriFanArrays(int numPoints, int numFans) { resizeSequence(triFans_, numPoints, numFans); }

    MeshSequence& getPolys() { return polys_; }
    const MeshSequence& getPolys() const { return polys_; }
    int getNumPolys() const { return polys_.size(); }
    void resizePolyArrays(int numPoints, int numPolys) { resizeSequence(polys_, numPoints, numPolys); }

private:
    static void resizeSequence(MeshSequence& sequence, int numPoints, int numSequences);
    void checkTriangles(int count, const int* indices, const char* operation) const;

    kp::vector<MeshTriangle> triangles_;
    // Sized with the triangles while `hasTriangleNormals_` is set, empty otherwise.
    kp::vector<MeshNormal> triangleNormals_;
    bool hasTriangleNormals_ = false;
    BitVector selectedTriangles_;
    kp::vector<MeshLine> lines_;
    MeshSequence lineStrips_;
    MeshSequence triStrips_;
    MeshSequence triFans_;
    MeshSequence polys_;
};

} // namespace kpGeom
