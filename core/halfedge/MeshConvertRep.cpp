#include "MeshConvertRepImpl.h"

#include <kpMesh/Diagnostics.h>
#include <kpMesh/TwinLinking.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kpGeom {

namespace {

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

// Fewer items than this are worked on by the calling thread alone: starting the pool would cost more.
constexpr int partsFrom = 16384;

/// Twins are linked in parts of this many vertices, each part's twinless half-edges listed apart.
constexpr int verticesInAPart = 4096;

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
    extracted = true;
    debugChannel().print("MeshConvertRep::extract: %f s\n", watch.stop());
    return topoMesh;
}

void MeshConvertRep::ConvertImpl::copyVertices()
{
    vertexOf.assign(mesh->getNumVertices(), TopoMeshVertex());
    copiedVertices.clear();
    copiedVertices.reserve(vertices.count());
    for (const int i : vertices.indices())
        copiedVertices.push_back(i);
    const MeshVertex* positions = mesh->getVertices();
    const TopoMeshVertex first =
        topoMesh.allocVertices(copiedVertices.size(), [&](int k) { return positions[copiedVertices[k]].asPoint(); });
    vertexToIndex.reserve(copiedVertices.size());
    for (int k = 0; k < copiedVertices.size(); ++k) {
        const TopoMeshVertex v(first.record() + k);
        vertexOf[copiedVertices[k]] = v;
        vertexToIndex.append(v, copiedVertices[k]);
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
        if (!a || !b || !c || a == b || b == c || c == a)
            faceless.push_back(t);
        else
            faceToIndex.push_back(t);
    }
    const TopoMeshFace first =
        topoMesh.allocFaces(faceToIndex.size(), 3, [&](int i, int k) { return vertexOf[corners[faceToIndex[i]][k]]; });
    kpUtil::forEachRange(faceToIndex.size(), partsFrom, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            faceOf[faceToIndex[i]] = TopoMeshFace(first.record() + i);
    });
    // Such a triangle is not part of the copy, so that an edit keeps it, and its corners, as they are.
    for (const int t : faceless)
        triangles.clearBit(t);
}

// The adjacency knows which triangles share each edge, so an edge of exactly two faces that run opposite ways is
// linked here. `meshTwin` then links what is left (boundaries, edges of three or more faces, neighbours wound the
// other way) by its own rules, which pair those two faces alike; it is handed the half-edges left without a twin,
// so that it reads no other.
//
// The faces around each vertex are gathered once, with their corners after and before it, and the edges that
// leave the vertex toward a higher one are matched within that short list: each edge is looked at once, and
// the corners of a triangle are read once for each of its corners. Only the lower end of an edge links its two
// half-edges, or lists them as twinless, so the vertices are shared among the threads in parts, each half-edge
// written by one of them and each part's twinless ones listed apart.
void MeshConvertRep::ConvertImpl::linkTwinPairs()
{
    const MeshTriangle* corners = mesh->getTriangles();
    struct Corner {
        TopoMeshEdge leaving, arriving; // the face's half-edges from and to the vertex
        int after, before; // the face's corners after and before the vertex
        bool arrivingLinked;
    };
    const int n = copiedVertices.size();
    const int numParts = (n + verticesInAPart - 1) / verticesInAPart;
    std::vector<std::vector<TopoMeshEdge>> twinless(static_cast<std::size_t>(numParts));
    kpUtil::ThreadPool& pool = n >= partsFrom ? kpUtil::ThreadPool::get() : kpUtil::ThreadPool::getSingleThreadedPool();
    kpUtil::forEachPart(pool, numParts, [&](int part) {
        std::vector<TopoMeshEdge>& unlinked = twinless[static_cast<std::size_t>(part)];
        std::vector<Corner> fan;
        const int end = std::min(n, (part + 1) * verticesInAPart);
        for (int k = part * verticesInAPart; k < end; ++k) {
            const int a = copiedVertices[k];
            fan.clear();
            for (const int u : adjacency->triangles(a)) {
                const TopoMeshFace face = faceOf[u];
                if (!face)
                    continue;
                // A face's half-edges lie side by side, from its first corner on.
                topo::EdgeRecord* const first = face.edge().record();
                const MeshTriangle& c = corners[u];
                if (c[0] == a)
                    fan.push_back({TopoMeshEdge(first), TopoMeshEdge(first + 2), c[1], c[2], false});
                else if (c[1] == a)
                    fan.push_back({TopoMeshEdge(first + 1), TopoMeshEdge(first), c[2], c[0], false});
                else
                    fan.push_back({TopoMeshEdge(first + 2), TopoMeshEdge(first + 1), c[0], c[1], false});
            }
            for (std::size_t i = 0; i < fan.size(); ++i) {
                const int b = fan[i].after;
                if (b < a)
                    continue;
                int others = 0;
                std::size_t match = 0;
                for (std::size_t j = 0; j < fan.size(); ++j)
                    if (j != i && (fan[j].after == b || fan[j].before == b)) {
                        ++others;
                        match = j;
                    }
                if (others == 1 && fan[match].before == b) {
                    topoMesh.setTwins(fan[i].leaving, fan[match].arriving);
                    fan[match].arrivingLinked = true;
                } else {
                    unlinked.push_back(fan[i].leaving);
                }
            }
            for (const Corner& corner : fan)
                if (corner.before > a && !corner.arrivingLinked)
                    unlinked.push_back(corner.arriving);
        }
    });
    meshTwin(topoMesh, twinless);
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
