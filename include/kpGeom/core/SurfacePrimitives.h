#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Polyline.h>

// Triangle meshes of simple shapes for the host: disks, rectangles, an L-shaped corner piece, boxes, spheres,
// annular arcs and convex polygons, with normals and texture coordinates where the shape defines them.
//
// Builders into the caller's mesh are meant for an empty one and send no notice. They make the mesh the shape:
// every vertex is new (zero in every channel the builder does not write, unselected) and the mesh keeps no
// triangle, line, strip, fan or polygon of what it held before. Builders that return a reference make a new mesh.
//
// Builders that take an axis a (0, 1 or 2) place the shape in the plane of the coordinates i1 = (a + 1) mod 3 and
// i2 = (a + 2) mod 3, coordinate a constant, and face +a; their normals are the unit vector along +a. Angles run
// from i1 toward i2. Points are stored in float; an angle of k equal steps is the step rounded to float times the
// float k. Triangles are wound counter-clockwise seen from the side they face.

namespace kpGeom {

/// Gives every vertex of `mesh` the normal of `v` made unit (zero when v is zero or not finite), making the
/// normal array first when the mesh has none. Sends no notice.
KPGEOM_API void addUniformNormals(CompactMesh& mesh, const kpLinear::Vector& v);

/// The disk of `radius` around `centre` in the plane of `axis`, as a fan of n triangles around vertex 0, the
/// centre: vertex k (1 to n) at angle 2πk / n, triangles (0, k, k + 1) and last (0, n, 1). Texture coordinates
/// (0.5, 0.5) at the centre and (cos · 0.5 + 0.5, sin · 0.5 + 0.5) on the rim.
/// @throws std::invalid_argument for n < 1 or an axis other than 0, 1 and 2
KPGEOM_API void constructDisk(const kpLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh);

/// The parallelogram of `plane` between the parameters (0, 0) and (1, 1): vertices at (0, 0), (1, 0), (1, 1) and
/// (0, 1), those as texture coordinates, triangles (0, 1, 2) and (2, 3, 0), and the plane's normal on every vertex.
KPGEOM_API void constructRectangle(const kpLinear::ParamPlane& plane, CompactMesh& mesh);

/// The rectangle r1 × r2 in the plane of `axis` at coordinate `height`: vertex k at (r1[k & 1], r2[k >> 1]) in
/// (i1, i2), triangles (0, 1, 2) and (3, 2, 1), facing +axis when both ranges run low to high. With `uvs`, vertex k
/// has the texture coordinate (uRange[k & 1], vRange[k >> 1]).
/// @throws std::invalid_argument for an axis other than 0, 1 and 2
KPGEOM_API void constructRectangle(const float r1[2], const float r2[2], float height, int axis, CompactMesh& mesh,
    bool uvs, const float uRange[2], const float vRange[2]);
/// The same with the texture ranges (0, 1).
KPGEOM_API void constructRectangle(
    const float r1[2], const float r2[2], float height, int axis, CompactMesh& mesh, bool uvs);

/// The rectangle of the range r on both coordinates, with texture ranges (0, 1).
/// @throws std::invalid_argument for an axis other than 0, 1 and 2
KPGEOM_API void constructSquare(const float r[2], float height, int axis, CompactMesh& mesh, bool uvs);

/// The L-shaped hexagon at z = 0 that is left of the rectangle x × y once the block from (x0, y0) to (c0, c1) is cut
/// away: (c0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, c1), (c0, c1), the reflex corner last, as a fan of four triangles
/// from it, facing +z for x0 < c0 < x1 and y0 < c1 < y1. With `uvs`, the texture ranges map linearly onto x and y.
KPGEOM_API void constructRectangularCorner(const float x[2], const float y[2], const float c[2], CompactMesh& mesh,
    bool uvs, const float uRange[2], const float vRange[2]);
/// The same with the texture ranges (0, 1).
KPGEOM_API void constructRectangularCorner(
    const float x[2], const float y[2], const float c[2], CompactMesh& mesh, bool uvs);

/// The box ranges[0] × ranges[1] × ranges[2] with flat faces: four vertices of their own for each face, the faces
/// in the order +x, -x, +y, -y, +z, -z, two triangles each, and each face's unit normal on its vertices. The
/// faces face outward when every range runs low to high; a range given high to low turns them inward, while the
/// normals stay on their axes.
KPGEOM_API void constructCuboid(const float ranges[3][2], CompactMesh& mesh);

/// The cuboid of the range v on all three axes.
KPGEOM_API void constructCube(const float v[2], CompactMesh& mesh);

/// A latitude-longitude sphere of `radius` around `centre`, closed and facing outward, with unit normals:
/// vertex 0 the north pole (+z), vertex 1 the south pole, then 2n - 1 rings of 4n vertices, ring i (1 to 2n - 1)
/// at the polar angle iπ/2n, its vertex j at the azimuth jπ/2n from +y toward +x. 2 + 4n(2n - 1) vertices and
/// 8n(2n - 1) triangles; n = 1 is an octahedron.
/// @throws std::invalid_argument for n < 1, or a sphere of more elements than an int counts
KPGEOM_API void constructSphere(const kpLinear::Point& centre, float radius, int n, CompactMesh& mesh);

/// A strip of 2n - 2 triangles between the arcs of radii r0 and r1 about the z axis, from angle 0 to `angle`, in
/// the plane z = 0: vertices 2k and 2k + 1, at radius r0 and r1, are the pair at angle k · angle / (n - 1), and
/// the texture coordinates are (k / (n - 1), 0) and (k / (n - 1), 1). Positions and normals as
/// `updateAnnularArc`. A single pair (n = 1) lies at angle 0 and has no triangle; n < 1 does nothing.
KPGEOM_API void constructAnnularArc(float r0, float r1, double angle, int n, CompactMesh& mesh);

/// Moves the vertices of a mesh laid out as `constructAnnularArc` makes it (an even vertex count v and v - 2
/// triangles) onto the annular arc of radii r0 and r1 from angle 0 to `angle`, and sets every normal to (0, 0, -1)
/// for an angle of 0 or more and (0, 0, 1) otherwise: the winding normal of the triangles when r1 > r0. Makes the
/// normal array when the mesh has none. Sends a notice of type `positionsMoved` marked `normalsModified`. A mesh
/// of another layout is left alone.
KPGEOM_API void updateAnnularArc(float r0, float r1, double angle, CompactMesh& mesh);

/// A new mesh of the convex polygon `boundary` at z = 0: its vertices in order and the fan (0, k + 1, k + 2). A
/// closed boundary, whose last vertex repeats the first, contributes that vertex once. No triangle for fewer than
/// three distinct corners.
KPGEOM_API kp::Reference<CompactMesh> constructPolygonFromConvexBoundary(const Polyline2d& boundary);

} // namespace kpGeom
