#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCurve.h>
#include <kpMesh/MeshSequence.h>

// Lines between their representations: a line of a mesh (one sequence of vertex indices, such as a boundary loop)
// as a curve of surface coordinates, and lines or curves as a mesh of their own.

namespace kpGeom {

/// The curve through the vertices of line `line` of `lines`: one coordinate per vertex, on the first triangle that
/// `adjacency` lists for it, with weight 1 at that vertex's corner. The curve is closed whatever the line; a vertex
/// that no triangle uses gets the empty coordinate (triangle -1). Linear in the line.
/// @throws std::invalid_argument if `line` is not a line of `lines`, a point of it is not a vertex of `mesh`, or
///         `adjacency` does not describe `mesh`
KPGEOM_API kp::Reference<MeshCurve> meshConvertLine(
    const CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshSequence& lines, int line);

/// A line mesh of the curve's points: vertex k at coordinate k evaluated on `mesh`, one line strip of all of them,
/// and the segments (k, k + 1), with (n − 1, 0) closing a closed curve. A curve without coordinates gives a mesh
/// without vertices. No normals, no texture coordinates; `mesh` is not changed.
/// @throws std::invalid_argument if a coordinate names no triangle of `mesh`
KPGEOM_API kp::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshCurve& curve);

/// A line mesh of line `line` of `lines`: the vertices of the line, each once in the order of first use, with
/// their positions, one line strip of the line (a repeated vertex is repeated in the strip), and its segments,
/// closed by a segment from its last point to its first when `closed` is true. Linear in the line and the mesh.
/// @throws std::invalid_argument if `line` is not a line of `lines` or a point of it is not a vertex of `mesh`
KPGEOM_API kp::Reference<CompactMesh> meshExtractLine(
    const CompactMesh& mesh, const MeshSequence& lines, int line, bool closed);

/// The same for all lines of `lines` at once: vertices shared by several lines exist once, the line strips are
/// those of `lines` renumbered, and each strip gives its segments. A strip of one point gives the segment from the
/// point to itself when closed; a strip without points gives none.
/// @throws std::invalid_argument if a point of `lines` is not a vertex of `mesh`
KPGEOM_API kp::Reference<CompactMesh> meshExtractLines(const CompactMesh& mesh, const MeshSequence& lines, bool closed);

} // namespace kpGeom
