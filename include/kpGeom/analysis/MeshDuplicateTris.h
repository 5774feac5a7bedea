#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// The duplicate and degenerate triangles of a mesh, as lists of triangle indices. A caller may empty any list
/// to keep those triangles from `meshRemoveDuplicateTris`.
class KPGEOM_API MeshDuplicateTrisResult {
public:
    /// Every triangle whose set of three corners equals that of a lower-numbered triangle; the lowest of each
    /// group stays unlisted. Two windings of one corner set are duplicates. Ordered by sorted corner triple.
    kp::vector<int> duplicateTris;
    /// Triangles with two equal corner indices, ascending.
    kp::vector<int> topoDegenerateTris;
    /// Triangles with three distinct corners of which two have exactly equal positions (NaN never equals),
    /// ascending.
    kp::vector<int> geomDegenerateTris;

    /// True when any list holds a triangle.
    explicit operator bool() const
    {
        return !duplicateTris.empty() || !topoDegenerateTris.empty() || !geomDegenerateTris.empty();
    }

    /// Writes every triangle of the three lists into `output`, each once, ascending. Linear in the triangles.
    void getBadTriangles(const CompactMesh& mesh, kp::vector<int>& output) const;
};

/// Fills `result` with the duplicate and degenerate triangles of `mesh` and prints one line on `debugChannel()`.
/// The corners must index the mesh's vertices. One parallel sort of the triangles and one linear pass.
///
/// @return true when any list is non-empty
KPGEOM_API bool meshDuplicateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result);

/// Deletes every triangle listed in `result`, with the vertices that only they used. Nothing else is deleted:
/// triangles and vertices the user had selected stay, and stay selected, renumbered. `adjTris` must describe the
/// mesh as it is. A result with three empty lists leaves the mesh untouched and prints nothing.
KPGEOM_API void meshRemoveDuplicateTris(
    CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshDuplicateTrisResult& result);

/// Finds the duplicate and degenerate triangles and, when there are any, deletes them as above.
KPGEOM_API void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjTris);

} // namespace kpGeom
