#include <kpGeom/core/TopoMeshFaceDeletion.h>

#include <kp/Vector.h>
#include <kpGeom/core/TopoMeshNeighbourhood.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

/// Points `v` at the first half-edge of its fan whose face is not going, so that it keeps a face that survives.
void keepOnSurvivingFace(TopoMesh& mesh, TopoMeshVertex v, const kp::unordered_set<TopoMeshFace>& going)
{
    for (TopoMeshEdge e : v.outgoing())
        if (!going.contains(e.face())) {
            mesh.setFirstEdge(v, e);
            return;
        }
}

/// Deletes the faces of `going` that are edge-connected to `seed`, breadth-first.
void deleteGroup(TopoMesh& mesh, TopoMeshFace seed, const kp::unordered_set<TopoMeshFace>& going,
    kp::unordered_set<TopoMeshFace>& visited, kp::vector<TopoMeshFace>& queue)
{
    queue.clear();
    queue.push_back(seed);
    for (int head = 0; head < queue.size(); ++head) {
        const TopoMeshFace f = queue[head];
        if (!visited.insert(f).second)
            continue;
        for (TopoMeshEdge e : f.edges())
            if (e.twin() && going.contains(e.twin().face()))
                queue.push_back(e.twin().face());
        mesh.deleteFace(f);
    }
}

} // namespace

void deleteTopoMeshFaces(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces)
{
    if (!std::all_of(faces.begin(), faces.end(), [](TopoMeshFace f) { return f.alive(); }))
        throw std::invalid_argument("deleteTopoMeshFaces: faces holds a null or deleted face");
    kp::vector<TopoMeshVertex> corners;
    getAdjacentVertices(faces, corners);
    for (TopoMeshVertex v : corners)
        keepOnSurvivingFace(mesh, v, faces);

    kp::unordered_set<TopoMeshFace> visited;
    kp::vector<TopoMeshFace> queue;
    for (TopoMeshFace f : faces)
        if (!visited.contains(f))
            deleteGroup(mesh, f, faces, visited, queue);

    TopoMeshModification modification(mesh, 1);
    mesh.modified(modification);
}

} // namespace kpGeom
