/*
 * Sorts two closed polygons into invalid, coincident, one within the other, overlapping or
 * disjoint, and gives the polygon they share. Vertex containment is tested both ways first, and a
 * positive answer settles the case without an overlay. Otherwise BoundaryOverlay supplies the
 * common boundary, whose point count decides between overlapping and disjoint. The caller's
 * tolerance reaches just that overlay.
 */
#include <kpGeom/kernel/PolygonIntersection.h>

#include <kpGeom/kernel/PointInPolygon.h>

#include "BoundaryOverlay.h"

#include <cmath>

namespace kpGeom {

using kpLinear::Point2;

namespace {

/// The tolerance of the containment tests.
constexpr double containmentTol = 1e-6;

bool isValidPolygon(const Polyline2d& polygon)
{
    // A closed polygon repeats its first vertex at the end, so a triangle has four. The negated
    // comparison also rejects a NaN area.
    if (polygon.getNumVertices() < 4 || !polygon.getClosed() || !(polygon.getBoundingBox().area() > 0))
        return false;
    for (int i = 0; i < polygon.getNumVertices(); ++i) {
        const Point2& p = polygon.getVertex(i).point;
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

/// Whether no vertex of `inner` lies outside `outer`.
bool liesIn(const Polyline2d& inner, const Polyline2d& outer)
{
    for (int i = 0; i + 1 < inner.getNumVertices(); ++i) {
        pointPolygonRelation relation = ePointOutside;
        intersectPointWithPolygon(inner.getVertex(i).point, outer, relation, containmentTol);
        // A vertex on the boundary passes, so an inner polygon may share edges with the outer one.
        if (relation == ePointOutside)
            return false;
    }
    return true;
}

/// The closed point list of a closed polygon.
kp::vector<Point2> pointsOf(const Polyline2d& polygon)
{
    kp::vector<Point2> points;
    points.reserve(polygon.getNumVertices());
    for (int i = 0; i < polygon.getNumVertices(); ++i)
        points.push_back(polygon.getVertex(i).point);
    return points;
}

} // namespace

void intersectPolygons(
    const Polyline2d& first, const Polyline2d& second, EPolygonsIntersection& out, Polyline2d& result, double tol)
{
    if (!isValidPolygon(first) || !isValidPolygon(second)) {
        // The result keeps whatever the caller passed in.
        out = ePolygonsInvalid;
        return;
    }
    const bool firstInSecond = liesIn(first, second);
    const bool secondInFirst = liesIn(second, first);
    if (firstInSecond && secondInFirst) {
        out = ePolygonsCoincide;
        result = first;
        return;
    }
    if (secondInFirst || firstInSecond) {
        out = secondInFirst ? eSecondInsideFirst : eFirstInsideSecond;
        result = secondInFirst ? second : first;
        return;
    }
    const kp::vector<Point2> common = BoundaryOverlay(pointsOf(first), pointsOf(second), tol).commonBoundary();
    // Fewer than three points enclose no area, so polygons that merely touch there count as
    // disjoint.
    if (common.size() >= 3) {
        out = ePolygonsOverlap;
        Polyline2d boundary;
        for (const Point2& p : common)
            boundary.appendVertex(p);
        // Repeating the first point closes the result: three common points become four vertices.
        boundary.appendVertex(common.front());
        result.swap(boundary);
    } else {
        out = ePolygonsDisjoint;
        result = Polyline2d();
    }
}

} // namespace kpGeom
