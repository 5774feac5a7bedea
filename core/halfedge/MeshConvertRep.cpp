#include "MeshConvertRepImpl.h"

#include <kpMesh/Diagnostics.h>
#include <kpMesh/TwinLinking.h>
#include <kpOS/StopWatch.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// The half-edge of a face that starts at its corner `corner`, counted from its first half-edge.
TopoMeshEdge edgeAt(TopoMeshFace f, int corner)
{
    TopoMeshEdge e = f.edge();
    for (int k = 0; k < corner; ++k)
        e = e.next();
    return e;
}

BitVector sizedSelection(const BitVector& bits, int count, const char* operation, const char* kind, const char* kinds)
{
    if (bits.size() > count)
        throw std::invalid_argument(std::string(operation) + ": a " + kind + " selection of " +
            std::to_string(bits.size()) + " bits for " + std::to_string(count) + " " + kinds);
    // A shorter selection, as a deletion leaves it, selects nothing beyond its end.
    BitVector sized = bits;
    sized.resize(count);
    return sized;
}

void checkAdjacency(const CompactMesh& mesh, const MeshAdjTris& adjacency, const char* operation)
{
    const std::int64_t corners = 3 * static_cast<std::int64_t>(mesh.getNumTriangles());
    if (adjacency.numVertices() != mesh.getNumVertices() || adjacency.sets().numElements() != corners)
        throw std::invalid_argument(std::string(operation) + ": the adjacency lists " +
            std::to_string(adjacency.numVertices()) + " vertices and " +
            std::to_string(adjacency.sets().numElements()) + " corners, the mesh has " +
            std::to_string(mesh.getNumVertices()) + " and " + std::to_string(corners));
}

} // namespace

MeshConvertRep::ConvertImpl::ConvertImpl(const char* operation, const CompactMesh& source,
    const BitVector& selectedTriangles, const BitVector& selectedVertices, const MeshAdjTris& adjacencyOfSource)
    : mesh(&source),
      triangles(sizedSelection(selectedTriangles, source.getNumTriangles(), operation, "triangle", "triangles")),
      vertices(sizedSelection(selectedVertices, source.getNumVertices(), operation, "vertex", "vertices")),
      adjacency(&adjacencyOfSource)
{
    checkAdjacency(source, adjacencyOfSource, operation);
}

MeshConvertRep::ConvertImpl::~ConvertImpl() = default;

TopoMesh& MeshConvertRep::ConvertImpl::extract()
{
    if (extracted)
        return topoMesh;
    kpOS::StopWatch watch;
    copyVertices();
    copyTriangles();
    linkTwinPairs();
    meshTwin(topoMesh);
    extracted = true;
    debugChannel().print("MeshConvertRep::extract: %f s\n", watch.stop());
    return topoMesh;
}

void MeshConvertRep::ConvertImpl::copyVertices()
{
    vertexOf.assign(mesh->getNumVertices(), TopoMeshVertex());
    vertexToIndex.reserve(vertices.count());
    const MeshVertex* positions = mesh->getVertices();
    for (const int i : vertices.indices()) {
        const TopoMeshVertex v = topoMesh.allocVertex(positions[i].asPoint());
        vertexOf[i] = v;
        vertexToIndex.append(v, i);
    }
    // In key order already: the handles ascend, made in the order of the indices.
    vertexToIndex.sort();
}

void MeshConvertRep::ConvertImpl::copyTriangles()
{
    faceOf.assign(mesh->getNumTriangles(), TopoMeshFace());
    faceToIndex.reserve(triangles.count());
    const MeshTriangle* corners = mesh->getTriangles();
    kp::vector<int> faceless;
    for (const int t : triangles.indices()) {
        const TopoMeshVertex a = vertexOf[corners[t][0]];
        const TopoMeshVertex b = vertexOf[corners[t][1]];
        const TopoMeshVertex c = vertexOf[corners[t][2]];
        // A face needs three distinct corners of the copy; a half-edge from a vertex to itself breaks every walk.
        if (!a || !b || !c || a == b || b == c || c == a) {
            faceless.push_back(t);
            continue;
        }
        faceOf[t] = topoMesh.allocTriangle(a, b, c);
        faceToIndex.push_back(t);
    }
    // Such a triangle is not part of the copy, so that an edit keeps it, and its corners, as they are.
    for (const int t : faceless)
        triangles.clearBit(t);
}

