// The last step of building a curve network: every place where two curve segments cross or touch, inside a face,
// along a mesh edge or at a mesh vertex, becomes one point object shared by all curves through it.

#include <kpGeom/curves/MeshCurveTopology.h>

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Range.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <iterator>

namespace kpGeom {

namespace {

// Passes over one face's segments end when one inserts nothing. Snapping a crossing onto a nearby point moves that
// point a little, which can make a crossing that was not there; this bound keeps such a chain finite. A bucket of
// n segments has at most n (n - 1) / 2 crossings of its own.
int maxPasses(int segments)
{
    return segments * (segments - 1) / 2 + 2;
}

} // namespace

void MeshCurveTopology::intersect()
{
    FaceBuckets buckets;
    for (MeshCurveTopologyIterator walk(*curves_); walk.valid(); walk.next()) {
        const auto position = walk.getIterator();
        if (std::next(position) == walk.getCurve().end())
            continue;
        const Segment s {&walk.getCurve(), position};
        if (isBoundarySegment(s))
            continue;
        if (const TopoMeshFace f = (*position)->adjacent(**std::next(position)))
            buckets[f].push_back(s);
    }
    for (auto& [face, bucket] : buckets) {
        const int passes = maxPasses(bucket.size());
        for (int pass = 0; pass < passes && intersect(bucket); ++pass) { }
    }
    findEdgeIntersections(buckets);
    findVertexIntersections();
}

TopoMeshEdge MeshCurveTopology::isBoundarySegment(const Segment& s) const
{
    const TopoMeshPoint& p = **s.position;
    const TopoMeshPoint& q = **std::next(s.position);
    const auto endsAt = [](TopoMeshEdge e, TopoMeshVertex v) { return e.vertex() == v || e.endVertex() == v; };
    if (p.getKind() == TopoMeshPoint::Vertex && q.getKind() == TopoMeshPoint::Vertex)
        return TopoMesh::findEdge(p.getVertex(), q.getVertex());
    if (p.getKind() == TopoMeshPoint::Vertex && q.getKind() == TopoMeshPoint::Edge)
        return endsAt(q.getEdge(), p.getVertex()) ? q.getEdge() : TopoMeshEdge();
    if (p.getKind() == TopoMeshPoint::Edge && q.getKind() == TopoMeshPoint::Vertex)
        return endsAt(p.getEdge(), q.getVertex()) ? p.getEdge() : TopoMeshEdge();
    if (p.getKind() == TopoMeshPoint::Edge && q.getKind() == TopoMeshPoint::Edge)
        return p.getEdge() == q.getEdge() ? p.getEdge() : TopoMeshEdge();
    return TopoMeshEdge();
}

bool MeshCurveTopology::intersect(kp::list<Segment>& bucket)
{
    bool inserted = false;
    // Segments appended by a split are met later in the same walk.
    for (auto si = bucket.begin(); si != bucket.end(); ++si)
        for (auto sj = std::next(si); sj != bucket.end(); ++sj) {
            double reach = 0;
            const Point p = intersect(*si, *sj, reach);
            if (!p)
                continue;
            ipoints_[p] = IPoint(p);
            const double snap = std::max(tolerance_, reach);
            const bool first = splitSegment(*si, &bucket, p, snap);
            const bool second = splitSegment(*sj, &bucket, p, snap);
            inserted = inserted || first || second;
        }
    return inserted;
}

MeshCurveTopology::Point MeshCurveTopology::intersect(const Segment& s1, const Segment& s2, double& reach) const
{
    const Point& a0 = *s1.position;
    const Point& a1 = *std::next(s1.position);
    const Point& b0 = *s2.position;
    const Point& b1 = *std::next(s2.position);
    if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1)
        return nullptr;
    kpLinear::Point crossing;
    if (!intersect(a0->getPosition(), a1->getPosition(), b0->getPosition(), b1->getPosition(), crossing, reach))
        return nullptr;
    TopoMeshCoord coord;
    coord.setFromPoint(a0->adjacent(*a1), crossing);
    if (!coord.valid())
        return nullptr;
    return Point(new TopoMeshPoint(coord, tolerance_));
}

