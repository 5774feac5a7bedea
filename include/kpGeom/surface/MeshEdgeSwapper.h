#pragma once

#include <kp/Export.h>
#include <kp/Functional.h>
#include <kp/Set.h>
#include <kpMesh/TopoMesh.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <memory>

namespace kpGeom {

/// Decides, edge by edge, whether an interior edge of a half-edge mesh is to be flipped: replaced by the other
/// diagonal of the quadrilateral of its two triangles.
///
/// The swapper holds no rule of its own. Criteria are connected to its veto signal, and each may forbid the flip by
/// setting the flag it is handed; a flip goes ahead when none did. Every connected criterion is asked, in connection
/// order, also after a veto, and sees the flag as the earlier ones left it. The swapper is the natural client of
/// the connections:
///
///     MeshEdgeSwapper swapper;
///     swapper.getVetoSignal().addCallback(
///         new kpRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(&MeshEdgeSwapper::minimizeOppositeAngleSum), swapper);
///     meshSwapEdgesRepeatedly(mesh, swapper);
///
/// The four static criteria also serve as yes/no tests of one edge: called with a flag set to false, the flip is
/// allowed when the flag is still false afterwards. They only ever set the flag, never clear it.
///
/// For a half-edge e = a → b of triangle (a, b, c) whose twin lies in triangle (b, a, d), the criteria read the
/// positions of a, b, c and d; after the flip the triangles are (a, d, c) and (d, b, c), joined by c–d. Both faces
/// at the edge must be triangles.
///
/// One thread at a time; a criterion runs under its connection's lock only.
class KPGEOM_API MeshEdgeSwapper : public kpRTB::SignalClient {
public:
    using VetoSignal = kpRTB::Signal2Args<TopoMeshEdge, bool&>;

    /// A swapper without signal: it answers no to every edge.
    MeshEdgeSwapper();
    MeshEdgeSwapper(const MeshEdgeSwapper&) = delete;
    MeshEdgeSwapper& operator=(const MeshEdgeSwapper&) = delete;
    /// Drops the signal with every connection (`clearVetoSignal`).
    ~MeshEdgeSwapper() override;

    /// The veto signal, made empty on the first call; later calls return the same one until `clearVetoSignal`.
    VetoSignal& getVetoSignal();
    /// Destroys the signal with all its connections, if there is one. The next `getVetoSignal` makes a new one.
    void clearVetoSignal();

    /// Whether `e` is to be flipped: no without a signal, without a connected criterion, or for a boundary
    /// half-edge; otherwise yes exactly when no criterion vetoes. A subclass may replace the whole decision.
    virtual bool shouldSwap(TopoMeshEdge e);

    /// Vetoes unless the flip strictly lowers the sum of the two angles opposite the edge: those at c and d
    /// against those at a and b. With equal sums (four points on a circle) the edge stays, so the criterion never
    /// undoes its own flip; sums that cannot be compared (coordinates that are not finite) veto too.
    static void minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto);
    /// Vetoes when a and b both lie on the boundary, or c and d both do.
    static void preserveBoundary(TopoMeshEdge e, bool& veto);
    /// Vetoes unless both signed dihedral angles, of the edge and of the flipped edge, are defined (no degenerate
    /// triangle) and differ by less than 2.5 degrees: the flip keeps creases where they are.
    static void preserveFeatures(TopoMeshEdge e, bool& veto);
    /// Vetoes when a new triangle, (c, d, b) or (a, d, c), is degenerate, or when their normals make an angle
    /// above pi/2: the flip would fold the surface over. An angle of exactly pi/2 is allowed.
    static void preventFoldover(TopoMeshEdge e, bool& veto);

private:
    std::unique_ptr<VetoSignal> vetoSignal_;
};

/// The set of half-edges that the set-based passes visit, in ascending handle order.
using TopoMeshEdgeSet = kp::set<TopoMeshEdge, kp::less<TopoMeshEdge>>;

/// One flip pass over every interior edge of `mesh`, in the mesh's edge-list order, each edge once (through its
/// half-edge of lower handle value): an edge is flipped when the swapper says yes and `TopoMesh::swapEdge` agrees.
/// Sends one `TopoMeshModification` of type 1 when anything flipped.
///
/// @return the number of flips
KPGEOM_API int meshSwapEdgesOnce(TopoMesh& mesh, MeshEdgeSwapper& swapper);

/// One flip pass over the half-edges of `edges`, in the set's order. Boundary and deleted half-edges are skipped.
/// Both halves of an edge are asked when both are in the set. Sends one `TopoMeshModification` of type 1 when
/// anything flipped.
///
/// @return the number of flips
KPGEOM_API int meshSwapEdgesOnce(TopoMesh& mesh, const TopoMeshEdgeSet& edges, MeshEdgeSwapper& swapper);

/// Flip passes over every interior edge (as `meshSwapEdgesOnce`) until one flips nothing, or at most
/// `maxSwapPasses` of them: a run that converges needs a few dozen, while criteria that are no potential on a
/// curved surface can cycle. Sends one `TopoMeshModification` of type 1 at the end when anything flipped.
///
/// @return the number of flips of all passes
KPGEOM_API int meshSwapEdgesRepeatedly(TopoMesh& mesh, MeshEdgeSwapper& swapper);

/// Flip passes over the half-edges of `edges` (as `meshSwapEdgesOnce`), as bounded as the form above.
///
/// @return the number of flips of all passes
KPGEOM_API int meshSwapEdgesRepeatedly(TopoMesh& mesh, const TopoMeshEdgeSet& edges, MeshEdgeSwapper& swapper);

/// The most passes that `meshSwapEdgesRepeatedly` runs.
inline constexpr int maxSwapPasses = 1000;

} // namespace kpGeom
