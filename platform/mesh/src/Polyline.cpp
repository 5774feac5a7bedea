/*
 * Evaluates and measures polylines whose vertices carry parameters that never decrease, in space
 * and in the plane. initialize, the Polyline2d constructor and appendVertex refuse NaN and
 * decreasing parameters, because the binary search in lastVertexAtMost needs sorted ones. Both
 * classes evaluate through the shared templates. Polyline stores its bounding box, so modified
 * must run after its vertices change, while Polyline2d works its box out on request.
 */
#include <kpMesh/Polyline.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

// Shared by the polylines in space and in the plane, whose vertices differ only in their point type.

template <class Vertex> bool paramsIncrease(const Vertex* vertices, int count)
{
    // NaN needs a test of its own, as every ordered comparison with it is false. Equal neighbours
    // pass: 0, 1, 1, 2 is accepted and makes a jump at 1.
    for (int i = 0; i < count; ++i)
        if (std::isnan(vertices[i].param) || (i > 0 && vertices[i].param < vertices[i - 1].param))
            return false;
    return true;
}

// The last vertex whose parameter is at most t; -1 when t lies before the first.
template <class Vertex> int lastVertexAtMost(const kp::vector<Vertex>& vertices, double t)
{
    const auto after = std::upper_bound(
        vertices.begin(), vertices.end(), t, [](double value, const Vertex& v) { return value < v.param; });
    return static_cast<int>(after - vertices.begin()) - 1;
}

// Interpolates linearly between the vertices around t and clamps outside the domain. With
// parameters 0, 1, 1, 2, t = 1 gives vertex 2, the later side of the jump, and t = 1.5 gives i = 2
// and f = 0.5, halfway from vertex 2 to vertex 3. An empty polyline gives a default point.
template <class Vertex> auto evalAt(const kp::vector<Vertex>& vertices, double t)
{
    using Point = decltype(Vertex::point);
    if (vertices.empty())
        return Point {};
    int i = lastVertexAtMost(vertices, t);
    // Before the domain, the last of the vertices that share the first parameter is used, just as
    // at the first parameter itself.
    if (i < 0)
        i = lastVertexAtMost(vertices, vertices[0].param);
    if (i == vertices.size() - 1 || !(vertices[i].param < t))
        return vertices[i].point;
    const Vertex& a = vertices[i];
    const Vertex& b = vertices[i + 1];
    // The divisor is positive: a.param is below t, and b, being past the last vertex at most t,
    // has a parameter above it.
    const double f = (t - a.param) / (b.param - a.param);
    return kpLinear::combine(1 - f, a.point, f, b.point);
}

template <class Vertex> bool closedByPosition(const kp::vector<Vertex>& vertices)
{
    // Two coincident vertices do not count as closed; a closed polyline repeats its first point as
    // its last.
    return vertices.size() >= 3 && vertices.front().point == vertices.back().point;
}

} // namespace

Polyline::Polyline(int count, const PolylineVertex* vertices)
{
    initialize(count, vertices);
}

void Polyline::initialize(int count, const PolylineVertex* vertices)
{
    if (count < 0)
        throw std::invalid_argument("Polyline::initialize: count is negative");
    if (count > 0 && !vertices)
        throw std::invalid_argument("Polyline::initialize: vertices is null");
    // All checks come before the assignment, so refused input leaves the old vertices and box in
    // place.
    if (!paramsIncrease(vertices, count))
        throw std::invalid_argument("Polyline::initialize: a parameter decreases or is NaN");
    vertices_.assign(vertices, vertices + count);
    modified();
}

void Polyline::modified()
{
    box_.setUnbounded();
    for (const PolylineVertex& v : vertices_)
        box_.include(v.point);
}

bool Polyline::getClosed() const
{
    return closedByPosition(vertices_);
}

kpLinear::Range1d Polyline::getDomain() const
{
    return vertices_.empty() ? kpLinear::Range1d() : kpLinear::Range1d(vertices_.front().param, vertices_.back().param);
}

kpLinear::Point Polyline::eval(double t) const
{
    return evalAt(vertices_, t);
}

// Sums the length between two parameters given in either order; parts outside the domain add
// nothing. With parameters 0, 2, 4, the range 1 to 3 takes half of each segment.
double Polyline::getLength(double t0, double t1) const
{
    if (t1 < t0)
        std::swap(t0, t1);
    double length = 0;
    for (int i = std::max(lastVertexAtMost(vertices_, t0), 0); i + 1 < vertices_.size() && vertices_[i].param < t1;
         ++i) {
        const PolylineVertex& a = vertices_[i];
        const PolylineVertex& b = vertices_[i + 1];
        const double overlap = std::min(t1, b.param) - std::max(t0, a.param);
        // A jump between equal parameters adds no length, and skipping it avoids a division by
        // zero.
        if (b.param > a.param && overlap > 0)
            length += kpLinear::distance(a.point, b.point) * (overlap / (b.param - a.param));
    }
    return length;
}

Polyline2d::Polyline2d(const kp::vector<kpLinear::Point2>& points, const kp::vector<double>& params)
{
    if (points.size() != params.size())
        throw std::invalid_argument("Polyline2d: points and params differ in size");
    vertices_.reserve(points.size());
    for (int i = 0; i < points.size(); ++i)
        vertices_.push_back(Polyline2dVertex {points[i], params[i]});
    if (!paramsIncrease(vertices_.data(), vertices_.size()))
        throw std::invalid_argument("Polyline2d: a parameter decreases or is NaN");
}

void Polyline2d::appendVertex(const kpLinear::Point2& point, double param)
{
    if (std::isnan(param) || (!vertices_.empty() && param < vertices_.back().param))
        throw std::invalid_argument("Polyline2d::appendVertex: the parameter decreases or is NaN");
    vertices_.push_back(Polyline2dVertex {point, param});
}

void Polyline2d::appendVertex(const kpLinear::Point2& point)
{
    // Without a parameter the vertex goes one past the last: 0, 1, 2 from empty, or 3.5 after 2.5.
    appendVertex(point, vertices_.empty() ? 0.0 : vertices_.back().param + 1);
}

bool Polyline2d::getClosed() const
{
    return closedByPosition(vertices_);
}

kpLinear::Range2d Polyline2d::getBoundingBox() const
{
    kpLinear::Range2d box;
    for (const Polyline2dVertex& v : vertices_)
        box.include(v.point);
    return box;
}

kpLinear::Point2 Polyline2d::eval(double t) const
{
    return evalAt(vertices_, t);
}

} // namespace kpGeom
