#include <kpMesh/MeshCoord.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <kp/Sse2.h>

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

#ifdef KPGEOM_SSE2
// The nearest points to p of two segments, (from0, to0) in lane 0 and (from1, to1) in lane 1, each as segmentFraction
// and the distance of its point work them out in double: the edges b to c and c to a of a triangle (a, b, c).
class EdgePair {
public:
    EdgePair(const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& a, const kpLinear::Point& p)
    {
        __m128d from[3], to[3], w[3];
        for (int axis = 0; axis < 3; ++axis) {
            from[axis] = _mm_setr_pd(b[axis], c[axis]);
            to[axis] = _mm_setr_pd(c[axis], a[axis]);
            w[axis] = _mm_sub_pd(_mm_set1_pd(p[axis]), from[axis]);
        }
        __m128d d[3];
        for (int axis = 0; axis < 3; ++axis)
            d[axis] = _mm_sub_pd(to[axis], from[axis]);
        // (x·x + y·y) + z·z, as length2 and dot add them up.
        const auto dot = [](const __m128d* u, const __m128d* v) {
            return _mm_add_pd(_mm_add_pd(_mm_mul_pd(u[0], v[0]), _mm_mul_pd(u[1], v[1])), _mm_mul_pd(u[2], v[2]));
        };
        const __m128d length2 = dot(d, d);
        const __m128d zero = _mm_setzero_pd();
        // length2 > 0 ? w·d / length2 : 0, then fraction(): f > 0 ? std::min(f, 1.0) : 0, where _mm_min_pd(f, 1)
        // is f < 1 ? f : 1, the same for every f above 0.
        const __m128d along = _mm_and_pd(_mm_cmpgt_pd(length2, zero), _mm_div_pd(dot(w, d), length2));
        fraction_ = _mm_and_pd(_mm_cmpgt_pd(along, zero), _mm_min_pd(along, _mm_set1_pd(1.0)));
        // combine(1 − f, from, f, to) − p, squared and summed as distance2 does.
        const __m128d rest = _mm_sub_pd(_mm_set1_pd(1.0), fraction_);
        __m128d gap[3];
        for (int axis = 0; axis < 3; ++axis)
            gap[axis] = _mm_sub_pd(
                _mm_add_pd(_mm_mul_pd(rest, from[axis]), _mm_mul_pd(fraction_, to[axis])), _mm_set1_pd(p[axis]));
        distance2_ = dot(gap, gap);
    }

    double fraction(int lane) const
    {
        return lane == 0 ? _mm_cvtsd_f64(fraction_) : _mm_cvtsd_f64(_mm_unpackhi_pd(fraction_, fraction_));
    }
    double distance2(int lane) const
    {
        return lane == 0 ? _mm_cvtsd_f64(distance2_) : _mm_cvtsd_f64(_mm_unpackhi_pd(distance2_, distance2_));
    }

private:
    __m128d fraction_;
    __m128d distance2_;
};
#endif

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

    // The edges in the order (a, b), (b, c), (c, a), written out so that each one's corners are known.
    // The first edge's fraction, segmentFraction(a, b, p), is d20 / d00: its side and products are those of the
    // setup.
    const auto edge = [&](const kpLinear::Point& from, const kpLinear::Point& to, int fromCorner, int toCorner) {
        const double f = fromCorner == 0 ? fraction(d00 > 0 ? start.d20 / d00 : 0) : segmentFraction(from, to, p);
        const double d2 = distance2(kpLinear::combine(1 - f, from, f, to), p);
        // The first edge is taken even when its distance overflowed, so that some weights are always set.
        if (d2 < best2 || (fromCorner == 0 && !(best2 < std::numeric_limits<double>::infinity()))) {
            best2 = d2;
            weights_[fromCorner] = 1 - f;
            weights_[toCorner] = f;
            weights_[3 - fromCorner - toCorner] = 0;
        }
    };
    edge(a, b, 0, 1);
#ifdef KPGEOM_SSE2
    // Edges (b, c) and (c, a) side by side, lane 0 and lane 1, with the operations of segmentFraction and of the
    // lambda in the same order: the same fractions and distances, taken in the same order.
    const EdgePair pair(b, c, a, p);
    const auto take = [&](double f, double d2, int fromCorner, int toCorner) {
        if (d2 < best2) {
            best2 = d2;
            weights_[fromCorner] = 1 - f;
            weights_[toCorner] = f;
            weights_[3 - fromCorner - toCorner] = 0;
        }
    };
    take(pair.fraction(0), pair.distance2(0), 1, 2);
    take(pair.fraction(1), pair.distance2(1), 2, 0);
#else
    edge(b, c, 1, 2);
    edge(c, a, 2, 0);
#endif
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
