/*
 * Builds triangle meshes of simple surfaces: disks, rectangles, a rectangle with a corner cut out,
 * cuboids, spheres, annular arcs and convex polygons. A builder that fills a caller's mesh blanks
 * it first, then writes vertices, normals and triangles, with texture coordinates where the shape
 * has them or the caller asks. The triangle order has to agree with the normals written beside it,
 * so a change to a vertex layout must be carried through to the indices. The annular arc splits
 * this work: construction sets up the connectivity, and the update function places the vertices
 * and can be called again for new radii or angles.
 */
#include <kpGeom/core/SurfacePrimitives.h>

#include "ShapeBuilding.h"

#include <kpMesh/MeshModification.h>

#include <cmath>
#include <numbers>

namespace kpGeom {

namespace {

void fillNormals(CompactMesh& mesh, const MeshNormal& normal)
{
    MeshNormal* normals = mesh.allocNormalArray();
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        normals[v] = normal;
}

/// Writes the triangles (apex, first + k, first + k + 1) for k = 0 to count - 1 from triangle `at` on.
void writeFan(MeshTriangle* triangles, int at, int apex, int first, int count)
{
    // The fan reads vertices first to first + count, one more than it has triangles.
    for (int k = 0; k < count; ++k)
        triangles[at + k] = {apex, first + k, first + k + 1};
}

/// The corner values of a two-by-two layout: entry k & 1 of one range and entry (k >> 1) & 1 of the other.
MeshUV cornerOf(const float u[2], const float v[2], int k)
{
    return {u[k & 1], v[(k >> 1) & 1]};
}

constexpr float unitRange[2] = {0.0f, 1.0f};

} // namespace

void addUniformNormals(CompactMesh& mesh, const kpLinear::Vector& v)
{
    MeshNormal normal;
    normal.set(kpLinear::Normal(v));
    fillNormals(mesh, normal);
}

void constructDisk(const kpLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh)
{
    // The centre is vertex 0, and the rim follows from vertex 1.
    const shape::AxisPlane plane = shape::startRing(centre, radius, axis, n, 1, mesh, "constructDisk");
    mesh.getVertices()[0].set(float(centre.x), float(centre.y), float(centre.z));
    mesh.getUVs()[0] = {0.5f, 0.5f};
    fillNormals(mesh, plane.normal());

    mesh.resizeTriangleArray(n);
    // The fan covers the rim from vertex 1 to n, and the last triangle joins n back to 1. With n =
    // 4 these are (0, 1, 2), (0, 2, 3), (0, 3, 4) and (0, 4, 1).
    writeFan(mesh.getTriangles(), 0, 0, 1, n - 1);
    mesh.getTriangles()[n - 1] = {0, n, 1};
}

void constructRectangle(const kpLinear::ParamPlane& plane, CompactMesh& mesh)
{
    static constexpr float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    shape::startShape(mesh, 4);
    MeshVertex* vertices = mesh.getVertices();
    MeshUV* uvs = mesh.allocUVArray();
    for (int k = 0; k < 4; ++k) {
        vertices[k].set(plane.eval(corners[k][0], corners[k][1]));
        uvs[k] = {corners[k][0], corners[k][1]};
    }
    MeshNormal normal;
    normal.set(plane.normal());
    fillNormals(mesh, normal);
    mesh.resizeTriangleArray(2);
    mesh.getTriangles()[0] = {0, 1, 2};
    mesh.getTriangles()[1] = {2, 3, 0};
}

void constructRectangle(const float r1[2], const float r2[2], float height, int axis, CompactMesh& mesh, bool uvs,
    const float uRange[2], const float vRange[2])
{
    // The first range runs along the axis after `axis` and the second along the one after that,
    // cyclically. For axis 1 that makes r1 a range of z and r2 a range of x.
    const shape::AxisPlane plane(axis, "constructRectangle");
    shape::startShape(mesh, 4);
    MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < 4; ++k) {
        // Corners 0 to 3 are (low, low), (high, low), (low, high) and (high, high), row by row and
        // not around the rim. The texture loop below uses the same order, so each corner meets its
        // own coordinates.
        const MeshUV corner = cornerOf(r1, r2, k);
        vertices[k][plane.first] = corner.u;
        vertices[k][plane.second] = corner.v;
        vertices[k][plane.axis] = height;
    }
    if (uvs) {
        MeshUV* texture = mesh.allocUVArray();
        for (int k = 0; k < 4; ++k)
            texture[k] = cornerOf(uRange, vRange, k);
    }
    fillNormals(mesh, plane.normal());
    mesh.resizeTriangleArray(2);
    // The triangles share the diagonal from 1 to 2 and both turn counter-clockwise about +axis as
    // long as both ranges ascend. Reversing one range would turn the winding against the normals.
    mesh.getTriangles()[0] = {0, 1, 2};
    mesh.getTriangles()[1] = {3, 2, 1};
}

