#include <kpGeom/curves/MeshCurveTopology.h>

#include <iterator>

namespace kpGeom {

void MeshCurveTopology::IPoint::addCurve(Curve& curve, bool first)
{
    addCurve(curve, first ? curve.begin() : std::prev(curve.end()));
}

MeshCurveTopology::MeshCurveTopology(TopoMesh& mesh, Curves& curves, double tolerance)
    : mesh_(&mesh), curves_(&curves), tolerance_(tolerance)
{
    validateCurves();
    createIPoints();
    linkCurves();
    intersect();
}

MeshCurveTopology::~MeshCurveTopology() = default;

MeshCurveTopology::IPoint* MeshCurveTopology::getIPoint(const Point& point)
{
    const auto found = ipoints_.find(point);
    return found == ipoints_.end() ? nullptr : &found->second;
}

bool MeshCurveTopology::equivalent(const TopoMeshPoint& a, const TopoMeshPoint& b, double tolerance)
{
    if (!a.adjacent(b) && !a.equivalent(b))
        return false;
    return kpLinear::equivalent(a.getPosition(), b.getPosition(), tolerance);
}

void MeshCurveTopology::validateCurves()
{
    // A curve without points (an empty coordinate sequence) has no end to link; it goes first.
    for (auto c = curves_->begin(); c != curves_->end();)
        c = c->empty() ? curves_->erase(c) : std::next(c);
    // Of two curves that start or end along one segment, the earlier goes. Erasing a curve changes no other pair,
    // so one pass in order finds what repeated searches for the first such curve would.
    for (auto c = curves_->begin(); c != curves_->end();) {
        bool overlaps = false;
        if (c->size() >= 2)
            for (auto d = std::next(c); d != curves_->end() && !overlaps; ++d)
                overlaps = curvesOverlap(*c, *d);
        c = overlaps ? curves_->erase(c) : std::next(c);
    }
}

bool MeshCurveTopology::curvesOverlap(const Curve& c, const Curve& d) const
{
    if (c.size() < 2 || d.size() < 2)
        return false;
    const auto same = [&](const Point& p, const Point& q) {
        return kpLinear::equivalent(p->getPosition(), q->getPosition(), tolerance_);
    };
    const Point& a0 = c.front();
    const Point& a1 = *std::next(c.begin());
    const Point& aL = c.back();
    const Point& aL1 = *std::prev(c.end(), 2);
    const Point& b0 = d.front();
    const Point& b1 = *std::next(d.begin());
    const Point& bL = d.back();
    const Point& bL1 = *std::prev(d.end(), 2);
    return (same(a0, b0) && same(a1, b1)) || (same(a0, bL) && same(a1, bL1)) || (same(aL, b0) && same(aL1, b1)) ||
        (same(aL, bL) && same(aL1, bL1));
}

void MeshCurveTopology::createIPoints()
{
    for (Curve& curve : *curves_) {
        // An end object that an earlier curve already ends at keeps that curve's entry: the two curves meet there.
        for (const Point& end : {curve.front(), curve.back()})
            if (!ipoints_.contains(end))
                ipoints_.emplace(end, IPoint(end));
        ipoints_[curve.front()].addCurve(curve, true);
        ipoints_[curve.back()].addCurve(curve, false);
    }
}

void MeshCurveTopology::linkCurves()
{
    // A curve whose ends lie at one place closes, or goes when it is too short to enclose anything.
    for (auto c = curves_->begin(); c != curves_->end();) {
        if (!equivalent(*c->front(), *c->back(), tolerance_)) {
            ++c;
            continue;
        }
        if (c->size() > 2) {
            mergeIPoints(c->front(), c->back());
            ++c;
            continue;
        }
        // A curve of one point is listed twice at its only position.
        deleteICurve(*c, c->begin());
        deleteICurve(*c, std::prev(c->end()));
        c = curves_->erase(c);
    }

    // Open ends at one place become one object. Each end of a curve merges with at most one later end: the ends
    // merged into it then carry the meeting on to the curves after them.
    for (auto c = curves_->begin(); c != curves_->end(); ++c) {
        if (c->front() == c->back())
            continue;
        Point references[4] = {c->front(), c->back(), nullptr, nullptr};
        for (auto d = std::next(c); d != curves_->end(); ++d) {
            if (d->front() == d->back())
                continue;
            references[2] = d->front();
            references[3] = d->back();
            mergeIPoints(references, 0, 2);
            mergeIPoints(references, 0, 3);
            mergeIPoints(references, 1, 2);
            mergeIPoints(references, 1, 3);
        }
    }
}

bool MeshCurveTopology::mergeIPoints(Point* references, int i, int j)
{
    if (!references[i] || !references[j] || !equivalent(*references[i], *references[j], tolerance_))
        return false;
    mergeIPoints(references[i], references[j]);
    references[i].reset();
    references[j].reset();
    return true;
}

void MeshCurveTopology::mergeIPoints(const Point& into, const Point& from)
{
    // Copies: the arguments may be references held by the curve positions that are about to be rewritten.
    const Point a = into; // NOLINT(performance-unnecessary-copy-initialization)
    const Point b = from; // NOLINT(performance-unnecessary-copy-initialization)
    if (a == b)
        return;
    const auto found = ipoints_.find(b);
    if (found == ipoints_.end())
        return;
    IPoint& target = ipoints_.try_emplace(a, IPoint(a)).first->second;
    kp::list<IPoint::Entry>& moved = found->second.curves_;
    for (IPoint::Entry& entry : moved)
        *entry.second = a;
    target.curves_.splice(target.curves_.end(), moved);
    ipoints_.erase(b);
}

void MeshCurveTopology::deleteICurve(Curve& curve, Curve::iterator position)
{
    const auto found = ipoints_.find(*position);
    if (found == ipoints_.end())
        return;
    kp::list<IPoint::Entry>& entries = found->second.curves_;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry->first == &curve && entry->second == position) {
            entries.erase(entry);
            break;
        }
    if (entries.empty())
        ipoints_.erase(found);
}

