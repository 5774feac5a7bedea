#include <kpGeom/kernel/PointInTriangle.h>

#include <kpLinear/Tolerances.h>

#include <cmath>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Point2Flt;
using kpLinear::Vector;

namespace {

/// Twice the signed areas of the triangle abc and of the three that p forms with its sides, each named for the
/// corner that it weighs. They are computed in double from float coordinates, where the differences and their
/// products are exact: a point on a side gets a sub-area of exactly zero.
struct SubAreas {
    double whole;
    double weightA; // p, b, c
    double weightB; // a, p, c
    double weightC; // a, b, p

    SubAreas(const Point2Flt& p, const Point2Flt& a, const Point2Flt& b, const Point2Flt& c)
    {
        const auto cross = [](const Point2Flt& o, const Point2Flt& q, const Point2Flt& r) {
            return (double(q.x) - o.x) * (double(r.y) - o.y) - (double(q.y) - o.y) * (double(r.x) - o.x);
        };
        whole = cross(a, b, c);
        weightA = cross(p, b, c);
        weightB = cross(a, p, c);
        weightC = cross(a, b, p);
    }

    /// Whether the sub-area has the orientation of the whole triangle, or none.
    bool agrees(double subArea) const { return whole > 0 ? subArea >= 0 : subArea <= 0; }

    bool holdsPoint() const { return agrees(weightA) && agrees(weightB) && agrees(weightC); }
};

// The first side without x extent is judged by the two extents that then carry the coordinates; the rest by the
// doubled area.
bool isDegenerateFlt(const Point2Flt& a, const Point2Flt& b, const Point2Flt& c, double doubledArea)
{
    constexpr float eps = kpLinear::epsilonTolFlt;
    if (std::abs(b.x - a.x) < eps)
        return std::abs(c.x - a.x) < eps || std::abs(b.y - a.y) < eps || doubledArea == 0;
    return !(std::abs(doubledArea) >= eps);
}

/// The band below zero within which a corner weight of the 3D test still counts as on the border.
constexpr double borderWeightBand = 1e-5;

} // namespace

bool isPointInTriangleDefinitive(
    const Point2Flt& p, const Point2Flt& a, const Point2Flt& b, const Point2Flt& c, float& u, float& v)
{
    const SubAreas areas(p, a, b, c);
    if (isDegenerateFlt(a, b, c, areas.whole)) {
        u = 1.0f / 3.0f;
        v = 1.0f / 3.0f;
        return false;
    }
    u = float(areas.weightC / areas.whole);
    v = float(areas.weightB / areas.whole);
    return areas.holdsPoint();
}

bool isPointInTriangleInclusive(
    const Point2Flt& p, const Point2Flt& a, const Point2Flt& b, const Point2Flt& c, float& u, float& v)
{
    const SubAreas areas(p, a, b, c);
    if (!(areas.whole != 0))
        return false;
    u = float(areas.weightC / areas.whole);
    if (!areas.agrees(areas.weightC) || std::abs(areas.weightC) > std::abs(areas.whole))
        return false;
    v = float(areas.weightB / areas.whole);
    return areas.holdsPoint();
}

bool isPointInTriangleInclusive(const Point& p, const Point& a, const Point& b, const Point& c)
{
    return isPointInTriangleInclusive(p, a, b, c, 0.5 * cross(b - a, c - a));
}

bool isPointInTriangleInclusive(
    const Point& p, const Point& a, const Point& b, const Point& c, const Vector& areaNormal)
{
    const double area = areaNormal.length();
    const kpLinear::Normal up = areaNormal.normalized();
    if (!up.isValid() || !(area > 0))
        return false;
    const auto weight = [&](const Point& q, const Point& r) {
        const Vector subArea = 0.5 * cross(q - p, r - p);
        const double sign = dot(subArea.normalized(), up) > 0 ? 1.0 : -1.0;
        return sign * subArea.length() / area;
    };
    return weight(b, c) > -borderWeightBand && weight(c, a) > -borderWeightBand && weight(a, b) > -borderWeightBand;
}

} // namespace kpGeom
