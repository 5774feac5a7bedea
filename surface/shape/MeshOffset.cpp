#include <kpGeom/surface/MeshOffset.h>

#include <kp/Set.h>
#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpGeom/surface/MeshEdgeSwapper.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/ArrayMap.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>

namespace kpGeom {

namespace {

// The flips that relax the edges around one removed copy stop after this many per edge that the removal flipped:
// a converging run needs a handful, and flips by one criterion on a curved surface can cycle.
constexpr int relaxFlipsPerEdge = 64;

kpLinear::Normal faceNormal(TopoMeshEdge e)
{
    return triNormal(e.vertex().point(), e.next().vertex().point(), e.next().next().vertex().point());
}

// A flag per vertex of the working mesh, found by the handle's creation order.
class VertexFlags {
public:
    void resize(std::uint32_t largestId) { flags_.assign(static_cast<int>(largestId) + 1, 0); }
    void set(TopoMeshVertex v) { flags_[static_cast<int>(v.id())] = 1; }
    bool test(TopoMeshVertex v) const
    {
        return v.id() < static_cast<std::uint32_t>(flags_.size()) && flags_[static_cast<int>(v.id())];
    }

private:
    kp::vector<char> flags_;
};

class MeshOffsetImpl : public kp::ImplBase {
public:
    MeshOffsetImpl(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
        const MeshAdjTris& adjacency, double distance)
        : source_(mesh), octree_(octree), boundaries_(boundaries), adjacency_(adjacency), distance_(distance)
    {
        // The walls index the source by the loops: loops of another mesh would reach outside it.
        for (int k = 0; k < boundaries.size(); ++k) {
            for (const int v : boundaries[k]) {
                if (v < 0 || v >= mesh.getNumVertices())
                    throw std::invalid_argument("MeshOffset: boundaries are not those of the mesh");
            }
        }
    }

    CompactMesh* compute(Array<int>& vertexMap, Array<int>* offsetVertexMap, bool normals);
    void deleteSourcePart(CompactMesh& result, const Array<int>& vertexMap) const;

private:
    kpLinear::Normal dihedralWeightedNormal(TopoMeshVertex v) const;
    void buildOffsetVertices();
    void removeCloseVertices();
    bool removeOffsetVertex(TopoMeshVertex h);
    bool hasFlippedFace(TopoMeshVertex h, const kpLinear::Vector& normal) const;
    void buildOffsetVertexMap(const ArrayMap<TopoMeshVertex, int>& merged, Array<int>& offsetVertexMap) const;
    bool flip(TopoMeshEdge e);

    const CompactMesh& source_;
    const Octree& octree_;
    const MeshBoundaries& boundaries_;
    const MeshAdjTris& adjacency_;
    double distance_;