void MeshCurveTopology::deleteCurveIfDegenerate(Curves::iterator curve)
{
    if (curve->size() == 1) {
        deleteICurve(*curve, curve->begin());
        curve->pop_front();
    }
    if (curve->empty())
        curves_->erase(curve);
}

void MeshCurveTopology::trimForward(Curve& curve)
{
    deleteICurve(curve, curve.begin());
    curve.pop_front();
    while (!curve.empty() && !ipoints_.contains(curve.front()))
        curve.pop_front();
}

void MeshCurveTopology::trimBackward(Curve& curve)
{
    deleteICurve(curve, std::prev(curve.end()));
    curve.pop_back();
    while (!curve.empty() && !ipoints_.contains(curve.back()))
        curve.pop_back();
}

void MeshCurveTopology::trimInteriorEndPoints()
{
    const auto dangling = [&](const Point& end) {
        const IPoint* ipoint = getIPoint(end);
        return ipoint && ipoint->getDegree() == 1 && !end->onBoundary();
    };
    // Trimming never passes an intersection point, so the order in which ends are trimmed does not change the
    // result: scans repeat until one changes nothing. A curve reduced to one point takes its entry away from the
    // intersection point there, which may leave an earlier curve dangling for the next scan.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto c = curves_->begin(); c != curves_->end();) {
            const auto next = std::next(c);
            bool trimmed = false;
            if (!c->empty() && dangling(c->front())) {
                trimForward(*c);
                trimmed = true;
            }
            if (!c->empty() && dangling(c->back())) {
                trimBackward(*c);
                trimmed = true;
            }
            if (trimmed) {
                changed = true;
                deleteCurveIfDegenerate(c);
            }
            c = next;
        }
    }
}

MeshCurveTopologyIterator::MeshCurveTopologyIterator(MeshCurveTopology::Curves& curves)
    : curves_(&curves), curve_(curves.begin())
{
    if (curve_ != curves_->end())
        position_ = curve_->begin();
    skipEmpty();
}

void MeshCurveTopologyIterator::next()
{
    ++position_;
    skipEmpty();
}

void MeshCurveTopologyIterator::skipEmpty()
{
    while (curve_ != curves_->end() && position_ == curve_->end())
        if (++curve_ != curves_->end())
            position_ = curve_->begin();
}

} // namespace kpGeom
