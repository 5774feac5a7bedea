#pragma once

#include <kp/Export.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>

// The connected pieces of a mesh.

namespace kpGeom {

/// Counts the connected components of an indexed mesh: two triangles belong to one component when they share a
/// vertex, directly or through a chain of such triangles. Components are numbered 0, 1, 2, ... in ascending order
/// of their lowest triangle index. Vertices that no triangle uses form no component.
///
/// With `vertexLabels`, that array is resized to the vertex count and entry v receives the number of the component
/// whose triangles use v, or -1 for a vertex that no triangle uses.
///
/// `adjTris` must be the table of `mesh` as it is now. Linear: every triangle's corner lists are read at most
/// twice, with one bit and one stack entry per triangle.
/// @return the number of components
/// @throws std::invalid_argument if `adjTris` has another vertex count than `mesh`
KPGEOM_API int meshComponents(const CompactMesh& mesh, const MeshAdjTris& adjTris, Array<int>* vertexLabels);

/// Counts the connected components of a half-edge mesh: two faces belong to one component when a pair of twin
/// half-edges joins them, that is, when they share an edge. Faces that share only a vertex lie in different
/// components. Components are counted in the order of their first face in the mesh's face list.
///
/// Linear in the half-edges, with one hash lookup per twin.
/// @return the number of components
KPGEOM_API int meshComponents(const TopoMesh& mesh);

} // namespace kpGeom