void constructRectangle(const float r1[2], const float r2[2], float height, int axis, CompactMesh& mesh, bool uvs)
{
    constructRectangle(r1, r2, height, axis, mesh, uvs, unitRange, unitRange);
}

void constructSquare(const float r[2], float height, int axis, CompactMesh& mesh, bool uvs)
{
    constructRectangle(r, r, height, axis, mesh, uvs, unitRange, unitRange);
}

void constructRectangularCorner(const float x[2], const float y[2], const float c[2], CompactMesh& mesh, bool uvs,
    const float uRange[2], const float vRange[2])
{
    shape::startShape(mesh, 6);
    // The outline runs counter-clockwise around the rectangle without its lower left part, from
    // x[0], y[0] to the cut c. Vertex 5 is the inward corner at the cut itself.
    const float corners[6][2] = {{c[0], y[0]}, {x[1], y[0]}, {x[1], y[1]}, {x[0], y[1]}, {x[0], c[1]}, {c[0], c[1]}};
    MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < 6; ++k)
        vertices[k].set(corners[k][0], corners[k][1], 0.0f);
    if (uvs) {
        // The texture coordinates of the cut, where the ranges map x and y linearly.
        const float uc = uRange[0] + (c[0] - x[0]) / (x[1] - x[0]) * (uRange[1] - uRange[0]);
        // With x from 0 to 4, a cut at x = 1 and a u range of 0 to 1, uc is 0.25. The division
        // needs both x and y to span a length other than zero.
        const float vc = vRange[0] + (c[1] - y[0]) / (y[1] - y[0]) * (vRange[1] - vRange[0]);
        const MeshUV texture[6] = {{uc, vRange[0]}, {uRange[1], vRange[0]}, {uRange[1], vRange[1]},
            {uRange[0], vRange[1]}, {uRange[0], vc}, {uc, vc}};
        MeshUV* uvArray = mesh.allocUVArray();
        for (int k = 0; k < 6; ++k)
            uvArray[k] = texture[k];
    }
    fillNormals(mesh, {0, 0, 1});
    mesh.resizeTriangleArray(4);
    // The fan must start at the inward corner 5, from which the whole L shape is visible; from
    // another corner such as 0, triangles would reach into the cut.
    writeFan(mesh.getTriangles(), 0, 5, 0, 4);
}

void constructRectangularCorner(const float x[2], const float y[2], const float c[2], CompactMesh& mesh, bool uvs)
{
    constructRectangularCorner(x, y, c, mesh, uvs, unitRange, unitRange);
}

// Every corner of the box is stored three times, once for each face that meets there, so that each
// copy can carry the flat normal of its face.
void constructCuboid(const float ranges[3][2], CompactMesh& mesh)
{
    // Bit 0 of a code picks the upper x, bit 1 the upper y, bit 2 the upper z; four corners to a face, the
    // faces +x, -x, +y, -y, +z, -z.
    static constexpr int codes[24] = {1, 5, 3, 7, 4, 0, 6, 2, 2, 3, 6, 7, 4, 5, 0, 1, 5, 4, 7, 6, 0, 1, 2, 3};
    static constexpr MeshNormal faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    shape::startShape(mesh, 24);
    MeshVertex* vertices = mesh.getVertices();
    MeshNormal* normals = mesh.allocNormalArray();
    for (int k = 0; k < 24; ++k) {
        // Code 5 is binary 101, the corner at upper x, lower y and upper z.
        const int b = codes[k];
        vertices[k].set(ranges[0][b & 1], ranges[1][(b >> 1) & 1], ranges[2][(b >> 2) & 1]);
        normals[k] = faceNormals[k / 4];
    }
    mesh.resizeTriangleArray(12);
    MeshTriangle* triangles = mesh.getTriangles();
    for (int face = 0; face < 6; ++face) {
        const int f = 4 * face;
        // One index pattern serves all six faces because the codes list each face's corners in an
        // order that makes it wind outward. Reordering the codes of a face can turn it inside out.
        triangles[2 * face] = {f + 2, f + 1, f};
        triangles[2 * face + 1] = {f + 1, f + 2, f + 3};
    }
}

