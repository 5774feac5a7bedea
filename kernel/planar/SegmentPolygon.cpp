/*
 * Finds where segment ab meets the edges of a polygon and classifies the pair. Contacts are
 * gathered edge by edge, with repeats dropped, and their number is then weighed together with
 * where a and b lie. A segment that runs along an edge ends the search at once.
 */
#include <kpGeom/kernel/SegmentPolygon.h>

#include <kpGeom/kernel/PointInPolygon.h>
#include <kpLinear/Intersect.h>

#include <algorithm>

namespace kpGeom {

using kpLinear::Point2;

namespace {

bool isInside(pointPolygonRelation relation)
{
    return relation == ePointInside;
}

ELineSegmentPolygonIntersection classify(int contacts, pointPolygonRelation atA, pointPolygonRelation atB)
{
    switch (contacts) {
    case 0:
        if (atA == ePointOutside && atB == ePointOutside)
            return eSegmentOutside;
        if (isInside(atA) && isInside(atB))
            return eSegmentInside;
        // No contact, yet the ends disagree or one lies on the boundary.
        return eSegmentUndecided;
    case 1:
        // With a single contact, an end inside shows that the segment passes through the boundary
        // rather than grazing it.
        if (isInside(atA) || isInside(atB))
            return eSegmentCrosses;
        if (atA == ePointOnBoundary && atB == ePointOnBoundary)
            return eSegmentUndecided;
        return eSegmentTouches;
    case 2:
        return eSegmentCrosses;
    default:
        return eSegmentUndecided;
    }
}

} // namespace

void intersectLineSegmentWithPolygon(const Point2& a, const Point2& b, const Polyline2d& polygon,
    ELineSegmentPolygonIntersection& out, kp::vector<Point2>& points, kp::vector<double>& parameters, double tol)
{
    points.clear();
    parameters.clear();
    for (int k = 1; k < polygon.getNumVertices(); ++k) {
        double t = 0;
        Point2 contact;
        bool single = true;
        if (!kpLinear::doLineSegmentsIntersect(
                polygon.getVertex(k - 1).point, polygon.getVertex(k).point, a, b, t, contact, single, tol))
            continue;
        if (!single) {
            // Contacts from earlier edges are discarded, so here the caller gets one parameter and
            // no points.
            points.clear();
            parameters.clear();
            parameters.push_back((k - 1) + t);
            out = eSegmentOnEdge;
            return;
        }
        // A contact at a vertex is found by both edges that meet there.
        const bool known = std::any_of(
            points.begin(), points.end(), [&](const Point2& seen) { return equivalent(seen, contact, tol); });
        if (!known) {
            points.push_back(contact);
            // The whole part is the index of the edge's first vertex: k = 3 with t = 0.25 gives
            // 2.25. A contact at a vertex keeps the parameter from the edge visited first.
            parameters.push_back((k - 1) + t);
        }
    }
    pointPolygonRelation atA = ePointOutside;
    pointPolygonRelation atB = ePointOutside;
    intersectPointWithPolygon(a, polygon, atA, tol);
    intersectPointWithPolygon(b, polygon, atB, tol);
    out = classify(points.size(), atA, atB);
}

} // namespace kpGeom
