#pragma once

#include <kp/Export.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TopoMeshPoint.h>
#include <kpRTB/Signal.h>

#include <memory>

namespace kpGeom {

/// A half-edge copy of a selected part of an indexed mesh, with index maps both ways, so that code working on the
/// copy can still name its vertices and faces by their indices in the mesh. Read-only users (the collar around a
/// vertex, say) stop here; edits that are written back use `MeshModifyRep`.
///
/// Made over a mesh, a selection of triangles and vertices and the mesh's `MeshAdjTris`; `extract` then builds the
/// copy. The copy holds exactly the selected vertices, in ascending index order (a selected vertex without a
/// selected triangle becomes an isolated vertex), and one face per selected triangle, in ascending index order,
/// whose corners run in the triangle's winding from the face's first half-edge; twins are linked as `meshTwin`
/// links them. No normal, texture coordinate, channel or selection is carried over. A selected triangle that has an
/// unselected corner, or a corner twice, makes no face: it is not part of the copy.
///
/// The mesh and the adjacency are referred to, not copied: they must outlive the object unchanged. The object is
/// a signal client (`kpRTB::SignalClient`), so that a signal can be bound to one of its operations; its connections
/// end with it. One thread at a time.
class KPGEOM_API MeshConvertRep : public kpRTB::SignalClient {
public:
    /// A copy of the given triangles and vertices, one bit per index. A selection shorter than the mesh's count
    /// leaves the remaining indices out. Nothing is extracted yet.
    /// @throws std::invalid_argument if a selection is longer than the mesh's count, or `adjacency` has another
    ///         vertex or corner count than `mesh`
    MeshConvertRep(
        const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency);
    /// A copy of the mesh's own selected triangles and vertices.
    /// @throws std::invalid_argument as the constructor above
    MeshConvertRep(const CompactMesh& mesh, const MeshAdjTris& adjacency);
    MeshConvertRep(const MeshConvertRep&) = delete;
    MeshConvertRep& operator=(const MeshConvertRep&) = delete;
    /// Drops the copy, the maps and every connection made with this object as client.
    ~MeshConvertRep() override;

    /// Builds the copy and returns it; it belongs to this object and lives as long as it does. A second call
    /// returns the same copy as it stands. Prints the line of `meshTwin`, then "MeshConvertRep::extract: %f s".
    /// Linear in the selection and its adjacency, plus one ordering of each index map; edges of more than two
    /// faces, or between faces wound the other way, cost what `meshTwin` costs.
    virtual TopoMesh& extract();

    /// The vertex of the copy for a mesh vertex index; null when that vertex was not extracted (or, for an edit,
    /// has been reported removed). A bisection.
    TopoMeshVertex getTopoMeshVertex(int index) const;
    /// The mesh vertex index a vertex of the copy stands for; -1 for a vertex made after extraction or not of this
    /// copy. A bisection.
    int getCompactMeshIndex(TopoMeshVertex v) const;
    /// The triangle index a face of the copy stands for; -1 for a face made after extraction or not of this copy.
    int getCompactMeshIndex(TopoMeshFace f) const;
    /// Makes `out` as long as `faces` and writes each face's triangle index (as `getCompactMeshIndex`), in the
    /// set's iteration order.
    void getCompactMeshIndices(const kp::unordered_set<TopoMeshFace>& faces, Array<int>& out) const;
    /// Makes `out` as long as `vertices` and writes each vertex's mesh index, in the vector's order.
    void getCompactMeshIndices(const kp::vector<TopoMeshVertex>& vertices, Array<int>& out) const;

    /// The same surface position on the copy: the coordinate's three weights on the face of its triangle. When
    /// that triangle has no face in the copy, all weights are 0 and the face is null.
    void copy(TopoMeshCoord& out, const MeshCoord& coord) const;
    TopoMeshCoord copy(const MeshCoord& coord) const;

protected:
    class ConvertImpl;

    /// Takes over a ready implementation object.
    explicit MeshConvertRep(std::unique_ptr<ConvertImpl> impl);
    ConvertImpl& getConvert() const { return *impl_; }

private:
    std::unique_ptr<ConvertImpl> impl_;
};

} // namespace kpGeom
