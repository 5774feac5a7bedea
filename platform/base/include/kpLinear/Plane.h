#pragma once

#include <kpLinear/Point.h>

// Planes: `Plane` by a point and a unit normal, and `ParamPlane` by an origin and two directions.

namespace kpLinear {

/// The plane through `point` with the unit normal `normal`; its positive side is the one the normal points to.
/// A plane whose normal is invalid is itself invalid and evaluates to 0 everywhere. The default plane is invalid.
struct Plane {
    Point point {};
    Normal normal;

    Plane() = default;
    Plane(const Point& onPlane, const Normal& unitNormal) : point(onPlane), normal(unitNormal) { }

    bool isValid() const { return normal.isValid(); }

    /// The signed distance of p from the plane, positive on the side the normal points to: n · (p − point).
    double eval(const Point& p) const { return dot(normal, p - point); }

    /// The constant d of the plane's equation n · x + d = 0, that is −n · point.
    double calculateD() const { return -dot(normal, Vector(point)); }
};

/// The distance from p to the plane (0 for an invalid plane).
inline double distance(const Point& p, const Plane& plane)
{
    return std::abs(plane.eval(p));
}

/// Whether p lies above the plane by more than `tol`: its signed distance is greater than `tol`.
inline bool isAbove(const Point& p, const Plane& plane, double tol)
{
    return plane.eval(p) > tol;
}

/// The plane of the points origin + s·u + t·v, with the unit normal of u × v.
///
/// The default plane is degenerate: zero directions, an invalid normal; it evaluates to its origin and every
/// point projects to (0, 0). Directions that do not span a plane give such a plane too, with their own origin.
class ParamPlane {
public:
    ParamPlane() = default;

    /// With `orthonormalize` the directions are replaced by an orthonormal pair with the same plane and
    /// orientation: u made unit, then v made perpendicular to it and unit. Otherwise they are kept as given, so
    /// that origin + u and origin + v are the points at (1, 0) and (0, 1).
    ParamPlane(const Point& origin, const Vector& u, const Vector& v, bool orthonormalize) : origin_(origin)
    {
        Vector first = u;
        Vector second = v;
        if (orthonormalize && first.normalize()) {
            second -= dot(second, first) * first;
            if (!second.normalize())
                second = Vector::zero;
        }
        normal_ = Normal(cross(first, second));
        if (normal_.isValid()) {
            u_ = first;
            v_ = second;
        }
    }

    const Point& origin() const { return origin_; }
    const Vector& u() const { return u_; }
    const Vector& v() const { return v_; }
    /// The unit normal of u × v; invalid for a degenerate plane.
    const Normal& normal() const { return normal_; }

    Point eval(double s, double t) const { return origin_ + s * u_ + t * v_; }

private:
    Point origin_ {};
    Vector u_ {};
    Vector v_ {};
    Normal normal_;
};

/// The parameters (s, t) of the point of the plane nearest p, so that eval(s, t) is the projection of p onto the
/// plane. (0, 0) for a degenerate plane.
inline Point2 projectParam(const Point& p, const ParamPlane& plane)
{
    if (!plane.normal().isValid())
        return Point2(0, 0);
    // The least-squares solution of s·u + t·v = p − origin, which is exact for points on the plane.
    const Vector offset = p - plane.origin();
    const double uu = dot(plane.u(), plane.u());
    const double uv = dot(plane.u(), plane.v());
    const double vv = dot(plane.v(), plane.v());
    const double bu = dot(offset, plane.u());
    const double bv = dot(offset, plane.v());
    const double det = uu * vv - uv * uv;
    if (!(det > 0))
        return Point2(0, 0);
    return Point2((bu * vv - bv * uv) / det, (bv * uu - bu * uv) / det);
}

} // namespace kpLinear
