#include <kpGeom/kernel/MinAreaBound.h>

#include <kpGeom/kernel/ConvexHull2d.h>
#include <kpLinear/Line.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kpGeom {

using kpLinear::Line;
using kpLinear::Normal;
using kpLinear::Point;
using kpLinear::Point2;
using kpLinear::Vector;
using kpLinear::Vector2;

namespace {

/// How far the sides of a square may differ, and how far a vertex may stick out of the square turned to the axes.
constexpr double squareTol = 1e-6;

/// The extent of a convex hull along a line, with the hull points that attain it.
struct Caliper {
    Line line;
    double tMin = std::numeric_limits<double>::max();
    double tMax = -std::numeric_limits<double>::max();
    int iMin = 0;
    int iMax = 0;

    double param(const kp::vector<Point>& hull, int i) const { return kpLinear::projectParam(hull[i], line); }

    /// Finds the extent from scratch; the first point wins a tie.
    void scan(const kp::vector<Point>& hull)
    {
        for (int i = 0; i < hull.size(); ++i) {
            const double t = param(hull, i);
            if (t < tMin) {
                tMin = t;
                iMin = i;
            }
            if (t > tMax) {
                tMax = t;
                iMax = i;
            }
        }
    }

    /// Updates the extent after the line turned counter-clockwise by less than a half turn: the extreme points only
    /// move forward along the hull. A strictly falling (or rising) walk cannot come round to its start, so it ends.
    void follow(const kp::vector<Point>& hull)
    {
        const int n = hull.size();
        tMin = param(hull, iMin);
        tMax = param(hull, iMax);
        for (int next = (iMin + 1) % n; param(hull, next) < tMin; next = (iMin + 1) % n) {
            iMin = next;
            tMin = param(hull, next);
        }
        for (int next = (iMax + 1) % n; param(hull, next) > tMax; next = (iMax + 1) % n) {
            iMax = next;
            tMax = param(hull, next);
        }
    }

    Vector extent() const { return line.eval(tMax) - line.eval(tMin); }
};

/// The rectangle along one hull edge: a caliper along the edge and one across it, towards the hull's inside.
struct CaliperFrame {
    Caliper along;
    Caliper across;

    /// Sets the lines for edge e, from hull point e to the next; false, with the lines kept, for an edge without
    /// length.
    bool setEdge(const kp::vector<Point>& hull, int e)
    {
        const Point& p = hull[e];
        const Vector d = hull[(e + 1) % hull.size()] - p;
        const Normal alongDirection = d.normalized();
        const Normal acrossDirection = Vector(-d.y, d.x, d.z).normalized();
        if (!alongDirection.isValid() || !acrossDirection.isValid())
            return false;
        along.line = Line(p, alongDirection);
        across.line = Line(p, acrossDirection);
        return true;
    }

    double area() const { return cross(along.extent(), across.extent()).length(); }

