#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kpMesh/TopoMesh.h>
#include <kpRTB/Signal.h>

namespace kpGeom {

/// Closes a seam between two open boundary chains of one half-edge mesh, or between two whole boundary loops.
///
/// The zipper moves the vertices of chain B onto chain A: each B vertex is snapped onto an A vertex or placed on
/// an A edge, which is split there; an A vertex that no B vertex reaches gets a new vertex on the B side; at a
/// sharp corner (the chains' steps more than 85 degrees apart) the shorter of the two current edges is contracted.
/// Afterwards both chains have the same number of edges and pairwise coincident vertices. With `merge` the chains
/// are then joined edge by edge and the seam becomes interior. Chain A's vertices never move; the chain with more
/// edges plays A, which is why `preservedA` tells which input chain kept its vertices. New vertices keep their faces
/// triangles.
///
/// The object is the signal of the vertices that go: every vertex that a contraction or the merge removes is sent,
/// once, as soon as it has gone (its handle stays a valid key, so `MeshModifyRep::removeVertex` can be connected as
/// it is). A vertex that both chains share is never sent.
///
/// Two boundaries that face each other across a gap run opposite ways, so chain A is walked forward (along its
/// half-edges) and chain B backward. The mesh must outlive the object. One thread at a time.
class KPGEOM_API MeshStitchSeam : public kpRTB::SignalArg<TopoMeshVertex> {
public:
    /// Stitches seams of `mesh`; nothing is connected to the signal yet.
    explicit MeshStitchSeam(TopoMesh& mesh);
    MeshStitchSeam(const MeshStitchSeam&) = delete;
    MeshStitchSeam& operator=(const MeshStitchSeam&) = delete;
    ~MeshStitchSeam() override;

    /// Stitches the chain that runs forward from `a0` to `a1` to the chain that runs backward from `b0` to `b1`,
    /// `a0` facing `b0` and `a1` facing `b1`. `tolerance` is a fraction of an edge's length within which a projected
    /// B vertex snaps onto the end of an A edge; vertices that coincide pair at any tolerance. Ends with a
    /// `TopoMeshModification` of type 1. Linear in the chains' lengths.
    ///
    /// @return false, with the mesh unchanged and no notice, when a start is not a boundary vertex, an end does not
    ///         lie on the boundary loop of its start (found after one circuit), or a chain has no edge
    bool stitch(
        TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, double tolerance, bool merge);

    /// Stitches the whole boundary loop through `a` to the whole boundary loop through `b`, as two chains between
    /// a, the vertex halfway round its loop, and the vertices of the other loop nearest to those two.
    /// @return false, with the mesh unchanged, when either is not a boundary vertex or the loops are too short to
    ///         make two chains of each
    bool stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge);

    /// True when, in the last stitch, the first chain (a0 to a1, or the loop through a) kept its vertices and the
    /// other chain's vertices were moved onto it; false when the roles were swapped.
    bool preservedA() const;

    /// The vertex that `v` went into in the last stitch (by contraction or merge, followed to the end): what a
    /// caller that keeps vertices of the seam's ends or chains now holds instead. `v` itself when it did not go.
    TopoMeshVertex survivorOf(TopoMeshVertex v) const;

    /// The implementation, defined inside the library only.
    class Impl;

private:
    kp::ImplHolder<Impl> impl_;
};

} // namespace kpGeom
