#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/TopoMesh.h>

#include <vector>

namespace kpGeom {

/// Divides a half-edge mesh into its edge-connected parts: one new mesh for each set of faces joined through twin
/// half-edges, in the order of each part's first face in the face list. The input is not changed.
///
/// A part holds copies of its faces, in the input's face-list order and with their corner order (so their
/// orientation), on copies of the vertices they use, in the order its faces first use them; its twins are linked
/// (`meshTwin`). Faces that touch only at a vertex lie in different parts, each with its own copy of the vertex.
/// Vertices that no face uses appear in no part, and a mesh without faces gives no part. Linear in the mesh, plus
/// n log n in each part's half-edges for the twin linking.
///
/// The reference is released before the call returns; the caller's own references keep the input alive.
/// @throws std::invalid_argument if `mesh` is null
KPGEOM_API std::vector<kp::Reference<TopoMesh>> meshSplit(kp::Reference<TopoMesh> mesh);

} // namespace kpGeom
