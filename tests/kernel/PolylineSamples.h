#pragma once

// Polylines for the polyline tests: hand-made, random, and on a coarse integer grid where touching, parallel and
// collinear segments are common.

#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

#include <algorithm>
#include <random>
#include <vector>

namespace polylineSamples {

using kpLinear::Point;

/// The polyline through the points with the parameters 0, 1, 2, ...
inline kpGeom::Polyline polylineOf(const std::vector<Point>& points)
{
    std::vector<kpGeom::PolylineVertex> vertices;
    for (const Point& p : points)
        vertices.push_back({p, static_cast<double>(vertices.size())});
    return kpGeom::Polyline(static_cast<int>(vertices.size()), vertices.data());
}

/// The polyline through the points with the given parameters.
inline kpGeom::Polyline polylineOf(const std::vector<Point>& points, const std::vector<double>& params)
{
    std::vector<kpGeom::PolylineVertex> vertices;
    for (std::size_t i = 0; i < points.size(); ++i)
        vertices.push_back({points[i], params[i]});
    return kpGeom::Polyline(static_cast<int>(vertices.size()), vertices.data());
}

/// n points uniform in the cube [-1, 1]³.
inline std::vector<Point> randomPoints(std::mt19937& random, int n)
{
    std::uniform_real_distribution<double> coordinate(-1, 1);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

/// n points with integer coordinates in [0, extent]³.
inline std::vector<Point> gridPoints(std::mt19937& random, int n, int extent)
{
    std::uniform_int_distribution<int> coordinate(0, extent);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

/// Random increasing parameters, one per vertex, some steps of zero length excluded.
inline std::vector<double> randomParams(std::mt19937& random, int n)
{
    std::uniform_real_distribution<double> step(0.5, 2);
    std::vector<double> params {-1.5};
    while (static_cast<int>(params.size()) < n)
        params.push_back(params.back() + step(random));
    params.resize(n);
    return params;
}

/// The fraction of the point of segment ab nearest p, in closed form.
inline double nearestFraction(const Point& p, const Point& a, const Point& b)
{
    const kpLinear::Vector ab = b - a;
    const double length2 = ab.length2();
    return length2 > 0 ? std::clamp(kpLinear::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
}

/// The distance from p to segment ab.
inline double segmentDistance(const Point& p, const Point& a, const Point& b)
{
    const double f = nearestFraction(p, a, b);
    return kpLinear::distance(p, a + f * (b - a));
}

} // namespace polylineSamples
