#include "TopoMeshCut.h"

#include <kpLinear/Point.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace kpGeom {

void TopoMeshCutResult::setError(Status status, TopoMeshFace face)
{
    setError(status, TopoMeshCoord(face, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0));
}

namespace {

TopoMeshCutResult cutAlong(
    TopoMesh& mesh, MeshCurveTopology& network, kpRTB::SignalArg<TopoMeshVertex>* removed, bool undoFailure)
{
    debugChannel().print("meshCut:  curves(%d) IPoints(%d) faces(%d)\n", network.getCurves().size(),
        network.getIPoints().size(), mesh.numFaces());
    kpOS::StopWatch watch;
    TopoMeshCutResult result;
    result.setError(TopoMeshCutResult::CutNoCurves);
    const auto& curves = network.getCurves();
    if (curves.empty() ||
        std::any_of(curves.begin(), curves.end(), [](const MeshCurveTopology::Curve& c) { return c.size() < 2; }))
        return result;
    MeshCut cutter(mesh, removed);
    result = cutter.cut(network, undoFailure);
    debugChannel().print("  after: faces(%d)  %g s\n", mesh.numFaces(), watch.stop());
    return result;
}

// The network's points as they are, to put back after a failed cut.
class SavedPoints {
public:
    explicit SavedPoints(MeshCurveTopology& network)
    {
        kp::set<const TopoMeshPoint*> seen;
        for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next())
            if (const MeshCut::Point& p = *walk.getIterator(); seen.insert(p.get()).second)
                points_.emplace_back(p, *p);
    }
    void restore() const
    {
        for (const auto& [point, value] : points_)
            *point = value;
    }

private:
    kp::vector<std::pair<MeshCut::Point, TopoMeshPoint>> points_;
};

// A corner of `face` that was there before the cut, or null.
TopoMeshVertex oldCornerOf(TopoMeshFace face, std::uint32_t newestBefore)
{
    if (face)
        for (TopoMeshEdge e : face.edges())
            if (e.vertex().id() <= newestBefore)
                return e.vertex();
    return TopoMeshVertex();
}

} // namespace

TopoMeshCutResult meshCut(TopoMesh& mesh, MeshCurveTopology& network, kpRTB::SignalArg<TopoMeshVertex>* removed)
{
    return cutAlong(mesh, network, removed, true);
}

TopoMeshCutResult meshCutDisposable(
    TopoMesh& mesh, MeshCurveTopology& network, kpRTB::SignalArg<TopoMeshVertex>* removed)
{
    return cutAlong(mesh, network, removed, false);
}

MeshCut::MeshCut(TopoMesh& mesh, kpRTB::SignalArg<TopoMeshVertex>* removed) : mesh_(&mesh), removed_(removed) { }

void MeshCut::onVertexRemoved(TopoMeshVertex v)
{
    if (removed_)
        removed_->emit(v);
}

TopoMeshCutResult MeshCut::cut(MeshCurveTopology& network, bool undoFailure)
{
    TopoMeshCutResult result;
    if (!checkCurveEnds(network, result) || !checkCurveStretches(network, result))
        return result;

    kp::set<TopoMeshVertex> boundaryBefore;
    std::uint32_t newestBefore = 0;
    for (TopoMeshVertex v : mesh_->vertices()) {
        if (v.onBoundary())
            boundaryBefore.insert(v);
        newestBefore = std::max(newestBefore, v.id());
    }
    std::optional<TopoMeshCheckpoint> checkpoint;
    std::optional<SavedPoints> pointsBefore;
    if (undoFailure) {
        checkpoint.emplace(*mesh_);
        pointsBefore.emplace(network);
    }
    recordFaceNormals(network);
    insertCurvePoints(network);
    insertCurveEdges(network);
    EdgeSet curveEdges;
    collectCurveEdges(curveEdges, network);
    splitAlongCurves(curveEdges);
    retriangulate();
    // Checked before the conditioning, whose removals are announced as they happen: a failed cut announces none.
    if (!checkResult(network, newestBefore, result)) {
        if (checkpoint) {
            // The problem point moves to a corner that is still there once the mesh is put back.
            const TopoMeshVertex corner = oldCornerOf(result.getProblemPoint().face, newestBefore);
            checkpoint->restore();
            pointsBefore->restore();
            result.setError(TopoMeshCutResult::CutFailed,
                corner ? TopoMeshPoint(corner, corner.edge().face()).getCoord() : TopoMeshCoord());
        }
        return result;
    }
    improve(boundaryBefore, network.getTolerance());
    TopoMeshModification notice(*mesh_, 1);
    mesh_->modified(notice);
    return result;
}

