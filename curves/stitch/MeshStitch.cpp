#include "BoundaryLines.h"

#include <kpGeom/core/Components.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/core/MeshWinding.h>
#include <kpGeom/core/TopoMeshEdgeSplit.h>
#include <kpGeom/curves/MeshLineTopology.h>
#include <kpGeom/curves/MeshStitch.h>
#include <kpGeom/curves/MeshStitchSeam.h>

#include <kp/Map.h>
#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kpRTB/Function.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kpGeom {

namespace {

using Topology = MeshLineTopology;

// Where a seam end falls on a boundary edge: the weight of the edge's first vertex, and the point.
struct EdgePlace {
    float weight;
    const Topology::Point* point;
};

class StitchState : public kpRTB::SignalClient {
public:
    StitchState(CompactMesh& mesh, kp::Reference<const MeshAdjTris> adjTris,
        kp::Reference<const MeshBoundaries> boundaries, const kp::vector<int>& chosen, double tolerance,
        double seamTolerance)
        : mesh_(&mesh),
          adjTris_(std::move(adjTris)),
          boundaries_(std::move(boundaries)),
          chosen_(&chosen),
          tolerance_(tolerance),
          seamTolerance_(seamTolerance)
    {
    }

    bool run();

private:
    static constexpr int attempts = 2;

    void selectRegion();
    void reverseFlaggedParts(const BitVector& flagged);
    void stitchAll(Topology::TopologyAlg& topology);
    void splitAtTopologyPoints(Topology::TopologyAlg& topology);
    std::optional<BoundaryLines::Place> resolve(const Topology::Point& point) const;
    bool nearEnd(TopoMeshEdge e, float weight) const;
    TopoMeshVertex splitBoundaryEdge(TopoMeshEdge& e, float weight);
    void stitchLinear(const Topology::Edge& edge);
    void stitchCircular(const Topology::Edge& edge);
    void connect(MeshStitchSeam& seam);
    void recordGone(TopoMeshVertex v) { gone_.push_back(v); }
    void followSurvivors(const MeshStitchSeam& seam);
    TopoMeshVertex vertexOf(const kp::Reference<Topology::Point>& point);
    TopoMeshVertex current(TopoMeshVertex v) const;
    TopoMeshEdge boundaryHalfEdge(int first, int second) const;
    void separateFans();
    void rejoinFans();

    CompactMesh* mesh_;
    SimpleMeshCache cache_;
    kp::Reference<const MeshAdjTris> adjTris_;
    kp::Reference<const MeshBoundaries> boundaries_;
    const kp::vector<int>* chosen_;
    std::unique_ptr<MeshModifyRep> modifier_;
    TopoMesh* topoMesh_ = nullptr;
    std::unique_ptr<BoundaryLines> samples_;
    double tolerance_;
    double seamTolerance_;
    // The surface vertex of every seam end, and where the vertices that seams removed went.
    kp::unordered_map<const Topology::Point*, TopoMeshVertex> pointVertex_;
    kp::unordered_map<TopoMeshVertex, TopoMeshVertex> survivor_;
    kp::vector<TopoMeshVertex> gone_;
    // Where several fans of faces touched at a vertex of the copy, each fan has a vertex of its own while the seams
    // are zipped (a merge or contraction at a vertex whose walk sees one fan would leave the others on a deleted
    // vertex): every vertex with the copies split from it, and the copies.
    kp::unordered_map<TopoMeshVertex, kp::vector<TopoMeshVertex>> fanCopies_;
    std::vector<TopoMesh::FanCopy> copies_;
    kp::unordered_set<TopoMeshVertex> isCopy_;
};

bool StitchState::run()
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        samples_ = std::make_unique<BoundaryLines>(*mesh_, *adjTris_, *boundaries_, *chosen_);
        if (!samples_->build(tolerance_))
            return false;
        Topology::TopologyAlg topology(samples_->lineMesh());
        if (!topology.compute(tolerance_))
            return false;
        const BitVector& flagged = topology.getOrientation();
        if (!flagged.any()) {
            selectRegion();
            separateFans();
            stitchAll(topology);
            rejoinFans();
            modifier_->merge();
            return true;
        }
        reverseFlaggedParts(flagged);
        adjTris_ = cache_.getAdjTris(*mesh_);
        boundaries_ = cache_.getBoundaries(*mesh_);
    }
    return false;
}

