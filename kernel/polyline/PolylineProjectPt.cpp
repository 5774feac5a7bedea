/*
 * Finds the point of a polyline nearest a query point by clamping the query's projection to each
 * segment in turn, and picks the end parameter for a point on a closed polyline's seam. The
 * polyline is held by pointer, so it must outlive the queries.
 */
#include <kpGeom/kernel/PolylineProjectPt.h>

#include "PolylineSegment.h"

#include <cmath>

namespace kpGeom {

using kpLinear::Point;

namespace {

// The starting value of the best squared distance, above any that is measured; its root is the distance reported
// when nothing is found.
constexpr double farAway2 = 1e300;

constexpr double notFound = -1.0;

} // namespace

PolylineProjectPt::PolylineProjectPt(const Polyline& polyline) : polyline_(&polyline) { }

void PolylineProjectPt::initialize(const Polyline& polyline)
{
    polyline_ = &polyline;
}

double PolylineProjectPt::project(const Point& q) const
{
    Point closest;
    double distance = 0;
    return project(q, closest, distance);
}

double PolylineProjectPt::project(const Point& q, Point& closest) const
{
    double distance = 0;
    return project(q, closest, distance);
}

double PolylineProjectPt::project(const Point& q, Point& closest, double& distance) const
{
    double best = farAway2;
    double result = notFound;
    const int numVertices = polyline_ ? polyline_->getNumVertices() : 0;
    for (int i = 0; i + 1 < numVertices; ++i) {
        const PolylineSegment segment(*polyline_, i);
        const PolylineVertex nearest = segment.clampedAt(kpLinear::projectParam(q, segment.line()));
        const double d = kpLinear::distance2(q, nearest.point);
        // Strict, so the first of equally near segments wins and a NaN distance is passed over.
        if (d < best) {
            best = d;
            result = nearest.param;
            closest = nearest.point;
        }
    }
    // With no segment accepted this gives 1e150, and closest keeps the caller's value.
    distance = std::sqrt(best);
    return result;
}

// Acts only when exactly one parameter lies on the seam: over 0 to 10, p = 10 with q = 2 becomes p
// = 0.
bool PolylineProjectPt::adjust(double& p, double& q) const
{
    if (!polyline_ || !polyline_->getClosed())
        return false;
    const double t0 = polyline_->getVertex(0).param;
    const double tn = polyline_->getVertex(polyline_->getNumVertices() - 1).param;
    // Exact comparison suffices for parameters from project(), since clampedAt returns the end
    // vertices unchanged.
    const auto onSeam = [&](double t) { return t == t0 || t == tn; };
    const auto seamSideNear = [&](double t) { return std::abs(t - t0) < std::abs(t - tn) ? t0 : tn; };
    if (onSeam(p) == onSeam(q))
        return false;
    if (onSeam(q))
        q = seamSideNear(p);
    else
        p = seamSideNear(q);
    return true;
}

} // namespace kpGeom
