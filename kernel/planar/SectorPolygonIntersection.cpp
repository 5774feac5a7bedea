#include <kpGeom/kernel/PolygonIntersection.h>

#include <kpLinear/Intersect.h>
#include <kpLinear/Range.h>
#include <kpLinear/Tolerances.h>

#include "BoundaryOverlay.h"

#include <algorithm>
#include <cmath>

namespace kpGeom {

using kpLinear::Point2;
using kpLinear::Vector2;

namespace {

/// Points within this distance count as one, and a piece this close to the other boundary runs along it.
constexpr double overlayTol = 1e-6;

bool isFinite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

/// A box with the sector's apex strictly inside and its border far from every point of `ring`.
kpLinear::Range2d farBox(const kp::vector<Point2>& ring, const Point2& apex)
{
    kpLinear::Range2d box;
    for (const Point2& p : ring)
        box.include(p);
    box.include(apex);
    const Vector2 size = box.size();
    const double margin = std::max({size.x, size.y, 1.0});
    return kpLinear::Range2d(box.min() - Vector2(margin, margin), box.max() + Vector2(margin, margin));
}

/// Where the ray from `apex` (inside `box`) along the unit vector u leaves the box, as a place on the box's
/// border counted counter-clockwise from its lower left corner: [0, 1) along the bottom, [1, 2) up the right
/// side, and so on.
double exitPlace(const kpLinear::Range2d& box, const Point2& apex, const Vector2& u)
{
    const Vector2 size = box.size();
    const double tx = u.x > 0 ? (box.max().x - apex.x) / u.x : (u.x < 0 ? (box.min().x - apex.x) / u.x : INFINITY);
    const double ty = u.y > 0 ? (box.max().y - apex.y) / u.y : (u.y < 0 ? (box.min().y - apex.y) / u.y : INFINITY);
    if (tx <= ty) {
        const double y = std::clamp((apex.y + tx * u.y - box.min().y) / size.y, 0.0, 1.0);
        return u.x > 0 ? 1 + y : 4 - y;
    }
    const double x = std::clamp((apex.x + ty * u.x - box.min().x) / size.x, 0.0, 1.0);
    return u.y > 0 ? 3 - x : x;
}

Point2 borderPoint(const kpLinear::Range2d& box, double place)
{
    const Point2& lo = box.min();
    const Point2& hi = box.max();
    const int side = int(std::floor(place)) % 4;
    const double f = place - std::floor(place);
    switch (side) {
    case 0:
        return Point2(lo.x + f * (hi.x - lo.x), lo.y);
    case 1:
        return Point2(hi.x, lo.y + f * (hi.y - lo.y));
    case 2:
        return Point2(hi.x - f * (hi.x - lo.x), hi.y);
    default:
        return Point2(lo.x, hi.y - f * (hi.y - lo.y));
    }
}

/// The sector cut off by the box, as a closed point list, counter-clockwise: the apex, where ray 0 leaves the
/// box, the box corners passed counter-clockwise, and where ray 1 leaves the box.
kp::vector<Point2> sectorInBox(const kpLinear::Range2d& box, const Point2& apex, const Vector2& u0, const Vector2& u1)
{
    const double from = exitPlace(box, apex, u0);
    double to = exitPlace(box, apex, u1);
    if (to <= from)
        to += 4;
    kp::vector<Point2> ring {apex, borderPoint(box, from)};
    // The corners are at whole places, exact in a double; a place that is NaN (a flat box) takes no step, where
    // converting it to an integer would be undefined.
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
    for (double corner = std::floor(from) + 1; corner < to; ++corner)
        ring.push_back(borderPoint(box, corner));
    ring.push_back(borderPoint(box, to));
    ring.push_back(apex);
    return ring;
}

/// Whether the ray meets an edge of the ring.
bool rayMeets(const Point2& apex, const Vector2& u, const kp::vector<Point2>& ring)
{
    for (int i = 0; i + 1 < ring.size(); ++i) {
        double rayParam = 0;
        double edgeParam = 0;
        bool single = true;
        if (kpLinear::doesRayIntersectLineSegment(
                apex, u, ring[i], ring[i + 1], rayParam, edgeParam, single, overlayTol))
            return true;
    }
    return false;
}

} // namespace

void isSectorPolygonIntersect(const Point2& apex, const Vector2& d0, const Vector2& d1, const Polyline2d& polygon,
    ESectorPolygonIntersection& out, Polyline2d& result, double /*tol*/)
{
    constexpr double eps = kpLinear::epsilonTol;
    Vector2 u0 = d0;
    Vector2 u1 = d1;
    if (!(d0.length() >= eps) || !(d1.length() >= eps) || !u0.normalize() || !u1.normalize() || !isFinite(apex)) {
        out = eDegenerateSector;
        return;
    }
    kp::vector<Point2> ring;
    for (int i = 0; i < polygon.getNumVertices(); ++i)
        ring.push_back(polygon.getVertex(i).point);
    if (ring.size() < 3 || !(polygon.getBoundingBox().area() > 0) || !std::all_of(ring.begin(), ring.end(), isFinite)) {
        out = eDegeneratePolygon;
        return;
    }
    if (!polygon.getClosed())
        ring.push_back(ring.front());

    // A sector of no angle is its ray, which can only touch.
    if (std::abs(cross(u0, u1)) < eps && dot(u0, u1) > 0) {
        out = rayMeets(apex, u0, ring) ? eSectorTouchesPolygon : eSectorMissesPolygon;
        return;
    }
    const BoundaryOverlay overlay(ring, sectorInBox(farBox(ring, apex), apex, u0, u1), overlayTol);
    kp::vector<Point2> common = overlay.commonBoundary();
    if (common.size() < 3) {
        out = overlay.boundariesMeet() ? eSectorTouchesPolygon : eSectorMissesPolygon;
        return;
    }
    out = eSectorOverlapsPolygon;
    common.push_back(common.front());
    kp::vector<double> params(common.size());
    for (int i = 0; i < params.size(); ++i)
        params[i] = i + 1;
    result = Polyline2d(common, params);
}

} // namespace kpGeom
