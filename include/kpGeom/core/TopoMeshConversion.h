#pragma once

#include <kp/Export.h>
#include <kp/Map.h>
#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayMap.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>

// New indexed meshes made from a half-edge mesh: the whole of it, a set of its faces, a set of its half-edges as
// lines, or its quadrilaterals as polygons. Each returns a mesh made with `new`, which the caller owns; it has
// positions (narrowed to floats) and what the form says, and no notice is sent. A face becomes the fan (c0, c1,
// c2), (c0, c2, c3), ... of its corners met from its first half-edge, which keeps its winding (a face that is not
// convex gives triangles that fold). Linear in what is converted.

namespace kpGeom {

/// The whole mesh: vertex k is the k-th of the vertex list; the faces' fans follow in face-list order.
KPGEOM_API CompactMesh* meshConvertRep(TopoMesh& mesh);

/// The given faces: vertex k is the k-th distinct corner met when the faces are walked in the set's iteration
/// order, each from its first half-edge; the fans follow in the same order. When `normals` is not empty the mesh
/// gets vertex normals from it (zero for a corner that has none).
KPGEOM_API CompactMesh* meshConvertRep(
    TopoMesh& mesh, kp::map<TopoMeshVertex, kpLinear::Normal>& normals, const kp::unordered_set<TopoMeshFace>& faces);

/// The given faces, without normals.
KPGEOM_API CompactMesh* meshConvertRep(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces);

/// The given half-edges as lines, one per half-edge from its start to its end, in the set's iteration order (both
/// halves of an edge give two lines, one each way); vertex k is the k-th distinct end met. No triangles.
KPGEOM_API CompactMesh* meshConvertRep(TopoMesh& mesh, const kp::unordered_set<TopoMeshEdge>& edges);

/// The quadrilaterals as polygons of four points: vertex k is the k-th of the vertex list, polygon k the k-th face,
/// its corners from its first half-edge. `faceMap` is replaced by polygon k to face k, and `vertexMap` by each
/// vertex to its index, ordered by handle. No triangles.
///
/// @return null, with both maps untouched, when a face has other than four corners
KPGEOM_API CompactMesh* meshConvertRepQuad(
    const TopoMesh& mesh, kp::unordered_map<int, TopoMeshFace>& faceMap, ArrayMap<TopoMeshVertex, int>& vertexMap);

} // namespace kpGeom
