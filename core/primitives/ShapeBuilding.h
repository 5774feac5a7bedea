#pragma once

// What the builders of simple shapes share: a blank mesh to fill, the plane of an axis, points on a circle in it,
// and the checks of their sizes.

#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshTypes.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace kpGeom::shape {

/// Makes `mesh` a blank of `numVertices` vertices for a builder to fill: every vertex new, so zero in every
/// channel and unselected, and no triangle, line, line strip, strip, fan or polygon. The channels and the
/// triangle normals stay in the mesh, zero. On an empty mesh, the builders' intended target, this only sizes
/// the vertices; on any other it keeps the mesh whole, since nothing of the old shape is left to point at the
/// new vertices.
inline void startShape(CompactMesh& mesh, int numVertices)
{
    mesh.resizeVertexArray(0);
    mesh.resizeVertexArray(numVertices);
    mesh.resizeTriangleArray(0);
    mesh.resizeLineArray(0);
    mesh.resizeLineStripArrays(0, 0);
    mesh.resizeTriStripArrays(0, 0);
    mesh.resizeTriFanArrays(0, 0);
    mesh.resizePolyArrays(0, 0);
}

/// A count of elements computed from a caller's sizes, checked to fit an int.
inline int checkedCount(double count, const char* operation)
{
    if (!(count >= 0 && count <= INT_MAX))
        throw std::invalid_argument(std::string(operation) + ": the shape would have " + std::to_string(count) +
            " elements, more than an int counts");
    return static_cast<int>(count);
}

/// Requires a segment count of at least 1.
inline void checkSegments(int n, const char* operation)
{
    if (n < 1)
        throw std::invalid_argument(
            std::string(operation) + ": the segment count " + std::to_string(n) + " is below 1");
}

/// The plane across an axis: coordinate `axis` stays constant, and angles run from coordinate `first` toward
/// coordinate `second`, so that the winding normal of a counter-clockwise turn is +axis.
struct AxisPlane {
    int axis;
    int first;
    int second;

    AxisPlane(int a, const char* operation) : axis(a), first((a + 1) % 3), second((a + 2) % 3)
    {
        if (a < 0 || a > 2)
            throw std::invalid_argument(std::string(operation) + ": axis " + std::to_string(a) + " is not 0, 1 or 2");
    }

    /// The unit normal along +axis.
    MeshNormal normal() const
    {
        MeshNormal n {0, 0, 0};
        n[axis] = 1;
        return n;
    }
};

/// Points at an angle on a circle in the plane of an axis, in float: the cosine and sine (times the radius)
/// rounded to float, then the float centre added.
class Circle {
public:
    Circle(const kpLinear::Point& centre, float radius, const AxisPlane& plane)
        : centre_ {float(centre.x), float(centre.y), float(centre.z)}, radius_(radius), plane_(plane)
    {
    }

    MeshVertex at(double angle) const
    {
        MeshVertex v = centre_;
        v[plane_.first] = float(std::cos(angle) * radius_) + centre_[plane_.first];
        v[plane_.second] = float(std::sin(angle) * radius_) + centre_[plane_.second];
        return v;
    }

    /// The texture coordinate of the point at that angle on the unit disk's texture: the centre at (0.5, 0.5).
    static MeshUV uvAt(double angle)
    {
        return {float(std::cos(angle)) * 0.5f + 0.5f, float(std::sin(angle)) * 0.5f + 0.5f};
    }

private:
    MeshVertex centre_;
    float radius_;
    AxisPlane plane_;
};

/// Angle k of equal steps: the step rounded to float and multiplied by the float index, then widened.
inline double steppedAngle(float step, int k)
{
    return double(step * float(k));
}

/// Makes `mesh` a blank of n + 1 vertices (`startShape`) with texture coordinates, and puts n points of the circle
/// of `radius` about `centre` across `axis` on vertices `first` to `first` + n - 1: vertex i at angle i of n equal
/// steps, with its place on the unit disk's texture. The one vertex left is the caller's. Checks the axis first,
/// then the segment count n.
inline AxisPlane startRing(
    const kpLinear::Point& centre, float radius, int axis, int n, int first, CompactMesh& mesh, const char* operation)
{
    const AxisPlane plane(axis, operation);
    checkSegments(n, operation);
    startShape(mesh, checkedCount(n + 1.0, operation));
    const Circle circle(centre, radius, plane);
    const float step = float(2 * std::numbers::pi / n);
    MeshVertex* vertices = mesh.getVertices();
    MeshUV* uvs = mesh.allocUVArray();
    for (int i = first; i < first + n; ++i) {
        const double angle = steppedAngle(step, i);
        vertices[i] = circle.at(angle);
        uvs[i] = Circle::uvAt(angle);
    }
    return plane;
}

} // namespace kpGeom::shape
