#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshAttributes.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshTypes.h>

// Small services on single triangles and on the triangle list of an indexed mesh: the edges as line pairs, boxes,
// closest points, unit normals and barycentric interpolation. Barycentric weights (s, t) give the first corner the
// weight 1 - s - t, the second s and the third t.

namespace kpGeom {

/// Lists every undirected edge of the triangles of `mesh` once, as (smaller vertex, larger vertex), sorted by
/// the first index and then the second.
///
/// `lines` receives a new array that the caller owns and frees with `delete[]`: room for two ints for each of the
/// 3 × (triangle count) sides, of which the first 2 × `numLines` hold the edges. With no triangle, `numLines` is 0
/// and `lines` null. n log n in the triangles.
/// @throws std::length_error when the mesh has more sides than an int counts
KPGEOM_API void meshTrianglesAsLines(const CompactMesh& mesh, int& numLines, int*& lines);

/// The box of one triangle: its first corner, grown along each axis by the second and third. A NaN coordinate
/// of the second or third corner leaves that bound alone.
KPGEOM_API void meshTriBoundingBox(const MeshVertex* vertices, const MeshTriangle& triangle, BoundingBox& box);

/// The boxes of `count` triangles into `boxes[0]` to `boxes[count - 1]`, as `meshTriBoundingBox`. Runs on the
/// calling thread and prints one timing line. Linear.
KPGEOM_API void meshTriBoundingBoxes(
    const MeshVertex* vertices, const MeshTriangle* triangles, int count, BoundingBox* boxes);

/// The point of the closed triangle `triangle` nearest `point`, as a coordinate on that triangle
/// (`MeshCoord::project`). `coordinates` holds three floats per vertex and `triangles` three indices per
/// triangle. The empty coordinate for a negative triangle or a coordinate that is not finite.
KPGEOM_API MeshCoord meshTriClosestPt(
    const float* coordinates, const int* triangles, int triangle, const kpLinear::Point& point);

/// The unit normal of the triangle whose corners are the vertices `corners[0]`, `corners[1]` and `corners[2]` of
/// `coordinates` (three floats per vertex), counter-clockwise corners facing the viewer; (0, 0, 1) for a triangle
/// without area. Computed in double.
KPGEOM_API kpLinear::Normal meshTriNormal(const float* coordinates, const int* corners);

/// The texture coordinate at (s, t) in triangle `triangle` of `mesh`: (1 - s - t) × corner 0 + s × corner 1 + t ×
/// corner 2, in float; (0, 0) when the mesh has no texture coordinates.
/// @throws std::invalid_argument if `triangle` is not a triangle of `mesh`
KPGEOM_API void meshInterpolate(const CompactMesh& mesh, int triangle, float s, float t, MeshUV& uv);

/// Writes into element `destinationVertex` of `destination` the values of `source` at (s, t) in the triangle of
/// the vertices a, b and c: component j becomes s × b + (1 - s - t) × a + t × c, in float, for each of the source's
/// components. The destination's further components are left alone.
/// @throws std::invalid_argument if a, b or c is not an element of `source`, `destinationVertex` is not one of
///         `destination`, or `destination` has fewer components than `source`
KPGEOM_API void meshInterpolate(const MeshAttributes& source, int a, int b, int c, float s, float t,
    MeshAttributes& destination, int destinationVertex);

} // namespace kpGeom
