#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Tests whether the triangles of a mesh are consistently oriented (every edge of two triangles is run in
/// opposite directions), and on request flips triangles so that they are.
///
/// Orienting keeps, in each edge-connected component, the winding of its lowest-numbered triangle. A component
/// that cannot be oriented (a Moebius strip, or a conflict across an edge of more than two triangles) makes it
/// fail; the triangles reached from the conflict are then the affected triangles. The caller keeps the mesh and
/// the adjacency alive; the adjacency stays valid after flips, which change no corner set. n log n in the mesh,
/// also where many triangles meet at one vertex.
class KPGEOM_API MeshOrient {
public:
    /// Tests the orientation; the mesh is not changed. `adjTris` must describe the mesh as it is.
    MeshOrient(CompactMesh& mesh, const MeshAdjTris& adjTris);

    /// Flips triangles until the mesh is oriented, unless it already is. When any triangle was flipped, also
    /// after a failure, the strips and fans that stood for a flipped triangle are dropped and the mesh sends a
    /// `structureChanged` notice without maps, marked `uvsValid`, `stsValid` and `coloursValid` (and
    /// `stripsAndFansModified` when some were dropped).
    void orient();

    /// The result of the last test or orientation.
    bool isOriented() const { return oriented_; }
    /// True once a test or an orientation has succeeded; never reset.
    bool isOrientable() const { return orientable_; }
    /// The triangles the last search of `orient` reached: all of them after success, the region around the
    /// conflict after failure; empty before `orient` searched.
    const BitVector& getAffectedTriangles() const { return affected_; }

private:
    class EdgeTriangles;

    void compute();
    bool computeOriented() const;
    bool computeOrientation(bool& changed);
    bool search(bool& changed, int start, EdgeTriangles& edgeTriangles);

    CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
    BitVector affected_;
    kp::vector<int> queue_;
    int conflict_ = -1;
    bool oriented_ = false;
    bool orientable_ = false;
};

/// Whether `mesh` is consistently oriented; `adjTris` must describe it as it is.
KPGEOM_API bool meshOriented(const CompactMesh& mesh, const MeshAdjTris& adjTris);

/// Orients `mesh` as `MeshOrient::orient` does and returns whether it is now oriented.
KPGEOM_API bool meshMakeOriented(CompactMesh& mesh, const MeshAdjTris& adjTris);

} // namespace kpGeom
