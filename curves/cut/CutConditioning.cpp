// Conditioning the triangles along a cut: edges near it are flipped to better shapes, and vertices at which a
// sliver touches the new boundary are flipped down to a removable valence and deleted.

#include "TopoMeshCut.h"

#include <kpGeom/surface/MeshEdgeSwapper.h>
#include <kpLinear/Line.h>
#include <kpRTB/Function.h>

#include <algorithm>
#include <iterator>

namespace kpGeom {

namespace {

constexpr int maxIterations = 5;
// An edge shorter than this fraction of both others, or a corner nearer than it (of the longest side) to the
// line of that side, makes a sliver.
constexpr double sliverRatio = 0.15;
// A boundary vertex is removed only this close to the line through its boundary neighbours, in tolerances: the
// boundary stays where the curve put it.
constexpr double boundaryFactor = 1.1;

class ConditionMesh : public kpRTB::SignalClient {
public:
    ConditionMesh(TopoMesh* mesh, kp::set<TopoMeshVertex>* candidates) : mesh_(mesh), candidates_(candidates) { }

    kpRTB::SignalArg<TopoMeshVertex>& getRemovalSignal() { return removed_; }

    void improve(double tolerance);

private:
    void connectCriteria();
    void condition(TopoMeshEdge e, bool& veto);
    bool isCandidate(TopoMeshVertex v) const { return candidates_->contains(v); }
    TopoMeshEdgeSet edgesAtCandidates() const;
    bool isRemovable(TopoMeshVertex v, double tolerance) const;
    bool hasSliverAt(TopoMeshVertex v) const;
    bool nearBoundaryLine(TopoMeshVertex v, double tolerance) const;
    bool removeVertex(TopoMeshVertex v);

