#include <kpGeom/kernel/Ray.h>

#include "Float4.h"
#include "RaySlabs.h"
#include "RayTriangleTest.h"

#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::PointFlt;
using kpLinear::Vector;

namespace {

// Read by every tracing thread; written only while none runs.
constinit std::atomic<double> cullDistance {defaultBackfaceCullDistance};

bool isFinite(const PointFlt& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool isFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The sign, -1, 0 or +1, of the line from a along d against the directed edge from a + p to a + q.
int sideOfEdge(const Vector& d, const Vector& p, const Vector& q)
{
    const double side = -dot(cross(d, p), q);
    return (side > 0) - (side < 0);
}

} // namespace

Ray::Ray(const PointFlt& origin, const Vector& direction)
    : origin_(origin), direction_(direction), finite_(isFinite(origin) && isFinite(direction))
{
    for (int axis = 0; axis < 3; ++axis) {
        inverse_[axis] = static_cast<float>(1.0 / direction[axis]);
        descending_[axis] = inverse_[axis] < 0;
    }
}

unsigned Ray::childrenWithin(const BoundingBox& box, float t0, float t1, std::array<float, 8>& entries) const
{
    if (!finite_)
        return 0;
#ifdef KPGEOM_SSE2
    // The same operations as below, the three axes in the lanes of one register.
    return RaySlabs(origin_, inverse_, descending_, finite_).childrenWithin(box, t0, t1, entries);
#else
    // Where the ray enters and leaves the lower and the upper half of the box along each axis, from the planes at
    // its faces and its centre, computed as `interval` computes them for a child's own faces.
    const kpLinear::PointFlt centre = box.center();
    const float low[3] = {box.min.x, box.min.y, box.min.z};
    const float middle[3] = {centre.x, centre.y, centre.z};
    const float high[3] = {box.max.x, box.max.y, box.max.z};
    float halfEntry[3][2], halfExit[3][2];
    for (int axis = 0; axis < 3; ++axis) {
        const float atLow = (low[axis] - origin_[axis]) * inverse_[axis];
        const float atMiddle = (middle[axis] - origin_[axis]) * inverse_[axis];
        const float atHigh = (high[axis] - origin_[axis]) * inverse_[axis];
        halfEntry[axis][0] = descending_[axis] ? atMiddle : atLow;
        halfExit[axis][0] = descending_[axis] ? atLow : atMiddle;
        halfEntry[axis][1] = descending_[axis] ? atHigh : atMiddle;
        halfExit[axis][1] = descending_[axis] ? atMiddle : atHigh;
    }
    // Lane i of a group of four children holds the child with x half i & 1 and y half i >> 1; the first group
    // lies in the lower z half, the second in the upper. The slabs narrow the interval in axis order, as in
    // `interval`: Float4's max(a, b) is a > b ? a : b, which is its step.
    alignas(16) const float entryX[4] = {halfEntry[0][0], halfEntry[0][1], halfEntry[0][0], halfEntry[0][1]};
    alignas(16) const float exitX[4] = {halfExit[0][0], halfExit[0][1], halfExit[0][0], halfExit[0][1]};
    alignas(16) const float entryY[4] = {halfEntry[1][0], halfEntry[1][0], halfEntry[1][1], halfEntry[1][1]};
    alignas(16) const float exitY[4] = {halfExit[1][0], halfExit[1][0], halfExit[1][1], halfExit[1][1]};
    const Float4 startEntry = max(
        Float4::load(entryY), max(Float4::load(entryX), Float4::broadcast(-std::numeric_limits<float>::infinity())));
    const Float4 startExit =
        min(Float4::load(exitY), min(Float4::load(exitX), Float4::broadcast(std::numeric_limits<float>::infinity())));
    alignas(16) float groupEntries[8];
    unsigned passing = 0;
    for (int half = 0; half < 2; ++half) {
        const Float4 entry = max(Float4::broadcast(halfEntry[2][half]), startEntry);
        const Float4 exit = min(Float4::broadcast(halfExit[2][half]), startExit);
        entry.store(groupEntries + 4 * half);
        const LaneSet lanes = (entry <= exit) & (entry < Float4::broadcast(t1)) & (exit > Float4::broadcast(t0));
        passing |= lanes << (4 * half);
    }
    std::copy(groupEntries, groupEntries + 8, entries.begin());
    return passing;
#endif
}

bool Ray::intersects(const MeshTriangle& triangle, const MeshVertex* vertices) const
{
    if (!finite_)
        return false;
    const double direction[3] = {direction_.x, direction_.y, direction_.z};
    const float origin[3] = {origin_.x, origin_.y, origin_.z};
    double t, u, v;
    if (!rayTriangleTest(direction, origin, &vertices[triangle[0]].x, &vertices[triangle[1]].x,
            &vertices[triangle[2]].x, backfaceCullDistance(), RayFaces::both, t, u, v))
        return false;
    if (!(t > double(kpLinear::epsilonTolFlt)))
        return false;
    if (t < t_) {
        t_ = t;
        u_ = u;
        v_ = v;
    }
    return true;
}

bool intersectRayTriangle(const double* direction, const float* origin, const float* c0, const float* c1,
    const float* c2, double& t, double& u, double& v)
{
    return rayTriangleTest(direction, origin, c0, c1, c2, backfaceCullDistance(), RayFaces::both, t, u, v);
}

bool intersectRayTriangle(
    const Vector& direction, const PointFlt& origin, const PointFlt& c0, const PointFlt& c1, const PointFlt& c2)
{
    const double d[3] = {direction.x, direction.y, direction.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    const float corners[3][3] = {{c0.x, c0.y, c0.z}, {c1.x, c1.y, c1.z}, {c2.x, c2.y, c2.z}};
    double t, u, v;
    return rayTriangleTest(d, o, corners[0], corners[1], corners[2], backfaceCullDistance(), RayFaces::both, t, u, v) &&
        t > kpLinear::epsilonTol;
}

bool intersectRayTriangleCull(const double* direction, const float* origin, const float* c0, const float* c1,
    const float* c2, double& t, double& u, double& v)
{
    return rayTriangleTest(direction, origin, c0, c1, c2, 0, RayFaces::front, t, u, v);
}

void rayTriangleCoord(const double* origin, const double* direction, const float* c0, const float* c1, const float* c2,
    double& t, double& u, double& v)
{
    const Vector d(direction[0], direction[1], direction[2]);
    const Vector e1(c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]);
    const Vector e2(c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]);
    const Vector s = Point(origin[0], origin[1], origin[2]) - Point(c0[0], c0[1], c0[2]);
    const Vector p = cross(d, e2);
    const Vector q = cross(s, e1);
    const double det = dot(e1, p);
    u = dot(s, p) / det;
    v = dot(d, q) / det;
    t = dot(e2, q) / det;
}

bool checkRayTriangle(const double* a, const double* b, const float* c0, const float* c1, const float* c2)
{
    const Point from(a[0], a[1], a[2]);
    const Vector d = Point(b[0], b[1], b[2]) - from;
    const Vector corners[3] = {
        Point(c0[0], c0[1], c0[2]) - from, Point(c1[0], c1[1], c1[2]) - from, Point(c2[0], c2[1], c2[2]) - from};
    int zeros = 0;
    int positives = 0;
    for (int edge = 0; edge < 3; ++edge) {
        const int side = sideOfEdge(d, corners[edge], corners[(edge + 1) % 3]);
        zeros += side == 0;
        positives += side > 0;
    }
    // The line meets the closed triangle when it passes no edge on the wrong side: through the inside (three
    // equal signs), an edge (one zero) or a corner (two zeros). Three zeros: it lies in the plane, or there is none.
    const int nonZero = 3 - zeros;
    return zeros < 3 && (positives == 0 || positives == nonZero);
}

void setBackfaceCullDistance(double distance)
{
    cullDistance.store(distance, std::memory_order_relaxed);
}

double backfaceCullDistance()
{
    return cullDistance.load(std::memory_order_relaxed);
}

} // namespace kpGeom
