#include "CatmullClarkRules.h"

#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>
#include <kpOS/HugePages.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/ThreadPool.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace kpGeom {

using namespace catmullClark;

namespace {

// Fewer items than this are worked on by the calling thread alone: starting the pool would cost more.
constexpr int partsFrom = 8192;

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
template <class Visit>
void visitFacesBreadthFirst(const std::vector<TopoMeshFace>& faces, std::size_t numEdges, Visit visit)
{
    HandleTable<TopoMeshFace, bool> visited(faces, false);
    // A half-edge is queued when the face across from it is visited, so the queue ends with about as many as the
    // mesh has: it only grows, and is taken from the front without moving.
    std::vector<TopoMeshEdge> queue;
    queue.reserve(numEdges);
    for (const TopoMeshFace start : faces) {
        if (visited[start])
            continue;
        std::size_t front = queue.size();
        queue.push_back(start.edge());
        while (front < queue.size()) {
            const TopoMeshFace f = queue[front++].face();
            const std::size_t waiting = queue.size() - front;
            if (waiting > 8)
                kpUtil::prefetch(queue[front + 8].face().record());
            if (waiting > 4)
                kpUtil::prefetch(queue[front + 4].face().edge().record());
            if (visited[f])
                continue;
            visited[f] = true;
            int size = 0;
            for (const TopoMeshEdge h : f.edges()) {
                if (const TopoMeshEdge t = h.twin()) {
                    queue.push_back(t);
                    kpUtil::prefetch(t.record());
                }
                ++size;
            }
            visit(f, size);
        }
    }
}

// The faces across the edges of every face of a list, by position in the list: the faces across face i's
// half-edges from its first are `across[first[i]]` to `across[first[i + 1] - 1]`, -1 where a half-edge has no twin.
// Made on the pool's threads, so that a walk across the faces reads these arrays and no record.
struct FacesAcross {
    std::vector<int> first;
    std::vector<int> across;

