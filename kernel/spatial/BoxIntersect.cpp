#include <kpGeom/kernel/BoxIntersect.h>

#include "Float4.h"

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

// Lane by lane, `min(b, a)` of `Float4` is std::min(a, b) and `max(b, a)` is std::max(a, b), also for a NaN and
// for zeros of either sign; std::min({x, y, z}) takes y when y < x, then z when z is less than that.
Float4 minOf(Float4 x, Float4 y, Float4 z)
{
    return min(z, min(y, x));
}

Float4 maxOf(Float4 x, Float4 y, Float4 z)
{
    return max(z, max(y, x));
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
    return TriangleBoxTest(c0, c1, c2).meets(box);
}

TrianglePlaneTest::TrianglePlaneTest(const float* c0, const float* c1, const float* c2)
{
    const VectorFlt n = cross(point(c1) - point(c0), point(c2) - point(c1));
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = c0[axis];
        normal_[axis] = n[axis];
    }
}

bool TrianglePlaneTest::meets(const BoundingBox& box) const
{
    float low = 0;
    float high = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = box.min[axis] - origin_[axis];
        const float hi = box.max[axis] - origin_[axis];
        low += std::min(normal_[axis] * lo, normal_[axis] * hi);
        high += std::max(normal_[axis] * lo, normal_[axis] * hi);
    }
    return overlap(low, high, 0, 0);
}

TriangleBoxTest::TriangleBoxTest(const float* c0, const float* c1, const float* c2)
    : plane_(c0, c1, c2), finite_(isFinite(point(c0)) && isFinite(point(c1)) && isFinite(point(c2)))
{
    if (!finite_)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = c0[axis];
        boxLow_[axis] = std::min({c0[axis], c1[axis], c2[axis]});
        boxHigh_[axis] = std::max({c0[axis], c1[axis], c2[axis]});
        float* edge = edges_[axis].lane;
        edge[0] = c1[axis] - c0[axis];
        edge[1] = c2[axis] - c1[axis];
        edge[2] = c2[axis] - c0[axis];
        edge[3] = 0;
        for (int e = 0; e < 4; ++e)
            minusEdges_[axis].lane[e] = -edge[e];
    }
    // Relative to c0 the triangle is (0, e0, e2).
    const float e0[3] = {edges_[0].lane[0], edges_[1].lane[0], edges_[2].lane[0]};
    const float e2[3] = {edges_[0].lane[2], edges_[1].lane[2], edges_[2].lane[2]};
    const Float4 zero = Float4::broadcast(0);
    for (int k = 0; k < 3; ++k) {
        const auto [i, j] = edgeAxisPairs[k];
        const Float4 edgeI = Float4::load(edges_[i].lane);
        const Float4 edgeJ = Float4::load(edges_[j].lane);
        const Float4 p1 = edgeI * Float4::broadcast(e0[j]) - edgeJ * Float4::broadcast(e0[i]);
        const Float4 p2 = edgeI * Float4::broadcast(e2[j]) - edgeJ * Float4::broadcast(e2[i]);
        minOf(zero, p1, p2).store(low_[k].lane);
        maxOf(zero, p1, p2).store(high_[k].lane);
    }
}

bool TriangleBoxTest::meets(const BoundingBox& box) const
{
    if (!finite_)
        return false;
    // Every axis is judged, so that the answer, mostly yes where many boxes are asked, costs no guesses. The
    // three edges go in the lanes, each computed as its own float would be.
    bool meets = true;
    float lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        meets &= overlap(boxLow_[axis], boxHigh_[axis], box.min[axis], box.max[axis]);
        lo[axis] = box.min[axis] - origin_[axis];
        hi[axis] = box.max[axis] - origin_[axis];
    }
    LaneSet overlapping = allLanes;
    for (int k = 0; k < 3; ++k) {
        const auto [i, j] = edgeAxisPairs[k];
        // The box's interval on the axis.
        const Float4 edgeI = Float4::load(edges_[i].lane);
        const Float4 minusEdgeJ = Float4::load(minusEdges_[j].lane);
        const Float4 a = edgeI * Float4::broadcast(lo[j]);
        const Float4 b = edgeI * Float4::broadcast(hi[j]);
        const Float4 c = minusEdgeJ * Float4::broadcast(lo[i]);
        const Float4 d = minusEdgeJ * Float4::broadcast(hi[i]);
        const Float4 low = min(b, a) + min(d, c);
        const Float4 high = max(b, a) + max(d, c);
        overlapping &= (Float4::load(low_[k].lane) <= high) & (low <= Float4::load(high_[k].lane));
    }
    meets &= (overlapping & 0x7u) == 0x7u;
    return meets && plane_.meets(box);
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
