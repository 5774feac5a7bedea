/*
 * Splits a mesh into new meshes, one per set of faces connected across twin half-edges. A flood
 * labels the faces, the labels sort them into groups, and each group is copied with vertices of
 * its own. Components that touch only at a vertex therefore come apart, each with its own copy of
 * it. Vertices without a face reach no part, and a mesh without faces gives an empty result.
 */
#include <kpGeom/core/TopoMeshSplit.h>

#include <kp/UnorderedMap.h>
#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>

#include <stdexcept>

namespace kpGeom {

namespace {

using FaceLabels = kp::unordered_map<TopoMeshFace, int>;

/// Labels with `component` every face reachable from `seed` across twin half-edges, depth-first.
void collectConnectedFaces(TopoMeshFace seed, int component, FaceLabels& labels)
{
    // Labelled before the walk, so that a twin leading back to the seed does not push it again.
    labels[seed] = component;
    kp::vector<TopoMeshFace> stack {seed};
    while (!stack.empty()) {
        const TopoMeshFace f = stack.back();
        stack.pop_back();
        // try_emplace tests and labels in one step at the time of pushing, so a face enters the
        // stack at most once.
        for (TopoMeshEdge e : f.edges())
            if (e.twin() && labels.try_emplace(e.twin().face(), component).second)
                stack.push_back(e.twin().face());
    }
}

/// The faces of each component in face-list order, components in the order of their first face.
std::vector<std::vector<TopoMeshFace>> components(const TopoMesh& mesh)
{
    std::vector<std::vector<TopoMeshFace>> parts;
    FaceLabels labels;
    for (TopoMeshFace f : mesh.faces()) {
        auto found = labels.find(f);
        if (found == labels.end()) {
            // The label is the index of the part appended next, so it is read before emplace_back:
            // the first component gets 0 and fills parts[0].
            collectConnectedFaces(f, static_cast<int>(parts.size()), labels);
            parts.emplace_back();
            found = labels.find(f);
        }
        parts[static_cast<std::size_t>(found->second)].push_back(f);
    }
    return parts;
}

kp::Reference<TopoMesh> copyOfPart(const std::vector<TopoMeshFace>& faces)
{
    kp::Reference<TopoMesh> part(new TopoMesh);
    kp::unordered_map<TopoMeshVertex, TopoMeshVertex> copies;
    kp::vector<TopoMeshVertex> corners;
    for (TopoMeshFace f : faces) {
        corners.clear();
        for (TopoMeshEdge e : f.edges()) {
            // Later corners at the same vertex reuse its first copy, so neighbouring faces of the
            // part share vertices.
            const auto [copy, isNew] = copies.try_emplace(e.vertex());
            if (isNew)
                copy->second = part->allocVertex(e.vertex().point());
            corners.push_back(copy->second);
        }
        part->allocFace(corners);
    }
    meshTwin(*part);
    return part;
}

} // namespace

std::vector<kp::Reference<TopoMesh>> meshSplit(kp::Reference<TopoMesh> mesh)
{
    if (!mesh)
        throw std::invalid_argument("meshSplit: mesh is null");
    std::vector<kp::Reference<TopoMesh>> parts;
    for (const std::vector<TopoMeshFace>& faces : components(*mesh))
        parts.push_back(copyOfPart(faces));
    mesh.reset();
    return parts;
}

} // namespace kpGeom
