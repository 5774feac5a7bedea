#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Line.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshSequence.h>

// Picking on screen: which triangle the pick ray through a pixel hits first, and where. Every vertex is first
// projected with the caller's projection matrix (row vector on the left, then divided by W) and placed against a
// pixel window around the click; triangles that lie entirely beyond one side of the window are never tested,
// and when all vertices lie beyond one side nothing is. A vertex at or behind the eye (W <= 0, or W not a
// number) has no place on the screen, so it never lets a triangle be skipped.
//
// The result is the hit with the smallest ray parameter t >= `kpLinear::epsilonTol` (a ray starting on a
// triangle does not hit it), weights (1 - u - v, u, v) on the triangle's corners 0, 1, 2; among equal t the
// lowest triangle index; the same on any thread count. A miss is the empty coordinate (triangle -1). A triangle
// with corner 0 equal to corner 1, or corner 1 equal to corner 2, is never hit; a ray with a zero direction hits
// nothing. Both passes are linear and run on the shared pool from 10000 vertices (or triangles) on, else on the
// calling thread. The arrays must stay unchanged during the call; indices are not checked.
//
// A `kpLinear::Line` ray is tested in single precision (`intersectRayTriangle`, its origin rounded to floats); a
// `kpLinear::ParamLine` ray by the signs of the line against the edges (`checkRayTriangle`). Either way t is the
// distance from the ray's origin.

namespace kpGeom {

/// The window [-1, 1] x [-1, 1].
KPGEOM_API MeshCoord meshRayIntersectScreen(
    const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, const kpLinear::Line& ray);
/// The window [x - radius, x + radius] x [y - radius, y + radius].
KPGEOM_API MeshCoord meshRayIntersectScreen(
    const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::Line& ray);
KPGEOM_API MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, int x, int y,
    int radius, const kpLinear::ParamLine& ray);

/// The same over `numVertices` xyz triples and `numTriangles` index triples.
KPGEOM_API MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles,
    int numTriangles, const kpLinear::ProjMatrixFlt& m, const kpLinear::Line& ray);
KPGEOM_API MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles,
    int numTriangles, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::Line& ray);
KPGEOM_API MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles,
    int numTriangles, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::ParamLine& ray);

/// Over the triangles of 16-bit strips (triangle indices count through all strips); vertex i is the three floats
/// from `stride` * i. `distance` gets the hit's t, the largest double after a miss.
KPGEOM_API MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, int stride,
    const MeshSequenceShort& strips, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius,
    const kpLinear::ParamLine& ray, double& distance);

/// Many rays in one pass over the strips, on the calling thread, with the window [xMin, xMax] x [yMin, yMax]:
/// `distances` and `coords` get one entry per ray (the largest double and the empty coordinate after a miss).
/// Costs triangles x rays ray tests for the triangles not skipped.
KPGEOM_API void meshRayIntersectScreen(const float* vertices, int numVertices, int stride,
    const MeshSequenceShort& strips, const kpLinear::ProjMatrix& m, float xMin, float xMax, float yMin, float yMax,
    const kp::vector<kpLinear::ParamLine>& rays, kp::vector<double>& distances, kp::vector<MeshCoord>& coords);

/// The 2D image of every vertex under the affine matrix (points on the left, row 3 the translation), in single
/// precision: two floats per vertex in a new array owned by the caller (delete[]). Runs on the shared pool; prints
/// one timing line on the debug channel.
KPGEOM_API float* meshOrthoProj(const CompactMesh& mesh, const kpLinear::AffineMatrixFlt& m);

} // namespace kpGeom