    // The state of one calculation.
    TopoMesh* mesh_ = nullptr;
    MeshModifyRep* rep_ = nullptr;
    kp::vector<kpLinear::Vector> normals_;
    VertexFlags boundaryVertices_;
    // Copies where several fans of faces meet: deleting one would strand the fans its walk does not reach.
    VertexFlags pinchedVertices_;
    kp::vector<TopoMeshVertex> sourceHandles_;
    kp::vector<TopoMeshVertex> offsetHandles_;
    kp::vector<bool> alive_;
    // The corners of the triangles that the last removal changed.
    kp::vector<TopoMeshVertex> changed_;
};

CompactMesh* MeshOffsetImpl::compute(Array<int>& vertexMap, Array<int>* offsetVertexMap, bool normals)
{
    auto result = std::make_unique<CompactMesh>(source_);
    const int n = source_.getNumVertices();
    const BitVector triangles(source_.getNumTriangles(), true);
    const BitVector vertices(n, true);
    MeshModifyRep rep(*result, triangles, vertices, adjacency_);
    TopoMesh& mesh = rep.extract();
    mesh_ = &mesh;
    rep_ = &rep;
    sourceHandles_.assign(n, TopoMeshVertex());
    for (int i = 0; i < n; ++i)
        sourceHandles_[i] = rep.getTopoMeshVertex(i);

    buildOffsetVertices();
    removeCloseVertices();

    if (offsetVertexMap) {
        ArrayMap<TopoMeshVertex, int> merged;
        rep.merge(vertexMap, &merged);
        buildOffsetVertexMap(merged, *offsetVertexMap);
    } else {
        rep.merge(vertexMap, nullptr);
    }
    // The merge lists the copies after the source vertices; the map is the source vertices'.
    vertexMap.setSize(n);
    mesh_ = nullptr;
    rep_ = nullptr;
    if (normals)
        meshComputeNormals(*result);
    return result.release();
}

kpLinear::Normal MeshOffsetImpl::dihedralWeightedNormal(TopoMeshVertex v) const
{
    kpLinear::Normal fallback;
    bool first = true;
    kpLinear::Vector sum {0, 0, 0};
    for (TopoMeshEdgeVertexIterator walk(v, false); walk; walk.next()) {
        const TopoMeshEdge e = walk.current();
        const kpLinear::Normal n1 = faceNormal(e);
        if (first) {
            fallback = n1;
            first = false;
        }
        if (!e.twin())
            continue;
        const kpLinear::Normal n2 = faceNormal(e.twin());
        const double theta = kpLinear::angle(n1, n2);
        sum += theta * kpLinear::Vector(n1) + theta * kpLinear::Vector(n2);
    }
    // A flat fan has no crease to weigh: it takes the normal of its first face.
    if (sum.length() < kpLinear::epsilonTol)
        return fallback;
    return kpLinear::Normal(sum);
}

void MeshOffsetImpl::buildOffsetVertices()
{
    TopoMesh& mesh = *mesh_;
    const int n = source_.getNumVertices();
    normals_.assign(n, kpLinear::Vector {0, 0, 0});
    offsetHandles_.assign(n, TopoMeshVertex());
    alive_.assign(n, false);
    for (int i = 0; i < n; ++i) {
        const TopoMeshVertex v = sourceHandles_[i];
        // A vertex in no triangle has no normal to move along, and its copy would be a loose duplicate.
        if (!v || !v.edge())
            continue;
        const kpLinear::Normal normal = dihedralWeightedNormal(v);
        MeshNormal narrowed;
        narrowed.set(kpLinear::Vector(normal));
        normals_[i] = narrowed.asVector();
        const kpLinear::Point p = source_.getVertices()[i].asPoint();
        offsetHandles_[i] = mesh.allocVertex(p - distance_ * kpLinear::Vector(normal));
        alive_[i] = true;
    }
    for (int t = 0; t < source_.getNumTriangles(); ++t) {
        const MeshTriangle& tri = source_.getTriangles()[t];
        const TopoMeshVertex a = offsetHandles_[tri[0]];
        const TopoMeshVertex b = offsetHandles_[tri[1]];
        const TopoMeshVertex c = offsetHandles_[tri[2]];
        // A triangle with a corner twice made no face, so its copy makes none either.
        if (a && b && c && a != b && b != c && c != a)
            mesh.allocTriangle(c, b, a);
    }

    std::uint32_t largestId = 0;
    for (const TopoMeshVertex v : mesh.vertices())
        largestId = std::max(largestId, v.id());
    boundaryVertices_.resize(largestId);
    for (int k = 0; k < boundaries_.size(); ++k) {
        const int* loop = boundaries_.getStart(k);
        const int length = boundaries_.getLength(k);
        for (int j = 0; j < length; ++j) {
            const int lj = loop[j];
            const int lm = loop[(j + 1) % length];
            boundaryVertices_.set(sourceHandles_[lj]);
            // A loop that does not close (two fans on one vertex) has no edge from its last vertex to its first:
            // no wall there.
            const TopoMeshEdge edge = TopoMesh::findEdge(sourceHandles_[lj], sourceHandles_[lm]);
            if (!edge || edge.twin() || !offsetHandles_[lj] || !offsetHandles_[lm])
                continue;
            mesh.allocTriangle(sourceHandles_[lm], sourceHandles_[lj], offsetHandles_[lj]);
            mesh.allocTriangle(offsetHandles_[lj], offsetHandles_[lm], sourceHandles_[lm]);
        }
    }
    meshTwin(mesh);

    // A copy of a vertex where fans of triangles touch has those fans too; the walk around it meets only one.
    pinchedVertices_.resize(largestId);
    for (const TopoMeshVertex h : offsetHandles_)
        if (h && !h.singleFan())
            pinchedVertices_.set(h);
}

void MeshOffsetImpl::removeCloseVertices()
{
    const int n = source_.getNumVertices();
    const double d2 = distance_ * distance_;
    kp::vector<bool> candidate(n, false);
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        if (!alive_[i])
            continue;
        candidate[i] = true;
        const double s = meshClosestVertex2(source_, octree_, offsetHandles_[i].point());
        if (d2 - s > kpLinear::epsilonTol && removeOffsetVertex(offsetHandles_[i])) {
            candidate[i] = false;
            alive_[i] = false;
            ++removed;
        }
    }
    if (removed == 0)
        return;