// Two rings of triangles around every boundary: room for the zipper's splits and contractions.
void StitchState::selectRegion()
{
    BitVector vertices(mesh_->getNumVertices());
    BitVector triangles(mesh_->getNumTriangles());
    for (int b = 0; b < boundaries_->size(); ++b)
        for (const int v : (*boundaries_)[b])
            vertices.setBit(v);
    MeshSelect select(*mesh_, *adjTris_, triangles, vertices);
    select.selectAllTrianglesFromVertices();
    select.selectVerticesFromTriangles();
    select.selectAllTrianglesFromVertices();
    select.selectVerticesFromTriangles();
    modifier_ = std::make_unique<MeshModifyRep>(*mesh_, triangles, vertices, *adjTris_);
    topoMesh_ = &modifier_->extract();
}

void StitchState::separateFans()
{
    copies_ = topoMesh_->separateFans();
    for (const TopoMesh::FanCopy& c : copies_) {
        fanCopies_[c.original].push_back(c.copy);
        isCopy_.insert(c.copy);
    }
}

// Every copy that the seams did not join to its vertex again is joined to it now, so that the patches keep the
// vertex that they shared. Of two vertices that stand for one, the one that stands for a vertex of the mesh stays.
void StitchState::rejoinFans()
{
    for (const TopoMesh::FanCopy& c : copies_) {
        TopoMeshVertex keep = current(c.original);
        TopoMeshVertex other = current(c.copy);
        if (keep == other)
            continue;
        if (isCopy_.count(keep) && !isCopy_.count(other))
            std::swap(keep, other);
        if (topoMesh_->joinVertices(keep, other)) {
            modifier_->removeVertex(other);
            survivor_[other] = keep;
        }
    }
}

// The boundary half-edge of the copy from mesh vertex `first` to mesh vertex `second`: where fans have vertices of
// their own, from the one of first's vertices that has it.
TopoMeshEdge StitchState::boundaryHalfEdge(int first, int second) const
{
    const TopoMeshVertex a = modifier_->getTopoMeshVertex(first);
    const TopoMeshVertex b = modifier_->getTopoMeshVertex(second);
    if (!a || !b)
        return TopoMeshEdge();
    const auto family = [this](TopoMeshVertex v) {
        kp::vector<TopoMeshVertex> members {v};
        if (const auto found = fanCopies_.find(v); found != fanCopies_.end())
            members.insert(members.end(), found->second.begin(), found->second.end());
        return members;
    };
    for (const TopoMeshVertex from : family(a))
        for (const TopoMeshVertex to : family(b))
            if (const TopoMeshEdge e = TopoMesh::findEdge(from, to); e && !e.twin())
                return e;
    return TopoMeshEdge();
}

// Each component with a flagged loop is turned over exactly once, however many of its loops are flagged, and the
// caller's selection neither widens nor narrows what turns.
void StitchState::reverseFlaggedParts(const BitVector& flagged)
{
    Array<int> componentOf;
    const int numComponents = meshComponents(*mesh_, *adjTris_, &componentOf);
    BitVector turn(numComponents);
    for (const int strip : flagged.indices()) {
        const int component = componentOf[samples_->vertexOfStrip(strip)];
        if (component >= 0)
            turn.setBit(component);
    }
    BitVector& selected = mesh_->getSelectedTriangles();
    const BitVector callerSelection = selected;
    selected.clearAll();
    const MeshTriangle* triangles = mesh_->getTriangles();
    for (int t = 0; t < mesh_->getNumTriangles(); ++t) {
        const int component = componentOf[triangles[t][0]];
        if (component >= 0 && turn.test(component))
            selected.setBit(t);
    }
    meshReverseSelectedWinding(*mesh_);
    mesh_->getSelectedTriangles() = callerSelection;
}

std::optional<BoundaryLines::Place> StitchState::resolve(const Topology::Point& point) const
{
    if (point.getBoundary() < 0 || point.getIndex() < 0)
        return std::nullopt;
    return samples_->placeOf(point.getBoundary(), point.getIndex());
}

