#include <kpGeom/kernel/PointInPolygon.h>

#include <kpLinear/Range.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

using kpLinear::Point2;
using kpLinear::Vector2;

bool pointPolygonIntersect2D(const float point[2], const float polygon[][2], int n)
{
    if (n < 3)
        return false;
    const double px = point[0];
    const double py = point[1];
    bool inside = false;
    for (int i = 0; i < n; ++i) {
        const double x0 = polygon[i][0];
        const double y0 = polygon[i][1];
        const double x1 = polygon[i + 1][0];
        const double y1 = polygon[i + 1][1];
        if ((y0 > py && y1 > py) || (y0 < py && y1 < py) || (x0 < px && x1 < px))
            continue;
        // A level edge here lies on the point's line: it holds the point or does not count.
        if (y0 == y1) {
            if (std::min(x0, x1) <= px && px <= std::max(x0, x1))
                return true;
            continue;
        }
        // A vertex level with the point counts as below it: the edge crosses only when it has one end above.
        if ((y0 > py) == (y1 > py))
            continue;
        // (crossing x − px)·(y1 − y0), exact: a crossing at the point counts as right of it, so that of two
        // polygons that share an edge, a point on it lies in one.
        const double side = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
        if (side == 0 || (side > 0) == (y1 > y0))
            inside = !inside;
    }
    return inside;
}

bool isPointOnEdge(const Point2& a, const Point2& b, const Point2& p, double tol)
{
    const Vector2 along = b - a;
    const double length = along.length();
    if (length == 0)
        return equivalent(a, p, tol);
    const Vector2 unit = along / length;
    const Vector2 offset = p - a;
    return std::abs(cross(unit, offset)) < tol && kpLinear::Range1d(0, length).contains(dot(unit, offset), tol);
}

void isPointInPolygon(const Point2& p, const kp::vector<Point2>& polygon, pointPolygonRelation& out, double tol)
{
    bool inside = false;
    for (int i = 0; i + 1 < polygon.size(); ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[i + 1];
        const bool nearBox = !(a.x < p.x - tol && b.x < p.x - tol) && !(a.y < p.y - tol && b.y < p.y - tol) &&
            !(a.x > p.x + tol && b.x > p.x + tol) && !(a.y > p.y + tol && b.y > p.y + tol);
        if (nearBox && isPointOnEdge(a, b, p, tol)) {
            out = ePointOnBoundary;
            return;
        }
        if ((a.y > p.y) != (b.y > p.y)) {
            const double crossingX = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
            if (crossingX > p.x)
                inside = !inside;
        }
    }
    out = inside ? ePointInside : ePointOutside;
}

void intersectPointWithPolygon(const Point2& p, const Polyline2d& polygon, pointPolygonRelation& out, double tol)
{
    if (!polygon.getBoundingBox().contains(p, tol)) {
        out = ePointOutside;
        return;
    }
    const int n = polygon.getNumVertices();
    kp::vector<Point2> points;
    points.reserve(n + 1);
    for (int i = 0; i < n; ++i)
        points.push_back(polygon.getVertex(i).point);
    if (!polygon.getClosed())
        points.push_back(points.front());
    isPointInPolygon(p, points, out, tol);
}

} // namespace kpGeom
