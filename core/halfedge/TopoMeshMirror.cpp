#include <kpGeom/core/TopoMeshMirror.h>

#include "TopoMeshBareVertices.h"

#include <kp/Vector.h>
#include <kpGeom/core/TopoMeshFaceDeletion.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

using EntityMap = kp::unordered_map<TopoMeshEntity, TopoMeshEntity>;

void requireValid(const kpLinear::Plane& plane, const char* operation)
{
    if (!plane.isValid())
        throw std::invalid_argument(std::string(operation) + ": plane is not valid");
}

bool below(TopoMeshVertex v, const kpLinear::Plane& plane)
{
    return plane.eval(v.point()) < -kpLinear::epsilonTol;
}

/// Deletes every face with a corner below the plane, then every vertex left without a face, which `removed`
/// receives.
void cutBelow(TopoMesh& mesh, const kpLinear::Plane& plane, kp::unordered_set<TopoMeshVertex>& removed)
{
    // By faces rather than by the fans of the vertices below: where two fans touch at a vertex, a walk about it
    // sees only one of them.
    kp::unordered_set<TopoMeshFace> cut;
    for (TopoMeshFace f : mesh.faces())
        for (TopoMeshEdge e : f.edges())
            if (below(e.vertex(), plane)) {
                cut.insert(f);
                break;
            }
    deleteTopoMeshFaces(mesh, cut);

    kp::vector<TopoMeshVertex> all;
    for (TopoMeshVertex v : mesh.vertices())
        all.push_back(v);
    deleteBareVertices(mesh, all, &removed);
}

TopoMeshVertex imageOf(TopoMeshVertex v, const EntityMap& map)
{
    const auto found = map.find(TopoMeshEntity(v));
    return found == map.end() ? TopoMeshVertex() : found->second.vertex();
}

void mirrorVertices(
    TopoMesh& mesh, const kp::unordered_set<TopoMeshVertex>& vertices, const kpLinear::Plane& plane, EntityMap& map)
{
    kpLinear::AffineMatrix reflection;
    reflection.mirror(plane);
    for (TopoMeshVertex v : vertices)
        map[TopoMeshEntity(v)] = TopoMeshEntity(mesh.allocVertex(v.point() * reflection));
}

/// Joins each boundary loop through a mirrored vertex to its image with one quadrilateral per boundary half-edge
/// a → b: (b, a, a', b') runs against the half-edge and against the image's boundary half-edge b' → a'. A
/// half-edge with an end that has no image gets none.
void joinBoundaries(TopoMesh& mesh, const EntityMap& map)
{
    // All loops are listed before the first quadrilateral is made: a walk through a vertex where two loops touch
    // could otherwise turn onto the new quadrilaterals' sides, which are boundary until the twins are linked.
    kp::unordered_set<TopoMeshVertex> visited;
    kp::unordered_set<TopoMeshEdge> boundary;
    for (const auto& [entity, image] : map) {
        const TopoMeshVertex v = entity.vertex();
        if (!v || !visited.insert(v).second || !v.onBoundary())
            continue;
        TopoMeshBoundaryIterator walk;
        for (walk.reset(v, true); walk; walk.next()) {
            boundary.insert(walk.current());
            visited.insert(walk.current().vertex());
            visited.insert(walk.current().endVertex());
        }
    }
    for (TopoMeshEdge e : boundary) {
        const TopoMeshVertex a = e.vertex();
        const TopoMeshVertex b = e.endVertex();
        const TopoMeshVertex aImage = imageOf(a, map);
        const TopoMeshVertex bImage = imageOf(b, map);
        if (aImage && bImage)
            mesh.allocQuad(b, a, aImage, bImage);
    }
}