void constructCube(const float v[2], CompactMesh& mesh)
{
    const float ranges[3][2] = {{v[0], v[1]}, {v[0], v[1]}, {v[0], v[1]}};
    constructCuboid(ranges, mesh);
}

void constructSphere(const kpLinear::Point& centre, float radius, int n, CompactMesh& mesh)
{
    const char* const operation = "constructSphere";
    shape::checkSegments(n, operation);
    // This check also keeps 2 * n - 1 on the next line within an int, so it has to come first.
    const int perRing = shape::checkedCount(4.0 * n, operation);
    const int rings = 2 * n - 1;
    const int ringVertices = shape::checkedCount(double(perRing) * rings, operation);
    // Each pole takes perRing triangles and each gap between rings twice that, which adds up to
    // twice the ring vertices. For n = 2 there are 8 vertices on each of 3 rings, so 26 vertices
    // with the poles and 48 triangles.
    const int numTriangles = shape::checkedCount(2.0 * ringVertices, operation);
    shape::startShape(mesh, shape::checkedCount(ringVertices + 2.0, operation));
    mesh.resizeTriangleArray(numTriangles);
    MeshVertex* vertices = mesh.getVertices();
    MeshNormal* normals = mesh.allocNormalArray();

    const float cx = float(centre.x);
    const float cy = float(centre.y);
    const float cz = float(centre.z);
    vertices[0].set(cx, cy, float(centre.z + radius));
    normals[0] = {0, 0, 1};
    vertices[1].set(cx, cy, float(centre.z - radius));
    normals[1] = {0, 0, -1};

    // Polar angle and azimuth advance by the same step, added up in double.
    const double delta = std::numbers::pi / double(float(n) + float(n));
    // Rings count from 1 and their vertices follow the two poles. Adding perRing before the
    // remainder lets j - 1 wrap at j = 0: with 4 per ring, vertexOf(1, -1) is 5, the last vertex
    // of ring 1.
    const auto vertexOf = [&](int ring, int j) { return 2 + (ring - 1) * perRing + (j + perRing) % perRing; };
    double theta = 0;
    for (int ring = 1; ring <= rings; ++ring) {
        theta += delta;
        double phi = 0;
        for (int j = 0; j < perRing; ++j, phi += delta) {
            // The azimuth starts at +y and turns toward +x, clockwise seen from +z. The triangles
            // below go from j to j - 1 at the top pole for that reason; swapping sine and cosine
            // here would turn the sphere inside out.
            const MeshNormal normal {
                float(std::sin(phi) * std::sin(theta)), float(std::cos(phi) * std::sin(theta)), float(std::cos(theta))};
            const int v = vertexOf(ring, j);
            normals[v] = normal;
            vertices[v].set(normal.x * radius + cx, normal.y * radius + cy, normal.z * radius + cz);
        }
    }

    MeshTriangle* triangles = mesh.getTriangles();
    int t = 0;
    for (int j = 0; j < perRing; ++j)
        triangles[t++] = {0, vertexOf(1, j), vertexOf(1, j - 1)};
    for (int ring = 1; ring < rings; ++ring)
        for (int j = 0; j < perRing; ++j) {
            triangles[t++] = {vertexOf(ring, j - 1), vertexOf(ring, j), vertexOf(ring + 1, j)};
            triangles[t++] = {vertexOf(ring, j - 1), vertexOf(ring + 1, j), vertexOf(ring + 1, j - 1)};
        }
    for (int j = 0; j < perRing; ++j)
        triangles[t++] = {vertexOf(rings, j), 1, vertexOf(rings, j - 1)};
}