// Whether the place at `weight` on `e` is the sample next to an end: the seam end is that vertex, where a split
// would make a sliver. An edge of length L has round(L / spacing) steps, so that sample lies at most 1.5 spacings
// from the end, and the one after it farther.
bool StitchState::nearEnd(TopoMeshEdge e, float weight) const
{
    const double w = weight;
    const kpLinear::Point p = kpLinear::combine(w, e.vertex().point(), 1.0 - w, e.endVertex().point());
    const double reach = 1.5 * tolerance_ / 5.0;
    return kpLinear::distance(p, e.vertex().point()) <= reach || kpLinear::distance(p, e.endVertex().point()) <= reach;
}

TopoMeshVertex StitchState::splitBoundaryEdge(TopoMeshEdge& e, float weight)
{
    const TopoMeshVertex end = e.endVertex();
    const double w = weight;
    const kpLinear::Point p = kpLinear::combine(w, e.vertex().point(), 1.0 - w, end.point());
    const TopoMeshVertex created = splitEdgeKeepTriangles(*topoMesh_, e, p);
    e = TopoMesh::findEdge(created, end);
    return created;
}

// Gives every end of a seam a surface vertex: a boundary vertex, or a new vertex on the boundary edge where the
// end falls inside it.
void StitchState::splitAtTopologyPoints(Topology::TopologyAlg& topology)
{
    kp::map<TopoMeshEdge, kp::vector<EdgePlace>> inside;
    kp::unordered_set<const Topology::Point*> met;
    for (Topology::EdgeIterator it(topology); it.valid(); it.next()) {
        const Topology::Edge& edge = *it.getEdge();
        if (edge.isCircular()) {
            const Topology::Point* point = edge.getFirstPoint().get();
            if (!met.insert(point).second)
                continue;
            if (const auto place = resolve(*point)) {
                const TopoMeshEdge e = boundaryHalfEdge(place->first, place->second);
                const TopoMeshVertex v = e
                    ? (place->weight > 0.5f ? e.vertex() : e.endVertex())
                    : modifier_->getTopoMeshVertex(place->weight > 0.5f ? place->first : place->second);
                if (v)
                    pointVertex_[point] = v;
            }
            continue;
        }
        for (const Topology::Point* point : {edge.getFirstPoint().get(), edge.getSecondPoint().get()}) {
            if (!met.insert(point).second)
                continue;
            const auto place = resolve(*point);
            if (!place)
                continue;
            const TopoMeshEdge e = boundaryHalfEdge(place->first, place->second);
            const TopoMeshVertex first = e ? e.vertex() : modifier_->getTopoMeshVertex(place->first);
            const TopoMeshVertex second = e ? e.endVertex() : modifier_->getTopoMeshVertex(place->second);
            if (e && place->weight != 1.0f && !nearEnd(e, place->weight)) {
                inside[e].push_back({place->weight, point});
                continue;
            }
            // A loop that does not close has a last step that is no edge: an end on it goes to the nearer
            // vertex, as does an end within a sample of a vertex.
            const TopoMeshVertex nearer = place->weight > 0.5f ? first : second;
            if (nearer)
                pointVertex_[point] = nearer;
        }
    }
    for (auto& [edge, places] : inside) {
        // From the edge's first vertex on: splitting the rest of the edge at the ratio of the weights puts each
        // new vertex where its weight says on the edge as it was.
        std::stable_sort(
            places.begin(), places.end(), [](const EdgePlace& a, const EdgePlace& b) { return a.weight > b.weight; });
        TopoMeshEdge e = edge;
        float previous = 1.0f;
        TopoMeshVertex previousVertex;
        for (const EdgePlace& place : places) {
            TopoMeshVertex v;
            if (place.weight == 1.0f)
                v = e.vertex();
            else if (place.weight == previous && previousVertex)
                v = previousVertex; // two ends at one place share its vertex, not a second one on top of it
            else if (e)
                v = splitBoundaryEdge(e, place.weight / previous);
            if (!v)
                continue;
            pointVertex_[place.point] = v;
            previous = place.weight;
            previousVertex = v;
        }
    }
}

// A vertex that an earlier seam removed stands for its survivor.
TopoMeshVertex StitchState::current(TopoMeshVertex v) const
{
    for (auto next = survivor_.find(v); next != survivor_.end(); next = survivor_.find(v))
        v = next->second;
    return v;
}

TopoMeshVertex StitchState::vertexOf(const kp::Reference<Topology::Point>& point)
{
    const auto found = pointVertex_.find(point.get());
    if (found == pointVertex_.end())
        return {};
    found->second = current(found->second);
    return found->second;
}