    // False, leaving the arrays unfinished, when the links lead out of the list: a twin on a face that is not one
    // of the list, or a face whose loop runs through a half-edge of another face. When true, no two faces share a
    // half-edge.
    bool make(const std::vector<TopoMeshFace>& faces)
    {
        const int n = static_cast<int>(faces.size());
        HandleTable<TopoMeshFace, int> position(faces, -1);
        first.assign(static_cast<std::size_t>(n) + 1, 0);
        std::atomic<bool> inList {true};
        kpUtil::forEachRange(n, partsFrom, [&](int begin, int end) {
            bool own = true;
            for (int i = begin; i < end; ++i) {
                const TopoMeshFace f = faces[i];
                position[f] = i;
                int size = 0;
                for (const TopoMeshEdge h : f.edges()) {
                    own = own && h.face() == f;
                    ++size;
                }
                first[i + 1] = size;
            }
            if (!own)
                inList = false;
        });
        if (!inList)
            return false;
        for (int i = 0; i < n; ++i)
            first[i + 1] += first[i];
        across.resize(static_cast<std::size_t>(first[n]));
        kpUtil::forEachRange(n, partsFrom, [&](int begin, int end) {
            bool listed = true;
            for (int i = begin; i < end; ++i) {
                int c = first[i];
                for (const TopoMeshEdge h : faces[i].edges()) {
                    int there = -1;
                    if (const TopoMeshEdge t = h.twin()) {
                        const TopoMeshFace g = t.face();
                        there = position.covers(g) ? position[g] : -1;
                        listed = listed && there >= 0 && faces[there] == g;
                    }
                    across[c++] = there;
                }
            }
            if (!listed)
                inList = false;
        });
        return inList;
    }
};

// The walk of `visitFacesBreadthFirst` on the faces across each face: the same faces in the same order.
template <class Visit> void visitFacesBreadthFirst(const FacesAcross& faces, Visit visit)
{
    const int n = static_cast<int>(faces.first.size()) - 1;
    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    std::vector<int> queue;
    queue.reserve(faces.across.size() + 1);
    for (int start = 0; start < n; ++start) {
        if (visited[start])
            continue;
        std::size_t front = queue.size();
        queue.push_back(start);
        while (front < queue.size()) {
            const int f = queue[front++];
            if (visited[f])
                continue;
            visited[f] = 1;
            for (int c = faces.first[f]; c < faces.first[f + 1]; ++c)
                if (faces.across[c] >= 0)
                    queue.push_back(faces.across[c]);
            visit(f, faces.first[f + 1] - faces.first[f]);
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

// The points of some of `n` items, made as vertices in item order: `position(i, p)` says whether item i gets one
// and where, and `place(i, v)` is told each new vertex, both on the pool's threads.
template <class Position, class Place>
void makePoints(TopoMesh& result, int n, const Position& position, const Place& place)
{
    kpOS::ScratchArray<kpLinear::Point> points(static_cast<std::size_t>(n));
    kpOS::ScratchArray<char> made(static_cast<std::size_t>(n));
    kpUtil::forEachRange(n, partsFrom, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            made[i] = position(i, points[i]);
    });
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (made[i])
            order.push_back(i);
    const int count = static_cast<int>(order.size());
    const TopoMeshVertex first = result.allocVertices(count, [&](int k) { return points[order[k]]; });
    kpUtil::forEachRange(count, partsFrom, [&](int begin, int end) {
        for (int k = begin; k < end; ++k)
            place(order[k], TopoMeshVertex(first.record() + k));
    });
}

template <class Handle> std::vector<Handle> listed(TopoMeshList<Handle> list, int count)
{
    std::vector<Handle> all;
    all.reserve(static_cast<std::size_t>(count));
    for (const Handle h : list)
        all.push_back(h);
    return all;
}

// Whether every twin link of the mesh is returned: then each edge's two half-edges name each other, and work on
// one edge touches nothing of another's.
bool twinsReturned(const std::vector<TopoMeshEdge>& edges)
{
    std::atomic<bool> returned {true};
    kpUtil::forEachRange(static_cast<int>(edges.size()), partsFrom, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            if (const TopoMeshEdge t = edges[i].twin(); t && t.twin() != edges[i]) {
                returned = false;
                return;
            }
    });
    return returned;
}

// A corner of a face of the old mesh, with the corners of its quad: the face point, the edge point of its
// half-edge, the vertex point of the half-edge's end and the edge point of the next half-edge.
struct QuadCorner {
    TopoMeshEdge h;
    TopoMeshVertex points[4];

    bool hasQuad() const { return points[0] && points[1] && points[2] && points[3]; }
};

// One level into a new mesh. The points come first, in the order of the lists they stand for (face points, edge
// points, vertex points); then the quads, face by face in breadth-first order across shared edges, every
// component from its first face in list order, so that neighbouring quads come out near each other. Where each
// goes is settled first, so that the points and quads are made at once, on the pool's threads.
TopoMesh* subdivideLevel(const TopoMesh& mesh, const LevelMaps& maps, LevelCover cover)
{
    maps.clear();
    const bool whole = cover == LevelCover::whole;
    auto result = std::make_unique<TopoMesh>();
    const std::vector<TopoMeshFace> faces = listed(mesh.faces(), mesh.numFaces());
    const std::vector<TopoMeshEdge> edges = listed(mesh.edges(), mesh.numEdges());
    const std::vector<TopoMeshVertex> vertices = listed(mesh.vertices(), mesh.numVertices());
    const bool returned = twinsReturned(edges);

    HandleTable<TopoMeshFace, TopoMeshVertex> facePoint(faces);
    makePoints(
        *result, static_cast<int>(faces.size()),
        [&](int i, kpLinear::Point& p) {
            if (!whole && !touchesInterior(faces[i]))
                return false;
            p = faces[i].centroid();
            return true;
        },
        [&](int i, TopoMeshVertex v) { facePoint[faces[i]] = v; });

    // An edge's point is made for the first of its half-edges in list order. Around the interior only edges with an
    // interior end count, and both their faces lie next to that end.
    const auto edgeCounts = [&](TopoMeshEdge e, TopoMeshEdge t) {
        return whole ||
            (facePoint[e.face()] && facePoint[t.face()] && !(e.vertex().onBoundary() && e.endVertex().onBoundary()));
    };
    HandleTable<TopoMeshEdge, TopoMeshVertex> edgePoint(edges);
    std::vector<TopoMeshEdge> pointEdges;
    if (!returned) {
        // Which half-edge an edge's point goes with then depends on the order they are met in.
        HandleTable<TopoMeshEdge, char> claimed(edges, 0);
        for (const TopoMeshEdge e : edges) {
            if (claimed[e])
                continue;
            const TopoMeshEdge t = e.twin();
            if (t ? !edgeCounts(e, t) : !whole)
                continue;
            pointEdges.push_back(e);
            if (t)
                claimed[e] = claimed[t] = 1;
        }
    }
    const auto edgePointAt = [&](TopoMeshEdge e, kpLinear::Point& p) {
        const TopoMeshEdge t = e.twin();
        p = t ? catmullClarkEdgePoint(
                    e.vertex().point(), e.endVertex().point(), facePoint[e.face()].point(), facePoint[t.face()].point())
              : midpoint(e.vertex().point(), e.endVertex().point());
    };
    const std::vector<TopoMeshEdge>& edgeItems = returned ? edges : pointEdges;
    makePoints(
        *result, static_cast<int>(edgeItems.size()),
        [&](int i, kpLinear::Point& p) {
            const TopoMeshEdge e = edgeItems[i];
            if (returned) {
                const TopoMeshEdge t = e.twin();
                if (t ? t < e || !edgeCounts(e, t) : !whole)
                    return false;
            }
            edgePointAt(e, p);
            return true;
        },
        [&](int i, TopoMeshVertex v) {
            const TopoMeshEdge e = edgeItems[i];
            edgePoint[e] = v;
            if (returned)
                if (const TopoMeshEdge t = e.twin())
                    edgePoint[t] = v;
        });
    if (!returned)
        for (const TopoMeshEdge e : pointEdges)
            if (const TopoMeshEdge t = e.twin())
                edgePoint[t] = edgePoint[e];

    HandleTable<TopoMeshVertex, TopoMeshVertex> vertexPoint(vertices);
    makePoints(
        *result, static_cast<int>(vertices.size()),
        [&](int i, kpLinear::Point& p) {
            const TopoMeshVertex v = vertices[i];
            if (v.onBoundary()) {
                if (!whole)
                    return false;
                TopoMeshEdge in, out;
                boundaryHalfEdges(v, in, out);
                p = in && out ? boundaryVertexPoint(v, in.vertex().point(), out.endVertex().point()) : v.point();
                return true;
            }
            // Around the interior the fan is walked from its boundary side where it has one.
            bool complete = true;
            p = interiorVertexPoint(
                v, !whole, [](TopoMeshEdge e) { return e.endVertex().point(); },
                [&](TopoMeshFace f) {
                    complete = complete && facePoint[f];
                    return facePoint[f] ? facePoint[f].point() : kpLinear::Point {0, 0, 0};
                });
            return complete;
        },
        [&](int i, TopoMeshVertex v) { vertexPoint[vertices[i]] = v; });
    if (maps.wanted())
        for (const TopoMeshVertex v : vertices)
            if (vertexPoint[v])
                maps.vertices->insert({vertexPoint[v], v});

    // The quad at the corner of h (a → b) runs from the face point through h's edge point, b's vertex point and
    // the next half-edge's edge point: a quad for each corner where all four exist, numbered in the walk's order.
    // The walk alone is serial, and settles only the order of the faces and where each one's corners go, from
    // arrays made for it where the links allow; the corners' points are then gathered on the pool's threads,
    // whose lookups in the tables of points would otherwise wait on their cache misses one after another.
    std::vector<TopoMeshFace> visitOrder;
    std::vector<int> firstCorner {0};
    visitOrder.reserve(faces.size());
    firstCorner.reserve(faces.size() + 1);
    FacesAcross across;
    const bool separateLoops = across.make(faces);
    if (separateLoops) {
        visitFacesBreadthFirst(across, [&](int f, int size) {
            visitOrder.push_back(faces[f]);
            firstCorner.push_back(firstCorner.back() + size);
        });
    } else {
        visitFacesBreadthFirst(faces, edges.size(), [&](TopoMeshFace f, int size) {
            visitOrder.push_back(f);
            firstCorner.push_back(firstCorner.back() + size);
        });
    }
    const int numVisited = static_cast<int>(visitOrder.size());
    kpOS::ScratchArray<QuadCorner> corners(static_cast<std::size_t>(firstCorner.back()));
    // Whether the face's quads are linked around its face point.
    kpOS::ScratchArray<char> linksAround(static_cast<std::size_t>(numVisited));
    HandleTable<TopoMeshEdge, int> cornerOf(edges, -1);
    std::atomic<bool> allCorners {true};
    // Faces that share half-edges would write their corners at once: such links are gathered on one thread.
    const int gatherOnPoolFrom = separateLoops ? partsFrom : std::numeric_limits<int>::max();
    kpUtil::forEachRange(numVisited, gatherOnPoolFrom, [&](int begin, int end) {
        bool every = true;
        for (int i = begin; i < end; ++i) {
            const TopoMeshFace f = visitOrder[i];
            int c = firstCorner[i];
            bool full = true;
            for (const TopoMeshEdge h : f.edges()) {
                const TopoMeshEdge k = h.next();
                cornerOf[h] = c;
                corners[c] = {h, {facePoint[f], edgePoint[h], vertexPoint[k.vertex()], edgePoint[k]}};
                full = full && corners[c].hasQuad();
                ++c;
            }
            // All of its corners have quads, and the face does not run along itself.
            linksAround[i] = full && !touchesItself(f);
            every = every && full;
        }
        if (!every)
            allCorners = false;
    });
    const bool everyCorner = allCorners;
    // Where some corners have no quad: the corner of each quad, and the quad of each corner (-1 for none).
    std::vector<int> cornerOfQuad;
    std::vector<int> quadOfCorner;
    if (!everyCorner) {
        quadOfCorner.assign(corners.size(), -1);
        for (int c = 0; c < static_cast<int>(corners.size()); ++c)
            if (corners[c].hasQuad()) {
                quadOfCorner[c] = static_cast<int>(cornerOfQuad.size());
                cornerOfQuad.push_back(c);
            }
    }
    const int numQuads = everyCorner ? static_cast<int>(corners.size()) : static_cast<int>(cornerOfQuad.size());
    const auto quadCorner = [&](int q) -> const QuadCorner& { return corners[everyCorner ? q : cornerOfQuad[q]]; };
    // A quad's corners are a face point, two edge points and a vertex point, each from a list of its own.
    const TopoMeshFace firstQuad = result->allocFaces(
        numQuads, 4, [&](int q, int k) { return quadCorner(q).points[k]; }, CornerSpread::apart);
    const auto quadEdge = [&](int q, int k) {
        return TopoMeshEdge(firstQuad.edge().record() + 4 * static_cast<std::size_t>(q) + k);
    };
    if (maps.wanted())
        for (int q = 0; q < numQuads; ++q)
            maps.faces->insert({TopoMeshFace(firstQuad.record() + q), quadCorner(q).h.face()});

    // Of the two new half-edges on an old half-edge h, the quad at h's corner holds the one from the edge point
    // to the vertex point of h's end, and the quad at the corner before holds the one from the vertex point of
    // h's start to the edge point.
    const auto quadAt = [&](TopoMeshEdge h) {
        const int c = cornerOf[h];
        return c < 0 ? -1 : everyCorner ? c : quadOfCorner[c];
    };
    const auto toEnd = [&](TopoMeshEdge h) {
        const int q = quadAt(h);
        return q < 0 ? TopoMeshEdge() : quadEdge(q, 1);
    };
    const auto fromStart = [&](TopoMeshEdge h) {
        const int q = quadAt(h.prev());
        return q < 0 ? TopoMeshEdge() : quadEdge(q, 2);
    };
    // Twins are linked here where the pairing is plain, which is what `meshTwin` would do at the cost of a sort
    // of every half-edge: around a face, quad i starts on the edge point where quad i − 1 ends; across an edge,
    // the halves of its two sides pair crosswise. What is left (boundaries, twins that run the same way, faces
    // along themselves, corners without quads) goes to `meshTwin` after all. Each new half-edge is linked from
    // one face or one edge of the old mesh alone, so the links are made on the pool's threads.
    const auto linkAcross = [&](TopoMeshEdge h) {
        int count = 0;
        const TopoMeshEdge t = h.twin();
        if (!t || t < h || t.vertex() != h.endVertex() || h.vertex() == h.endVertex())
            return count;
        if (const TopoMeshEdge a = toEnd(h), b = fromStart(t); a && b) {
            result->setTwins(a, b);
            ++count;
        }
        if (const TopoMeshEdge a = fromStart(h), b = toEnd(t); a && b) {
            result->setTwins(a, b);
            ++count;
        }
        return count;
    };
    std::atomic<int> linked {0};
    kpUtil::forEachRange(numVisited, partsFrom, [&](int begin, int end) {
        int count = 0;
        for (int i = begin; i < end; ++i) {
            const int size = firstCorner[i + 1] - firstCorner[i];
            if (linksAround[i]) {
                // All corners of the face have quads, numbered side by side.
                const int first = everyCorner ? firstCorner[i] : quadOfCorner[firstCorner[i]];
                for (int j = 0; j < size; ++j)
                    result->setTwins(quadEdge(first + j, 0), quadEdge(first + (j == 0 ? size - 1 : j - 1), 3));
                count += size;
            }
            if (returned)
                for (int c = firstCorner[i]; c < firstCorner[i + 1]; ++c)
                    count += linkAcross(corners[c].h);
        }
        linked += count;
    });
    // Two half-edges may otherwise lead to the same new ones: the later link holds, as it would one by one.
    if (!returned)
        for (const TopoMeshEdge h : edges)
            linked += linkAcross(h);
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
