/*
 * Gathers the elements next to a vertex, and the corner vertices of a set of faces or mixed
 * elements. The queries around a vertex walk its outgoing half-edges and take each one's face. The
 * corner queries first check that every input element is alive, then append corners with repeats,
 * and finally sort the list and drop the repeats.
 */
#include <kpGeom/core/TopoMeshNeighbourhood.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

// Sorting comes first because std::unique drops only neighbouring equals. The result is in handle
// order, not in the order of any walk.
void sortAndUnique(kp::vector<TopoMeshVertex>& vertices)
{
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
}

bool alive(const TopoMeshEntity& entity)
{
    switch (entity.type) {
    case TopoMeshEntityType::Vertex:
        return entity.vertex().alive();
    case TopoMeshEntityType::Edge:
        return entity.edge().alive();
    case TopoMeshEntityType::Face:
        return entity.face().alive();
    }
    return false;
}

void appendCorners(TopoMeshFace f, kp::vector<TopoMeshVertex>& out)
{
    for (TopoMeshEdge e : f.edges())
        out.push_back(e.vertex());
}

} // namespace

// Adds to `out` without clearing it, so calls for several vertices accumulate.
void getAdjacentEntities(TopoMeshVertex v, kp::unordered_set<TopoMeshEntity>& out)
{
    for (TopoMeshEdge e : v.outgoing()) {
        out.insert(TopoMeshEntity(e));
        out.insert(TopoMeshEntity(e.face()));
    }
}

void getAdjacentEntities(TopoMeshVertex v, kp::vector<TopoMeshEntity>& out)
{
    // Unlike the set overload, this one replaces the content. Half-edges and faces alternate:
    // entry 2i is a half-edge, entry 2i + 1 its face.
    out.clear();
    for (TopoMeshEdge e : v.outgoing(true)) {
        out.push_back(TopoMeshEntity(e));
        out.push_back(TopoMeshEntity(e.face()));
    }
}

void getAdjacentFaces(TopoMeshVertex v, kp::unordered_set<TopoMeshFace>& out)
{
    for (TopoMeshEdge e : v.outgoing())
        out.insert(e.face());
}

void getAdjacentVertices(const kp::unordered_set<TopoMeshEntity>& entities, kp::vector<TopoMeshVertex>& out)
{
    // Checked before the first append, so a throw leaves `out` as it was.
    if (!std::all_of(entities.begin(), entities.end(), alive))
        throw std::invalid_argument("getAdjacentVertices: entities holds a null or deleted element");
    for (const TopoMeshEntity& entity : entities) {
        switch (entity.type) {
        case TopoMeshEntityType::Vertex:
            out.push_back(entity.vertex());
            break;
        case TopoMeshEntityType::Edge:
            out.push_back(entity.edge().vertex());
            out.push_back(entity.edge().endVertex());
            break;
        case TopoMeshEntityType::Face:
            appendCorners(entity.face(), out);
            break;
        }
    }
    sortAndUnique(out);
}

void getAdjacentVertices(const kp::unordered_set<TopoMeshFace>& faces, kp::vector<TopoMeshVertex>& out)
{
    if (!std::all_of(faces.begin(), faces.end(), [](TopoMeshFace f) { return f.alive(); }))
        throw std::invalid_argument("getAdjacentVertices: faces holds a null or deleted face");
    for (TopoMeshFace f : faces)
        appendCorners(f, out);
    // Vertices already in `out` are kept and sorted in with the rest. Two triangles sharing an
    // edge append six corners, of which four remain.
    sortAndUnique(out);
}

} // namespace kpGeom
