#pragma once

#include <kp/Export.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>

// What lies around a vertex of a half-edge mesh, and which vertices a set of elements touches.

namespace kpGeom {

/// Inserts into `out` every outgoing half-edge of `v`'s fan and the face of each (kinds 1 and 2). The fan is the
/// one `TopoMeshEdgeVertexIterator` covers: at a vertex where two fans touch, that of `v`'s own half-edge. An
/// isolated or null vertex adds nothing. Linear in the valence.
KPGEOM_API void getAdjacentEntities(TopoMeshVertex v, kp::unordered_set<TopoMeshEntity>& out);

/// Replaces the contents of `out` by the outgoing half-edges of `v`'s fan, each followed by its face, turning
/// counter-clockwise from the outgoing boundary half-edge when `v` lies on a boundary. Linear in the valence.
KPGEOM_API void getAdjacentEntities(TopoMeshVertex v, kp::vector<TopoMeshEntity>& out);

/// Inserts into `out` the faces of `v`'s fan. Linear in the valence.
KPGEOM_API void getAdjacentFaces(TopoMeshVertex v, kp::unordered_set<TopoMeshFace>& out);

/// Appends the vertices that the elements of `entities` touch (a vertex itself, both ends of a half-edge, every
/// corner of a face), then sorts all of `out` by handle value and removes repeats: `out` ends up holding each
/// vertex once, in ascending handle order, with whatever it held before among them. n log n in the size of `out`.
/// @throws std::invalid_argument if an element of `entities` is null or deleted; `out` is then unchanged
KPGEOM_API void getAdjacentVertices(const kp::unordered_set<TopoMeshEntity>& entities, kp::vector<TopoMeshVertex>& out);

/// As above for a set of faces: their corners.
/// @throws std::invalid_argument if a face of `faces` is null or deleted; `out` is then unchanged
KPGEOM_API void getAdjacentVertices(const kp::unordered_set<TopoMeshFace>& faces, kp::vector<TopoMeshVertex>& out);

} // namespace kpGeom