bool MeshCut::checkResult(MeshCurveTopology& network, std::uint32_t newestBefore, TopoMeshCutResult& result) const
{
    // The write-back of an indexed mesh would fold a larger face into a fan and cannot take broken links, so such
    // a result is never reported as a cut.
    for (TopoMeshFace f : mesh_->faces())
        if (f.numVertices() > 3) {
            result.setError(TopoMeshCutResult::CutFailed, f);
            return false;
        }
    // The fans to check: at the curve and at every vertex the cut made; every face that the cut made or changed
    // has a corner among them. An old vertex beside the cut kept its fan; where two fans already met at one, the
    // mesh came so.
    kp::set<TopoMeshVertex> touched;
    for (TopoMeshVertex v : mesh_->vertices())
        if (v.id() > newestBefore)
            touched.insert(v);
    for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next())
        if (const TopoMeshVertex v = (*walk.getIterator())->getVertex(); v && v.alive())
            touched.insert(v);
    if (!soundAround(touched)) {
        result.setError(TopoMeshCutResult::CutFailed);
        return false;
    }
    return true;
}

bool MeshCut::soundAround(const kp::set<TopoMeshVertex>& touched) const
{
    // Checking the faces around the touched vertices costs what the cut cost, where a check of the whole mesh would
    // cost more than the cut.
    kp::set<TopoMeshFace> faces;
    kp::map<TopoMeshVertex, int> fanSizes;
    for (TopoMeshVertex v : touched) {
        int size = 0;
        for (TopoMeshEdge e : v.outgoing()) {
            if (!e.alive() || e.vertex() != v || !e.face().alive())
                return false;
            faces.insert(e.face());
            ++size;
        }
        fanSizes[v] = size;
    }
    // Each face a triangle of distinct corners whose half-edges name it, with twins that run the other way (a cut
    // beside a wrongly wound neighbour is refused), and each touched vertex reaching all its faces by the walk
    // around it (no two fans meet there).
    kp::map<TopoMeshVertex, int> corners;
    for (TopoMeshFace f : faces) {
        const TopoMeshEdge first = f.edge();
        if (!first || first.face() != f || first.next().next().next() != first)
            return false;
        for (TopoMeshEdge e : f.edges()) {
            if (e.face() != f || !e.vertex().alive() || e.vertex() == e.endVertex())
                return false;
            if (const TopoMeshEdge t = e.twin(); t && (t.twin() != e || t.vertex() != e.endVertex() || !t.alive()))
                return false;
            if (touched.contains(e.vertex()))
                ++corners[e.vertex()];
        }
    }
    for (const auto& [v, size] : fanSizes)
        if (corners[v] != size)
            return false;
    return true;
}

bool MeshCut::checkCurveEnds(MeshCurveTopology& network, TopoMeshCutResult& result) const
{
    // In curve order rather than the intersection points' own (address) order, so that of several such ends the
    // same one is reported in every run. Only ends have intersection points of degree 1.
    for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next()) {
        const Point& p = *walk.getIterator();
        const MeshCurveTopology::IPoint* ipoint = network.getIPoint(p);
        if (ipoint && ipoint->getDegree() < 2 && p->getKind() == TopoMeshPoint::Face) {
            result.setError(TopoMeshCutResult::CutEndInsideFace, p->getCoord());
            return false;
        }
    }
    return true;
}

