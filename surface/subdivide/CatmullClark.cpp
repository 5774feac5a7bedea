#include "CatmullClarkRules.h"

#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>

#include <deque>

namespace kpGeom {

using namespace catmullClark;

namespace {

// Visits the faces breadth first across their shared edges, each once, every component from its first face in
// list order: neighbouring quads come out near each other in the new face list.
template <class Visit> void visitFacesBreadthFirst(const TopoMesh& mesh, Visit visit)
{
    HandleTable<TopoMeshFace, bool> visited(mesh.faces(), false);
    std::deque<TopoMeshFace> queue;
    for (const TopoMeshFace start : mesh.faces()) {
        if (visited[start])
            continue;
        queue.push_back(start);
        while (!queue.empty()) {
            const TopoMeshFace f = queue.front();
            queue.pop_front();
            if (visited[f])
                continue;
            visited[f] = true;
            // Queued unchecked: the check when taken is the one that counts, and reading the neighbour's record
            // here as well would cost a cache miss per edge.
            for (const TopoMeshEdge h : f.edges()) {
                if (const TopoMeshEdge t = h.twin())
                    queue.push_back(t.face());
            }
            visit(f);
        }
    }
}

// The boundary neighbours of a boundary vertex: the start of the boundary half-edge that ends at it and the end
// of the one that leaves it.
void boundaryHalfEdges(TopoMeshVertex v, TopoMeshEdge& in, TopoMeshEdge& out)
{
    TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out);
}

// Whether a face runs along both halves of one of its edges: its quads then meet across that edge twice.
bool touchesItself(TopoMeshFace f)
{
    for (const TopoMeshEdge h : f.edges()) {
        if (h.twin() && h.twin().face() == f)
            return true;
    }
    return false;
}

// One level into a new mesh.
TopoMesh* subdivideLevel(const TopoMesh& mesh, const LevelMaps& maps)
{
    maps.clear();
    auto result = std::make_unique<TopoMesh>();

    HandleTable<TopoMeshFace, TopoMeshVertex> facePoint(mesh.faces());
    for (const TopoMeshFace f : mesh.faces())
        facePoint[f] = result->allocVertex(f.centroid());

    HandleTable<TopoMeshEdge, TopoMeshVertex> edgePoint(mesh.edges());
    for (const TopoMeshEdge e : mesh.edges()) {
        if (edgePoint[e])
            continue;
        const TopoMeshEdge t = e.twin();
        const kpLinear::Point p = t ? catmullClarkEdgePoint(e.vertex().point(), e.endVertex().point(),
                                          facePoint[e.face()].point(), facePoint[t.face()].point())
                                    : midpoint(e.vertex().point(), e.endVertex().point());
        edgePoint[e] = result->allocVertex(p);
        if (t)
            edgePoint[t] = edgePoint[e];
    }

    HandleTable<TopoMeshVertex, TopoMeshVertex> vertexPoint(mesh.vertices());
    for (const TopoMeshVertex v : mesh.vertices()) {
        kpLinear::Point p;
        if (v.onBoundary()) {
            TopoMeshEdge in, out;
            boundaryHalfEdges(v, in, out);
            p = in && out ? boundaryVertexPoint(v, in.vertex().point(), out.endVertex().point()) : v.point();
        } else {
            p = interiorVertexPoint(
                v, false, [](TopoMeshEdge e) { return e.endVertex().point(); },
                [&](TopoMeshFace f) { return facePoint[f].point(); });
        }
        vertexPoint[v] = result->allocVertex(p);
        if (maps.wanted())
            maps.vertices->insert({vertexPoint[v], v});
    }

    // The two new half-edges on each old one h (a → b): from a's vertex point to h's edge point, and from there to
    // b's. Twins are linked here where the pairing is plain, which is what `meshTwin` would do at the cost of a
    // sort of every half-edge; what is left (boundaries, twins that run the same way, faces along themselves)
    // goes to `meshTwin` after all.
    HandleTable<TopoMeshEdge, TopoMeshEdge> fromStart(mesh.edges());
    HandleTable<TopoMeshEdge, TopoMeshEdge> toEnd(mesh.edges());
    kp::vector<TopoMeshFace> quads;
    int linked = 0;
    visitFacesBreadthFirst(mesh, [&](TopoMeshFace f) {
        quads.clear();
        for (const TopoMeshEdge h : f.edges()) {
            const TopoMeshFace quad =
                result->allocQuad(facePoint[f], edgePoint[h], vertexPoint[h.endVertex()], edgePoint[h.next()]);
            quads.push_back(quad);
            if (maps.wanted())
                maps.faces->insert({quad, f});
            const TopoMeshEdge fromFacePoint = quad.edge();
            toEnd[h] = fromFacePoint.next();
            fromStart[h.next()] = fromFacePoint.next().next();
        }
        if (touchesItself(f))
            return;
        // Quad i starts on the edge point where quad i − 1 ends.
        for (int i = 0; i < quads.size(); ++i) {
            const TopoMeshFace before = quads[i == 0 ? quads.size() - 1 : i - 1];
            result->setTwins(quads[i].edge(), before.edge().prev());
        }
        linked += quads.size();
    });
    for (const TopoMeshEdge h : mesh.edges()) {
        const TopoMeshEdge t = h.twin();
        if (t && h < t && t.vertex() == h.endVertex() && h.vertex() != h.endVertex()) {
            result->setTwins(toEnd[h], fromStart[t]);
            result->setTwins(fromStart[h], toEnd[t]);
            linked += 2;
        }
    }
    // With every half-edge paired already there is nothing left to link.
    if (2 * linked < result->numEdges())
        meshTwin(*result);

    if (maps.wanted()) {
        for (const TopoMeshFace f : mesh.faces()) {
            for (const TopoMeshEdge h : f.edges()) {
                const TopoMeshVertex b = vertexPoint[h.endVertex()];
                if (const TopoMeshEdge in = TopoMesh::findEdge(edgePoint[h], b))
                    maps.edges->insert({in, h});
                if (const TopoMeshEdge out = TopoMesh::findEdge(b, edgePoint[h.next()]))
                    maps.edges->insert({out, h.next()});
            }
        }
    }
    return result.release();
}

// One level on the mesh itself: every edge split at its edge point, every old vertex moved, every face cut into
// quads around a new vertex at its face point.
// The maps are left out when null.
void subdivideLevelInPlace(TopoMesh& mesh, TopoMeshFaceMap* faceMap, TopoMeshEdgeMap* edgeMap)
{
    // One half-edge of each edge: the one without twin, or the earlier of the pair.
    kp::vector<TopoMeshEdge> chosen;
    for (const TopoMeshEdge e : mesh.edges()) {
        if (!e.twin() || e < e.twin())
            chosen.push_back(e);
    }
    kp::vector<TopoMeshFace> faces;
    for (const TopoMeshFace f : mesh.faces())
        faces.push_back(f);
    HandleTable<TopoMeshFace, kpLinear::Point> facePoint(mesh.faces());
    for (const TopoMeshFace f : faces)
        facePoint[f] = f.centroid();
    kp::vector<TopoMeshVertex> oldVertices;
    for (const TopoMeshVertex v : mesh.vertices())
        oldVertices.push_back(v);
    // Vertices made from here on are edge points: the old ones are all in this table.
    const HandleTable<TopoMeshVertex, bool> isOld(mesh.vertices());
    const auto isEdgePoint = [&](TopoMeshVertex v) { return !isOld.covers(v); };

    for (const TopoMeshEdge e : chosen) {
        const TopoMeshEdge t = e.twin();
        const kpLinear::Point p = t
            ? catmullClarkEdgePoint(e.vertex().point(), e.endVertex().point(), facePoint[e.face()], facePoint[t.face()])
            : midpoint(e.vertex().point(), e.endVertex().point());
        const bool sameWay = t && t.vertex() == e.vertex();
        mesh.subdivideEdge(e, p);
        if (sameWay) {
            // The split pairs each half with the other side's opposite half, which is right only for twins that
            // run opposite ways; twins that run the same way stay paired the same way, half by half.
            mesh.setTwins(e, t);
            mesh.setTwins(e.next(), t.next());
        }
        if (!edgeMap)
            continue;
        if (const auto found = edgeMap->find(e); found != edgeMap->end())
            edgeMap->insert({e.next(), found->second});
        if (t) {
            const TopoMeshEdge tAfter = sameWay ? t.next() : e.twin();
            if (const auto found = edgeMap->find(t); found != edgeMap->end())
                edgeMap->insert({tAfter, found->second});
        }
    }

    // From old positions only: all moves are made once every point is known.
    kp::vector<std::pair<TopoMeshVertex, kpLinear::Point>> moves;
    moves.reserve(oldVertices.size());
    for (const TopoMeshVertex v : oldVertices) {
        kpLinear::Point p;
        if (v.onBoundary()) {
            TopoMeshEdge in, out;
            boundaryHalfEdges(v, in, out);
            p = in && out ? boundaryVertexPoint(v, in.prev().vertex().point(), out.next().endVertex().point())
                          : v.point();
        } else {
            p = interiorVertexPoint(
                v, false, [](TopoMeshEdge e) { return e.next().endVertex().point(); },
                [&](TopoMeshFace f) { return facePoint[f]; });
        }
        moves.push_back({v, p});
    }
    for (const auto& [v, p] : moves)
        mesh.setPoint(v, p);

    for (const TopoMeshFace f : faces) {
        TopoMeshEdge h = f.edge();
        if (!isEdgePoint(h.vertex()))
            h = h.next();
        const TopoMeshVertex e1 = h.vertex();
        const TopoMeshVertex e2 = h.next().next().vertex();
        const auto value = faceMap ? faceMap->find(f) : TopoMeshFaceMap::iterator();
        const bool mapped = faceMap && value != faceMap->end();
        const TopoMeshFace mappedTo = mapped ? value->second : TopoMeshFace();
        const TopoMeshFace first = mesh.subdivideFace(f, e1, e2, kp::vector<kpLinear::Point> {facePoint[f]});
        if (!first)
            continue;
        if (mapped)
            faceMap->insert({first, mappedTo});
        // f now runs e1 → centre → e2 → ...; each cut from the centre to the next edge point along f takes one
        // quad off, until f itself is the last one.
        TopoMeshEdge fromCentre;
        for (const TopoMeshEdge g : f.edges()) {
            if (g.vertex() == e1) {
                fromCentre = g.next();
                break;
            }
        }
        if (!fromCentre)
            continue;
        const TopoMeshVertex centre = fromCentre.vertex();
        const int cuts = f.numVertices() / 2 - 2;
        for (int cut = 0; cut < cuts; ++cut) {
            const TopoMeshEdge made = mesh.subdivideFace(f, centre, fromCentre.next().next().endVertex());
            if (!made)
                break;
            if (mapped && made.twin())
                faceMap->insert({made.twin().face(), mappedTo});
            fromCentre = made;
        }
    }
}

} // namespace

