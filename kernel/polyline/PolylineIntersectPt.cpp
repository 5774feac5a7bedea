#include <kpGeom/kernel/PolylineIntersectPt.h>

#include "PolylineSegment.h"

#include <kpLinear/Intersect.h>
#include <kpLinear/Tolerances.h>

#include <cmath>
#include <utility>

namespace kpGeom {

using kpLinear::Point;

namespace {

// The starting value of the searches' best distances: above any that they measure.
constexpr double farAway = 1e300;

} // namespace

PolylineIntersectPt::PolylineIntersectPt(const Polyline& polyline) : polyline_(&polyline) { }

void PolylineIntersectPt::initialize(const Polyline& polyline)
{
    polyline_ = &polyline;
}

bool PolylineIntersectPt::intersect(const kpLinear::ParamLine& pick, double& lineParam, double& polyParam)
{
    return intersect(pick, lineParam, polyParam, nullptr);
}

bool PolylineIntersectPt::intersect(
    const kpLinear::ParamLine& pick, const kpLinear::ProjMatrix& view, double& lineParam, double& polyParam)
{
    view_ = view;
    return intersect(pick, lineParam, polyParam, &inViewTest);
}

bool PolylineIntersectPt::intersect(
    const kpLinear::ParamLine& pick, bool inFrontOnly, double& lineParam, double& polyParam)
{
    return intersect(pick, lineParam, polyParam, inFrontOnly ? &inFrontTest : nullptr);
}

bool PolylineIntersectPt::inFrontTest(PolylineIntersectPt&, double lineParam, const Point&)
{
    return lineParam > 0;
}

bool PolylineIntersectPt::inViewTest(PolylineIntersectPt& query, double, const Point& point)
{
    return (kpLinear::HPoint(point) * query.view_).insideView(true);
}

bool PolylineIntersectPt::intersect(
    const kpLinear::ParamLine& pick, double& lineParam, double& polyParam, PointAcceptTest accept)
{
    if (!polyline_)
        return false;
    const kpLinear::Line pickLine(pick);
    double best = farAway;
    double bestLineParam = 0;
    double bestPolyParam = 0;
    bool found = false;
    for (int i = 0; i + 1 < polyline_->getNumVertices(); ++i) {
        const PolylineSegment segment(*polyline_, i);
        // For parallel lines the pick line's origin comes back, which makes the segment offer its point nearest
        // the origin: as near the line as any other, and the nearest to the viewer.
        bool skew = false;
        const Point nearSegment =
            kpLinear::intersect(pickLine, kpLinear::Line(segment.line()), skew, kpLinear::perpendicular2Tol);
        const PolylineVertex candidate = segment.clampedAt(kpLinear::projectParam(nearSegment, segment.line()));
        double s = 0;
        const Point foot = kpLinear::project(candidate.point, pick, s);
        if (accept && !accept(*this, s, foot))
            continue;
        // Candidates within the tie tolerance count as equally near whatever the rounding, so that the one nearer
        // the origin wins in any order.
        const double d = kpLinear::distance2(foot, candidate.point);
        const bool tied = found && std::abs(d - best) < kpLinear::epsilonTol;
        if (tied ? std::abs(s) < std::abs(bestLineParam) : d < best) {
            best = d;
            bestLineParam = s;
            bestPolyParam = candidate.param;
            found = true;
        }
    }
    if (found) {
        lineParam = bestLineParam;
        polyParam = bestPolyParam;
    }
    return found;
}

bool PolylineIntersectPt::intersect(
    const kpLinear::Plane& plane, double& polyParam, Point& point, const kpLinear::Line* reference)
{
    if (!polyline_ || polyline_->getNumVertices() < 2)
        return false;
    double best = farAway;
    bool found = false;
    // Each vertex's side is measured once, so the two segments that share a vertex on the plane agree on it, and
    // rounding can lose no crossing there.
    double startSide = plane.eval(polyline_->getVertex(0).point);
    for (int i = 0; i + 1 < polyline_->getNumVertices(); ++i) {
        const PolylineSegment segment(*polyline_, i);
        const double endSide = plane.eval(segment.end().point);
        const double side0 = std::exchange(startSide, endSide);
        const double cosine = kpLinear::dot(kpLinear::Normal(segment.line().direction), plane.normal);
        const bool parallel = !(cosine * cosine >= kpLinear::perpendicular2Tol) || cosine == 0;
        const bool crosses = (side0 <= 0 && endSide >= 0) || (side0 >= 0 && endSide <= 0);
        if (parallel || !crosses)
            continue;
        const PolylineVertex crossing = segment.clampedAt(side0 / (side0 - endSide));
        const double d = reference ? kpLinear::distance(crossing.point, *reference)
                                   : kpLinear::distance(crossing.point, plane.point);
        if (d < best) {
            best = d;
            polyParam = crossing.param;
            point = crossing.point;
            found = true;
        }
    }
    return found;
}

} // namespace kpGeom
