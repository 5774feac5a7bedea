#include <kpGeom/kernel/ConvexHull2d.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Point2;

namespace {

bool lexicographicLess(const Point2& a, const Point2& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

/// Whether the path o → a → b turns left, strictly. The cross product is evaluated with a and b in one fixed
/// order, so that the answer for (o, b, a) is always the opposite one, whatever the rounding.
bool turnsLeft(const Point2& o, const Point2& a, const Point2& b)
{
    if (lexicographicLess(b, a))
        return cross(b - o, a - o) < 0;
    return cross(a - o, b - o) > 0;
}

/// Whether a is a better start corner than b: lower, or as low and farther right.
bool startsBefore(const Point2& a, const Point2& b)
{
    return a.y < b.y || (a.y == b.y && a.x > b.x);
}

/// One index for each distinct point with finite coordinates, in increasing (x, y) order. Of several equal points
/// the first stands for the start corner, the last for any other.
kp::vector<int> distinctPoints(const kp::vector<Point2>& points)
{
    kp::vector<int> order;
    order.reserve(points.size());
    for (int i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            order.push_back(i);
    if (order.empty())
        return order;
    // Finite coordinates and the index as the last key make this a strict total order.
    std::sort(order.begin(), order.end(), [&](int i, int j) {
        if (lexicographicLess(points[i], points[j]))
            return true;
        if (lexicographicLess(points[j], points[i]))
            return false;
        return i < j;
    });
    Point2 start = points[order.front()];
    for (int i : order)
        if (startsBefore(points[i], start))
            start = points[i];

    kp::vector<int> distinct;
    distinct.reserve(order.size());
    for (int first = 0; first < order.size();) {
        int last = first;
        while (last + 1 < order.size() && points[order[last + 1]] == points[order[first]])
            ++last;
        distinct.push_back(points[order[first]] == start ? order[first] : order[last]);
        first = last + 1;
    }
    return distinct;
}

/// The strict corners of the hull of `sorted` (distinct points in increasing (x, y) order), counter-clockwise
/// from the first: the lower chain from left to right, then the upper chain back. The sort is the only ordering
/// it relies on, so rounding in the turn tests can cost a corner at most, never the walk's termination.
kp::vector<int> monotoneChain(const kp::vector<Point2>& points, const kp::vector<int>& sorted)
{
    kp::vector<int> chain;
    chain.reserve(2 * sorted.size());
    const auto extend = [&](int next, int keep) {
        while (chain.size() > keep && !turnsLeft(points[chain[chain.size() - 2]], points[chain.back()], points[next]))
            chain.pop_back();
        chain.push_back(next);
    };
    for (int i = 0; i < sorted.size(); ++i)
        extend(sorted[i], 1);
    const int lowerSize = chain.size();
    for (int i = sorted.size() - 2; i >= 0; --i)
        extend(sorted[i], lowerSize);
    // The upper chain ends where the lower one began.
    chain.pop_back();
    return chain;
}

template <class PolylineType> kp::vector<Point2> gatherVertices(const kp::vector<const PolylineType*>& polylines)
{
    kp::vector<Point2> points;
    for (int i = 0; i < polylines.size(); ++i) {
        if (!polylines[i])
            throw std::invalid_argument("convexHull2d: polyline " + std::to_string(i) + " is null");
        const PolylineType& polyline = *polylines[i];
        for (int v = 0; v < polyline.getNumVertices(); ++v) {
            const auto& p = polyline.getVertex(v).point;
            points.push_back(Point2(p.x, p.y));
        }
    }
    return points;
}

template <class PolylineType>
bool convexHullOfPolylines(const kp::vector<const PolylineType*>& polylines, kp::vector<Point>& hull)
{
    kp::vector<Point2> corners;
    if (!convexHull2d(gatherVertices(polylines), corners))
        return false;
    hull.resize(corners.size());
    for (int i = 0; i < corners.size(); ++i)
        hull[i] = Point(corners[i]);
    return true;
}

} // namespace

bool convexHull2d(const kp::vector<Point2>& points, kp::vector<int>& hull)
{
    hull.clear();
    if (points.size() < 3) {
        for (int i = 0; i < points.size(); ++i)
            hull.push_back(i);
        return true;
    }
    const kp::vector<int> sorted = distinctPoints(points);
    if (sorted.size() < 2) {
        hull = sorted;
        return false;
    }
    hull = monotoneChain(points, sorted);
    const auto start =
        std::min_element(hull.begin(), hull.end(), [&](int i, int j) { return startsBefore(points[i], points[j]); });
    std::rotate(hull.begin(), start, hull.end());
    return hull.size() > 1;
}

bool convexHull2d(const kp::vector<Point2>& points, kp::vector<Point2>& hull)
{
    kp::vector<int> corners;
    if (!convexHull2d(points, corners))
        return false;
    hull.resize(corners.size());
    for (int i = 0; i < corners.size(); ++i)
        hull[i] = points[corners[i]];
    return true;
}

bool convexHull2d(const kp::vector<const Polyline2d*>& polylines, kp::vector<Point>& hull)
{
    return convexHullOfPolylines(polylines, hull);
}

bool convexHull2d(const kp::vector<const Polyline*>& polylines, kp::vector<Point>& hull)
{
    return convexHullOfPolylines(polylines, hull);
}

} // namespace kpGeom
