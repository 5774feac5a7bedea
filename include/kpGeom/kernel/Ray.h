#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/MeshTypes.h>

#include <array>
#include <limits>

// Single rays and the ray/triangle tests. Mesh coordinates are floats and ray directions doubles: the triangle
// tests take the origin and the corners in float, form the triangle's edges in float and do the rest in double.
//
// A ray at parameter t is at origin + t · direction; the direction is used as given, not normalised, so t is
// measured in units of its length.
//
// Every triangle test rejects a hit when |det| ≤ 1e-6, det being direction · ((c2 − c0) × (c1 − c0)) up to sign:
// twice the triangle's area times the length of the direction times the cosine of the angle between the
// direction and the triangle's normal. This bound is fixed, whatever the scale of the model: a unit direction
// misses, even head on, every triangle of area below 5e-7 (an equilateral triangle of side below about 1.1e-3),
// and a triangle of side 1e-2 beyond about 89.3° of incidence. A longer direction scales det with it.

namespace kpGeom {

/// The back-face cull distance when the library is loaded.
inline constexpr double defaultBackfaceCullDistance = 1e-6;

/// A ray prepared for fast slab tests against float boxes, carrying the nearest triangle hit found so far.
///
/// The hit record starts at t = the largest float (3.4028234663852886e38, held as a double), u = v = 0 and only
/// ever moves to a smaller t. A ray whose origin or direction has a coordinate that is not finite meets no box and
/// no triangle. A ray is used by one thread at a time: the triangle test updates the hit record although it is
/// const.
class KPGEOM_API Ray {
public:
    /// The t of a ray that has hit nothing.
    static constexpr double noHit = std::numeric_limits<float>::max();

    Ray(const kpLinear::PointFlt& origin, const kpLinear::Vector& direction);

    const kpLinear::PointFlt& origin() const { return origin_; }
    const kpLinear::Vector& direction() const { return direction_; }

    /// Whether the ray passes through the closed box for some t in (t0, t1): the interval of t over which it lies
    /// in all three slabs of the box meets (t0, t1). With t0 = 0 and t1 the largest float, a box wholly behind the
    /// origin fails and a box that contains the origin passes. A direction component of 0 gives a slab that holds
    /// the ray for all t or for none, also when the origin lies on one of its faces. An invalid box fails.
    ///
    /// Runs in float, on the reciprocal direction computed once: no division and no branch on the direction's
    /// sign per box.
    bool intersects(const BoundingBox& box, float t0, float t1) const
    {
        float entry, exit;
        return interval(box, entry, exit) && entry <= exit && entry < t1 && exit > t0;
    }

    /// Where the ray enters and leaves the slabs of the box: the larger of the three slab entries and the smaller
    /// of the three exits, which `intersects` compares. False, with nothing set, for a ray that is not finite.
    bool interval(const BoundingBox& box, float& entry, float& exit) const
    {
        if (!finite_)
            return false;
        entry = -std::numeric_limits<float>::infinity();
        exit = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            const float nearFace = descending_[axis] ? box.max[axis] : box.min[axis];
            const float farFace = descending_[axis] ? box.min[axis] : box.max[axis];
            narrow(
                (nearFace - origin_[axis]) * inverse_[axis], (farFace - origin_[axis]) * inverse_[axis], entry, exit);
        }
        return true;
    }

    /// The children of a node with box `box`, split at its centre as the trees split (`PointTreeCursor::childBox`;
    /// bit k of a child's number picks the upper half along axis k), that `intersects` with (t0, t1) passes, as a
    /// mask with bit k for child k; `entries` receives where the ray enters each child, as `interval` gives it.
    /// Bit for bit what testing each child's box gives, from the nine planes the children share and four children
    /// at a time.
    unsigned childrenWithin(const BoundingBox& box, float t0, float t1, std::array<float, 8>& entries) const;

    /// Whether the ray hits triangle `triangle` of the vertex array `vertices` at t > `kpLinear::epsilonTolFlt`,
    /// as `intersectRayTriangle` decides (back faces only from the back-face cull distance on). A hit nearer than
    /// the recorded one becomes the hit record (t, u, v).
    bool intersects(const MeshTriangle& triangle, const MeshVertex* vertices) const;

