#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointMesh.h>

// Vertex and triangle normals of an indexed mesh, and the normalisation of arrays of float triples.
//
// A triangle's normal is its unit normal (b - a) × (c - a) made unit, in double, or (0, 0, 1) when it has no area.
// A vector is normalised in single precision, with one root and one division in double: one whose squared length
// is not above `kpLinear::epsilon2Tol`, or that is not finite, becomes (0, 0, 1).

namespace kpGeom {

/// Gives `mesh` vertex normals computed from its triangles: each vertex the sum of the normals of the triangles
/// it is a corner of, each counted once per corner whatever its size or angle, normalised. A vertex of no
/// triangle, or whose triangles' normals cancel, gets (0, 0, 1). The normals are marked computed and the mesh
/// sends a `dataChanged` notice with `normalsModified`; a mesh without vertices is left alone.
/// The sums are taken in triangle order, so the result is the same on any pool size. Linear.
KPGEOM_API void meshComputeNormals(CompactMesh& mesh);

/// Gives `mesh` one normal per triangle and sends a `dataChanged` notice with `triangleNormalsModified`; their
/// computed mark is left as it was. A mesh without triangles is left alone. Linear.
KPGEOM_API void meshComputeTriangleNormals(CompactMesh& mesh);

/// Normalises the vertex normals of `mesh` in place and sends a `dataChanged` notice with `normalsModified`.
/// @throws std::invalid_argument if the mesh has no normals
KPGEOM_API void meshNormalize(PointMesh& mesh);

/// Normalises `count` float triples of `data` in place. Nothing for a null array or a count below 1. Split over
/// asynchronous tasks, one per 10,000 vectors up to the shared pool's thread count; each vector is normalised
/// alone, so the split changes nothing. Linear.
KPGEOM_API void meshNormalize(float* data, int count);

} // namespace kpGeom