TopoMesh* computeSubdivMesh(const TopoMesh& mesh, int levels)
{
    if (levels < 1)
        return nullptr;
    // The maps would be thrown away: they are not made.
    return runLevels(mesh, levels, {}, subdivideLevel);
}

TopoMesh* computeSubdivMesh(
    const TopoMesh& mesh, int levels, TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap, TopoMeshVertexMap& vertexMap)
{
    if (levels < 1)
        return nullptr;
    return runLevels(mesh, levels, {&faceMap, &edgeMap, &vertexMap}, subdivideLevel);
}

void computeSubdivMeshInPlace(TopoMesh& mesh, int levels)
{
    // The maps would be thrown away: they are not made.
    for (int level = 0; level < levels; ++level)
        subdivideLevelInPlace(mesh, nullptr, nullptr);
}

void computeSubdivMeshInPlace(TopoMesh& mesh, int levels, TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap,
    kp::unordered_set<TopoMeshVertex>& inputVertices)
{
    faceMap.clear();
    edgeMap.clear();
    inputVertices.clear();
    for (const TopoMeshFace f : mesh.faces())
        faceMap.insert({f, f});
    for (const TopoMeshEdge e : mesh.edges())
        edgeMap.insert({e, e});
    for (const TopoMeshVertex v : mesh.vertices())
        inputVertices.insert(v);
    for (int level = 0; level < levels; ++level)
        subdivideLevelInPlace(mesh, &faceMap, &edgeMap);
}

} // namespace kpGeom
