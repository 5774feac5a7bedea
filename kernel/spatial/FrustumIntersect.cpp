#include <kpGeom/kernel/FrustumIntersect.h>

#include <kpGeom/kernel/Ray.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Tolerances.h>

namespace kpGeom {

using kpLinear::Plane;
using kpLinear::Point;
using kpLinear::PointFlt;

namespace {

// How the eight frustum corners lie against the box on one axis: all below its minimum, all above its maximum.
struct AxisCounts {
    int below = 0;
    int above = 0;
};

bool allCornersBeyondOneBoxFace(const BoundingBox& box, const Frustum& frustum)
{
    AxisCounts counts[3];
    for (const Point& corner : frustum.getCorners()) {
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            const bool below = double(box.min[axis]) > corner[axis];
            const bool above = corner[axis] > double(box.max[axis]);
            counts[axis].below += below;
            counts[axis].above += above;
            inside = inside && !below && !above;
        }
        // A corner inside the box: no face of the box separates.
        if (inside)
            return false;
    }
    for (const AxisCounts& axis : counts)
        if (axis.below == 8 || axis.above == 8)
            return true;
    return false;
}

bool allBoxCornersAbove(const BoundingBox& box, const Plane& plane)
{
    for (int i = 0; i < 8; ++i)
        if (!(dot(plane.normal, Point(box.getPoint(i)) - plane.point) > 0))
            return false;
    return true;
}

// Above the plane by more than `kpLinear::epsilonTol`, or not a number: a point that can be inside no frustum.
bool isAboveOrUndefined(const Point& p, const Plane& plane)
{
    return !(plane.eval(p) <= kpLinear::epsilonTol);
}

PointFlt roundToFloat(const Point& p)
{
    return PointFlt(p);
}

// Where the segment from a along the unit direction `along`, of length `length`, crosses the triangle (p, q, r).
bool segmentCrossesTriangle(const PointFlt& a, const kpLinear::Normal& along, double length, const Point& p,
    const Point& q, const Point& r, PointFlt& hit)
{
    const double direction[3] = {along.x(), along.y(), along.z()};
    const float origin[3] = {a.x, a.y, a.z};
    const PointFlt corners[3] = {roundToFloat(p), roundToFloat(q), roundToFloat(r)};
    double t, u, v;
    if (!intersectRayTriangle(direction, origin, &corners[0].x, &corners[1].x, &corners[2].x, t, u, v))
        return false;
    if (!(t >= 0 && t <= length))
        return false;
    hit = roundToFloat(Point(a) + t * along.vector());
    return true;
}

} // namespace

bool contains(const Frustum& frustum, const Point& p)
{
    for (int face = 0; face < Frustum::numFaces; ++face)
        if (!(frustum.getPlane(face).eval(p) <= 0))
            return false;
    return true;
}

bool pointFrustumIntersect(const Point& p, const Frustum& frustum)
{
    for (int face = 0; face < Frustum::numFaces; ++face)
        if (isAboveOrUndefined(p, frustum.getPlane(face)))
            return false;
    return true;
}

bool intersects(const BoundingBox& box, const Frustum& frustum)
{
    if (allCornersBeyondOneBoxFace(box, frustum))
        return false;
    for (int face = 0; face < Frustum::numFaces; ++face)
        if (allBoxCornersAbove(box, frustum.getPlane(face)))
            return false;
    return true;
}

bool lineFrustumIntersect(const PointFlt& a, const PointFlt& b, const Frustum& frustum, PointFlt& hit)
{
    const Point start(a);
    const Point end(b);
    bool startInside = true;
    bool endInside = true;
    for (int face = 0; face < Frustum::numFaces; ++face) {
        const Plane& plane = frustum.getPlane(face);
        const bool startAbove = isAboveOrUndefined(start, plane);
        const bool endAbove = isAboveOrUndefined(end, plane);
        if (startAbove && endAbove)
            return false;
        startInside = startInside && !startAbove;
        endInside = endInside && !endAbove;
    }
    if (startInside || endInside) {
        hit = startInside ? a : b;
        return true;
    }

    const kpLinear::Normal along(end - start);
    const double length = distance(start, end);
    // Each face as the two triangles of a fan from its first corner.
    for (const auto& corners : Frustum::faceCorners) {
        const Point& first = frustum.getCorner(corners[0]);
        for (int k = 1; k <= 2; ++k) {
            if (segmentCrossesTriangle(
                    a, along, length, first, frustum.getCorner(corners[k]), frustum.getCorner(corners[k + 1]), hit))
                return true;
        }
    }
    return false;
}

bool lineFrustumIntersect(const PointFlt& a, const PointFlt& b, const Frustum& frustum)
{
    PointFlt hit;
    return lineFrustumIntersect(a, b, frustum, hit);
}

} // namespace kpGeom
