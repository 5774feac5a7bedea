#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshSubset.h>

#include <deque>

namespace kpGeom {

/// Turns one kind of selection of a mesh into another: triangles from vertices, vertices from triangles,
/// triangles grown over shared vertices, triangles touched by surface coordinates, vertices inside a screen
/// polygon. Deletion, winding reversal, repairs and file readers select with it and then act on the selection.
///
/// It works on the mesh's own selections or on two bit vectors of the caller's, and owns nothing: copies share
/// everything. The triangle and vertex arrays are taken when it is made, so it serves one state of the mesh: make
/// it after the last change to those arrays and drop it before the next. Every operation first brings each
/// selection it uses to the mesh's current count (see `getSelectedTriangles`). A triangle has a selected corner
/// when the vertex bit of that corner is set.
///
/// The operations that read `adjTris` (`selectTrianglesFromOnlySelectedVertices`, `selectTrianglesRecursive`,
/// `selectAffectedTriangles`) need the table of the mesh as it is; the others never look at it, so a caller that
/// uses only those may pass an empty table. Each operation is linear in the mesh, or in what it selects.
class KPGEOM_API MeshSelect {
public:
    /// Works on the mesh's own triangle and vertex selections.
    MeshSelect(CompactMesh& mesh, const MeshAdjTris& adjTris);
    /// Works on the caller's bit vectors, one bit per triangle and one per vertex; the mesh is not changed.
    MeshSelect(
        const CompactMesh& mesh, const MeshAdjTris& adjTris, BitVector& selectedTriangles, BitVector& selectedVertices);

    /// The triangle selection, first resized to the mesh's triangle count when its size differs (new bits clear).
    BitVector& getSelectedTriangles();
    /// The vertex selection, first resized to the mesh's vertex count when its size differs (new bits clear).
    BitVector& getSelectedVertices();

    /// Flips the bit of every triangle.
    void invertTriangleSelection();

    /// Selects exactly the triangles with at least one selected corner.
    void selectAllTrianglesFromVertices();
    /// Selects exactly the triangles whose three corners are selected.
    /// @throws std::invalid_argument if `adjTris` does not describe the mesh
    void selectTrianglesFromOnlySelectedVertices();
    /// Selects exactly the triangles with at least `minCorners` selected corners: all of them for 0 or less, none
    /// for more than 3.
    void selectTrianglesFromVertices(int minCorners);

    /// Adds to the selected triangles those that share a vertex with one of them: with `oneRing` only the
    /// triangles next to a triangle selected at the call, otherwise, repeatedly, every triangle joined to a
    /// selected one by a chain of shared vertices. A stack of at most one entry per triangle.
    /// @throws std::invalid_argument if `adjTris` does not describe the mesh
    void selectTrianglesRecursive(bool oneRing);

    /// Adds, for each valid coordinate in order, the triangles around what it touches: the corner it lies on
    /// (within `tolerance`, `MeshCoord::onVertex`), else both ends of the edge it lies on (`MeshCoord::onEdge`),
    /// else all three corners of its triangle. Coordinates that are not valid add nothing.
    /// @throws std::invalid_argument if `adjTris` does not describe the mesh, or a valid coordinate names no
    ///         triangle of the mesh; nothing is then selected
    void selectAffectedTriangles(const std::deque<MeshCoord>& coordinates, double tolerance);

    /// Adds every vertex whose projection lies inside the screen polygon (points on its edges as
    /// `pointPolygonIntersect2D` decides). The projection is taken in float: a vertex is a row (x, y, z, 1) on the
    /// left of the matrix, and the screen point is the first two components divided by the fourth. A vertex whose
    /// fourth component is not positive lies behind the eye, or in its plane, and is not selected. The polygon's
    /// points are read as (x, y); fewer than three select nothing.
    void selectVertices(const kpLinear::ProjMatrix& projection, const kp::vector<kpLinear::Point>& polygon);

    /// Selects exactly the three corners of every selected triangle.
    void selectVerticesFromTriangles();

private:
    void selectTrisAdjacentToVert(int vertex, BitVector& triangles);
    void requireAdjacency(const char* operation) const;

    const CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
    BitVector* selectedTriangles_;
    BitVector* selectedVertices_;
    const MeshTriangle* triangles_;
    const MeshVertex* vertices_;
};

/// The subset of the set bits of `selectedVertices` below the mesh's vertex count and of `selectedTriangles`
/// below its triangle count, each in ascending order. Linear in the bits.
KPGEOM_API kp::Reference<MeshSubset> meshSubsetFromBits(
    const CompactMesh& mesh, const BitVector& selectedTriangles, const BitVector& selectedVertices);

/// `meshSubsetFromBits` of the mesh's own selections.
KPGEOM_API kp::Reference<MeshSubset> meshSubsetFromSelection(const CompactMesh& mesh);

} // namespace kpGeom
