/*
 * Builds line meshes: segments, an infinite line, strips through points, arcs, circles and the
 * edges of a box. Builders that take a mesh first blank it through the shape helpers and then fill
 * in vertices and connectivity, so the old shape is lost; the others return a new mesh. Segments,
 * arcs and the infinite line are stored as separate lines of two indices, the rest as line strips.
 */
#include <kpGeom/core/LinePrimitives.h>

#include "ShapeBuilding.h"

#include <kpMesh/MeshRenumber.h>

#include <cmath>
#include <numbers>

namespace kpGeom {

namespace {

/// Writes the single line strip 0, 1, ..., count - 1 into the line strips of `mesh`, then `closingPoint` when it
/// is not negative.
void writeLineStrip(CompactMesh& mesh, int count, int closingPoint)
{
    // The closing point adds an index, not a vertex: count 3 with closing point 0 gives the strip
    // 0, 1, 2, 0 of length 4.
    const int numPoints = closingPoint >= 0 ? count + 1 : count;
    mesh.resizeLineStripArrays(numPoints, 1);
    MeshSequence& strips = mesh.getLineStrips();
    Array<int>& points = strips.writePoints();
    for (int k = 0; k < count; ++k)
        points[k] = k;
    if (closingPoint >= 0)
        points[count] = closingPoint;
    strips.writeLengths()[0] = numPoints;
}

template <class P> kp::Reference<CompactMesh> lineStripThrough(const kp::vector<P>& points, bool closed)
{
    // Fewer than two points make no line, and the caller gets a null reference instead of a mesh.
    const int count = points.size();
    if (count < 2)
        return nullptr;
    kp::Reference<CompactMesh> mesh(new CompactMesh(closed ? count + 1 : count));
    MeshVertex* vertices = mesh->getVertices();
    for (int k = 0; k < count; ++k) {
        const P& p = points[k];
        if constexpr (P::dimension == 2)
            vertices[k].set(float(p.x), float(p.y), 0.0f);
        else
            vertices[k].set(float(p.x), float(p.y), float(p.z));
    }
    if (closed)
        copyVertex(*mesh, 0, count);
    writeLineStrip(*mesh, count, closed ? 0 : -1);
    return mesh;
}

} // namespace

void constructLineSegment(const kpLinear::Point& p0, const kpLinear::Point& p1, CompactMesh& mesh)
{
    shape::startShape(mesh, 2);
    mesh.getVertices()[0].set(p0);
    mesh.getVertices()[1].set(p1);
    mesh.resizeLineArray(1);
    mesh.getLines()[0] = {0, 1};
}

void constructLineSegment(const kpLinear::ParamLine& line, CompactMesh& mesh, float t0, float t1)
{
    // The ends lie at parameters 0 and 1 of the line whatever t0 and t1 are; those two values are
    // only stored in the "T" channel.
    constructLineSegment(line.origin, line.origin + line.direction, mesh);
    float* t = mesh.allocAttributes("T", 1).asFloat();
    t[0] = t0;
    t[1] = t1;
}

kp::Reference<CompactMesh> constructInfiniteLine(const kpLinear::Line& line)
{
    kp::Reference<CompactMesh> mesh(new CompactMesh(3));
    MeshVertex* vertices = mesh->getVertices();
    const kpLinear::Vector& direction = line.direction;
    // The outer vertices hold directions, not positions, and mean points at infinity only together
    // with their weight of 0 below. Both lines meet at the origin vertex, which is the one finite
    // point.
    vertices[0].set(kpLinear::Point(-direction));
    vertices[1].set(line.origin);
    vertices[2].set(kpLinear::Point(direction));
    mesh->resizeLineArray(2);
    mesh->getLines()[0] = {0, 1};
    mesh->getLines()[1] = {1, 2};
    // The homogeneous weight: a point has 1, a direction 0 (vertex 2 keeps the zero of a new channel).
    float* w = mesh->allocAttributes("W", 1).asFloat();
    w[0] = 0.0f;
    w[1] = 1.0f;
    return mesh;
}

kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point2>& points, bool closed)
{
    return lineStripThrough(points, closed);
}

kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point2Flt>& points, bool closed)
{
    return lineStripThrough(points, closed);
}

kp::Reference<CompactMesh> constructLineStrip(const kp::vector<kpLinear::Point>& points, bool closed)
{
    return lineStripThrough(points, closed);
}

void constructArc(
    const kpLinear::Point& centre, float radius, float start, float end, int axis, int perHalfTurn, CompactMesh& mesh)
{
    const char* const operation = "constructArc";
    const shape::AxisPlane plane(axis, operation);
    if (!std::isfinite(start) || !std::isfinite(end) || end < start)
        throw std::invalid_argument(
            "constructArc: the angles " + std::to_string(start) + " to " + std::to_string(end) + " are no arc");
    if (perHalfTurn < 0)
        throw std::invalid_argument(
            "constructArc: the steps per half-turn, " + std::to_string(perHalfTurn) + ", are negative");

    // The step count is rounded down and the steps then stretched to fill the span. An angle of 1
    // at 10 steps per half-turn gives 3.18, so 3 steps of a third each.
    const double span = double(end) - double(start);
    const double steps = std::trunc(span / std::numbers::pi * perHalfTurn);
    // The vertex count, one more than the steps, is what has to fit an int, and it is checked
    // before the mesh is blanked. A span shorter than one step gives s = 0: a single vertex at the
    // end angle and no lines.
    const int s = shape::checkedCount(steps + 1, operation) - 1;
    shape::startShape(mesh, s + 1);
    const shape::Circle circle(centre, radius, plane);
    const float step = s > 0 ? float(span / s) : 0.0f;
    MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < s; ++k)
        vertices[k] = circle.at(double(start + step * float(k)));
    // The last vertex at the end itself, not at the sum of rounded steps.
    vertices[s] = circle.at(double(end));

    mesh.resizeLineArray(s);
    for (int k = 0; k < s; ++k)
        mesh.getLines()[k] = {k, k + 1};
}

void constructCircle(const kpLinear::Point& centre, float radius, int axis, int n, CompactMesh& mesh)
{
    // The ring fills vertices 0 to n - 1 and leaves vertex n free for the copy that closes the
    // circle. With n = 4 the strip is 0, 1, 2, 3, 4, where 4 lies on 0.
    shape::startRing(centre, radius, axis, n, 0, mesh, "constructCircle");
    // The strip closes on a vertex of its own, so that the texture can run on across the seam.
    copyVertex(mesh, 0, n);
    writeLineStrip(mesh, n + 1, -1);
}

void constructBoxEdgeLineStrips(const BoundingBox& box, CompactMesh& mesh)
{
    // Neighbours in a strip differ in one bit of the corner number, and the twelve pairs are all
    // different, so four strips draw each box edge once. This relies on getPoint numbering the
    // corners with one bit to an axis.
    static constexpr int strips[4][4] = {{0, 1, 5, 7}, {2, 0, 4, 5}, {1, 3, 2, 6}, {3, 7, 6, 4}};
    shape::startShape(mesh, 8);
    for (int i = 0; i < 8; ++i) {
        const kpLinear::PointFlt corner = box.getPoint(i);
        mesh.getVertices()[i].set(corner.x, corner.y, corner.z);
    }
    mesh.resizeLineStripArrays(16, 4);
    MeshSequence& sequence = mesh.getLineStrips();
    Array<int>& points = sequence.writePoints();
    Array<int>& lengths = sequence.writeLengths();
    for (int s = 0; s < 4; ++s) {
        lengths[s] = 4;
        for (int k = 0; k < 4; ++k)
            points[4 * s + k] = strips[s][k];
    }
}

} // namespace kpGeom
