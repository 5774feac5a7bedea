#include <kpMesh/MeshCoord.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <kp/Double2.h>

namespace kpGeom {

namespace {

// When the squared sine of the triangle's angle at corner 0 is at least this, a projection that falls inside the
// triangle is accurate enough to be the answer. Below it the triangle is nearly flat and the edges are compared
// as well, so that a triangle without area is its edges and a nearly flat one loses nothing to cancellation.
constexpr double wellShaped2 = 1e-8;

bool isFinite(const kpLinear::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A fraction along a segment taken into [0, 1]; NaN, from products that overflow, counts as the start.
double fraction(double f)
{
    return f > 0 ? std::min(f, 1.0) : 0;
}

// The fraction of the way from a to b of the point of segment ab nearest p; 0 for a segment without length.
double segmentFraction(const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& p)
{
    const kpLinear::Vector d = b - a;
    const double length2 = d.length2();
    return fraction(length2 > 0 ? dot(p - a, d) / length2 : 0);
}

// The nearest points to p of the edges b to c (lane 0) and c to a (lane 1) of a triangle (a, b, c): each one's
// fraction along its edge and squared distance, worked out as segmentFraction and distance2 work them out, with the
// same operations in the same order.
struct NearestOnEdges {
    kp::Double2 fraction;
    kp::Double2 distance2;
};

NearestOnEdges nearestOnEdges(
    const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& a, const kpLinear::Point& p)
{
    using kp::Double2;
    const Double2 from[3] = {Double2::lanes(b[0], c[0]), Double2::lanes(b[1], c[1]), Double2::lanes(b[2], c[2])};
    const Double2 to[3] = {Double2::lanes(c[0], a[0]), Double2::lanes(c[1], a[1]), Double2::lanes(c[2], a[2])};
    const Double2 at[3] = {Double2::broadcast(p[0]), Double2::broadcast(p[1]), Double2::broadcast(p[2])};
    const Double2 w[3] = {at[0] - from[0], at[1] - from[1], at[2] - from[2]};
    const Double2 d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // (x·x + y·y) + z·z, as length2 and dot add them up.
    const auto dot = [](const Double2* u, const Double2* v) { return (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2]; };
    const Double2 length2 = dot(d, d);
    const Double2 zero = Double2::broadcast(0);
    const Double2 one = Double2::broadcast(1);
    // length2 > 0 ? w·d / length2 : 0, then fraction(): f > 0 ? std::min(f, 1.0) : 0, where min(f, 1) is
    // f < 1 ? f : 1, the same for every f above 0.
    const Double2 along = select(length2 > zero, dot(w, d) / length2, zero);
    const Double2 f = select(along > zero, min(along, one), zero);
    // combine(1 − f, from, f, to) − p, squared and summed as distance2 does.
    const Double2 rest = one - f;
    const auto gap = [&](int axis) { return (rest * from[axis] + f * to[axis]) - at[axis]; };
    const Double2 gaps[3] = {gap(0), gap(1), gap(2)};
    return {f, dot(gaps, gaps)};
}

struct Corners {
    kpLinear::Point c[3];
};

Corners cornersOf(const MeshVertex* vertices, const MeshTriangle* triangles, int triangle)
{
    assert(vertices && triangles && triangle >= 0);
    const MeshTriangle& t = triangles[triangle];
    return Corners {{vertices[t[0]].asPoint(), vertices[t[1]].asPoint(), vertices[t[2]].asPoint()}};
}

} // namespace

bool MeshCoordBase::valid() const
{
    for (double w : weights_)
        if (!std::isfinite(w))
            return false;
    return std::abs(weights_[0] + weights_[1] + weights_[2] - 1) <= weightSumTol;
}

bool MeshCoordBase::projectBase(
    const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& p)
{
    return projectBase(setup(a, b, c, p), a, b, c, p);
}

bool MeshCoordBase::projectBase(const Setup& start, const kpLinear::Point& a, const kpLinear::Point& b,
    const kpLinear::Point& c, const kpLinear::Point& p)
{
    setWeights(0, 0, 0);
    if (!isFinite(a) || !isFinite(b) || !isFinite(c) || !isFinite(p))
        return false;

    // The nearest point of a closed triangle is the projection onto its plane when that falls inside, else the
    // nearest point of its boundary.
    const double d00 = start.d00;
    const double d01 = start.d01;
    const double d11 = start.d11;
    const double det = start.det;
    double best2 = std::numeric_limits<double>::infinity();
    if (det > 0) {
        const double s = (d11 * start.d20 - d01 * start.d21) / det;
        const double t = (d00 * start.d21 - d01 * start.d20) / det;
        if (s >= 0 && t >= 0 && s + t <= 1) {
            setWeights(1 - s - t, s, t);
            if (det >= wellShaped2 * d00 * d11)
                return true;
            best2 = distance2(evaluateBase(a, b, c), p);
        }
    }

    // The edges in the order (a, b), (b, c), (c, a), an edge taken where it comes nearer than those before.
    const auto take = [&](double f, double d2, int fromCorner, int toCorner) {
        best2 = d2;
        weights_[fromCorner] = 1 - f;
        weights_[toCorner] = f;
        weights_[3 - fromCorner - toCorner] = 0;
    };
    // The first edge's fraction, segmentFraction(a, b, p), is d20 / d00: its side and products are those of the
    // setup. It is taken even when its distance overflowed, so that some weights are always set.
    const double f = fraction(d00 > 0 ? start.d20 / d00 : 0);
    if (const double d2 = distance2(kpLinear::combine(1 - f, a, f, b), p);
        d2 < best2 || !(best2 < std::numeric_limits<double>::infinity()))
        take(f, d2, 0, 1);
    // The other two side by side, lane 0 and lane 1.
    const NearestOnEdges nearest = nearestOnEdges(b, c, a, p);
    if (nearest.distance2.low() < best2)
        take(nearest.fraction.low(), nearest.distance2.low(), 1, 2);
    if (nearest.distance2.high() < best2)
        take(nearest.fraction.high(), nearest.distance2.high(), 2, 0);
    return true;
}

kpLinear::Point MeshCoordBase::evaluateBase(
    const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c) const
{
    return kpLinear::combine(weights_[0], a, weights_[1], b, weights_[2], c);
}

bool MeshCoord::project(
    int triangle, const MeshVertex* vertices, const MeshTriangle* triangles, const kpLinear::Point& p)
{
    if (triangle < 0) {
        clear();
        return false;
    }
    const Corners corners = cornersOf(vertices, triangles, triangle);
    if (!projectBase(corners.c[0], corners.c[1], corners.c[2], p)) {
        clear();
        return false;
    }
    triangle_ = triangle;
    return true;
}

kpLinear::Point MeshCoord::evaluate(const MeshVertex* vertices, const MeshTriangle* triangles) const
{
    const Corners corners = cornersOf(vertices, triangles, triangle_);
    return evaluateBase(corners.c[0], corners.c[1], corners.c[2]);
}

bool MeshCoord::onVertex(const MeshVertex* vertices, const MeshTriangle* triangles, double tol, int& corner) const
{
    if (!valid())
        return false;
    const Corners corners = cornersOf(vertices, triangles, triangle_);
    const kpLinear::Point p = evaluateBase(corners.c[0], corners.c[1], corners.c[2]);
    int nearest = -1;
    double nearestDistance = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = distance(p, corners.c[k]);
        if (d <= tol && (nearest < 0 || d < nearestDistance)) {
            nearest = k;
            nearestDistance = d;
        }
    }
    if (nearest < 0)
        return false;
    corner = nearest;
    return true;
}

bool MeshCoord::onEdge(const MeshVertex* vertices, const MeshTriangle* triangles, double tol, int& edge) const
{
    if (!valid())
        return false;
    const Corners corners = cornersOf(vertices, triangles, triangle_);
    const kpLinear::Point p = evaluateBase(corners.c[0], corners.c[1], corners.c[2]);
    int nearest = -1;
    double nearestDistance = 0;
    for (int e = 0; e < 3; ++e) {
        const kpLinear::Point& from = corners.c[e];
        const kpLinear::Point& to = corners.c[(e + 1) % 3];
        const double f = segmentFraction(from, to, p);
        const double d = distance(p, kpLinear::combine(1 - f, from, f, to));
        if (d <= tol && (nearest < 0 || d < nearestDistance)) {
            nearest = e;
            nearestDistance = d;
        }
    }
    if (nearest < 0)
        return false;
    edge = nearest;
    return true;
}

} // namespace kpGeom
