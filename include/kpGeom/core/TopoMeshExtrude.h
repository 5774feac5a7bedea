#pragma once

#include <kp/Export.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/TopoMesh.h>

// Extrusion of half-edge faces: the faces are copied onto new vertices moved by an affine transform, and
// quadrilateral walls join the rim of the faces to the rim of the copies.

namespace kpGeom {

/// Extrudes a connected region of faces of one mesh.
///
/// When the region borders other faces, it is replaced: its faces are deleted (with the vertices that no face is
/// left to), and the copies, facing the same way, are joined to the neighbours by walls, so that a closed mesh
/// stays closed. When it borders nothing, as a whole open sheet or a whole closed component, the faces stay as one
/// side of a shell and the copies, facing the other way, close it. Either way the result is consistently oriented
/// once twins are linked, which the call does for the whole mesh (`meshTwin`).
///
/// Only the rim loop that `expandRegion` lists gets walls: a region with holes is left open at the others.
class KPGEOM_API ExtrudeTopoFace {
public:
    /// Extrudes regions of `mesh`, which must outlive the object.
    explicit ExtrudeTopoFace(TopoMesh& mesh) : mesh_(&mesh) { }

    /// Extrudes the region `faces`, moving the copies by `transform` (points multiply on the left), and replaces
    /// the contents of `newFaces` by the copies. When the region borders other faces, `faces` is emptied, as its
    /// faces are gone. An empty region creates nothing. Linear in the region, plus a pass over the mesh for the
    /// twin linking (n log n in its twinless half-edges) and, when vertices inside the region go, one for them.
    /// @throws std::invalid_argument if `faces` and `newFaces` are one set, a face is null or deleted, or the faces
    ///         are not edge-connected; nothing is then changed
    void operator()(kp::unordered_set<TopoMeshFace>& faces, kp::unordered_set<TopoMeshFace>& newFaces,
        const kpLinear::AffineMatrix& transform);

private:
    TopoMesh* mesh_;
};

/// Finds the part of `region` that is edge-connected to its first face (in the set's order), and one boundary
/// loop around it.
///
/// A half-edge of a region face is a rim half-edge when it has no twin or its twin's face lies outside the region.
/// `reached` receives the connected part; `rim` gets appended the loop through the first rim half-edge met in a
/// breadth-first walk from the first face, in loop order, each half-edge ending where the next begins. Only that
/// loop is listed: a region with holes has further loops. A region without rim half-edges adds nothing to `rim`.
/// Linear in the region's half-edges.
/// @return whether every face of `region` was reached
/// @throws std::invalid_argument if `region` holds a null or deleted face
KPGEOM_API bool expandRegion(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& region,
    kp::unordered_set<TopoMeshFace>& reached, kp::vector<TopoMeshEdge>& rim);

/// Extrudes the face `f` by `transform` and returns the new face on the moved copies of its corners.
///
/// A face with a neighbour is replaced: it is deleted, and the new face, facing the same way, is joined to the
/// neighbours by one quadrilateral for each side. A lone face (no half-edge with a twin) stays, and the new face
/// is made on the reversed list of copies, so that the two caps face opposite ways and the quadrilaterals close
/// the shell between them. Twins are not linked: run `meshTwin` before the mesh is used further. Sends a
/// `TopoMeshModification` of type 1. Linear in the face's corners.
/// @throws std::invalid_argument if `f` is null or deleted
KPGEOM_API TopoMeshFace extrudeFace(TopoMesh& mesh, TopoMeshFace f, const kpLinear::AffineMatrix& transform);

} // namespace kpGeom
