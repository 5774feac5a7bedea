#pragma once

#include <kp/Export.h>
#include <kpGeom/curves/MeshCurveTopology.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TopoMeshPoint.h>
#include <kpRTB/Signal.h>

#include <deque>

// Cutting a mesh open along curves drawn on its surface: every curve point becomes a vertex, every curve segment a
// chain of edges, and both sides of each cut become boundary.

namespace kpGeom {

/// The outcome of cutting a half-edge mesh: success, or the first problem found and where.
class KPGEOM_API TopoMeshCutResult {
public:
    enum Status {
        /// The cut was made.
        CutSuccess = 0,
        /// A curve ends inside a face, where nothing else meets it; the problem point is that end.
        CutEndInsideFace = 1,
        /// The network has no curve, or a curve has fewer than 2 points; no problem point.
        CutNoCurves = 2,
        /// A whole stretch of a curve between intersection points lies inside one face; the problem point is the
        /// centre of that face.
        CutCurveInsideFace = 3,
        /// The edits could not leave a sound triangle mesh: a face of more than three corners is left, or the links
        /// around the cut disagree, as they do where it meets a wrongly wound neighbour or passes a vertex where
        /// two fans touch. The problem point is such a face's centre when there is one.
        CutFailed = 5,
    };

    /// A success, without problem point.
    TopoMeshCutResult() = default;

    /// True for `CutSuccess`.
    explicit operator bool() const { return status_ == CutSuccess; }
    Status getStatus() const { return status_; }
    /// Where the problem was found; the empty coordinate when no point was set.
    const TopoMeshCoord& getProblemPoint() const { return problemPoint_; }

    /// Sets the status, keeping the problem point; or sets both.
    void setError(Status status) { status_ = status; }
    void setError(Status status, const TopoMeshCoord& point)
    {
        status_ = status;
        problemPoint_ = point;
    }
    /// The status, with the centre of `face` (weights 1/3) as the problem point.
    void setError(Status status, TopoMeshFace face);

private:
    Status status_ = CutSuccess;
    TopoMeshCoord problemPoint_;
};

/// Cuts `mesh` open along the curves of `network`, which must have been built on this mesh.
///
/// Every curve point becomes a vertex (a point on an edge splits the edge, a point inside a face joins the chain of
/// new vertices across it), every curve segment a chain of edges, and the mesh is opened along those edges from the
/// boundary inward, so that both sides of every cut become boundary; an interior closed curve is opened where two
/// of its edges meet. Faces left with more than three corners are triangulated, then the triangles along the cut
/// are conditioned: edges near it are flipped to better shapes, never across a crease or a fold, and a new boundary
/// vertex where a sliver touches the cut is removed when it lies within 1.1 × the network's tolerance of the
/// segment between its two boundary neighbours. Only vertices of the new boundary go; flips touch only them and
/// their interior neighbours, and leave no triangle inverted. Vertices made by the cut have only a position.
///
/// When `removed` is not null, every vertex that the conditioning deletes is emitted on it just before it goes.
/// On success every curve point of the network lies at a vertex of the cut mesh. A `TopoMeshModification` of type
/// 1 is sent once the mesh has been changed.
///
/// The statuses `CutNoCurves`, `CutEndInsideFace` and `CutCurveInsideFace` are found before anything is changed;
/// the mesh and the network are then as they were. `CutFailed` is found after the edits, before the conditioning:
/// the mesh is put back as it was, with every handle it had, the network's points are put back where they were,
/// no vertex is announced and no notice is sent; its problem point, when there is one, is at a corner of the face
/// that could not be made a triangle. Prints "meshCut:  curves(%d) IPoints(%d) faces(%d)", then (unless no curve
/// was usable) the face count and the seconds taken. Cost: linear in the mesh (the boundary, the final check and a
/// `TopoMeshCheckpoint` of the mesh, which holds about as much memory again while the cut runs), plus the work
/// along the curves; triangulating a face is cubic in its corners.
KPGEOM_API TopoMeshCutResult meshCut(
    TopoMesh& mesh, MeshCurveTopology& network, kpRTB::SignalArg<TopoMeshVertex>* removed);

/// The outcome of cutting an indexed mesh: success, or the problem found and where on the mesh.
class KPGEOM_API CompactMeshCutResult {
public:
    enum Status {
        CutSuccess = TopoMeshCutResult::CutSuccess,
        CutEndInsideFace = TopoMeshCutResult::CutEndInsideFace,
        CutNoCurves = TopoMeshCutResult::CutNoCurves,
        CutCurveInsideFace = TopoMeshCutResult::CutCurveInsideFace,
        /// After preparation and trimming no curve is left to cut along; no problem point.
        CutNothingLeft = 4,
        CutFailed = TopoMeshCutResult::CutFailed,
    };

    /// A success, with the origin as problem point.
    CompactMeshCutResult() = default;

    /// True for `CutSuccess`.
    explicit operator bool() const { return status_ == CutSuccess; }
    Status getStatus() const { return status_; }
    /// Where the problem was found, on the mesh's surface; the origin when no point was set.
    const kpLinear::Point& getProblemPoint() const { return problemPoint_; }

    /// Sets the status, keeping the problem point; or sets both.
    void setError(Status status) { status_ = status; }
    void setError(Status status, const kpLinear::Point& point)
    {
        status_ = status;
        problemPoint_ = point;
    }

private:
    Status status_ = CutSuccess;
    kpLinear::Point problemPoint_ {0.0, 0.0, 0.0};
};

/// Cuts the selected part of `mesh` open along curves given as sequences of surface coordinates.
///
/// The part cut is the mesh's current selection of triangles and vertices, copied into a half-edge mesh
/// (`MeshModifyRep`). Each curve is carried onto the copy: a coordinate on a triangle outside the copied part ends
/// its curve there and the coordinates after it start a new one; repeated points are dropped, and a curve also
/// breaks where two consecutive coordinates share no triangle. Curve ends inside a triangle that meet no other end
/// are carried forward to the triangle's border, the network is built (`MeshCurveTopology`) and its dangling
/// interior ends are trimmed; then the copy is cut as `meshCut` on a `TopoMesh` does and, on success, written back.
/// `tolerance` is a distance in the mesh's units, used for every same-place decision and for the conditioning.
///
/// On success the mesh is renumbered (the written-back part's vertices come after the others, those made by the cut
/// with only a position; see `MeshModifyRep::merge`), both selections are cleared and a change notice is sent.
/// With any other status nothing is written back: `CutNothingLeft` when no curve is left to cut along (no curve,
/// only empty ones, or only dangling ones), otherwise the status of the half-edge cut with its problem point on
/// the surface.
///
/// Cost: linear in the selected part, plus the work along the curves.
/// @throws std::invalid_argument if `adjacency` does not describe `mesh`, or `tolerance` is negative or not finite;
///         the mesh is then unchanged
KPGEOM_API CompactMeshCutResult meshCut(
    CompactMesh& mesh, const MeshAdjTris& adjacency, const std::deque<std::deque<MeshCoord>>& curves, double tolerance);

} // namespace kpGeom
