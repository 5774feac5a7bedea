#include "CatmullClarkRules.h"

#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>
#include <kpUtil/Prefetch.h>

#include <deque>
#include <memory>

namespace kpGeom {

using namespace catmullClark;

namespace {

// The boundary neighbours of a boundary vertex: the start of the boundary half-edge that ends at it and the end
// of the one that leaves it.
void boundaryHalfEdges(TopoMeshVertex v, TopoMeshEdge& in, TopoMeshEdge& out)
{
    TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out);
}

// Whether two consecutive half-edges of f both have twins: only such a face lies next to an interior vertex.
bool touchesInterior(TopoMeshFace f)
{
    for (const TopoMeshEdge h : f.edges()) {
        if (h.twin() && h.next().twin())
            return true;
    }
    return false;
}

// Visits the faces breadth first across their shared edges, each once, every component from its first face in
// list order: neighbouring quads come out near each other in the new face list.
//
// The queue holds a half-edge of each face to come, the twin it was reached across, unchecked: the check when
// taken is the one that counts. Every record it reads then is asked for in advance, each step reading only what
// the one before brought in: the half-edge when queued, its face a few places before its turn, and that face's
// first half-edge just before. Read at once instead, each would wait for a cache miss.
template <class Visit> void visitFacesBreadthFirst(const TopoMesh& mesh, Visit visit)
{
    HandleTable<TopoMeshFace, bool> visited(mesh.faces(), false);
    std::deque<TopoMeshEdge> queue;
    for (const TopoMeshFace start : mesh.faces()) {
        if (visited[start])
            continue;
        queue.push_back(start.edge());
        while (!queue.empty()) {
            const TopoMeshFace f = queue.front().face();
            queue.pop_front();
            if (queue.size() > 8)
                kpUtil::prefetch(queue[8].face().record());
            if (queue.size() > 4)
                kpUtil::prefetch(queue[4].face().edge().record());
            if (visited[f])
                continue;
            visited[f] = true;
            for (const TopoMeshEdge h : f.edges()) {
                if (const TopoMeshEdge t = h.twin()) {
                    queue.push_back(t);
                    kpUtil::prefetch(t.record());
                }
            }
            visit(f);
        }
    }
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

// One level into a new mesh. The points come first, in the order of the lists they stand for (face points, edge
// points, vertex points); then the quads, face by face in breadth-first order across shared edges, every
// component from its first face in list order, so that neighbouring quads come out near each other.
TopoMesh* subdivideLevel(const TopoMesh& mesh, const LevelMaps& maps, LevelCover cover)
{
    maps.clear();
    const bool whole = cover == LevelCover::whole;
    auto result = std::make_unique<TopoMesh>();

    HandleTable<TopoMeshFace, TopoMeshVertex> facePoint(mesh.faces());
    for (const TopoMeshFace f : mesh.faces()) {
        if (whole || touchesInterior(f))
            facePoint[f] = result->allocVertex(f.centroid());
    }

    HandleTable<TopoMeshEdge, TopoMeshVertex> edgePoint(mesh.edges());
    for (const TopoMeshEdge e : mesh.edges()) {
        if (edgePoint[e])
            continue;
        const TopoMeshEdge t = e.twin();
        if (!t) {
            if (whole)
                edgePoint[e] = result->allocVertex(midpoint(e.vertex().point(), e.endVertex().point()));
            continue;
        }
        const TopoMeshVertex fa = facePoint[e.face()];
        const TopoMeshVertex fb = facePoint[t.face()];
        // Around the interior only edges with an interior end count, and both their faces lie next to that end.
        if (!whole && (!fa || !fb || (e.vertex().onBoundary() && e.endVertex().onBoundary())))
            continue;
        edgePoint[e] = result->allocVertex(
            catmullClarkEdgePoint(e.vertex().point(), e.endVertex().point(), fa.point(), fb.point()));
        edgePoint[t] = edgePoint[e];
    }

    HandleTable<TopoMeshVertex, TopoMeshVertex> vertexPoint(mesh.vertices());
    for (const TopoMeshVertex v : mesh.vertices()) {
        kpLinear::Point p;
        if (v.onBoundary()) {
            if (!whole)
                continue;
            TopoMeshEdge in, out;
            boundaryHalfEdges(v, in, out);
            p = in && out ? boundaryVertexPoint(v, in.vertex().point(), out.endVertex().point()) : v.point();
        } else {
            // Around the interior the fan is walked from its boundary side where it has one.
            bool complete = true;
            p = interiorVertexPoint(
                v, !whole, [](TopoMeshEdge e) { return e.endVertex().point(); },
                [&](TopoMeshFace f) {
                    complete = complete && facePoint[f];
                    return facePoint[f] ? facePoint[f].point() : kpLinear::Point {0, 0, 0};
                });
            if (!complete)
                continue;
        }
        vertexPoint[v] = result->allocVertex(p);
        if (maps.wanted())
            maps.vertices->insert({vertexPoint[v], v});
    }

    // The quad at the corner of h (a → b) runs from the face point through h's edge point, b's vertex point and
    // the next half-edge's edge point. Of the two new half-edges on h, it holds the one from the edge point to
    // b's vertex point, and the quad at the corner before holds the one from a's vertex point to the edge point.
    //
    // Twins are linked here where the pairing is plain, which is what `meshTwin` would do at the cost of a sort
    // of every half-edge: around a face, quad i starts on the edge point where quad i − 1 ends; across an edge,
    // the halves of its two sides pair crosswise. What is left (boundaries, twins that run the same way, faces
    // along themselves, corners without quads) goes to `meshTwin` after all.
    HandleTable<TopoMeshEdge, TopoMeshEdge> fromStart(mesh.edges());
    HandleTable<TopoMeshEdge, TopoMeshEdge> toEnd(mesh.edges());
    kp::vector<TopoMeshFace> quads;
    int linked = 0;
    visitFacesBreadthFirst(mesh, [&](TopoMeshFace f) {
        // The walk reaches the new points in no order of theirs: every corner of the face's quads is asked for
        // at once, so that the misses overlap instead of holding up each quad in turn.
        const TopoMeshVertex centre = facePoint[f];
        kpUtil::prefetch(centre.record());
        for (const TopoMeshEdge h : f.edges()) {
            kpUtil::prefetch(edgePoint[h].record());
            kpUtil::prefetch(vertexPoint[h.endVertex()].record());
        }
        quads.clear();
        for (const TopoMeshEdge h : f.edges()) {
            const TopoMeshVertex eh = edgePoint[h];
            const TopoMeshVertex vb = vertexPoint[h.endVertex()];
            const TopoMeshVertex ek = edgePoint[h.next()];
            if (!centre || !eh || !vb || !ek)
                continue;
            const TopoMeshFace quad = result->allocQuad(centre, eh, vb, ek);
            quads.push_back(quad);
            if (maps.wanted())
                maps.faces->insert({quad, f});
            const TopoMeshEdge fromCentre = quad.edge();
            toEnd[h] = fromCentre.next();
            fromStart[h.next()] = fromCentre.next().next();
        }
        if (quads.size() < f.numVertices() || touchesItself(f))
            return;
        for (int i = 0; i < quads.size(); ++i) {
            const TopoMeshFace before = quads[i == 0 ? quads.size() - 1 : i - 1];
            result->setTwins(quads[i].edge(), before.edge().prev());
        }
        linked += quads.size();
    });
    for (const TopoMeshEdge h : mesh.edges()) {
        const TopoMeshEdge t = h.twin();
        if (!t || t < h || t.vertex() != h.endVertex() || h.vertex() == h.endVertex())
            continue;
        if (toEnd[h] && fromStart[t]) {
            result->setTwins(toEnd[h], fromStart[t]);
            ++linked;
        }
        if (fromStart[h] && toEnd[t]) {
            result->setTwins(fromStart[h], toEnd[t]);
            ++linked;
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

TopoMesh* catmullClark::runLevels(const TopoMesh& mesh, int levels, const LevelMaps& maps, LevelCover cover)
{
    std::unique_ptr<TopoMesh> result(subdivideLevel(mesh, maps, cover));
    for (int k = 1; k < levels; ++k) {
        TopoMeshFaceMap olderFaces;
        TopoMeshEdgeMap olderEdges;
        TopoMeshVertexMap olderVertices;
        if (maps.wanted()) {
            olderFaces.swap(*maps.faces);
            olderEdges.swap(*maps.edges);
            olderVertices.swap(*maps.vertices);
        }
        std::unique_ptr<TopoMesh> next(subdivideLevel(*result, maps, cover));
        // Before the level between goes: its handles are the keys of the older maps.
        if (maps.wanted()) {
            compose(*maps.faces, olderFaces);
            compose(*maps.edges, olderEdges);
            compose(*maps.vertices, olderVertices);
        }
        result = std::move(next);
    }
    return result.release();
}

TopoMesh* computeSubdivMesh(const TopoMesh& mesh, int levels)
{
    if (levels < 1)
        return nullptr;
    // The maps would be thrown away: they are not made.
    return runLevels(mesh, levels, {}, LevelCover::whole);
}

TopoMesh* computeSubdivMesh(
    const TopoMesh& mesh, int levels, TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap, TopoMeshVertexMap& vertexMap)
{
    if (levels < 1)
        return nullptr;
    return runLevels(mesh, levels, {&faceMap, &edgeMap, &vertexMap}, LevelCover::whole);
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
