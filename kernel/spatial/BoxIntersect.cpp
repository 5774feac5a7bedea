#include <kpGeom/kernel/BoxIntersect.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

using kpLinear::PointFlt;
using kpLinear::Vector;
using kpLinear::VectorFlt;

namespace {

// The axes edge × x, edge × y and edge × z: the projection of a point q on the axis of pair (i, j) is
// edge[i] q[j] − edge[j] q[i].
constexpr int edgeAxisPairs[3][2] = {{2, 1}, {0, 2}, {1, 0}};

float projectOnEdgeAxis(const VectorFlt& edge, int i, int j, const VectorFlt& q)
{
    return edge[i] * q[j] - edge[j] * q[i];
}

// The interval of the box [lo, hi] (relative coordinates) on the axis of `edge` and pair (i, j).
void boxOnEdgeAxis(
    const VectorFlt& edge, int i, int j, const VectorFlt& lo, const VectorFlt& hi, float& low, float& high)
{
    const float a = edge[i] * lo[j];
    const float b = edge[i] * hi[j];
    const float c = -edge[j] * lo[i];
    const float d = -edge[j] * hi[i];
    low = std::min(a, b) + std::min(c, d);
    high = std::max(a, b) + std::max(c, d);
}

// Whether [aLow, aHigh] and [bLow, bHigh] share a point; not-a-number shares none.
bool overlap(float aLow, float aHigh, float bLow, float bHigh)
{
    return aLow <= bHigh && bLow <= aHigh;
}

PointFlt point(const float* p)
{
    return PointFlt(p[0], p[1], p[2]);
}

bool isFinite(const PointFlt& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

int intersects(const BoundingBox& box, const kpLinear::Plane& plane)
{
    const kpLinear::Point centre(box.center());
    const Vector half(box.halfDiagonal());
    const kpLinear::Normal& n = plane.normal;
    const double reach = std::abs(n.x()) * half.x + std::abs(n.y()) * half.y + std::abs(n.z()) * half.z;
    const double side = plane.eval(centre);
    if (side - reach > 0)
        return 1;
    if (side + reach < 0)
        return -1;
    return 0;
}

bool intersects(const BoundingBox& box, const Sphere& sphere)
{
    return sphere.radius >= box.distance(PointFlt(sphere.centre));
}

bool intersects(const BoundingBox& box, const float* c0, const float* c1, const float* c2)
{
    const PointFlt a = point(c0);
    const PointFlt b = point(c1);
    const PointFlt c = point(c2);
    if (!isFinite(a) || !isFinite(b) || !isFinite(c))
        return false;
    // Relative to c0 the triangle is (0, e0, e2).
    const VectorFlt e0 = b - a;
    const VectorFlt e1 = c - b;
    const VectorFlt e2 = c - a;
    const VectorFlt lo = box.min - a;
    const VectorFlt hi = box.max - a;

    for (const VectorFlt& edge : {e0, e1, e2}) {
        for (const auto& [i, j] : edgeAxisPairs) {
            const float p1 = projectOnEdgeAxis(edge, i, j, e0);
            const float p2 = projectOnEdgeAxis(edge, i, j, e2);
            float low, high;
            boxOnEdgeAxis(edge, i, j, lo, hi, low, high);
            if (!overlap(std::min({0.0f, p1, p2}), std::max({0.0f, p1, p2}), low, high))
                return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float triLow = std::min({a[axis], b[axis], c[axis]});
        const float triHigh = std::max({a[axis], b[axis], c[axis]});
        if (!overlap(triLow, triHigh, box.min[axis], box.max[axis]))
            return false;
    }
    const VectorFlt n = cross(e0, e1);
    float low = 0;
    float high = 0;
    for (int axis = 0; axis < 3; ++axis) {
        low += std::min(n[axis] * lo[axis], n[axis] * hi[axis]);
        high += std::max(n[axis] * lo[axis], n[axis] * hi[axis]);
    }
    return overlap(low, high, 0, 0);
}

bool intersects(const BoundingBox& box, const float* p0, const float* p1)
{
    const PointFlt a = point(p0);
    const PointFlt b = point(p1);
    if (!isFinite(a) || !isFinite(b))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!overlap(std::min(a[axis], b[axis]), std::max(a[axis], b[axis]), box.min[axis], box.max[axis]))
            return false;
    // Relative to p0 the segment projects to 0 on every axis perpendicular to it.
    const VectorFlt d = b - a;
    const VectorFlt lo = box.min - a;
    const VectorFlt hi = box.max - a;
    for (const auto& [i, j] : edgeAxisPairs) {
        float low, high;
        boxOnEdgeAxis(d, i, j, lo, hi, low, high);
        if (!overlap(low, high, 0, 0))
            return false;
    }
    return true;
}

void project(const BoundingBox& box, const VectorFlt& direction, float& low, float& high)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float atMax = direction[axis] * box.max[axis];
        const float atMin = direction[axis] * box.min[axis];
        const float larger = atMax >= atMin ? atMax : atMin;
        const float smaller = atMax >= atMin ? atMin : atMax;
        low = axis == 0 ? smaller : low + smaller;
        high = axis == 0 ? larger : high + larger;
    }
}

} // namespace kpGeom