bool MeshCut::checkCurveStretches(MeshCurveTopology& network, TopoMeshCutResult& result) const
{
    for (const MeshCurveTopology::Curve& curve : network.getCurves()) {
        // Stretches run from one intersection point to the next; points after the last one of an open curve form none.
        auto start =
            std::find_if(curve.begin(), curve.end(), [&](const Point& p) { return network.getIPoint(p) != nullptr; });
        while (start != curve.end()) {
            auto end = std::next(start);
            while (end != curve.end() && !network.getIPoint(*end))
                ++end;
            if (end == curve.end())
                break;
            const TopoMeshPoint& last = **end;
            const bool insideOneFace =
                last.getKind() == TopoMeshPoint::Face && std::all_of(start, std::next(end), [&](const Point& p) {
                    return p->getKind() == TopoMeshPoint::Face && p->getFace() == last.getFace();
                });
            if (insideOneFace) {
                result.setError(TopoMeshCutResult::CutCurveInsideFace, last.getFace());
                return false;
            }
            start = end;
        }
    }
    return true;
}

void MeshCut::recordFaceNormals(MeshCurveTopology& network)
{
    for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next()) {
        const TopoMeshPoint& p = **walk.getIterator();
        if (p.getKind() != TopoMeshPoint::Face || faceNormals_.contains(p.getFace()))
            continue;
        const TopoMeshEdge first = p.getFace().edge();
        const kpLinear::Point& a = first.vertex().point();
        const kpLinear::Point& b = first.next().vertex().point();
        const kpLinear::Point& c = first.next().next().vertex().point();
        faceNormals_[p.getFace()] = kpLinear::Normal(kpLinear::cross(c - b, a - b));
    }
}

void MeshCut::insertCurvePoints(MeshCurveTopology& network)
{
    // The points of both halves of a mesh edge are gathered under its half-edge of lower handle value, each point
    // once, in the order the curves meet them.
    kp::map<TopoMeshEdge, kp::vector<Point>> perEdge;
    kp::set<const TopoMeshPoint*> gathered;
    for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next()) {
        const Point& p = *walk.getIterator();
        if (p->getKind() != TopoMeshPoint::Edge || !gathered.insert(p.get()).second)
            continue;
        TopoMeshEdge e = p->getEdge();
        if (const TopoMeshEdge twin = e.twin(); twin && twin < e) {
            double startWeight = 0.0, endWeight = 0.0;
            p->getEdgeWeights(startWeight, endWeight);
            *p = TopoMeshPoint(twin, twin.face(), endWeight, startWeight);
            e = twin;
        }
        perEdge[e].push_back(p);
    }
    for (auto& [e, points] : perEdge) {
        const kpLinear::Point start = e.vertex().point();
        std::stable_sort(points.begin(), points.end(), [&](const Point& p, const Point& q) {
            return kpLinear::distance2(p->getPosition(), start) < kpLinear::distance2(q->getPosition(), start);
        });
        // The farthest first: e keeps the part next to its start, so every point still to come lies on it.
        for (auto p = points.rbegin(); p != points.rend(); ++p) {
            const TopoMeshVertex v = mesh_->subdivideEdge(e, (*p)->getPosition());
            **p = TopoMeshPoint(v, e.face());
        }
    }
}

void MeshCut::insertCurveEdges(MeshCurveTopology& network)
{
    for (MeshCurveTopology::Curve& curve : network.getCurves()) {
        if (curve.front()->getKind() == TopoMeshPoint::Face)
            connectFaceEnd(network, curve.front());
        // The first end's chain may have moved this one onto a vertex already.
        if (curve.back()->getKind() == TopoMeshPoint::Face)
            connectFaceEnd(network, curve.back());
    }
    // Runs from vertex to vertex; what lies between them lies inside one face.
    kp::vector<Point> run;
    for (MeshCurveTopology::Curve& curve : network.getCurves()) {
        const auto last = std::prev(curve.end());
        for (auto start = curve.begin(); start != last;) {
            run.clear();
            run.push_back(*start);
            auto end = std::next(start);
            run.push_back(*end);
            while ((*end)->getKind() != TopoMeshPoint::Vertex && end != last)
                run.push_back(*++end);
            splitFaceAlongRun(run);
            start = end;
        }
    }
}

