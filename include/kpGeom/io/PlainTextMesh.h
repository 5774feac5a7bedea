#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>
#include <kpOS/Filename.h>

// A minimal text format for meshes: a line with the vertex count and the face count, a line of three coordinates
// per vertex (ten significant digits, so that every float comes back exactly), and a line per face with its corner
// count and that many 0-based vertex indices. Numbers are written and read the same in every locale; any white
// space separates them. A file that cannot be opened, or that does not hold what its counts promise (a count that
// is negative or too large for the records that follow, a record that is no number, a face of fewer than three
// corners or with an index that is not a vertex), leaves the mesh unchanged. Nothing is reported: these functions
// have no result. Linear in the file.

namespace kpGeom {

/// Writes the vertices and the triangles, each triangle as a face of 3 corners.
KPGEOM_API void meshWrite(const CompactMesh& mesh, const kpOS::Filename& file);

/// Writes the vertices in list order and the faces in list order.
KPGEOM_API void meshWrite(const TopoMesh& mesh, const kpOS::Filename& file);

/// Replaces the mesh's contents by the file's vertices and faces, a face of more than three corners fanned into
/// triangles from its first corner, and sends a `MeshModification` of type `structureChanged`.
KPGEOM_API void meshRead(CompactMesh& mesh, const kpOS::Filename& file);

/// Adds the file's vertices and faces to the mesh, links twins over the whole mesh and sends a
/// `TopoMeshModification` of type 1. A face loop visits each vertex once: repeated consecutive corners, the last
/// against the first too, become one ("4 0 1 1 2" is a triangle), and a face that then still visits a vertex twice
/// or has fewer than three corners is dropped.
KPGEOM_API void meshRead(TopoMesh& mesh, const kpOS::Filename& file);

} // namespace kpGeom
