#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// Dense indices 0, 1, 2, ... for the vertices, edges and faces of a half-edge mesh, with the incidence counts that
/// array-based code needs: edges and faces around a vertex, corners of a face, faces of an edge. For a host that
/// hands a half-edge mesh to code working on numbered arrays.
///
/// The numbering is built in steps, in this order: `resizeVerts`, `resizeEdgesAndFaces`, `finishEdgeMap`, then
/// `resizeEdgeFaces` and `resizeVertexEdgesAndFaces` in either order. Vertices and faces are numbered in list
/// order. An edge is numbered once, in half-edge-list order, through one of its half-edges: the one without a twin,
/// or of two twins the one of lower handle value. Each step is linear in the mesh, the maps n log n.
///
/// The object describes the mesh as it stood when it was made (the counts) and when the steps ran: the mesh must
/// not change meanwhile, and outlives the object. A lookup of an entity that has no index gives -1, a lookup by an
/// index outside the numbered range gives the null handle, and an incidence query for such an index gives 0.
///
/// A copy (or a copy assignment) shares the numbering of its source without owning it and must not outlive it; a
/// move takes it over and leaves the source empty, fit only to be reset, assigned or destroyed.
class KPGEOM_API TopoMeshVtr {
public:
    /// An owned numbering of `mesh`, with its vertex and face counts taken now; nothing is numbered yet.
    explicit TopoMeshVtr(const TopoMesh& mesh);
    TopoMeshVtr(const TopoMeshVtr& other);
    TopoMeshVtr(TopoMeshVtr&& other) noexcept;
    TopoMeshVtr& operator=(const TopoMeshVtr& other);
    TopoMeshVtr& operator=(TopoMeshVtr&& other) noexcept;
    ~TopoMeshVtr();

    /// Starts a new, owned numbering of `mesh`; the old one goes when it was owned.
    void reset(const TopoMesh& mesh);

    /// Numbers the vertices.
    void resizeVerts();
    /// Numbers the edges and the faces, and records the corners of each face.
    void resizeEdgesAndFaces();
    /// Makes the look-ups by index.
    void finishEdgeMap();
    /// Records the faces of each edge: 2 for an edge of two half-edges, 1 for a boundary edge. Before
    /// `finishEdgeMap` there are no edges by index, and no edge has faces recorded.
    void resizeEdgeFaces();
    /// Records the edges and faces around each vertex, over its fan from the boundary: a boundary vertex of n faces
    /// has n + 1 edges, an interior one n. A vertex without faces has none of either.
    void resizeVertexEdgesAndFaces();

    /// The vertex and face counts of the mesh when the object was made.
    int getNumVerts() const;
    int getNumFaces() const;
    /// The number of numbered edges; 0 before `resizeEdgesAndFaces`.
    int getNumEdges() const;

    /// The index of vertex `v`, -1 when it has none. Logarithmic, as every look-up by entity.
    int getVertIndex(TopoMeshVertex v) const;
    /// The index of the edge of half-edge `e`, when `e` is the half-edge that the edge was numbered through.
    int getEdgeIndex(TopoMeshEdge e) const;
    int getFaceIndex(TopoMeshFace f) const;
    TopoMeshVertex getVertex(int index) const;
    /// The half-edge that edge `index` was numbered through.
    TopoMeshEdge getEdge(int index) const;
    TopoMeshFace getFace(int index) const;

    /// The incidence counts recorded by the steps: the edges and the faces around a vertex, the corners of a face,
    /// the faces of an edge. 0 for an index outside the numbered range, or before the step that records them.
    /// Constant time.
    int getNumVertEdges(int vertex) const;
    int getNumVertFaces(int vertex) const;
    int getNumFaceVerts(int face) const;
    int getNumEdgeFaces(int edge) const;

    /// The mesh that is numbered.
    const TopoMesh& getTopoMesh() const;

private:
    class Impl;
    kp::ImplHolder<Impl> impl_;
};

} // namespace kpGeom
