/*
 * Subdivides only the part of a mesh around a set of selected entities. The selection is widened
 * to the faces around its vertices, these are copied into a mesh of their own, and the levels run
 * on that copy. The maps that come out of the levels lead back to the copy, so they are composed
 * with the maps of the copy to lead back to the source mesh.
 */
#include "CatmullClarkRules.h"

#include <kpGeom/core/TopoMeshNeighbourhood.h>
#include <kpMesh/TwinLinking.h>

#include <stdexcept>

namespace kpGeom {

using namespace catmullClark;

namespace {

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

    // Everything around each centre vertex is taken: one selected vertex where four quads meet in
    // a grid brings in those four faces and their nine corners.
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
        // The lookup relies on corners having been gathered from this same region, so that every
        // corner of f has its copy.
        for (const TopoMeshEdge h : f.edges())
            loop.push_back(toCopy.find(h.vertex())->second);
        const TopoMeshFace c = copy.mesh.allocFace(loop);
        if (!c)
            continue;
        copy.faces.insert({c, f});
        // Both faces are walked in step, which pairs the right half-edges only while c.edge()
        // starts at the first corner of loop.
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
    // Tested after the copy, so that a null or deleted entity throws even when no level is asked
    // for. The caller's maps are not touched on this path.
    if (levels < 1)
        return nullptr;
    TopoMesh* result = runLevels(copy.mesh, levels, {&faceMap, &edgeMap, &vertexMap}, LevelCover::interior);
    compose(faceMap, copy.faces);
    compose(edgeMap, copy.edges);
    compose(vertexMap, copy.vertices);
    return result;
}

} // namespace kpGeom
