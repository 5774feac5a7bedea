#include <kpGeom/kernel/PointInSector.h>

#include <kpLinear/Tolerances.h>

#include <cmath>

namespace kpGeom {

using kpLinear::Point2;
using kpLinear::Vector2;

namespace {

/// The unit vector of d; false when d is shorter than `epsilonTol`.
bool rayDirection(const Vector2& d, Vector2& unit)
{
    unit = d;
    return d.length() >= kpLinear::epsilonTol && unit.normalize();
}

} // namespace

void isPointInsideSector(const Point2& p, const Point2& apex, const Vector2& d0, const Vector2& d1,
    EPointSectorIntersection& out, double tol)
{
    // Unit directions make every test below a distance or a sine, whatever the lengths the caller gave.
    Vector2 u0;
    Vector2 u1;
    if (!rayDirection(d0, u0) || !rayDirection(d1, u1)) {
        out = eSectorDegenerate;
        return;
    }
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        out = ePointOutsideSector;
        return;
    }
    if (equivalent(p, apex, tol)) {
        out = ePointOnSectorBorder;
        return;
    }
    constexpr double eps = kpLinear::epsilonTol;
    const Vector2 w = p - apex;
    const double left0 = cross(u0, w); // > 0: p lies to the left of ray 0
    const double right1 = cross(w, u1); // > 0: p lies to the right of ray 1
    const double opening = cross(u0, u1);
    const bool onLine0 = std::abs(left0) < eps;
    const bool onLine1 = std::abs(right1) < eps;
    const bool onRay0 = onLine0 && dot(u0, w) > 0;
    const bool onRay1 = onLine1 && dot(u1, w) > 0;

    if (std::abs(opening) < eps) {
        if (dot(u0, u1) > 0)
            out = onRay0 ? ePointOnSectorBorder : ePointOutsideSector;
        else if (onLine0 || onLine1)
            out = ePointOnSectorBorder;
        else
            out = left0 > 0 && right1 > 0 ? ePointInsideSector : ePointOutsideSector;
        return;
    }
    if (onRay0 || onRay1) {
        out = ePointOnSectorBorder;
        return;
    }
    // A convex sector is the part left of ray 0 and right of ray 1; a reflex one is all but the part right of
    // ray 0 and left of ray 1.
    const bool held = opening > 0 ? left0 > 0 && right1 > 0 : !(left0 < 0 && right1 < 0);
    out = held ? ePointInsideSector : ePointOutsideSector;
}

} // namespace kpGeom
