#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Range.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointMesh.h>
#include <kpMesh/TopoMesh.h>
#include <kpString/CString.h>
#include <kpUtil/Transform2d.h>

// Moving meshes and coordinate arrays in place by affine maps (points are rows on the left: x·row0 + y·row1 +
// z·row2 + row3) and texture coordinates by scales and offsets.
//
// Normals go through the inverse transpose of the linear part and are normalised again; under a singular matrix
// they are left as they were. The float-array forms split their points over the shared pool from 10,000 points
// on (below, they run on the calling thread); each point is mapped alone, so the split changes nothing. Every
// form is linear. A float matrix within `kpLinear::epsilonTolFlt` of the identity, and a `Transform2d` whose
// scales are within it of 1 and offsets within it of 0, change nothing and send no notice, except on a half-edge
// mesh, which is always rewritten.

namespace kpGeom {

/// Maps the positions, the vertex normals and the triangle normals of `mesh`, then sends a `positionsMoved` notice
/// marked `normalsModified` and `triangleNormalsModified` for the normals it has.
KPGEOM_API void meshTransform(CompactMesh& mesh, const kpLinear::AffineMatrixFlt& matrix);
/// Maps the positions and the normals of `mesh`, then sends a `positionsMoved` notice, marked `normalsModified`
/// when it has normals.
KPGEOM_API void meshTransform(PointMesh& mesh, const kpLinear::AffineMatrixFlt& matrix);
/// Maps every vertex of `mesh`, in double, and sends a `TopoMeshModification` of type 0.
KPGEOM_API void meshTransform(TopoMesh& mesh, const kpLinear::AffineMatrix& matrix);
/// Maps the vertices of the listed vertices, half-edges (both ends) and faces (every corner), each vertex once
/// however many listed elements touch it, and sends a `TopoMeshModification` of type 0. Null handles are skipped.
KPGEOM_API void meshTransform(
    TopoMesh& mesh, const kp::vector<TopoMeshEntity>& entities, const kpLinear::AffineMatrix& matrix);
/// Maps `count` points of three floats in place. Nothing for a null array or a count below 1.
KPGEOM_API void meshTransform(float* points, int count, const kpLinear::AffineMatrixFlt& matrix);
/// Maps `count` normals of three floats in place by the inverse transpose of the linear part of `matrix` and
/// normalises them (see `meshNormalize`); leaves them as they are when the matrix is singular. No identity
/// short-cut.
KPGEOM_API void meshTransformNormals(float* normals, int count, const kpLinear::AffineMatrixFlt& matrix);

/// Maps the two-float channel `name` of `mesh` by `transform`, then sends a `dataChanged` notice marked
/// `uvsModified` for "uvs", `stsModified` for "sts" and with `vertexAttribsModified` for any other channel. A
/// missing channel, or one without two components, is left alone and nothing is sent.
KPGEOM_API void meshTransform2d(PointMesh& mesh, const kpString::CString& name, const kpUtil::Transform2d& transform);
/// Maps `count` points of two floats in place. Nothing for a null array or a count below 1.
KPGEOM_API void meshTransform2d(float* points, int count, const kpUtil::Transform2d& transform);

/// The transform that maps the range `source` onto `target`, scale first: u' = scaleU · u + offsetU, with the
/// scales the ratios of the target's sizes to the source's (`offsetFirst` is 0).
/// @throws std::invalid_argument if `source` has no width or no height
KPGEOM_API kpUtil::Transform2d changeOfBasis2d(const kpLinear::Range2d& source, const kpLinear::Range2d& target);

} // namespace kpGeom