    /// The corners, running around the rectangle: (min along, min across), (min along, max across), (max along,
    /// max across), (max along, min across). Clockwise, since the across direction is the along one turned
    /// counter-clockwise.
    std::array<Point2, 4> corners() const
    {
        const Vector u = along.line.direction;
        const Vector v = across.line.direction;
        const Point base = along.line.origin + along.tMin * u + across.tMin * v;
        const Vector width = along.extent();
        const Vector height = across.extent();
        const auto flat = [](const Point& p) { return Point2(p.x, p.y); };
        return {flat(base), flat(base + height), flat(base + height + width), flat(base + width)};
    }
};

/// The rectangle from corners that run clockwise. The start corner is the leftmost or the lowest (the first of
/// either), whichever has the side towards its counter-clockwise neighbour more nearly along +x.
Rect2 rectFromCorners(const std::array<Point2, 4>& c)
{
    int leftmost = 0;
    int lowest = 0;
    for (int i = 1; i < 4; ++i) {
        if (c[i].x < c[leftmost].x)
            leftmost = i;
        if (c[i].y < c[lowest].y)
            lowest = i;
    }
    int start = lowest;
    if (leftmost != lowest) {
        const auto sideX = [&](int i) {
            Vector2 side = c[(i + 3) % 4] - c[i];
            return side.normalize() ? side.x : 0.0;
        };
        if (sideX(leftmost) > sideX(lowest))
            start = leftmost;
    }
    return {c[start], c[(start + 3) % 4], c[(start + 1) % 4], c[(start + 2) % 4]};
}

struct Calipers {
    Rect2 rect;
    float areaRatio;
};

/// Rotating calipers over a hull of at least three corners: the smallest rectangle along an edge, and the ratio
/// of the largest to it.
Calipers rotateCalipers(const kp::vector<Point>& hull)
{
    CaliperFrame frame;
    frame.setEdge(hull, 0);
    frame.along.scan(hull);
    frame.across.scan(hull);
    CaliperFrame smallest = frame;
    double smallestArea = frame.area();
    double largestArea = smallestArea;
    for (int e = 1; e < hull.size(); ++e) {
        frame.setEdge(hull, e);
        frame.along.follow(hull);
        frame.across.follow(hull);
        const double area = frame.area();
        if (area > largestArea) {
            largestArea = area;
        } else if (area < smallestArea) {
            smallestArea = area;
            smallest = frame;
        }
    }
    return {rectFromCorners(smallest.corners()), float(largestArea / smallestArea)};
}

Point2 centre(const Rect2& rect)
{
    return Point2((rect.p00.x + rect.p10.x + rect.p01.x + rect.p11.x) / 4,
        (rect.p00.y + rect.p10.y + rect.p01.y + rect.p11.y) / 4);
}

/// A square turned to the axes about its centre, when it still holds the hull that way.
void alignSquare(const kp::vector<Point>& hull, Rect2& rect)
{
    const double sides[] = {distance(rect.p00, rect.p10), distance(rect.p10, rect.p11), distance(rect.p11, rect.p01),
        distance(rect.p01, rect.p00)};
    const double mean = (sides[0] + sides[1] + sides[2] + sides[3]) / 4;
    if (!std::all_of(std::begin(sides), std::end(sides), [&](double s) { return std::abs(s - mean) <= squareTol; }))
        return;
    const Point2 mid = centre(rect);
    const double half = mean / 2;
    const bool holdsHull = std::all_of(hull.begin(), hull.end(), [&](const Point& p) {
        return std::abs(p.x - mid.x) <= half + squareTol && std::abs(p.y - mid.y) <= half + squareTol;
    });
    if (!holdsHull)
        return;
    rect.p00 = Point2(mid.x - half, mid.y - half);
    rect.p10 = Point2(mid.x + half, mid.y - half);
    rect.p01 = Point2(mid.x - half, mid.y + half);
    rect.p11 = Point2(mid.x + half, mid.y + half);
}

/// Moves every side of the rectangle out by `margin`. A rectangle shrunk to a point grows into the axis-aligned
/// square around it; otherwise the rectangle's own axes, from p00 towards p10 (or towards p01 when p10 coincides
/// with p00), carry the offsets.
void addMargin(double margin, Rect2& rect)
{
    if (margin == 0)
        return;
    constexpr double eps = kpLinear::epsilonTol;
    Vector2 x = Vector2::xAxis;
    Vector2 y = Vector2::yAxis;
    const bool collapsed10 = equivalent(rect.p00, rect.p10, eps);
    if (!(collapsed10 && equivalent(rect.p00, rect.p01, eps))) {
        if (collapsed10) {
            y = rect.p01 - rect.p00;
            y.normalize();
            x = Vector2(y.y, -y.x);
        } else {
            x = rect.p10 - rect.p00;
            x.normalize();
            y = Vector2(-x.y, x.x);
        }
    }
    rect.p00 = rect.p00 + margin * (-x - y);
    rect.p10 = rect.p10 + margin * (x - y);
    rect.p11 = rect.p11 + margin * (x + y);
    rect.p01 = rect.p01 + margin * (-x + y);
}

template <class PolylineType>
void minAreaBoundOf(const kp::vector<const PolylineType*>& polylines, double margin, Rect2& rect, float& areaRatio)
{
    kp::vector<Point> hull;
    if (!convexHull2d(polylines, hull) || hull.empty()) {
        areaRatio = 0;
        return;
    }
    const Point2 first(hull.front().x, hull.front().y);
    const Point2 last(hull.back().x, hull.back().y);
    if (hull.size() == 1 || (hull.size() == 2 && first == last)) {
        rect = {first, first, first, first};
        areaRatio = 1;
    } else if (hull.size() == 2) {
        rect = {first, last, first, last};
        areaRatio = std::numeric_limits<float>::max();
    } else {
        const Calipers calipers = rotateCalipers(hull);
        rect = calipers.rect;
        areaRatio = calipers.areaRatio;
        alignSquare(hull, rect);
    }
    addMargin(margin, rect);
}

} // namespace

void minAreaBound(const kp::vector<const Polyline2d*>& polylines, double margin, Rect2& rect, float& areaRatio)
{
    minAreaBoundOf(polylines, margin, rect, areaRatio);
}

void minAreaBound(const kp::vector<const Polyline*>& polylines, double margin, Rect2& rect, float& areaRatio)
{
    minAreaBoundOf(polylines, margin, rect, areaRatio);
}

} // namespace kpGeom
