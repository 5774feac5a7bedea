#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Line.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>

// Line meshes of simple shapes for the host: segments, infinite lines, strips, arcs, circles and box edges.
//
// Builders into the caller's mesh are meant for an empty one and send no notice. They make the mesh the shape:
// every vertex is new (zero in every channel the builder does not write, unselected) and the mesh keeps no
// triangle, line, strip, fan or polygon of what it held before. Builders that return a reference make a new mesh.
//
// Builders that take an axis a (0, 1 or 2) place the shape in the plane of the coordinates (a + 1) mod 3 and
// (a + 2) mod 3, coordinate a constant: a point at angle t and radius r around a centre c has coordinate
// (a + 1) mod 3 at cos t · r + c, coordinate (a + 2) mod 3 at sin t · r + c. Points are stored in float; an angle
// of k equal steps is the step rounded to float times the float k.

namespace kpGeom {

/// Two vertices, p0 and p1, and the line (0, 1).
KPGEOM_API void constructLineSegment(const kpLinear::Point& p0, const kpLinear::Point& p1, CompactMesh& mesh);

/// Two vertices, the line's origin and origin + direction, the line (0, 1), and a one-float channel "T" that
/// holds t0 on vertex 0 and t1 on vertex 1.
KPGEOM_API void constructLineSegment(const kpLinear::ParamLine& line, CompactMesh& mesh, float t0, float t1);

/// A new mesh of an infinite line in homogeneous form: the vertices minus the direction, the line's point and the
/// direction (each as a point), the lines (0, 1) and (1, 2), and a one-float channel "W" that is 1 on the point
/// and 0 on both directions.
KPGEOM_API kp::Reference<CompactMesh> constructInfiniteLine(const kpLinear::Line& line);

/// A new mesh of one line strip through `points`, in order (z = 0 for points in the plane): vertices 0 to p - 1
/// and the strip 0, 1, ..., p - 1. When `closed`, the strip ends with 0 again, and vertex p is a copy of vertex 0
/// that the strip does not use. Null for fewer than two points.
KPGEOM_API kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point2>& points, bool closed);
KPGEOM_API kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point2Flt>& points, bool closed);
KPGEOM_API kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point>& points, bool closed);

/// The arc of `radius` around `centre` from angle `start` to `end` (radians) in the plane of `axis`, as
/// s = ⌊(end - start) / π · perHalfTurn⌋ lines (k, k + 1): vertex k at start + k (end - start) / s for k below s,
/// and vertex s exactly at `end`. A span too short for one step gives the single vertex at `end`.
/// @throws std::invalid_argument unless start and end are finite with end >= start, perHalfTurn >= 0 and axis is
///         0, 1 or 2, or if the arc would have more vertices than an int counts
KPGEOM_API void constructArc(
    const kpLinear::Point& centre, float radius, float start, float end, int axis, int perHalfTurn, CompactMesh& mesh);

/// The circle of `radius` around `centre` in the plane of `axis` as one closed line strip 0, 1, ..., n of n + 1
/// vertices: vertex k at angle 2πk / n, and vertex n a copy of vertex 0. Texture coordinates place the circle on
/// the unit square's inscribed circle: (cos · 0.5 + 0.5, sin · 0.5 + 0.5). No normals.
/// @throws std::invalid_argument for n < 1 or an axis other than 0, 1 and 2
KPGEOM_API void constructCircle(const kpLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh);

/// The twelve edges of `box` as four line strips of four points over its eight corners, corner i at the
/// maximum x when bit 0 of i is set, the maximum y for bit 1 and the maximum z for bit 2, the minimum otherwise:
/// (0, 1, 5, 7), (2, 0, 4, 5), (1, 3, 2, 6) and (3, 7, 6, 4).
KPGEOM_API void constructBoxEdgeLineStrips(const BoundingBox& box, CompactMesh& mesh);

} // namespace kpGeom
