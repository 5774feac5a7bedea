#include "CatmullClarkRules.h"

#include <kpGeom/core/TopoMeshNeighbourhood.h>
#include <kpMesh/TwinLinking.h>

#include <deque>
#include <memory>
#include <stdexcept>

namespace kpGeom {

using namespace catmullClark;

namespace {

// Whether two consecutive half-edges of f both have twins: only such a face lies next to an interior vertex.
bool touchesInterior(TopoMeshFace f)
{
    for (const TopoMeshEdge h : f.edges()) {
        if (h.twin() && h.next().twin())
            return true;
    }
    return false;
}

// One level into a new mesh, with quads only around the interior vertices.
TopoMesh* subdivideLevelPartial(const TopoMesh& mesh, const LevelMaps& maps)
{
    maps.clear();
    auto result = std::make_unique<TopoMesh>();

    HandleTable<TopoMeshFace, TopoMeshVertex> facePoint(mesh.faces());
    for (const TopoMeshFace f : mesh.faces()) {
        if (touchesInterior(f))
            facePoint[f] = result->allocVertex(f.centroid());
    }

    HandleTable<TopoMeshEdge, TopoMeshVertex> edgePoint(mesh.edges());
    for (const TopoMeshEdge e : mesh.edges()) {
        const TopoMeshEdge t = e.twin();
        if (edgePoint[e] || !t || (e.vertex().onBoundary() && e.endVertex().onBoundary()))
            continue;
        const TopoMeshVertex fa = facePoint[e.face()];
        const TopoMeshVertex fb = facePoint[t.face()];
        // Both faces lie next to the interior end, so both have face points.
        if (!fa || !fb)
            continue;
        edgePoint[e] = result->allocVertex(
            catmullClarkEdgePoint(e.vertex().point(), e.endVertex().point(), fa.point(), fb.point()));
        edgePoint[t] = edgePoint[e];
    }

    HandleTable<TopoMeshVertex, TopoMeshVertex> vertexPoint(mesh.vertices());
    for (const TopoMeshVertex v : mesh.vertices()) {
        if (v.onBoundary())
            continue;
        bool complete = true;
        const kpLinear::Point p = interiorVertexPoint(
            v, true, [](TopoMeshEdge e) { return e.endVertex().point(); },
            [&](TopoMeshFace f) {
                complete = complete && facePoint[f];
                return facePoint[f] ? facePoint[f].point() : kpLinear::Point {0, 0, 0};
            });
        if (!complete)
            continue;
        vertexPoint[v] = result->allocVertex(p);
        maps.vertices->insert({vertexPoint[v], v});
    }

    HandleTable<TopoMeshFace, bool> visited(mesh.faces(), false);
    std::deque<TopoMeshFace> queue;
    for (const TopoMeshFace start : mesh.faces()) {
        queue.push_back(start);
        while (!queue.empty()) {
            const TopoMeshFace f = queue.front();
            queue.pop_front();
            if (visited[f])
                continue;
            visited[f] = true;
            for (const TopoMeshEdge h : f.edges()) {
                if (h.twin() && !visited[h.twin().face()])
                    queue.push_back(h.twin().face());
            }
            for (const TopoMeshEdge h : f.edges()) {
                const TopoMeshVertex eh = edgePoint[h];
                const TopoMeshVertex vb = vertexPoint[h.endVertex()];
                const TopoMeshVertex ek = edgePoint[h.next()];
                if (eh && vb && ek && facePoint[f])
                    maps.faces->insert({result->allocQuad(facePoint[f], eh, vb, ek), f});
            }
        }
    }
    meshTwin(*result);

    for (const TopoMeshFace f : mesh.faces()) {
        for (const TopoMeshEdge h : f.edges()) {
            const TopoMeshVertex b = vertexPoint[h.endVertex()];
            if (!b)
                continue;
            if (edgePoint[h]) {
                if (const TopoMeshEdge in = TopoMesh::findEdge(edgePoint[h], b))
                    maps.edges->insert({in, h});
            }
            if (edgePoint[h.next()]) {
                if (const TopoMeshEdge out = TopoMesh::findEdge(b, edgePoint[h.next()]))
                    maps.edges->insert({out, h.next()});
            }
        }
    }
    return result.release();
}

// The faces around the selection, copied into a mesh of their own, with the maps from the copy back.
struct RegionCopy {
    TopoMesh mesh;
    TopoMeshFaceMap faces;
    TopoMeshEdgeMap edges;
    TopoMeshVertexMap vertices;
};

void copyRegion(const kp::unordered_set<TopoMeshEntity>& entities, RegionCopy& copy)
{
    kp::unordered_set<TopoMeshEntity> edgesAndFaces;
    kp::vector<TopoMeshVertex> centre;
    for (const TopoMeshEntity& entity : entities) {
        if (!entity.record)
            throw std::invalid_argument("computePartialSubdivMesh: entities holds a null entity");
        const bool alive = entity.type == TopoMeshEntityType::Vertex ? entity.vertex().alive()
            : entity.type == TopoMeshEntityType::Edge                ? entity.edge().alive()
                                                                     : entity.face().alive();
        if (!alive)
            throw std::invalid_argument("computePartialSubdivMesh: entities holds a deleted entity");
        if (entity.type == TopoMeshEntityType::Vertex)
            centre.push_back(entity.vertex());
        else
            edgesAndFaces.insert(entity);
    }
    // Sorted by handle and without repeats, with the corners of the selected half-edges and faces.
    getAdjacentVertices(edgesAndFaces, centre);

    kp::unordered_set<TopoMeshEntity> region;
    for (const TopoMeshVertex v : centre)
        getAdjacentEntities(v, region);
    kp::vector<TopoMeshVertex> corners;
    getAdjacentVertices(region, corners);

    kp::map<TopoMeshVertex, TopoMeshVertex> toCopy;
    for (const TopoMeshVertex v : corners) {
        const TopoMeshVertex c = copy.mesh.allocVertex(v.point());
        toCopy.insert({v, c});
        copy.vertices.insert({c, v});
    }
    kp::vector<TopoMeshVertex> loop;
    for (const TopoMeshEntity& entity : region) {
        const TopoMeshFace f = entity.face();
        if (!f)
            continue;
        loop.clear();
        for (const TopoMeshEdge h : f.edges())
            loop.push_back(toCopy.find(h.vertex())->second);
        const TopoMeshFace c = copy.mesh.allocFace(loop);
        if (!c)
            continue;
        copy.faces.insert({c, f});
        TopoMeshEdge ch = c.edge();
        for (const TopoMeshEdge h : f.edges()) {
            copy.edges.insert({ch, h});
            ch = ch.next();
        }
    }
    meshTwin(copy.mesh);
}

} // namespace

TopoMesh* computePartialSubdivMesh(const kp::unordered_set<TopoMeshEntity>& entities, int levels)
{
    TopoMeshFaceMap faces;
    TopoMeshEdgeMap edges;
    TopoMeshVertexMap vertices;
    return computePartialSubdivMesh(entities, levels, faces, edges, vertices);
}

TopoMesh* computePartialSubdivMesh(const kp::unordered_set<TopoMeshEntity>& entities, int levels,
    TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap, TopoMeshVertexMap& vertexMap)
{
    RegionCopy copy;
    copyRegion(entities, copy);
    if (levels < 1)
        return nullptr;
    TopoMesh* result = runLevels(copy.mesh, levels, {&faceMap, &edgeMap, &vertexMap}, subdivideLevelPartial);
    compose(faceMap, copy.faces);
    compose(edgeMap, copy.edges);
    compose(vertexMap, copy.vertices);
    return result;
}

} // namespace kpGeom
