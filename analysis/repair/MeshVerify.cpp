#include <kpGeom/analysis/MeshVerify.h>

#include <kp/Map.h>
#include <kp/Set.h>
#include <kpLinear/Point.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kpGeom {

namespace {

// A failed check unwinds to `MeshVerify::operator()` as a thrown false.
void failVerification(bool condition)
{
    if (!condition)
        throw false;
}

// The number of half-edges met by the walk around v.
int fanSize(TopoMeshVertex v)
{
    int count = 0;
    for (TopoMeshEdgeVertexIterator walk(v, false); walk; walk.next())
        ++count;
    return count;
}

void checkCornerAngles(const TopoMesh& mesh)
{
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges()) {
            const kpLinear::Point b = e.vertex().point();
            const kpLinear::Normal toNext(e.next().vertex().point() - b);
            const kpLinear::Normal toPrev(e.prev().vertex().point() - b);
            const double cosine = dot(toNext, toPrev);
            // A NaN cosine, from a corner on a neighbour, is left to the other checks.
            failVerification(!(std::abs(cosine - 1) < kpLinear::epsilonTol));
        }
}

void checkUniqueDirectedEdges(const TopoMesh& mesh)
{
    kp::set<std::pair<TopoMeshVertex, TopoMeshVertex>> seen;
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges())
            failVerification(seen.insert({e.vertex(), e.next().vertex()}).second);
}

void checkFaceLoops(const TopoMesh& mesh)
{
    for (const TopoMeshFace f : mesh.faces()) {
        kp::set<TopoMeshVertex> corners;
        for (const TopoMeshEdge e : f.edges()) {
            failVerification(e.face() == f);
            corners.insert(e.vertex());
        }
        failVerification(int(corners.size()) == f.numVertices());
    }
}

// Every face that has v as a corner must lie on the walk around v, once v is a corner of two faces. Grouping the
// corners by vertex makes this one walk per vertex instead of one per pair of faces.
void checkVertexFaceIncidence(const TopoMesh& mesh)
{
    kp::map<TopoMeshVertex, std::vector<TopoMeshFace>> facesAt;
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges()) {
            std::vector<TopoMeshFace>& faces = facesAt[e.vertex()];
            if (faces.empty() || faces.back() != f)
                faces.push_back(f);
        }
    std::vector<TopoMeshFace> reached;
    for (auto& [v, faces] : facesAt) {
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        if (faces.size() < 2)
            continue;
        reached.clear();
        for (TopoMeshEdgeVertexIterator walk(v, false); walk; walk.next())
            reached.push_back(walk.current().face());
        std::sort(reached.begin(), reached.end());
        for (const TopoMeshFace f : faces)
            failVerification(std::binary_search(reached.begin(), reached.end(), f));
    }
}

void checkVertexFans(const TopoMesh& mesh)
{
    kp::map<TopoMeshVertex, int> corners;
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges())
            ++corners[e.vertex()];
    for (const TopoMeshVertex v : mesh.vertices()) {
        const auto found = corners.find(v);
        failVerification(fanSize(v) == (found == corners.end() ? 0 : found->second));
    }
}

// The 64-bit FNV-1a hash of an index's four bytes.
std::uint64_t fnv1a(int index)
{
    unsigned char bytes[sizeof(std::int32_t)];
    const std::int32_t value = index;
    std::memcpy(bytes, &value, sizeof bytes);
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char byte : bytes) {
        h ^= byte;
        h *= 1099511628211ull;
    }
    return h;
}

struct EdgeKey {
    int smaller;
    int larger;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const { return (fnv1a(key.larger) * 2) ^ fnv1a(key.smaller); }
};

struct IndexHash {
    std::size_t operator()(int index) const { return fnv1a(index); }
};

// An undirected edge's first direction and how many faces use it.
struct EdgeUse {
    int from;
    int to;
    int count;
};

} // namespace

bool MeshVerify::operator()(TopoMesh& mesh, const Info& info) const
{
    try {
        if (info.cornerAngles)
            checkCornerAngles(mesh);
        if (info.uniqueDirectedEdges)
            checkUniqueDirectedEdges(mesh);
        if (info.faceLoops)
            checkFaceLoops(mesh);
        if (info.vertexFaceIncidence)
            checkVertexFaceIncidence(mesh);
        if (info.vertexFans)
            checkVertexFans(mesh);
    } catch (bool passed) {
        return passed;
    }
    return true;
}

void meshVerify(const CompactMesh&) { }

// By value, as the interface has it: the call holds a share of the mesh until it returns.
bool hasNonManifoldVerts(kp::Reference<TopoMesh> mesh) // NOLINT(performance-unnecessary-value-param)
{
    std::map<TopoMeshVertex, int> corners;
    for (const TopoMeshFace f : mesh->faces()) {
        const TopoMeshEdge first = f.edge();
        for (TopoMeshEdge e = first; e;) {
            ++corners[e.vertex()];
            e = e.next();
            if (e == first)
                break;
        }
    }
    for (const TopoMeshVertex v : mesh->vertices()) {
        const auto found = corners.find(v);
        if (fanSize(v) != (found == corners.end() ? 0 : found->second))
            return true;
    }
    return false;
}

void unweldNonManifoldEdges(kp::vector<VertexData>& vertices, std::span<const std::span<int>> faces)
{
    std::unordered_map<EdgeKey, EdgeUse, EdgeKeyHash> edges;
    std::unordered_map<int, int, IndexHash> copies;

    const auto copyOf = [&](int v) {
        const auto found = copies.find(v);
        if (found != copies.end())
            return found->second;
        const int copy = vertices.size();
        const VertexData data = vertices[v];
        vertices.push_back(data);
        copies.emplace(v, copy);
        return copy;
    };

    // The edges a face has claimed so far, and whether it was their first use, so that a face that moves a
    // corner can give back the edges it claimed with the old index.
    std::vector<std::pair<EdgeKey, bool>> claimed;
    const auto giveBack = [&] {
        for (const auto& [key, first] : claimed) {
            const auto use = edges.find(key);
            if (first)
                edges.erase(use);
            else
                use->second.count = 1;
        }
        claimed.clear();
    };

    for (const std::span<int> face : faces) {
        const int n = int(face.size());
        claimed.clear();
        for (int i = 0; i < n; ++i) {
            int& a = face[i];
            int& b = face[(i + 1) % n];
            const EdgeKey key {std::min(a, b), std::max(a, b)};
            const auto [use, inserted] = edges.try_emplace(key, EdgeUse {a, b, 1});
            if (inserted) {
                claimed.push_back({key, true});
            } else if (use->second.count == 1 && (use->second.from != a || use->second.to != b)) {
                use->second.count = 2;
                claimed.push_back({key, false});
            } else {
                // A second use in the stored direction, or a third use: the face moves onto copies of both ends.
                // Its edges claimed so far may run through the moved corners, so it claims them all again. The
                // indices only grow, and a fresh copy carries no edge, so this ends.
                a = copyOf(a);
                b = copyOf(b);
                giveBack();
                i = -1;
            }
        }
    }
}

} // namespace kpGeom