bool MeshCurveTopology::intersect(const kpLinear::Point& a0, const kpLinear::Point& a1, const kpLinear::Point& b0,
    const kpLinear::Point& b1, kpLinear::Point& crossing, double& reach)
{
    // In a frame where the four points span about a unit box, so that the lengthening below means the same at
    // every scale.
    kpLinear::Range3d box;
    for (const kpLinear::Point& p : {a0, a1, b0, b1})
        box.include(p);
    const kpLinear::Point centre = box.mid();
    const double halfDiagonal = 0.5 * kpLinear::distance(box.min(), box.max());
    if (!(halfDiagonal > 0))
        return false;
    const auto toUnit = [&](const kpLinear::Point& p) { return kpLinear::Point((p - centre) * (1.0 / halfDiagonal)); };

    // Each segment is lengthened by epsilonTol at both ends, so that segments that only touch at an end still meet.
    constexpr double e = kpLinear::epsilonTol;
    const auto lengthened = [&](const kpLinear::Point& from, const kpLinear::Point& to) {
        const kpLinear::Vector d = toUnit(to) - toUnit(from);
        const kpLinear::Vector u = kpLinear::Vector(kpLinear::asVector(kpLinear::Normal(d)));
        return kpLinear::ParamLine(toUnit(from) - e * u, d + 2 * e * u);
    };
    const kpLinear::ParamLine first = lengthened(a0, a1);
    const kpLinear::ParamLine second = lengthened(b0, b1);
    bool ok = false;
    const kpLinear::Point x =
        kpLinear::intersect(kpLinear::Line(first), kpLinear::Line(second), ok, kpLinear::perpendicular2Tol);
    if (!ok)
        return false;
    const double t1 = kpLinear::projectParam(x, first);
    const double t2 = kpLinear::projectParam(x, second);
    if (!(t1 > 0 && t1 < 1 && t2 > 0 && t2 < 1))
        return false;
    crossing = centre + (x - kpLinear::Point(0.0, 0.0, 0.0)) * halfDiagonal;
    // The lengthening, and about as much for the crossing of lines that are nearly parallel, in model units.
    reach = 2 * e * halfDiagonal;
    return true;
}

// A crossing within `snap` of an end is at that end. The snap is never less than the reach of the crossing test:
// a segment that only touches another at its end would otherwise get a second point a rounding error away from
// that end, and the almost empty piece between them, lengthened by the test in a direction that is all rounding,
// would cross its neighbours again and again.
MeshCurveTopology::Curve::iterator MeshCurveTopology::splitSegment(
    const Segment& s, bool& inserted, const Point& p, double snap)
{
    inserted = false;
    const auto after = std::next(s.position);
    if (kpLinear::equivalent((*s.position)->getPosition(), p->getPosition(), snap))
        return s.position;
    if (kpLinear::equivalent((*after)->getPosition(), p->getPosition(), snap))
        return after;
    inserted = true;
    return s.curve->insert(after, p);
}

bool MeshCurveTopology::splitSegment(const Segment& s, kp::list<Segment>* bucket, const Point& p, double snap)
{
    bool inserted = false;
    const Curve::iterator position = splitSegment(s, inserted, p, snap);
    // Copied first: makeIntersectionIPoint may rewrite the very position the segment names.
    Curve* curve = s.curve;
    makeIntersectionIPoint(*curve, position, p);
    if (inserted && bucket)
        bucket->push_back(Segment {curve, position});
    return inserted;
}

void MeshCurveTopology::makeIntersectionIPoint(Curve& curve, Curve::iterator position, const Point& p)
{
    const Point q = *position;
    IPoint& ipoint = ipoints_.try_emplace(q, IPoint(q)).first->second;
    bool listed = false;
    for (const IPoint::Entry& entry : ipoint.getCurves())
        listed = listed || (entry.first == &curve && entry.second == position);
    if (!listed)
        ipoint.addCurve(curve, position);
    // A crossing that fell on an existing point within the tolerance takes that point's place in every curve.
    mergeIPoints(p, q);
}

void MeshCurveTopology::findEdgeIntersections(FaceBuckets& buckets)
{
    for (MeshCurveTopologyIterator walk(*curves_); walk.valid(); walk.next()) {
        const auto position = walk.getIterator();
        if (std::next(position) == walk.getCurve().end())
            continue;
        const Segment s {&walk.getCurve(), position};
        const TopoMeshEdge e = isBoundarySegment(s);
        if (!e)
            continue;
        findEdgeIsectsOnFace(s, e.face(), buckets);
        if (e.twin())
            findEdgeIsectsOnFace(s, e.twin().face(), buckets);
    }
}

void MeshCurveTopology::findEdgeIsectsOnFace(const Segment& s, TopoMeshFace f, FaceBuckets& buckets)
{
    const auto found = buckets.find(f);
    if (found == buckets.end())
        return;
    kp::list<Segment>& bucket = found->second;
    for (auto t = bucket.begin(); t != bucket.end(); ++t) {
        double reach = 0;
        const Point p = intersect(s, *t, reach);
        if (!p)
            continue;
        ipoints_[p] = IPoint(p);
        const double snap = std::max(tolerance_, reach);
        splitSegment(s, nullptr, p, snap);
        splitSegment(*t, &bucket, p, snap);
    }
}

void MeshCurveTopology::findVertexIntersections()
{
    kp::map<TopoMeshVertex, IPoint::Entry> firstAt;
    for (MeshCurveTopologyIterator walk(*curves_); walk.valid(); walk.next()) {
        const Point& current = *walk.getIterator();
        if (current->getKind() != TopoMeshPoint::Vertex)
            continue;
        const auto [registered, isNew] =
            firstAt.try_emplace(current->getVertex(), IPoint::Entry(&walk.getCurve(), walk.getIterator()));
        if (isNew)
            continue;
        const Point q0 = *registered->second.second;
        if (!ipoints_.contains(q0))
            ipoints_.emplace(q0, IPoint(q0))
                .first->second.addCurve(*registered->second.first, registered->second.second);
        if (!ipoints_.contains(current))
            ipoints_.emplace(current, IPoint(current)).first->second.addCurve(walk.getCurve(), walk.getIterator());
        mergeIPoints(q0, current);
    }
}

} // namespace kpGeom