    /// The hit record: t and the barycentric weights u, v of corners 1 and 2.
    double triIntersectionRayParam() const { return t_; }
    double triIntersectionBaryU() const { return u_; }
    double triIntersectionBaryV() const { return v_; }

private:
    // Narrows the interval to one slab, the slabs taken in axis order. A ray parallel to the slab that starts on
    // one of its faces gives 0 × inf, not a number: it runs in that face, inside the closed slab for every t, so the
    // bound drops out (comparisons with NaN fail).
    static void narrow(float slabEntry, float slabExit, float& entry, float& exit)
    {
        if (slabEntry > entry)
            entry = slabEntry;
        if (slabExit < exit)
            exit = slabExit;
    }

    kpLinear::PointFlt origin_;
    kpLinear::Vector direction_;
    // 1 / direction, computed in double and rounded; a zero component gives an infinity of its sign.
    kpLinear::VectorFlt inverse_;
    // Whether the ray runs towards smaller coordinates on each axis, so that it enters the slab at the maximum.
    bool descending_[3];
    bool finite_;
    mutable double t_ = noHit;
    mutable double u_ = 0;
    mutable double v_ = 0;
};

/// Whether the ray from `origin` along `direction` meets the closed triangle (c0, c1, c2) in its plane; t, u, v
/// then receive the ray parameter and the barycentric weights of c1 and c2 (the meeting point is
/// c0 + u (c1 − c0) + v (c2 − c0)), and are left alone otherwise.
///
/// A front face, one whose side towards e1 × e2 (e1 = c1 − c0, e2 = c2 − c0) the ray comes from, is hit
/// whatever t is, also behind the origin: callers that want hits ahead add their own test on t. A back face is
/// hit only at t of at least the back-face cull distance. The edges belong to the triangle. |det| ≤ 1e-6 never
/// hits (see the top of this header). Three floats for the origin and each corner, three doubles for the
/// direction. Constant time.
KPGEOM_API bool intersectRayTriangle(const double* direction, const float* origin, const float* c0, const float* c1,
    const float* c2, double& t, double& u, double& v);

/// Whether the ray meets the closed triangle ahead of its origin: `intersectRayTriangle` above with
/// t > `kpLinear::epsilonTol`.
KPGEOM_API bool intersectRayTriangle(const kpLinear::Vector& direction, const kpLinear::PointFlt& origin,
    const kpLinear::PointFlt& c0, const kpLinear::PointFlt& c1, const kpLinear::PointFlt& c2);

/// `intersectRayTriangle` for front faces only: a back face, or |det| below 1e-6, never hits. t is not tested,
/// so a triangle behind the origin can hit.
KPGEOM_API bool intersectRayTriangleCull(const double* direction, const float* origin, const float* c0, const float* c1,
    const float* c2, double& t, double& u, double& v);

/// Where the line through `origin` along `direction` meets the plane of the triangle (c0, c1, c2), without any
/// test: t on the line and the barycentric weights u, v of c1 and c2, also outside the triangle. Note the order:
/// origin first here. A line parallel to the plane, or a triangle without area, gives infinite or undefined
/// values.
KPGEOM_API void rayTriangleCoord(const double* origin, const double* direction, const float* c0, const float* c1,
    const float* c2, double& t, double& u, double& v);

/// Whether the infinite line through a and b meets the closed triangle (c0, c1, c2), from the signs of the line
/// against the three edges. A line in the triangle's plane, and any line for a triangle without area, gives false.
/// Exact for coordinates on a coarse grid.
KPGEOM_API bool checkRayTriangle(const double* a, const double* b, const float* c0, const float* c1, const float* c2);

/// Sets the distance from which back faces count in `intersectRayTriangle`, `Ray` and `RayTracer`; it starts at
/// `defaultBackfaceCullDistance`. One value for the process: set it before concurrent tracing starts.
KPGEOM_API void setBackfaceCullDistance(double distance);

/// The back-face cull distance in force.
KPGEOM_API double backfaceCullDistance();

} // namespace kpGeom