void MeshCut::connectFaceEnd(MeshCurveTopology& network, const Point& end)
{
    MeshCurveTopology::IPoint* ipoint = network.getIPoint(end);
    if (!ipoint)
        return;
    // The chain of face points from `from` on, in one direction, up to and including the first point that is not
    // inside a face; empty when the curve ends first.
    const auto chain = [](MeshCurveTopology::Curve& curve, MeshCurveTopology::Curve::iterator from, bool forward) {
        kp::vector<Point> points;
        auto p = from;
        for (;;) {
            if (forward ? std::next(p) == curve.end() : p == curve.begin())
                return kp::vector<Point>();
            p = forward ? std::next(p) : std::prev(p);
            points.push_back(*p);
            if ((*p)->getKind() != TopoMeshPoint::Face)
                return points;
        }
    };
    kp::vector<Point> before, after;
    for (auto& [curve, position] : ipoint->getCurves()) {
        kp::vector<Point> forward = chain(*curve, position, true);
        kp::vector<Point> backward = chain(*curve, position, false);
        for (kp::vector<Point>* side : {&before, &after}) {
            if (!side->empty())
                continue;
            if (!forward.empty())
                *side = std::exchange(forward, {});
            else if (!backward.empty())
                *side = std::exchange(backward, {});
        }
        if (!before.empty() && !after.empty())
            break;
    }
    kp::vector<Point> run(before.rbegin(), before.rend());
    run.push_back(end);
    run.insert(run.end(), after.begin(), after.end());
    splitFaceAlongRun(run);
}

void MeshCut::splitFaceAlongRun(const kp::vector<Point>& run)
{
    const TopoMeshPoint& first = *run.front();
    const TopoMeshPoint& last = *run.back();
    // A run that does not reach a vertex at both ends (a chain that found no way out of its face) adds nothing.
    if (run.size() < 2 || first.getKind() != TopoMeshPoint::Vertex || last.getKind() != TopoMeshPoint::Vertex)
        return;
    const TopoMeshVertex a = first.getVertex();
    const TopoMeshVertex b = last.getVertex();
    const kp::vector<Point> interior(run.begin() + 1, run.end() - 1);
    const TopoMeshFace face = chooseFace(a, b, interior);
    if (!face)
        return;
    if (interior.empty()) {
        mesh_->subdivideFace(face, a, b);
        return;
    }
    // With b → a in the face the new vertices are reached from a by previous steps, otherwise by next steps.
    const TopoMeshEdge fromB = face.adjacent(b);
    const bool backwards = fromB && fromB.endVertex() == a;
    kp::vector<kpLinear::Point> positions;
    for (const Point& p : interior)
        positions.push_back(p->getPosition());
    if (!mesh_->subdivideFace(face, a, b, positions))
        return;
    TopoMeshEdge e = face.adjacent(a);
    for (const Point& p : interior) {
        e = backwards ? e.prev() : e.next();
        *p = TopoMeshPoint(e.vertex(), e.face());
    }
}

TopoMeshFace MeshCut::chooseFace(TopoMeshVertex a, TopoMeshVertex b, const kp::vector<Point>& interior) const
{
    const TopoMeshEdge ab = TopoMesh::findEdge(a, b);
    const TopoMeshEdge ba = TopoMesh::findEdge(b, a);
    if ((ab || ba) && interior.empty())
        return TopoMeshFace(); // joined already
    if (ab && ba) {
        // The chain leaves the existing edge a–b on one side; the face's normal from before the edits tells which.
        const TopoMeshPoint& p0 = *interior.front();
        const auto normal = faceNormals_.find(p0.getFace());
        if (normal == faceNormals_.end())
            return ab.face();
        const kpLinear::Vector side = kpLinear::cross(normal->second, b.point() - a.point());
        return kpLinear::dot(side, p0.getPosition() - a.point()) > 0 ? ab.face() : ba.face();
    }
    if (ab)
        return ab.face();
    if (ba)
        return ba.face();
    return TopoMeshVertex::adjacent(a, b);
}

} // namespace kpGeom
