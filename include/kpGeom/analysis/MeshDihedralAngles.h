#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

#include <utility>

namespace kpGeom {

/// The edges at which two triangles fold sharply onto each other.
class KPGEOM_API MeshDihedralAnglesResult {
public:
    /// Each edge (a, b) in the winding of the lower-numbered of its two triangles, ordered by that triangle, its
    /// corner, then the position of the other triangle in the adjacency.
    kp::vector<std::pair<int, int>> edges;

    /// Writes the triangles at the listed edges into `output`, each once, ascending. `adjTris` must describe
    /// `mesh` as it is. Linear in the listed edges' vertex valences and the triangle count.
    void getAdjacentTriangles(const CompactMesh& mesh, const MeshAdjTris& adjTris, kp::vector<int>& output) const;
};

/// Lists in `result` every edge whose dihedral angle (pi minus the angle between the two unit normals) is at
/// most `degrees`, an edge at exactly `degrees` included. Only consistently wound neighbours count: two
/// triangles that run the edge in the same direction are never listed. A NaN angle never passes. Runs on every
/// thread of the shared pool with the same result on any count, and prints one line on `debugChannel()`.
/// `adjTris` must describe `mesh` as it is. Linear in the mesh times the largest vertex valence.
KPGEOM_API void meshFindAnglesLessThan(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, double degrees, MeshDihedralAnglesResult& result);

/// The largest angle in radians between the unit normals of two triangles that share an edge, in either
/// direction; 0.0 when no two do. A NaN angle is skipped. Serial, linear in the mesh times the valence.
KPGEOM_API double meshMaxDihedralAngle(const CompactMesh& mesh, const MeshAdjTris& adjTris);

} // namespace kpGeom
