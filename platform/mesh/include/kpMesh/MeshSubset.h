#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/Array.h>

namespace kpGeom {

/// A subset of the vertices and triangles of a mesh: a material group of a file, one piece of a partition. The
/// list orders are the subset's own: extracting the subset makes vertex k of its list vertex k of the new mesh.
/// Shared through `kp::Reference`; a subset does not change once made.
class KPGEOM_API MeshSubset : public kp::ReferenceCount {
public:
    /// No vertices and no triangles.
    MeshSubset() = default;
    /// Copies of the two lists; a pointer may be null when its count is 0.
    /// @throws std::invalid_argument if a count is negative, or positive with a null list
    MeshSubset(int numVertices, const int* vertices, int numTriangles, const int* triangles);
    ~MeshSubset() override;

    int numVertices() const { return vertices_.size(); }
    int numTriangles() const { return triangles_.size(); }
    /// The vertex indices, in the subset's order.
    const Array<int>& vertices() const { return vertices_; }
    /// The triangle indices, in the subset's order.
    const Array<int>& triangles() const { return triangles_; }

private:
    Array<int> vertices_;
    Array<int> triangles_;
};

} // namespace kpGeom
