#pragma once

#include <kp/Vector.h>
#include <kpGeom/curves/MeshCollar.h>
#include <kpMesh/TopoMeshPoint.h>

#include <vector>

// The frames of the surface across a path on a half-edge mesh: the rules by which `MeshCollar` turns the points of
// a boundary path or a curve into collar points, and the curvature of the section across the path.

namespace kpGeom::collar {

/// A path on a half-edge mesh, in walking order.
using Path = std::vector<TopoMeshPoint>;

/// Replaces `out` by one collar point per point of the boundary path, walked forward or backward. A vertex at an
/// end of the path takes the frame of the boundary edge the path takes there; elsewhere a vertex blends the inward
/// directions of its two boundary edges, and an edge point blends those of its two ends, taking its own edge's
/// at an end that is a corner for `cornerAngle`.
void boundaryPoints(const Path& path, bool forward, double cornerAngle, kp::vector<MeshCollar::Point>& out);

/// Appends one collar point per point of the curve path: the back normal opposite the mean area-weighted normal of
/// the corners of the point's face, the inward direction on the left of the walking direction.
void curvePoints(const Path& path, kp::vector<MeshCollar::Point>& out);

/// Fills in the curvature of each collar point (built from `path`, pairwise) from the section of the faces nearby
/// by the plane across the path.
void sectionCurvature(const Path& path, kp::vector<MeshCollar::Point>& points);

/// The curvature at the first point of the quadratic curve through it, the middle and the last of the points
/// ordered by their distance from it, repeats dropped; 0 for fewer than three points.
double curvatureOfSection(std::vector<kpLinear::Point> points);

} // namespace kpGeom::collar
