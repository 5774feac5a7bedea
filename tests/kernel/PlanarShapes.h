#pragma once

// Polygons and independent models for the tests of the 2D relations and intersections.

#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

#include <cmath>
#include <numbers>
#include <random>

namespace planar {

using kpLinear::Point2;
using kpLinear::Vector2;

/// The closed point list through `corners`: the first corner again at the end.
inline kp::vector<Point2> closed(kp::vector<Point2> corners)
{
    corners.push_back(corners.front());
    return corners;
}

inline kpGeom::Polyline2d polyline(const kp::vector<Point2>& points)
{
    kpGeom::Polyline2d result;
    for (const Point2& p : points)
        result.appendVertex(p);
    return result;
}

/// The closed polygon through `corners`.
inline kpGeom::Polyline2d polygon(const kp::vector<Point2>& corners)
{
    return polyline(closed(corners));
}

inline kp::vector<Point2> pointsOf(const kpGeom::Polyline2d& polyline)
{
    kp::vector<Point2> points;
    for (int i = 0; i < polyline.getNumVertices(); ++i)
        points.push_back(polyline.getVertex(i).point);
    return points;
}

/// The signed area of a closed point list, positive when counter-clockwise.
inline double signedArea(const kp::vector<Point2>& ring)
{
    double twice = 0;
    for (int i = 0; i + 1 < ring.size(); ++i)
        twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return twice / 2;
}

/// Whether p lies on the segment ab, exactly (meant for small integer coordinates).
inline bool onSegmentExactly(const Point2& a, const Point2& b, const Point2& p)
{
    return cross(b - a, p - a) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
        std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

inline bool onBoundaryExactly(const Point2& p, const kp::vector<Point2>& ring)
{
    for (int i = 0; i + 1 < ring.size(); ++i)
        if (onSegmentExactly(ring[i], ring[i + 1], p))
            return true;
    return false;
}

inline double distanceToSegment(const Point2& a, const Point2& b, const Point2& p)
{
    const Vector2 d = b - a;
    const double length2 = d.length2();
    const double t = length2 > 0 ? std::clamp(dot(p - a, d) / length2, 0.0, 1.0) : 0.0;
    return distance(a + t * d, p);
}

inline double distanceToBoundary(const Point2& p, const kp::vector<Point2>& ring)
{
    double nearest = INFINITY;
    for (int i = 0; i + 1 < ring.size(); ++i)
        nearest = std::min(nearest, distanceToSegment(ring[i], ring[i + 1], p));
    return nearest;
}

/// The winding number of a closed point list about p, from the sum of the angles its edges subtend: a model of
/// inside and outside that shares nothing with crossing counts. p must not lie on the boundary.
inline int windingNumber(const Point2& p, const kp::vector<Point2>& ring)
{
    double total = 0;
    for (int i = 0; i + 1 < ring.size(); ++i) {
        const Vector2 a = ring[i] - p;
        const Vector2 b = ring[i + 1] - p;
        total += std::atan2(cross(a, b), dot(a, b));
    }
    return int(std::lround(total / (2 * std::numbers::pi)));
}

/// A closed point list of `corners` random corners on the integer grid [0, size]², repeats and crossings allowed.
inline kp::vector<Point2> gridRing(std::mt19937& random, int corners, int size)
{
    std::uniform_int_distribution<int> coordinate(0, size);
    kp::vector<Point2> points;
    for (int i = 0; i < corners; ++i)
        points.push_back(Point2(coordinate(random), coordinate(random)));
    return closed(points);
}

/// A convex polygon's corners, counter-clockwise: points at sorted random angles on an ellipse.
inline kp::vector<Point2> randomConvex(std::mt19937& random, int corners, const Point2& centre, double radius)
{
    std::uniform_real_distribution<double> unit(0, 1);
    kp::vector<double> angles;
    for (int i = 0; i < corners; ++i)
        angles.push_back(2 * std::numbers::pi * unit(random));
    std::sort(angles.begin(), angles.end());
    const double stretch = 0.5 + unit(random);
    kp::vector<Point2> points;
    for (double angle : angles)
        points.push_back(centre + radius * Vector2(stretch * std::cos(angle), std::sin(angle)));
    return points;
}

/// The part of a closed point list left of the directed line through a along d, or on it (Sutherland–Hodgman for
/// one half plane).
inline kp::vector<Point2> clipLeftOf(const kp::vector<Point2>& ring, const Point2& a, const Vector2& d)
{
    kp::vector<Point2> corners;
    const auto side = [&](const Point2& p) { return cross(d, p - a); };
    for (int i = 0; i + 1 < ring.size(); ++i) {
        const Point2& p = ring[i];
        const Point2& q = ring[i + 1];
        const double sp = side(p);
        const double sq = side(q);
        if (sp >= 0)
            corners.push_back(p);
        if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0))
            corners.push_back(p + (sp / (sp - sq)) * (q - p));
    }
    if (corners.empty())
        return corners;
    return closed(corners);
}

/// The common part of two convex closed point lists of one orientation, by clipping the first with each edge of
/// the second.
inline kp::vector<Point2> clipConvex(kp::vector<Point2> subject, const kp::vector<Point2>& clip)
{
    const double orientation = signedArea(clip) > 0 ? 1 : -1;
    for (int i = 0; i + 1 < clip.size() && !subject.empty(); ++i)
        subject = clipLeftOf(subject, clip[i], orientation * (clip[i + 1] - clip[i]));
    return subject;
}

inline kp::vector<Point2> reversed(kp::vector<Point2> ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

} // namespace planar
