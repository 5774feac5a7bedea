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
    TopoMeshVertex splitBoundaryEdge(TopoMeshEdge& e, float weight);
    void stitchLinear(const Topology::Edge& edge);
    void stitchCircular(const Topology::Edge& edge);
    void connect(MeshStitchSeam& seam);
    void recordGone(TopoMeshVertex v) { gone_.push_back(v); }
    void followSurvivors(const MeshStitchSeam& seam);
    TopoMeshVertex vertexOf(const kp::Reference<Topology::Point>& point);
    void findPinchedVertices();
    bool loopIsPinched(TopoMeshVertex v) const;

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
    // Vertices of the copy where several fans of faces touch. Merging or contracting one away would leave the faces
    // of the fans that its walk does not reach on a deleted vertex, so seams along their loops are not zipped.
    kp::unordered_set<TopoMeshVertex> pinched_;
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
            stitchAll(topology);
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
    findPinchedVertices();
}

void StitchState::findPinchedVertices()
{
    for (const TopoMeshVertex v : topoMesh_->vertices())
        if (!v.singleFan())
            pinched_.insert(v);
}

bool StitchState::loopIsPinched(TopoMeshVertex v) const
{
    if (pinched_.empty())
        return false;
    if (pinched_.count(v))
        return true;
    const TopoMeshEdge start = TopoMeshEdgeVertexIterator(v, true).current();
    if (!start || start.twin())
        return false;
    int steps = 0;
    for (TopoMeshEdge e = TopoMeshBoundaryIterator::nextBoundaryEdge(start);
         e && e != start && steps < topoMesh_->numEdges(); e = TopoMeshBoundaryIterator::nextBoundaryEdge(e), ++steps) {
        if (pinched_.count(e.vertex()))
            return true;
    }
    return false;
}

// Each component with a flagged loop is turned over exactly once, however many of its loops are flagged, and the
// caller's selection neither widens nor narrows what turns.
void StitchState::reverseFlaggedParts(const BitVector& flagged)
{
    Array<int> componentOf;
    const int numComponents = meshComponents(*mesh_, *adjTris_, &componentOf);
    BitVector turn(numComponents);
    for (const int strip : flagged.indices()) {
        const auto loop = (*boundaries_)[samples_->boundaryOfStrip(strip)];
        if (!loop.empty() && componentOf[loop[0]] >= 0)
            turn.setBit(componentOf[loop[0]]);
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
                const int nearer = place->weight > 0.5f ? place->first : place->second;
                if (const TopoMeshVertex v = modifier_->getTopoMeshVertex(nearer))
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
            const TopoMeshVertex first = modifier_->getTopoMeshVertex(place->first);
            const TopoMeshVertex second = modifier_->getTopoMeshVertex(place->second);
            const TopoMeshEdge e = first && second ? TopoMesh::findEdge(first, second) : TopoMeshEdge();
            if (e && place->weight != 1.0f) {
                inside[e].push_back({place->weight, point});
                continue;
            }
            // A loop that does not close, where two fans touch, has a last step that is no edge: an end on it
            // goes to the nearer vertex.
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

TopoMeshVertex StitchState::vertexOf(const kp::Reference<Topology::Point>& point)
{
    const auto found = pointVertex_.find(point.get());
    if (found == pointVertex_.end())
        return {};
    TopoMeshVertex v = found->second;
    // A vertex that an earlier seam removed stands for its survivor.
    for (auto next = survivor_.find(v); next != survivor_.end(); next = survivor_.find(v))
        v = next->second;
    found->second = v;
    return v;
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
    if (!a0 || !a1 || !b0 || !b1 || a0 == a1 || b0 == b1 || loopIsPinched(a0) || loopIsPinched(b0))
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
    if (!a || !b || loopIsPinched(a) || loopIsPinched(b))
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
