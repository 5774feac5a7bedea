#pragma once

#include <kpLinear/Line.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Where lines, planes, segments, rays and cylinders meet.
//
// The 3D tests take a tolerance on the angle between the two: a squared sine (line against line, plane against
// plane) or a squared cosine (line against plane) below it means that they do not meet; `perpendicular2Tol` is
// the usual value. The 2D segment tests take a distance instead.

namespace kpLinear {

/// The point of line a nearest line b: their crossing when they meet, the end on a of their common
/// perpendicular when they are skew. `ok` is false when the lines are parallel (the squared sine of their
/// angle below `tol`) or either has no direction; every point of a is then as near b as any other, and the
/// result is a's origin.
inline Point intersect(const Line& a, const Line& b, bool& ok, double tol)
{
    const Vector normal = cross(a.direction, b.direction);
    const double sine2 = normal.length2();
    ok = sine2 >= tol && sine2 > 0;
    if (!ok)
        return a.origin;
    const double t = dot(cross(b.origin - a.origin, b.direction), normal) / sine2;
    return a.eval(t);
}

/// The point where the line crosses the plane. `ok` is false when the line runs parallel to the plane (the
/// squared cosine of the angle between its direction and the normal below `tol`), or the line has no direction,
/// or the plane is invalid; the result is then the line's origin.
inline Point intersect(const Line& line, const Plane& plane, bool& ok, double tol)
{
    const double cosine = dot(line.direction, plane.normal);
    ok = cosine * cosine >= tol && cosine != 0;
    if (!ok)
        return line.origin;
    return line.eval(dot(plane.normal, plane.point - line.origin) / cosine);
}

/// The line where two planes meet, along the unit vector of a's normal × b's normal, through the point of it
/// nearest a's point. `ok` is false when the planes are parallel (the squared sine of the angle between their
/// normals below `tol`; coincident planes too) or either is invalid; the result is then a line through a's point
/// without direction.
inline Line intersect(const Plane& a, const Plane& b, bool& ok, double tol = perpendicular2Tol)
{
    const Vector along = cross(a.normal, b.normal);
    const double sine2 = along.length2();
    ok = sine2 >= tol && sine2 > 0;
    if (!ok)
        return Line(a.point, Normal());
    // The nearest point lies in a, off a's point along the direction of a that is perpendicular to the line,
    // n_b − (n_a · n_b) n_a, by the distance that brings it onto b.
    const double cosine = dot(a.normal, b.normal);
    const double reach = dot(b.normal, b.point - a.point) / sine2;
    return Line(a.point + reach * (b.normal - cosine * a.normal), Normal(along));
}

/// The crossings of `line` with the surface of the infinite cylinder of the given radius about `axis`: returns
/// their number and writes their parameters on `line`, t1 <= t2.
///
/// - 2: the line enters at t1 and leaves at t2;
/// - 1: the line touches the cylinder at t1 = t2;
/// - 0: the line misses the cylinder, or runs parallel to the axis (the squared sine of their angle below
///   `perpendicular2Tol`), or has no direction, or the axis has none, or the radius is negative.
///
/// t1 and t2 are written only when the result is not 0.
inline int intersectCylinder(const ParamLine& line, const Line& axis, double radius, double& t1, double& t2)
{
    if (!axis.direction.isValid() || !(radius >= 0))
        return 0;
    // In the plane across the axis the line is offset + t·slope and the cylinder the circle of the radius.
    const Vector slope = line.direction - project(line.direction, axis.direction);
    const double slope2 = slope.length2();
    if (!(slope2 >= perpendicular2Tol * line.direction.length2()) || !(slope2 > 0))
        return 0;
    const Vector start = line.origin - axis.origin;
    const Vector offset = start - project(start, axis.direction);
    const double nearest = -dot(offset, slope) / slope2;
    const double gap2 = (offset + nearest * slope).length2();
    const double chord2 = radius * radius - gap2;
    if (!(chord2 >= 0))
        return 0;
    if (chord2 == 0) {
        t1 = nearest;
        t2 = nearest;
        return 1;
    }
    const double halfChord = std::sqrt(chord2 / slope2);
    t1 = nearest - halfChord;
    t2 = nearest + halfChord;
    return 2;
}

namespace detail {

/// The points origin + s·direction for s in [0, end]: a segment for end = 1, a ray for end = infinity.
struct Reach2 {
    Point2 origin;
    Vector2 direction;
    double end;

    Point2 at(double s) const { return origin + s * direction; }