    kpRTB::SignalArg<TopoMeshVertex> removed_;
    TopoMesh* mesh_;
    kp::set<TopoMeshVertex>* candidates_;
    MeshEdgeSwapper improving_;
    MeshEdgeSwapper removal_;
    MeshEdgeSwapper lastFlip_;
};

// The two boundary neighbours of boundary vertex v: the start of its incoming boundary half-edge and the end of
// its outgoing one.
void boundaryNeighbours(TopoMeshVertex v, TopoMeshVertex& before, TopoMeshVertex& after)
{
    // Where twins run the same way (a wrongly wound neighbour) the loop may not lead back to v: no neighbour.
    TopoMeshBoundaryIterator walk;
    walk.reset(v, true);
    const TopoMeshEdge in = walk ? walk.prevEdge() : TopoMeshEdge();
    before = in ? in.vertex() : TopoMeshVertex();
    after = walk ? walk.current().endVertex() : TopoMeshVertex();
}

// The distance from p to the segment ab. Where the boundary turns back, at the tip of a slit, the tip lies on the
// line through its neighbours but beyond them: its triangles are no sliver of the boundary.
double distanceToSegment(const kpLinear::Point& p, const kpLinear::Point& a, const kpLinear::Point& b)
{
    const kpLinear::Vector ab = b - a;
    const double length2 = kpLinear::dot(ab, ab);
    const double t = length2 > 0 ? std::clamp(kpLinear::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return kpLinear::distance(p, a + t * ab);
}

// Whether flipping the spoke e of a boundary vertex of valence 2 leaves a sound triangle behind. Of the two new
// triangles, the one at e's start goes with the vertex; the one that stays, across the new diagonal, must face the
// way the two triangles it replaces face together and hold at least half their area. Where the quadrilateral is
// not convex it holds none, or lies folded over them; a needle left across the end of the sliver holds almost
// none. The triangle that goes is a sliver by then, so the swapper's tests, which compare the two new triangles
// with each other, can't judge this flip.
bool lastFlipKeepsFacing(TopoMeshEdge e)
{
    const kpLinear::Point& a = e.vertex().point();
    const kpLinear::Point& b = e.endVertex().point();
    const kpLinear::Point& c = e.prev().vertex().point();
    const kpLinear::Point& d = e.twin().prev().vertex().point();
    const kpLinear::Vector before = kpLinear::cross(b - a, c - a) + kpLinear::cross(a - b, d - b);
    const kpLinear::Vector kept = kpLinear::cross(b - d, c - d);
    return kpLinear::dot(kept, before) > 0.5 * kpLinear::dot(before, before);
}

// Whether `TopoMesh::deleteVertex` takes v at the valence that `removeVertex` brings it to: a boundary vertex
// with one triangle, or an interior vertex of three distinct triangles whose ring is not a face already. Asked
// first because the removal is announced before the vertex goes, and an announced vertex must go.
bool deletable(TopoMeshVertex v)
{
    const TopoMeshEdge e = v.edge();
    if (!e || !v.singleFan())
        return false;
    if (v.onBoundary())
        return v.valence() == 1 && !e.twin() && !e.prev().twin() && e.face().numVertices() == 3;
    if (v.valence() != 3)
        return false;
    TopoMeshFace faces[3];
    TopoMeshVertex ring[3];
    TopoMeshEdge across[3];
    int k = 0;
    for (TopoMeshEdge spoke : v.outgoing()) {
        if (k == 3 || spoke.face().numVertices() != 3)
            return false;
        faces[k] = spoke.face();
        ring[k] = spoke.endVertex();
        across[k] = spoke.next();
        ++k;
    }
    if (k != 3 || faces[0] == faces[1] || faces[1] == faces[2] || faces[0] == faces[2] || ring[0] == ring[1] ||
        ring[1] == ring[2] || ring[0] == ring[2])
        return false;
    // A closed tetrahedron: the merged triangle would lie on the corners of the face across the ring.
    const TopoMeshEdge t0 = across[0].twin();
    const bool tetrahedron = t0 && t0.face().numVertices() == 3 && across[1].twin() &&
        across[1].twin().face() == t0.face() && across[2].twin() && across[2].twin().face() == t0.face();
    return !tetrahedron;
}

void ConditionMesh::connectCriteria()
{
    using Member = kpRTB::Function2ArgsMember<TopoMeshEdge, bool&, ConditionMesh>;
    using Global = kpRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>;
    improving_.getVetoSignal().addCallback(new Member(this, &ConditionMesh::condition), *this);
    improving_.getVetoSignal().addCallback(new Global(&MeshEdgeSwapper::preserveFeatures), *this);
    // Across an edge folded flat the dihedral angle is pi before and after a flip, so the features test lets the
    // flip through; the new triangles would then lie folded over each other.
    improving_.getVetoSignal().addCallback(new Global(&MeshEdgeSwapper::preventFoldover), *this);
    improving_.getVetoSignal().addCallback(new Global(&MeshEdgeSwapper::minimizeOppositeAngleSum), *this);
    removal_.getVetoSignal().addCallback(new Member(this, &ConditionMesh::condition), *this);
    removal_.getVetoSignal().addCallback(new Global(&MeshEdgeSwapper::preserveFeatures), *this);
    removal_.getVetoSignal().addCallback(new Global(&MeshEdgeSwapper::preventFoldover), *this);
    lastFlip_.getVetoSignal().addCallback(new Member(this, &ConditionMesh::condition), *this);
}

void ConditionMesh::condition(TopoMeshEdge e, bool& veto)
{
    if (!e.twin()) {
        veto = true;
        return;
    }
    const bool endAtCandidate = isCandidate(e.vertex()) || isCandidate(e.endVertex());
    const bool oppositeAtCandidate = isCandidate(e.prev().vertex()) || isCandidate(e.twin().prev().vertex());
    if (!endAtCandidate || !oppositeAtCandidate)
        veto = true;
}

void ConditionMesh::improve(double tolerance)
{
    connectCriteria();
    kp::set<TopoMeshVertex> protectedVertices;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        protectedVertices.clear();
        // Only edges with an end at a candidate can pass `condition`: passes over them alone flip exactly what
        // passes over the whole mesh would, in the same order, at the cost of the cut's neighbourhood.
        meshSwapEdgesRepeatedly(*mesh_, edgesAtCandidates(), improving_);
        if (candidates_->empty())
            return;
        bool changed = false;
        for (auto it = candidates_->begin(); it != candidates_->end();) {
            const TopoMeshVertex v = *it;
            const auto next = std::next(it);
            if (!isRemovable(v, tolerance)) {
                it = next;
                continue;
            }
            // Of two neighbouring boundary vertices only one goes in an iteration: the line test of the second
            // was made against a neighbour that is gone.
            const bool onBoundary = v.onBoundary();
            TopoMeshVertex before, after;
            if (onBoundary) {
                if (protectedVertices.contains(v)) {
                    it = next;
                    continue;
                }
                boundaryNeighbours(v, before, after);
            }
            if (removeVertex(v)) {
                candidates_->erase(it);
                if (onBoundary) {
                    protectedVertices.insert(before);
                    protectedVertices.insert(after);
                }
                changed = true;
            }
            it = next;
        }
        if (!changed)
            return;
    }
}

TopoMeshEdgeSet ConditionMesh::edgesAtCandidates() const
{
    // Each interior edge once, through its half-edge of lower handle value, as the whole-mesh passes take it.
    TopoMeshEdgeSet edges;
    for (TopoMeshVertex v : *candidates_)
        for (TopoMeshEdge e : v.outgoing())
            if (const TopoMeshEdge t = e.twin())
                edges.insert(std::min(e, t));
    return edges;
}

bool ConditionMesh::isRemovable(TopoMeshVertex v, double tolerance) const
{
    // Only a vertex of the new boundary goes: it lies on the cut, so the triangles left where it was still cover
    // the surface. Taking an interior vertex would lay its ring's new triangles across the surface it held.
    return v.onBoundary() && hasSliverAt(v) && nearBoundaryLine(v, tolerance);
}

bool ConditionMesh::hasSliverAt(TopoMeshVertex v) const
{
    for (TopoMeshEdge e : v.outgoing()) {
        const TopoMeshVertex b = e.endVertex();
        if (!v.onBoundary() && !b.onBoundary())
            continue;
        const kpLinear::Point& pa = v.point();
        const kpLinear::Point& pb = b.point();
        const kpLinear::Point& pc = e.prev().vertex().point();
        const double ab = kpLinear::distance(pa, pb);
        const double bc = kpLinear::distance(pb, pc);
        const double ca = kpLinear::distance(pc, pa);
        if (ab < sliverRatio * bc && ab < sliverRatio * ca)
            return true; // the edge from v is much shorter than both others
        if (ca < sliverRatio * ab && ca < sliverRatio * bc)
            return true; // so is the other edge at v
        // A flat triangle whose longest side is at v; the side opposite v is never tested alone.
        if (ab > bc && ab > ca) {
            if (kpLinear::distance(pc, kpLinear::Line(pa, pb)) < sliverRatio * ab)
                return true;
        } else if (ca > ab && ca > bc) {
            if (kpLinear::distance(pb, kpLinear::Line(pa, pc)) < sliverRatio * ca)
                return true;
        }
    }
    return false;
}

bool ConditionMesh::nearBoundaryLine(TopoMeshVertex v, double tolerance) const
{
    TopoMeshVertex before, after;
    boundaryNeighbours(v, before, after);
    if (!before || !after)
        return false;
    return distanceToSegment(v.point(), before.point(), after.point()) < boundaryFactor * tolerance;
}

bool ConditionMesh::removeVertex(TopoMeshVertex v)
{
    const int target = v.onBoundary() ? 1 : 3;
    int valence = v.valence();
    kp::vector<TopoMeshEdge> flips;
    // Each pass turns around v from its first half-edge, flipping spokes away; it starts again after every flip,
    // since the fan has changed. A pass that flips nothing ends the attempt.
    bool flipped = true;
    while (valence > target && flipped) {
        flipped = false;
        for (TopoMeshEdgeVertexIterator walk(v); walk.current() && valence > target;) {
            const TopoMeshEdge e = walk.current();
            walk.next();
            if (!e.twin())
                continue;
            MeshEdgeSwapper& swapper = valence == 2 ? lastFlip_ : removal_;
            if (valence == 2 && !lastFlipKeepsFacing(e))
                continue;
            if (swapper.shouldSwap(e) && mesh_->swapEdge(e)) {
                --valence;
                flips.push_back(e);
                flipped = true;
                walk.reset(v);
            }
        }
    }
    if (valence != target || !deletable(v)) {
        for (auto e = flips.rbegin(); e != flips.rend(); ++e)
            mesh_->swapEdge(*e);
        return false;
    }
    removed_.emit(v);
    mesh_->deleteVertex(v);
    return true;
}

} // namespace

void MeshCut::improve(const kp::set<TopoMeshVertex>& boundaryBefore, double tolerance)
{
    kp::set<TopoMeshVertex> candidates;
    for (TopoMeshVertex v : mesh_->vertices())
        if (v.onBoundary() && !boundaryBefore.contains(v))
            candidates.insert(v);
    kp::vector<TopoMeshVertex> neighbours;
    for (TopoMeshVertex v : candidates)
        for (TopoMeshEdge e : v.outgoing()) {
            if (!e.endVertex().onBoundary())
                neighbours.push_back(e.endVertex());
        }
    candidates.insert(neighbours.begin(), neighbours.end());

    ConditionMesh conditioning(mesh_, &candidates);
    conditioning.getRemovalSignal().addCallback(
        new kpRTB::FunctionArgMember<TopoMeshVertex, MeshCut>(this, &MeshCut::onVertexRemoved), *this);
    conditioning.improve(tolerance);
}

} // namespace kpGeom
