#pragma once

#include <kp/Export.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayMap.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// An editable half-edge copy of a selected part of an indexed mesh, written back with `merge`: the road of
/// every edit that works on the half-edge form (decimation, hole filling, offsetting, cutting, stitching).
///
///     MeshModifyRep rep(mesh, adjTris);               // the mesh's selected triangles and vertices
///     TopoMesh& copy = rep.extract();
///     ... edit copy, calling rep.removeVertex(v) before deleting v ...
///     rep.merge(indices, nullptr);                    // indices[old vertex] is its new index, or -1
///
/// `extract` builds the copy as `MeshConvertRep` does and decides which vertices the edit may change: a selected
/// vertex all of whose triangles are in the copy is editable; one that also belongs to a triangle outside the copy
/// lies on the rim of the selection, keeps its index through the merge and is never deleted by it. A selected
/// triangle that makes no face (an unselected corner, a corner twice) stays in the mesh as it is, so its selected
/// corners are rim vertices.
///
/// Every vertex that the edit deletes from the copy must be reported through `removeVertex` before the merge,
/// called directly or bound to the edit's vertex-removal signal as a `kpRTB::FunctionArgMember<TopoMeshVertex,
/// MeshModifyRep>` with this object as client, unless a vertex made by the edit takes its place (`replaceVertex`).
/// Destroying the object without a merge leaves the mesh unchanged.
class KPGEOM_API MeshModifyRep : public MeshConvertRep {
public:
    /// An editable copy of the given triangles and vertices (see `MeshConvertRep`).
    /// @throws std::invalid_argument as `MeshConvertRep`
    MeshModifyRep(
        CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency);
    /// An editable copy of the mesh's own selected triangles and vertices.
    /// @throws std::invalid_argument as `MeshConvertRep`
    MeshModifyRep(CompactMesh& mesh, const MeshAdjTris& adjacency);
    ~MeshModifyRep() override;

    /// Records that vertex `v` of the copy is deleted by the edit: the merge drops the mesh vertex it stands for
    /// (unless that lies on the rim, where triangles outside the copy keep it), and `getTopoMeshVertex` answers null
    /// for that index from now on. Nothing for a vertex made by the edit, one already reported, or after the merge.
    /// A bisection.
    void removeVertex(TopoMeshVertex v);

    /// Records that `replacement`, a vertex made by the edit, takes the place of `original`, a vertex of the copy
    /// that the edit deleted without reporting it, as when an edit takes a vertex out and puts it back: the merge
    /// then treats the replacement as that mesh vertex, which keeps every channel (on the rim, its index too), and
    /// `getTopoMeshVertex` answers the replacement for the index. Nothing when `original` stands for no mesh vertex
    /// (made by the edit, reported removed or replaced already), or after the merge. A bisection.
    void replaceVertex(TopoMeshVertex original, TopoMeshVertex replacement);

    /// Writes the edited copy into the mesh in place of the copied part.
    ///
    /// The mesh then holds its old vertices that the edit could not change (those outside the copy and the rim),
    /// in their old order, followed by the copy's other vertices in its vertex-list order: those made by the edit,
    /// zero in every channel, and the editable vertices that survived, which keep all their channels. Every
    /// vertex of the copy takes its position from the copy. The triangles outside the copy stay in their order,
    /// followed by the copy's faces in face-list order: a triangle as it is, a face of more corners as the fan
    /// (c0, c1, c2), (c0, c2, c3), ... from its first corner, which keeps the face's winding but folds where the
    /// face is not convex. The copied triangles go, and so do the editable vertices that the edit deleted; nothing
    /// else is deleted, whatever the mesh's own selections held. Lines, line strips and polygons follow their
    /// vertices, and go (a line strip is cut) where one was deleted; strips and fans stay while they still stand
    /// for triangles of the mesh. New triangles have zero triangle normals. Both selections are left clear.
    ///
    /// The mesh sends one `MeshModification` of type `structureChanged`, marked `uvsValid` when it has texture
    /// coordinates, carrying the maps to the final numbering from the numbering after the appending: the old
    /// vertices and triangles first, then the appended ones.
    ///
    /// `indices` receives one entry per old vertex and per appended vertex (old count + k for the k-th): entry i
    /// of an old vertex is its final index, or that of the appended vertex it became, or -1 when it is gone; entry
    /// old count + k is the final index of the k-th appended vertex. When `vertexMap` is not null its contents are
    /// replaced by the final index of every vertex of the copy, ordered by handle (default -1).
    ///
    /// Prints the lines of the deletion, then "MeshModifyRep::merge(): %f s". The copy is not changed; the
    /// object's maps afterwards describe the numbering after the appending. Linear in the mesh, plus an ordering
    /// of the copy's vertices.
    /// @throws std::logic_error if called before `extract` or a second time; the mesh is then unchanged
    /// @throws std::invalid_argument if the mesh's vertex or triangle count changed since the object was made
    void merge(Array<int>& indices, ArrayMap<TopoMeshVertex, int>* vertexMap);
    /// The same without the maps.
    void merge();

private:
    class ModifyImpl;
    ModifyImpl& getModify() const;
};

} // namespace kpGeom