    /// The parameter of the point of the reach nearest p; 0 when the reach is a single point.
    double nearestParam(const Point2& p) const
    {
        const double length2 = direction.length2();
        if (!(length2 > 0))
            return 0;
        return std::clamp(dot(p - origin, direction) / length2, 0.0, end);
    }
};

/// Where two reaches meet: the parameter on each, and whether they meet in one point.
struct Meeting2 {
    double first = 0;
    double second = 0;
    bool single = true;
};

// Reaches that do not cross meet, if at all, nearest an end of one of them: the nearest of those four
// approaches, when it is within tol.
inline bool meetNearEnds(const Reach2& first, const Reach2& second, double tol, Meeting2& meeting)
{
    double nearest = std::numeric_limits<double>::infinity();
    const auto consider = [&](double s, double u) {
        const double gap = distance(first.at(s), second.at(u));
        if (gap < nearest) {
            nearest = gap;
            meeting = {s, u, true};
        }
    };
    consider(0, second.nearestParam(first.origin));
    if (std::isfinite(first.end))
        consider(first.end, second.nearestParam(first.at(first.end)));
    consider(first.nearestParam(second.origin), 0);
    consider(first.nearestParam(second.at(second.end)), second.end);
    return nearest <= tol;
}

// Reaches on one line (within tol): their common stretch in the first's parameters, or the one point where
// they touch.
inline bool meetAlong(const Reach2& first, const Reach2& second, double tol, Meeting2& meeting)
{
    const double length2 = first.direction.length2();
    const double length = std::sqrt(length2);
    const double a = dot(second.origin - first.origin, first.direction) / length2;
    const double b = dot(second.at(second.end) - first.origin, first.direction) / length2;
    const double start = std::max(std::min(a, b), 0.0);
    const double stop = std::min(std::max(a, b), first.end);
    if ((stop - start) * length > tol) {
        meeting = {start, second.nearestParam(first.at(start)), false};
        return true;
    }
    if ((start - stop) * length <= tol) {
        const double s = std::clamp((start + stop) / 2, 0.0, first.end);
        meeting = {s, second.nearestParam(first.at(s)), true};
        return true;
    }
    return false;
}

// Whether both ends of `other` lie within tol of the line of `line`.
inline bool onLineOf(const Reach2& line, const Reach2& other, double tol)
{
    const double length = line.direction.length();
    const auto off = [&](const Point2& p) { return std::abs(cross(p - line.origin, line.direction)) / length; };
    return off(other.origin) <= tol && off(other.at(other.end)) <= tol;
}

/// Where `first` (a segment or a ray) meets the segment `second` within tol.
inline bool meet(const Reach2& first, const Reach2& second, double tol, Meeting2& meeting)
{
    const double length2First = first.direction.length2();
    const double length2Second = second.direction.length2();
    if (!(length2First > 0) || !(length2Second > 0))
        return meetNearEnds(first, second, tol, meeting);
    // The collinear test measures from the line of the longer of the two, which the shorter cannot leave by much
    // without the longer leaving it more.
    const bool firstIsLonger = !std::isfinite(first.end) || length2First >= length2Second;
    if (firstIsLonger ? onLineOf(first, second, tol) : onLineOf(second, first, tol))
        return meetAlong(first, second, tol, meeting);
    const double denominator = cross(first.direction, second.direction);
    if (denominator != 0) {
        const Vector2 offset = second.origin - first.origin;
        const double s = cross(offset, second.direction) / denominator;
        const double u = cross(offset, first.direction) / denominator;
        if (s >= 0 && s <= first.end && u >= 0 && u <= second.end) {
            meeting = {s, u, true};
            return true;
        }
    }
    return meetNearEnds(first, second, tol, meeting);
}

} // namespace detail

/// Whether the segments p0p1 and q0q1 meet within `tol` (tol >= 0): whether some point of one lies within tol
/// of the other.
///
/// When they meet in one point (they cross, touch, or come within tol), `single` is true, x is that point on
/// p0p1 and t its fraction along p0p1 (x = p0 + t·(p1 − p0)). When they run along each other within tol over a
/// stretch longer than tol, `single` is false, and t and x give where the common stretch begins on p0p1 (its
/// smaller fraction). Segments of zero length are points. t, x and `single` are written only when the result is
/// true.
inline bool doLineSegmentsIntersect(const Point2& p0, const Point2& p1, const Point2& q0, const Point2& q1, double& t,
    Point2& x, bool& single, double tol)
{
    const detail::Reach2 first {p0, p1 - p0, 1.0};
    const detail::Reach2 second {q0, q1 - q0, 1.0};
    detail::Meeting2 meeting;
    if (!detail::meet(first, second, tol, meeting))
        return false;
    t = meeting.first;
    x = first.at(meeting.first);
    single = meeting.single;
    return true;
}

/// Whether the ray from `origin` along `direction` meets the segment ab within `tol` (tol >= 0).
///
/// When they meet in one point, `single` is true, and `rayParam` (origin + rayParam·direction) and `segmentParam`
/// (a + segmentParam·(b − a)) locate it. When the ray runs along the segment within tol over a stretch longer than
/// tol, `single` is false and the parameters give where the common stretch begins on the ray. A ray without
/// direction is its origin. The outputs are written only when the result is true.
inline bool doesRayIntersectLineSegment(const Point2& origin, const Vector2& direction, const Point2& a,
    const Point2& b, double& rayParam, double& segmentParam, bool& single, double tol)
{
    const detail::Reach2 ray {origin, direction, std::numeric_limits<double>::infinity()};
    const detail::Reach2 segment {a, b - a, 1.0};
    detail::Meeting2 meeting;
    if (!detail::meet(ray, segment, tol, meeting))
        return false;
    rayParam = meeting.first;
    segmentParam = meeting.second;
    single = meeting.single;
    return true;
}

} // namespace kpLinear
