// Curves made from sequences of surface coordinates, and their ends carried to the border of their faces, before a
// network is built from them.

#include <kpGeom/curves/MeshCurveTopology.h>

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Tolerances.h>

#include <iterator>
#include <limits>

namespace kpGeom {

namespace {

// Whether p lies where prev lies: the same vertex, or the same edge or face with positions within the tolerance.
// Points of different kinds are never at one place.
bool samePlace(const TopoMeshPoint& prev, const TopoMeshPoint& p, double tolerance)
{
    if (prev.getKind() != p.getKind())
        return false;
    const bool near = kpLinear::equivalent(prev.getPosition(), p.getPosition(), tolerance);
    switch (p.getKind()) {
    case TopoMeshPoint::Vertex:
        return p.getVertex() == prev.getVertex();
    case TopoMeshPoint::Edge:
        return (p.getEdge() == prev.getEdge() || p.getEdge().twin() == prev.getEdge()) && near;
    case TopoMeshPoint::Face:
        return p.getFace() == prev.getFace() && near;
    }
    return false;
}

} // namespace

void MeshCurveTopology::convert(Curves& curves, const std::deque<TopoMeshCoord>& coords, double tolerance)
{
    Curve* current = &curves.emplace_back();
    Point prev;
    for (const TopoMeshCoord& coord : coords) {
        if (!coord.valid()) {
            // A coordinate off the mesh ends its curve there; what follows starts a new one.
            if (!current->empty())
                current = &curves.emplace_back();
            prev.reset();
            continue;
        }
        Point p(new TopoMeshPoint(coord, tolerance));
        // A point that neither neighbours nor matches the one before starts a new curve.
        const bool jump = prev && !prev->adjacent(*p) && !prev->equivalent(*p);
        if (jump)
            current = &curves.emplace_back();
        if (!prev || jump || !samePlace(*prev, *p, tolerance))
            current->push_back(p);
        // A dropped point still counts as the one before the next: a slow drift inside a face keeps only its first.
        prev = std::move(p);
    }
}

bool MeshCurveTopology::hasEquivalentEndPoint(const Point& p, const Curves& curves, double tolerance)
{
    for (const Curve& curve : curves) {
        if (curve.empty())
            continue;
        for (const Point& end : {curve.front(), curve.back()})
            if (end != p && equivalent(*p, *end, tolerance))
                return true;
    }
    return false;
}

void MeshCurveTopology::extend(Curves& curves, double tolerance)
{
    for (Curve& curve : curves) {
        if (curve.size() < 2)
            continue;
        if (curve.front()->getKind() == TopoMeshPoint::Face && !hasEquivalentEndPoint(curve.front(), curves, tolerance))
            extendSegment(*std::next(curve.begin()), curve.front(), tolerance);
        if (curve.back()->getKind() == TopoMeshPoint::Face && !hasEquivalentEndPoint(curve.back(), curves, tolerance))
            extendSegment(*std::prev(curve.end(), 2), curve.back(), tolerance);
    }
}

void MeshCurveTopology::extendSegment(const Point& a, const Point& b, double tolerance)
{
    const TopoMeshFace f = b->getFace();
    if (!f || f.numVertices() < 3)
        return;
    const TopoMeshEdge first = f.edge();
    const kpLinear::Point& c0 = first.vertex().point();
    const kpLinear::Point& c1 = first.next().vertex().point();
    const kpLinear::Point& c2 = first.next().next().vertex().point();
    const kpLinear::ParamLine lastSegment(a->getPosition(), b->getPosition());
    const kpLinear::Line along(lastSegment);
    // The nearest crossing of a side line beyond b; of equal ones, the earlier side.
    double best = std::numeric_limits<double>::max();
    kpLinear::Point chosen;
    bool found = false;
    for (const kpLinear::Line side : {kpLinear::Line(c0, c1), kpLinear::Line(c1, c2), kpLinear::Line(c2, c0)}) {
        bool ok = false;
        const kpLinear::Point x = kpLinear::intersect(along, side, ok, kpLinear::perpendicular2Tol);
        if (!ok)
            continue;
        const double t = kpLinear::projectParam(x, lastSegment);
        if (t > 1 && t < best) {
            best = t;
            chosen = x;
            found = true;
        }
    }
    // A segment that crosses no side beyond b (no length, or not finite) leaves the end where it is.
    if (!found)
        return;
    TopoMeshCoord coord;
    coord.setFromPoint(f, chosen);
    if (coord.valid())
        *b = TopoMeshPoint(coord, tolerance);
}

} // namespace kpGeom