void StitchState::connect(MeshStitchSeam& seam)
{
    seam.addCallback(
        new kpRTB::FunctionArgMember<TopoMeshVertex, MeshModifyRep>(modifier_.get(), &MeshModifyRep::removeVertex),
        *modifier_);
    seam.addCallback(new kpRTB::FunctionArgMember<TopoMeshVertex, StitchState>(this, &StitchState::recordGone), *this);
}

void StitchState::followSurvivors(const MeshStitchSeam& seam)
{
    for (const TopoMeshVertex v : gone_)
        survivor_.try_emplace(v, seam.survivorOf(v));
    gone_.clear();
}

void StitchState::stitchLinear(const Topology::Edge& edge)
{
    // The boundaries of every seam run opposite ways once no loop is flagged; a seam that still runs the same
    // way cannot be zipped without a fold.
    if (edge.isTwinReversed())
        return;
    const kp::Reference<Topology::Edge> twin = edge.getTwin();
    const TopoMeshVertex a0 = vertexOf(edge.getFirstPoint());
    const TopoMeshVertex a1 = vertexOf(edge.getSecondPoint());
    const TopoMeshVertex b0 = vertexOf(twin->getSecondPoint());
    const TopoMeshVertex b1 = vertexOf(twin->getFirstPoint());
    if (!a0 || !a1 || !b0 || !b1 || a0 == a1 || b0 == b1)
        return;
    MeshStitchSeam seam(*topoMesh_);
    connect(seam);
    seam.stitch(a0, a1, b0, b1, seamTolerance_, true);
    followSurvivors(seam);
}

void StitchState::stitchCircular(const Topology::Edge& edge)
{
    const TopoMeshVertex a = vertexOf(edge.getFirstPoint());
    const TopoMeshVertex b = vertexOf(edge.getTwin()->getSecondPoint());
    if (!a || !b)
        return;
    MeshStitchSeam seam(*topoMesh_);
    connect(seam);
    seam.stitchCircular(a, b, seamTolerance_, true);
    followSurvivors(seam);
}

void StitchState::stitchAll(Topology::TopologyAlg& topology)
{
    splitAtTopologyPoints(topology);
    kp::unordered_set<const Topology::Edge*> handled;
    for (Topology::EdgeIterator it(topology); it.valid(); it.next()) {
        const Topology::Edge& edge = *it.getEdge();
        if (!handled.insert(&edge).second)
            continue;
        handled.insert(edge.getTwin().get());
        if (edge.isCircular())
            stitchCircular(edge);
        else
            stitchLinear(edge);
    }
}

void requireTablesOf(const CompactMesh& mesh, const MeshAdjTris* adjTris, const MeshBoundaries* boundaries)
{
    if (!adjTris || adjTris->numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("meshStitch: adjTris does not describe the mesh");
    if (!boundaries)
        throw std::invalid_argument("meshStitch: boundaries is null");
    for (int b = 0; b < boundaries->size(); ++b)
        for (const int v : (*boundaries)[b])
            if (v < 0 || v >= mesh.getNumVertices())
                throw std::invalid_argument("meshStitch: boundaries does not describe the mesh");
}

} // namespace

bool meshStitch(CompactMesh& mesh, kp::Reference<const MeshAdjTris> adjTris,
    kp::Reference<const MeshBoundaries> boundaries, const kp::vector<int>& chosen, double tolerance,
    double seamTolerance)
{
    requireTablesOf(mesh, adjTris.get(), boundaries.get());
    // A spacing of a fifth of nothing, or of no number, gives no samples to search.
    if (!(tolerance > 0) || !std::isfinite(tolerance))
        return false;
    StitchState state(mesh, std::move(adjTris), std::move(boundaries), chosen, tolerance, seamTolerance);
    return state.run();
}

bool meshStitch(CompactMesh& mesh, kp::Reference<const MeshAdjTris> adjTris,
    kp::Reference<const MeshBoundaries> boundaries, double tolerance, double seamTolerance)
{
    kp::vector<int> all;
    if (boundaries)
        for (int b = 0; b < boundaries->size(); ++b)
            all.push_back(b);
    return meshStitch(mesh, std::move(adjTris), std::move(boundaries), all, tolerance, seamTolerance);
}

} // namespace kpGeom
