#pragma once

#include <kpLinear/Point.h>

// Infinite lines: `Line` with a unit direction, whose parameter is a distance, and `ParamLineT` with any
// direction, whose parameter runs from 0 at its origin to 1 at origin + direction.

namespace kpLinear {

/// A line through `origin` along `direction`, in N dimensions: the points origin + t·direction. Built from two
/// points it runs from the first (t = 0) to the second (t = 1). A line with a zero direction is the single point
/// `origin`: every point projects to parameter 0.
template <class T, int N> struct ParamLineT {
    PointT<T, N> origin {};
    VectorT<T, N> direction {};

    ParamLineT() = default;
    ParamLineT(const PointT<T, N>& start, const VectorT<T, N>& dir) : origin(start), direction(dir) { }
    ParamLineT(const PointT<T, N>& start, const PointT<T, N>& end) : origin(start), direction(end - start) { }

    PointT<T, N> eval(T t) const { return origin + t * direction; }

    /// The point of the line nearest p, its parameter clamped to [tMin, tMax] (tMin <= tMax): with 0 and 1, the
    /// point of the segment from origin to origin + direction nearest p.
    PointT<T, N> projectBounded(const PointT<T, N>& p, T tMin, T tMax) const;
};

using ParamLine = ParamLineT<double, 3>;
using ParamLine2 = ParamLineT<double, 2>;

/// A line through `origin` along the unit vector `direction`: eval(t) lies at distance |t| from the origin. A line
/// through two equal points has no direction (an invalid normal) and is the single point `origin`.
struct Line {
    Point origin {};
    Normal direction;

    Line() = default;
    Line(const Point& start, const Normal& dir) : origin(start), direction(dir) { }
    /// The line from a towards b.
    Line(const Point& a, const Point& b) : origin(a), direction(b - a) { }
    /// The same line, with its direction made unit: the parameter becomes a distance.
    explicit Line(const ParamLine& line) : origin(line.origin), direction(line.direction) { }

    Point eval(double t) const { return origin + t * direction; }
};

/// The parameter of the point of `line` nearest p; 0 when the line has no direction.
template <class T, int N> T projectParam(const PointT<T, N>& p, const ParamLineT<T, N>& line)
{
    const T length2 = line.direction.length2();
    if (!(length2 > 0))
        return 0;
    return dot(p - line.origin, line.direction) / length2;
}

/// The point of `line` nearest p; its parameter goes to t.
template <class T, int N>
PointT<T, N> project(const PointT<T, N>& p, const ParamLineT<T, N>& line, std::type_identity_t<T>& t)
{
    t = projectParam(p, line);
    return line.eval(t);
}

template <class T, int N> PointT<T, N> ParamLineT<T, N>::projectBounded(const PointT<T, N>& p, T tMin, T tMax) const
{
    return eval(std::clamp(projectParam(p, *this), tMin, tMax));
}

/// The parameter (the signed distance from the origin) of the point of `line` nearest p; 0 when the line has no
/// direction.
inline double projectParam(const Point& p, const Line& line)
{
    return dot(p - line.origin, line.direction);
}

/// The point of `line` nearest p.
inline Point project(const Point& p, const Line& line)
{
    return line.eval(projectParam(p, line));
}

/// The distance from p to the infinite line; the distance to its origin when it has no direction.
inline double distance(const Point& p, const Line& line)
{
    const Vector offset = p - line.origin;
    return (offset - dot(offset, line.direction) * line.direction).length();
}

} // namespace kpLinear