void constructAnnularArc(float r0, float r1, double angle, int n, CompactMesh& mesh)
{
    if (n < 1)
        return;
    const int numVertices = shape::checkedCount(2.0 * n, "constructAnnularArc");
    shape::startShape(mesh, numVertices);
    mesh.allocNormalArray();
    MeshUV* uvs = mesh.allocUVArray();
    // A single pair has no length to spread the texture over.
    const float lastPair = n > 1 ? float(n - 1) : 1.0f;
    for (int k = 0; k < n; ++k) {
        const float u = float(k) / lastPair;
        uvs[2 * k] = {u, 0.0f};
        uvs[2 * k + 1] = {u, 1.0f};
    }
    mesh.resizeTriangleArray(numVertices - 2);
    MeshTriangle* triangles = mesh.getTriangles();
    // Even vertices lie on the r0 side and odd ones on the r1 side, so each step between pairs k
    // and k + 1 is a quad split into two triangles.
    for (int k = 0; k + 1 < n; ++k) {
        triangles[2 * k] = {2 * k, 2 * k + 2, 2 * k + 1};
        triangles[2 * k + 1] = {2 * k + 1, 2 * k + 2, 2 * k + 3};
    }
    updateAnnularArc(r0, r1, angle, mesh);
}

void updateAnnularArc(float r0, float r1, double angle, CompactMesh& mesh)
{
    const int numVertices = mesh.getNumVertices();
    // A mesh without the layout of constructAnnularArc, pairs of vertices joined by two triangles
    // a step, is left as it is. An empty mesh stops here too, since 0 triangles is not -2.
    if (numVertices % 2 != 0 || mesh.getNumTriangles() != numVertices - 2)
        return;
    // A single pair stays at angle 0 instead of dividing by its zero span.
    const float step = numVertices > 2 ? float(angle / (numVertices - 2)) : 0.0f;
    MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < numVertices / 2; ++k) {
        // The step is per vertex, not per pair, hence the factor 2k. Six vertices give a step of
        // angle / 4 and put the three pairs at 0, angle / 2 and angle.
        const double t = double(float(2 * k) * step);
        const double c = std::cos(t);
        const double s = std::sin(t);
        vertices[2 * k].set(float(c * r0), float(s * r0), 0.0f);
        vertices[2 * k + 1].set(float(c * r1), float(s * r1), 0.0f);
    }
    // The connectivity is fixed, so the sign of the angle decides which way the triangles face:
    // with r0 below r1, a positive angle winds them toward -z.
    fillNormals(mesh, {0, 0, angle >= 0 ? -1.0f : 1.0f});

    // The notice goes out last, when positions and normals are both in place.
    MeshModification notice(mesh, MeshModification::positionsMoved);
    notice.normalsModified();
    mesh.modified(notice);
}

kp::Reference<CompactMesh> constructPolygonFromConvexBoundary(const Polyline2d& boundary)
{
    // A closed polyline stores its first vertex again as its last; that copy is no corner of its own.
    const int numCorners = boundary.getNumVertices() - (boundary.getClosed() ? 1 : 0);
    kp::Reference<CompactMesh> mesh(new CompactMesh(numCorners));
    MeshVertex* vertices = mesh->getVertices();
    for (int k = 0; k < numCorners; ++k) {
        const kpLinear::Point2& p = boundary.getVertex(k).point;
        vertices[k].set(float(p.x), float(p.y), 0.0f);
    }
    if (numCorners >= 3) {
        mesh->resizeTriangleArray(numCorners - 2);
        // Fanning from corner 0 covers the polygon only when the boundary is convex, and the
        // winding follows the boundary's own direction. A closed square stores 5 vertices, which
        // leaves 4 corners and the triangles (0, 1, 2) and (0, 2, 3).
        writeFan(mesh->getTriangles(), 0, 0, 1, numCorners - 2);
    }
    return mesh;
}

} // namespace kpGeom
