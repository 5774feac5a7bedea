#pragma once

// Carrying every array of a mesh through a renumbering. Every edit that deletes, merges, reorders or copies
// vertices or triangles goes through these, so that the mesh stays whole (see `CompactMesh`): the edit decides
// the new numbering, these move the data.
//
// A map is old to new: entry i is the new index of old index i, negative when i is deleted. Its size is the old
// count, and every entry is below the new count. Several old indices may share one new index (vertices that
// merge); the highest of them gives the new element its values. A new index that no old one reaches starts as
// zero. Maps and vertex indices are checked on entry: a mistake throws std::invalid_argument before anything is
// changed. Each helper is linear in the arrays it moves.

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointMesh.h>
#include <kpMesh/Remap.h>

#include <span>

namespace kpGeom {

/// Gathers every channel and the vertex selection of `mesh` through `vertexMap` into `newCount` vertices: new
/// vertex `vertexMap[i]` takes the values of old vertex i. Index arrays are not touched; on a `CompactMesh` use
/// `renumberVertices`, which does both.
KPGEOM_API void gatherVertices(PointMesh& mesh, std::span<const int> vertexMap, int newCount);

/// Renumbers every index array of `mesh` through `vertexMap` into vertices below `newCount`, leaving the channels
/// alone: triangles, lines, line strips, strips, fans and polygons. What loses a vertex goes: a triangle with a
/// deleted corner (its triangle normal and selection bit with it), a line with a deleted end, and every strip,
/// fan and polygon that lost a point; a line strip is cut at its deleted points into the pieces of two points or
/// more. An index outside the map counts as deleted. The mesh is whole again once its vertex count is
/// `newCount` (after `gatherVertices`, say).
///
/// @param triangleMap when not null, receives the map of the triangles (the identity when none went)
KPGEOM_API void renumberIndexArrays(
    CompactMesh& mesh, std::span<const int> vertexMap, int newCount, Remap* triangleMap = nullptr);

/// Renumbers the vertices of `mesh` into `newCount` vertices: the channels and the vertex selection as
/// `gatherVertices`, the index arrays as `renumberIndexArrays`.
KPGEOM_API void renumberVertices(
    CompactMesh& mesh, std::span<const int> vertexMap, int newCount, Remap* triangleMap = nullptr);
/// The same with the map's entries and range.
KPGEOM_API void renumberVertices(CompactMesh& mesh, const Remap& vertexMap, Remap* triangleMap = nullptr);

/// Renumbers the triangles of `mesh` into `newCount` triangles: new triangle `triangleMap[i]` is old triangle i,
/// with its triangle normal and its selection bit. Strips and fans that stand for a triangle the mesh no longer
/// has are dropped (`dropStaleStripsAndFans`).
KPGEOM_API void renumberTriangles(CompactMesh& mesh, std::span<const int> triangleMap, int newCount);
/// The same with the map's entries and range.
KPGEOM_API void renumberTriangles(CompactMesh& mesh, const Remap& triangleMap);

/// Gives vertex `to` the values of vertex `from` in every channel, and its selection bit.
/// @throws std::invalid_argument if either is not a vertex of the mesh
KPGEOM_API void copyVertex(PointMesh& mesh, int from, int to);

/// Appends a copy of vertex `from`, every channel and the selection bit, and returns its index.
/// @throws std::invalid_argument if `from` is not a vertex of the mesh
KPGEOM_API int appendVertexCopy(PointMesh& mesh, int from);

/// Appends one copy of each listed vertex, in list order, and returns the index of the first copy. Linear in the
/// list and the channels' width.
/// @throws std::invalid_argument if a listed index is not a vertex of the mesh; nothing is then appended
KPGEOM_API int appendVertexCopies(PointMesh& mesh, std::span<const int> sources);

/// Drops every triangle strip and fan that stands for a triangle the mesh does not have, with its corners in the
/// same cyclic order. Degenerate triangles of a strip (two equal points), which join strips, are not asked for.
/// For edits that rewrite triangles directly. n log n in the triangles; nothing when there are no strips or fans.
///
/// @return the number of strips and fans dropped
KPGEOM_API int dropStaleStripsAndFans(CompactMesh& mesh);

} // namespace kpGeom
