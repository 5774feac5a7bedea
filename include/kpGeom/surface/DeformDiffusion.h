#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kpLinear/Point.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

// Deforming a mesh from the displacements of a few of its vertices, spread smoothly over the others.

namespace kpGeom {

class DeformImpl;

/// Deforms a mesh by diffusion: the constrained vertices move by the displacements given, and every other vertex
/// moves by the harmonic interpolation of them, the displacement field that the cotangent Laplacian of the rest
/// shape takes to zero away from the constraints. Moving all constraints by one vector moves the whole piece by it.
///
/// The rest positions and the Laplacian are taken at construction; the mesh's vertex count and triangles must not
/// change afterwards, and the mesh and both tables must outlive the object. Triangles without area (whose angles
/// have no finite cotangent) are left out. Vertices that no weighted edge links to a constrained vertex, such as
/// those of a piece without a constraint and those of no triangle, stay at rest.
///
/// One object is used by one thread.
class KPGEOM_API DeformDiffusion {
public:
    /// Records the rest positions of `mesh` and assembles its cotangent Laplacian. `adjTris` and `adjVertices`
    /// must describe `mesh`. Linear in the mesh.
    /// @throws std::invalid_argument if a table has another vertex count than `mesh`
    DeformDiffusion(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices);
    ~DeformDiffusion();
    DeformDiffusion(const DeformDiffusion&) = delete;
    DeformDiffusion& operator=(const DeformDiffusion&) = delete;

    /// Names the constrained vertices and prepares the system of the others. Replaces any earlier set. Linear in
    /// the mesh.
    /// @return true
    /// @throws std::invalid_argument if an index is not a vertex of the mesh or is listed twice
    bool initialize(const Array<int>& constrained);

    /// Writes into the mesh the rest positions moved by the displacements: entry i for the vertex at position i
    /// of the list given to `initialize`, the harmonic interpolation of them for the others. Each call starts
    /// from the rest positions, so calls do not accumulate. Sends a `positionsMoved` notice. Three conjugate
    /// gradient solves, each at most one step per free vertex.
    /// @return true
    /// @throws std::invalid_argument if `displacements` does not hold one entry per constrained vertex
    bool deform(const Array<kpLinear::Vector>& displacements);

private:
    kp::ImplHolder<DeformImpl> impl_;
};

} // namespace kpGeom
