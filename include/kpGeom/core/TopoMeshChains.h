#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>

// Edge loops and face rings of a quadrilateral half-edge mesh, followed straight on from a start.

namespace kpGeom {

/// The most elements a chain holds: a walk stops once its chain has this many.
inline constexpr int maxChainLength = 200;

/// An edge loop: from a start half-edge it goes straight on through every vertex of valence 4, in both
/// directions, and ends at a vertex of another valence, at the boundary, or where it closes on itself.
///
/// Straight on across a vertex means the half-edge of the vertex's fan that touches neither face of the half-edge
/// arriving there, with its twin. The chain lists half-edges in walking order, each ending where the next begins.
/// Linear in the chain's length times the valences.
class KPGEOM_API EdgeChain {
public:
    /// Follows the loop through `start`, a half-edge of `mesh`: forward first, and backward from `start` when the
    /// forward walk does not close.
    /// @throws std::invalid_argument if `start` is null or deleted
    EdgeChain(const TopoMesh& mesh, TopoMeshEdge start);

    /// The half-edges of the chain in walking order, at most `maxChainLength` of them.
    const kp::vector<TopoMeshEdge>& edges() const { return edges_; }
    /// False when the loop closed on itself; true when it ended, or was cut at `maxChainLength`.
    bool isOpen() const { return open_; }

    /// Appends the start vertex of every half-edge of the chain and then the end vertex of the last: n + 1
    /// vertices for n half-edges (the first again at the end of a closed loop); nothing for an empty chain.
    void getSharedVertices(kp::vector<TopoMeshVertex>& out) const;

private:
    kp::vector<TopoMeshEdge> edges_;
    bool open_ = true;
};

/// A face ring: from a start quadrilateral across one of its sides it crosses each quadrilateral to its opposite
/// side, in both directions. A direction ends at a face that is no quadrilateral, at the boundary, at a side
/// whose ends do not both have valence 4, or where the ring closes on the start side.
///
/// The faces are listed from one end of the ring to the other, the start among them. Linear in the ring's length
/// times the valences.
class KPGEOM_API FaceChain {
public:
    /// Follows the ring of `start`, a face of `mesh`, across `across`, a half-edge of `start` or its twin. The
    /// chain is empty when `across` has no twin, when neither it nor its twin lies in `start`, and when `start`
    /// has other than 4 corners.
    /// @throws std::invalid_argument if `start` or `across` is null or deleted
    FaceChain(const TopoMesh& mesh, TopoMeshFace start, TopoMeshEdge across);

    /// The faces of the ring from one end to the other, at most `maxChainLength` of them; empty as the
    /// constructor says.
    const kp::vector<TopoMeshFace>& faces() const { return faces_; }
    /// False when the ring closed on itself.
    bool isOpen() const { return open_; }

    /// Appends, for a chain of n >= 2 faces, n + 1 half-edges: first the side of the first face opposite to the
    /// one it shares with the second, then each side crossed on from there as the half-edge of the face beyond
    /// it. Each shared side is thus given as the half-edge of the later face; the last entry lies beyond the last
    /// face's far side (null when that side is boundary), and for a closed ring it equals the first.
    void getSharedEdges(kp::vector<TopoMeshEdge>& out) const;

private:
    void walkFrom(TopoMeshEdge entry, TopoMeshEdge across);

    kp::vector<TopoMeshFace> faces_;
    bool open_ = true;
};

} // namespace kpGeom