// The adjacency knows which triangles share each edge, so an edge of exactly two faces that run opposite ways is
// linked here in one pass over the corners. `meshTwin` then links what is left (boundaries, edges of three or more
// faces, neighbours wound the other way) by its own rules, which pair those two faces alike.
void MeshConvertRep::ConvertImpl::linkTwinPairs()
{
    const MeshTriangle* corners = mesh->getTriangles();
    for (const int t : triangles.indices()) {
        TopoMeshEdge e = faceOf[t].edge();
        for (int c = 0; c < 3; ++c, e = e.next())
            if (!e.twin())
                if (const TopoMeshEdge twin = onlyOpposite(t, corners[t][c], corners[t][(c + 1) % 3]))
                    topoMesh.setTwins(e, twin);
    }
}

// The half-edge from b to a of the face on the edge (a, b) of triangle t, when exactly one other face has that edge
// and runs that way; null otherwise.
TopoMeshEdge MeshConvertRep::ConvertImpl::onlyOpposite(int t, int a, int b) const
{
    const MeshTriangle* corners = mesh->getTriangles();
    TopoMeshEdge opposite;
    int others = 0;
    for (const int u : adjacency->triangles(a)) {
        if (u == t || !faceOf[u])
            continue;
        for (int d = 0; d < 3; ++d)
            if (corners[u][d] == b) {
                ++others;
                if (corners[u][(d + 1) % 3] == a)
                    opposite = edgeAt(faceOf[u], d);
            }
    }
    return others == 1 ? opposite : TopoMeshEdge();
}

MeshConvertRep::MeshConvertRep(
    const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency)
    : impl_(std::make_unique<ConvertImpl>("MeshConvertRep", mesh, triangles, vertices, adjacency))
{
}

MeshConvertRep::MeshConvertRep(const CompactMesh& mesh, const MeshAdjTris& adjacency)
    : MeshConvertRep(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices(), adjacency)
{
}

MeshConvertRep::MeshConvertRep(std::unique_ptr<ConvertImpl> impl) : impl_(std::move(impl)) { }

MeshConvertRep::~MeshConvertRep()
{
    // Before the copy goes, so that no callback bound to this object runs on a half-destroyed one.
    disconnectAll();
}

TopoMesh& MeshConvertRep::extract()
{
    return impl_->extract();
}

TopoMeshVertex MeshConvertRep::getTopoMeshVertex(int index) const
{
    return impl_->vertexAt(index);
}

int MeshConvertRep::getCompactMeshIndex(TopoMeshVertex v) const
{
    return impl_->vertexToIndex.lookup(v);
}

int MeshConvertRep::getCompactMeshIndex(TopoMeshFace f) const
{
    return impl_->indexOf(f);
}

void MeshConvertRep::getCompactMeshIndices(const kp::unordered_set<TopoMeshFace>& faces, Array<int>& out) const
{
    out.setSize(faces.size());
    int k = 0;
    for (const TopoMeshFace f : faces)
        out[k++] = impl_->indexOf(f);
}

void MeshConvertRep::getCompactMeshIndices(const kp::vector<TopoMeshVertex>& vertices, Array<int>& out) const
{
    out.setSize(vertices.size());
    for (int k = 0; k < vertices.size(); ++k)
        out[k] = impl_->vertexToIndex.lookup(vertices[k]);
}

void MeshConvertRep::copy(TopoMeshCoord& out, const MeshCoord& coord) const
{
    const TopoMeshFace f = impl_->faceAt(coord.getTriangle());
    out = f ? TopoMeshCoord(f, coord.getWeight(0), coord.getWeight(1), coord.getWeight(2)) : TopoMeshCoord();
}

TopoMeshCoord MeshConvertRep::copy(const MeshCoord& coord) const
{
    TopoMeshCoord out;
    copy(out, coord);
    return out;
}

} // namespace kpGeom