/// Makes the image of every face of `faces` on the images of its corners in reversed order, which the reflection
/// turns back to facing outward, then links the twins. Faces are made breadth-first across shared edges.
void mirrorFaces(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces, EntityMap& map)
{
    kp::unordered_set<TopoMeshFace> visited;
    kp::vector<TopoMeshFace> queue;
    kp::vector<TopoMeshVertex> corners;
    for (TopoMeshFace seed : faces) {
        queue.clear();
        queue.push_back(seed);
        for (int head = 0; head < queue.size(); ++head) {
            const TopoMeshFace f = queue[head];
            if (!visited.insert(f).second)
                continue;
            corners.clear();
            for (TopoMeshEdge e : f.edges()) {
                corners.push_back(imageOf(e.vertex(), map));
                if (e.twin() && faces.contains(e.twin().face()))
                    queue.push_back(e.twin().face());
            }
            std::reverse(corners.begin(), corners.end());
            if (const TopoMeshFace image = mesh.allocFace(corners))
                map[TopoMeshEntity(f)] = TopoMeshEntity(image);
        }
    }
    meshTwin(mesh);
}

void mirror(TopoMesh& mesh, const kpLinear::Plane& plane, const kp::unordered_set<TopoMeshVertex>& vertices,
    const kp::unordered_set<TopoMeshFace>& faces, EntityMap& map)
{
    mirrorVertices(mesh, vertices, plane, map);
    joinBoundaries(mesh, map);
    mirrorFaces(mesh, faces, map);
    TopoMeshModification modification(mesh, 1);
    mesh.modified(modification);
}

/// The faces with a boundary edge and the faces next to them.
kp::unordered_set<TopoMeshFace> boundaryBand(const TopoMesh& mesh)
{
    kp::unordered_set<TopoMeshFace> band;
    for (TopoMeshFace f : mesh.faces())
        if (f.hasBoundaryEdge())
            band.insert(f);
    const auto outside = [&](TopoMeshEdge e) { return e.twin() && !band.contains(e.twin().face()); };
    kp::vector<TopoMeshFace> rim;
    for (TopoMeshFace f : band)
        for (TopoMeshEdge e : f.edges())
            if (outside(e)) {
                rim.push_back(f);
                break;
            }
    for (TopoMeshFace f : rim)
        for (TopoMeshEdge e : f.edges())
            if (outside(e))
                band.insert(e.twin().face());
    return band;
}

} // namespace

void makeSymmetric(TopoMesh& mesh, const kpLinear::Plane& plane)
{
    EntityMap map;
    makeSymmetric(mesh, plane, map);
}

void makeSymmetric(TopoMesh& mesh, const kpLinear::Plane& plane, EntityMap& map)
{
    requireValid(plane, "makeSymmetric");
    map.clear();
    kp::unordered_set<TopoMeshVertex> removed;
    cutBelow(mesh, plane, removed);
    kp::unordered_set<TopoMeshVertex> vertices;
    for (TopoMeshVertex v : mesh.vertices())
        vertices.insert(v);
    kp::unordered_set<TopoMeshFace> faces;
    for (TopoMeshFace f : mesh.faces())
        faces.insert(f);
    mirror(mesh, plane, vertices, faces, map);
}

TopoMesh* computeSymmetricCopy(const TopoMesh& mesh, const kpLinear::Plane& plane, EntityMap& map)
{
    if (!plane.isValid())
        return nullptr;
    auto copy = std::make_unique<TopoMesh>(mesh);
    makeSymmetric(*copy, plane, map);
    return copy.release();
}

void makeSymmetricable(TopoMesh& mesh, const kpLinear::Plane& plane)
{
    kp::unordered_set<TopoMeshVertex> removed;
    makeSymmetricable(mesh, plane, removed);
}

void makeSymmetricable(TopoMesh& mesh, const kpLinear::Plane& plane, kp::unordered_set<TopoMeshVertex>& removed)
{
    requireValid(plane, "makeSymmetricable");
    cutBelow(mesh, plane, removed);
    const kp::unordered_set<TopoMeshFace> band = boundaryBand(mesh);
    kp::unordered_set<TopoMeshVertex> corners;
    for (TopoMeshFace f : band)
        for (TopoMeshEdge e : f.edges())
            corners.insert(e.vertex());
    EntityMap map;
    mirror(mesh, plane, corners, band, map);
}

} // namespace kpGeom