    // Later passes look for copies whose offset triangles folded over, until a pass takes none out. A copy's
    // answer changes only when a removal changes its triangles, so a pass tests the candidates whose triangles
    // changed since their last test (all of them at first), in index order: those changed by a removal later in
    // the order within the same pass, the others in the next one.
    // The source index of each copy, by the copy's creation order.
    kp::vector<int> offsetIndex;
    for (int i = 0; i < n; ++i) {
        if (offsetHandles_[i]) {
            const int id = static_cast<int>(offsetHandles_[i].id());
            if (id >= offsetIndex.size())
                offsetIndex.resize(id + 1, -1);
            offsetIndex[id] = i;
        }
    }
    kp::set<int> pending;
    for (int i = 0; i < n; ++i) {
        if (candidate[i])
            pending.insert(i);
    }
    while (!pending.empty()) {
        kp::set<int> nextPass;
        removed = 0;
        while (!pending.empty()) {
            const int i = *pending.begin();
            pending.erase(pending.begin());
            if (!candidate[i] || !hasFlippedFace(offsetHandles_[i], normals_[i]))
                continue;
            candidate[i] = false;
            const bool taken = removeOffsetVertex(offsetHandles_[i]);
            if (taken) {
                alive_[i] = false;
                ++removed;
            }
            for (const TopoMeshVertex v : changed_) {
                const int id = static_cast<int>(v.id());
                const int j = id < offsetIndex.size() ? offsetIndex[id] : -1;
                if (j < 0 || !candidate[j] || !v.alive())
                    continue;
                (j > i ? pending : nextPass).insert(j);
            }
        }
        if (removed == 0)
            break;
        pending.swap(nextPass);
    }
}

bool MeshOffsetImpl::flip(TopoMeshEdge e)
{
    if (!mesh_->swapEdge(e))
        return false;
    for (const TopoMeshVertex v : {e.vertex(), e.endVertex(), e.next().endVertex(), e.twin().next().endVertex()})
        changed_.push_back(v);
    return true;
}

bool MeshOffsetImpl::removeOffsetVertex(TopoMeshVertex h)
{
    changed_.clear();
    if (pinchedVertices_.test(h))
        return false;
    int valence = h.valence();
    std::deque<TopoMeshEdge> queue;
    TopoMeshEdgeSet flipped;
    // Each flip takes one edge away from h; the walk survives the flip of the edge it just left.
    for (TopoMeshEdgeVertexIterator walk(h, false); walk && valence >= 4;) {
        const TopoMeshEdge e = walk.current();
        walk.next();
        if (e.twin() && flip(e)) {
            queue.push_back(e);
            flipped.insert(e);
            --valence;
        }
    }
    if (valence != 3)
        return false;

    kp::vector<TopoMeshVertex> ring;
    for (TopoMeshEdgeVertexIterator walk(h, false); walk; walk.next())
        ring.push_back(walk.current().endVertex());
    mesh_->deleteVertex(h);
    // Refused (the merged triangle exists already, say): the copy stays, with the flips made.
    if (h.alive())
        return false;
    rep_->removeVertex(h);
    changed_.insert(changed_.end(), ring.begin(), ring.end());

    int budget = relaxFlipsPerEdge * static_cast<int>(flipped.size());
    while (!queue.empty() && budget > 0) {
        const TopoMeshEdge e = queue.front();
        queue.pop_front();
        if (!e.alive() || !e.twin())
            continue;
        bool veto = false;
        MeshEdgeSwapper::minimizeOppositeAngleSum(e, veto);
        if (veto || !flip(e))
            continue;
        --budget;
        for (const TopoMeshEdge next : {e.next(), e.prev(), e.twin().next(), e.twin().prev()}) {
            if (flipped.count(next))
                queue.push_back(next);
        }
    }
    return true;
}

bool MeshOffsetImpl::hasFlippedFace(TopoMeshVertex h, const kpLinear::Vector& normal) const
{
    for (TopoMeshEdgeVertexIterator walk(h, false); walk; walk.next()) {
        const TopoMeshEdge e = walk.current();
        const TopoMeshVertex a = e.vertex();
        const TopoMeshVertex b = e.next().vertex();
        const TopoMeshVertex c = e.next().next().vertex();
        // Wall triangles touch the boundary and are never tested.
        if (boundaryVertices_.test(a) || boundaryVertices_.test(b) || boundaryVertices_.test(c))
            continue;
        // Offset triangles are wound against the normal: one that faces along it has folded over.
        if (kpLinear::dot(kpLinear::Vector(faceNormal(e)), normal) > 0.0)
            return true;
    }
    return false;
}

void MeshOffsetImpl::buildOffsetVertexMap(const ArrayMap<TopoMeshVertex, int>& merged, Array<int>& map) const
{
    const int n = source_.getNumVertices();
    map.setSize(n);
    for (int i = 0; i < n; ++i)
        map[i] = alive_[i] ? merged.lookup(offsetHandles_[i]) : -1;
}

void MeshOffsetImpl::deleteSourcePart(CompactMesh& result, const Array<int>& vertexMap) const
{
    MeshAdjTris adjTris;
    meshAdjTris(result, adjTris);
    BitVector& selected = result.getSelectedVertices();
    selected.resize(result.getNumVertices());
    selected.clearAll();
    for (int i = 0; i < vertexMap.size(); ++i) {
        if (vertexMap[i] >= 0)
            selected.setBit(vertexMap[i]);
    }
    // The source triangles and the walls go; the copies on the boundary stay, since offset triangles use them.
    MeshSelect select(result, adjTris);
    select.selectAllTrianglesFromVertices();
    select.selectVerticesFromTriangles();
    // Source vertices in no triangle are corners of nothing selected; they do not belong to the offset either.
    for (int i = 0; i < vertexMap.size(); ++i) {
        if (vertexMap[i] >= 0 && adjTris.numTris(vertexMap[i]) == 0)
            selected.setBit(vertexMap[i]);
    }
    MeshDeleteSelected deletion(result);
    deletion();
}

} // namespace

MeshOffset::MeshOffset(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
    const MeshAdjTris& adjacency, double distance)
    : impl_(new MeshOffsetImpl(mesh, octree, boundaries, adjacency, distance))
{
}

MeshOffset::~MeshOffset() = default;

CompactMesh* MeshOffset::calculate(bool shell)
{
    auto& impl = static_cast<MeshOffsetImpl&>(*impl_);
    Array<int> vertexMap;
    if (shell)
        return impl.compute(vertexMap, nullptr, true);
    std::unique_ptr<CompactMesh> result(impl.compute(vertexMap, nullptr, false));
    impl.deleteSourcePart(*result, vertexMap);
    meshComputeNormals(*result);
    return result.release();
}

CompactMesh* MeshOffset::calculate(Array<int>& vertexMap, Array<int>& offsetVertexMap)
{
    return static_cast<MeshOffsetImpl&>(*impl_).compute(vertexMap, &offsetVertexMap, true);
}

} // namespace kpGeom
