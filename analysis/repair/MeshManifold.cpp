#include <kpGeom/analysis/MeshManifold.h>

#include "FoundTriangleDeletion.h"

#include <kpGeom/core/Adjacency.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <array>

namespace kpGeom {

namespace {

struct EdgeUse {
    int lo, hi, uses;
};

/// The triangles around one vertex, rotated to start at it, with the edges at it and the fans they form.
class VertexFan {
public:
    explicit VertexFan(const CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(mesh), adjTris_(adjTris) { }

    void gather(int v)
    {
        v_ = v;
        tris_.clear();
        corners_.clear();
        const MeshTriangle* triangles = mesh_.getTriangles();
        for (const int t : adjTris_.triangles(v)) {
            // A triangle with v twice is listed twice in a row; it is one triangle of the fan.
            if (!tris_.empty() && tris_.back() == t)
                continue;
            const MeshTriangle& tri = triangles[t];
            const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
            tris_.push_back(t);
            corners_.push_back({v, tri[(k + 1) % 3], tri[(k + 2) % 3]});
        }
    }

    /// Counts the edges at the vertex; true when one of them is bad.
    bool countEdges()
    {
        edges_.clear();
        bool bad = false;
        for (const auto& c : corners_)
            for (const int other : {c[1], c[2]})
                bad |= countEdge(std::min(v_, other), std::max(v_, other)) > 2;
        return bad;
    }

    const kp::vector<EdgeUse>& edges() const { return edges_; }

    /// Labels the fans, connected through shared edges at the vertex, from 0 in order of first triangle.
    /// Labels by union of the earlier fans a triangle touches, so that any number of merges is handled.
    int labelFans()
    {
        const int m = static_cast<int>(corners_.size());
        labels_.assign(m, -1);
        kp::vector<int> parent(m);
        for (int i = 0; i < m; ++i) {
            parent[i] = i;
            for (int j = 0; j < i; ++j)
                if (shareEdge(corners_[i], corners_[j]))
                    unite(parent, i, j);
        }
        int fans = 0;
        kp::vector<int> rootLabel(m, -1);
        for (int i = 0; i < m; ++i) {
            int& label = rootLabel[find(parent, i)];
            if (label < 0)
                label = fans++;
            labels_[i] = label;
        }
        return fans;
    }

    int size() const { return static_cast<int>(tris_.size()); }
    int triangle(int i) const { return tris_[i]; }
    int label(int i) const { return labels_[i]; }

private:
    int countEdge(int lo, int hi)
    {
        for (auto& e : edges_)
            if (e.lo == lo && e.hi == hi)
                return ++e.uses;
        edges_.push_back({lo, hi, 1});
        return 1;
    }

    static bool shareEdge(const std::array<int, 3>& a, const std::array<int, 3>& b)
    {
        return a[1] == b[1] || a[1] == b[2] || a[2] == b[1] || a[2] == b[2];
    }

    static int find(kp::vector<int>& parent, int i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }

    // The lower root wins, so a fan is named for its first triangle.
    static void unite(kp::vector<int>& parent, int i, int j)
    {
        const int a = find(parent, i), b = find(parent, j);
        parent[std::max(a, b)] = std::min(a, b);
    }

    const CompactMesh& mesh_;
    const MeshAdjTris& adjTris_;
    int v_ = -1;
    kp::vector<int> tris_;
    kp::vector<std::array<int, 3>> corners_;
    kp::vector<EdgeUse> edges_;
    kp::vector<int> labels_;
};

int thirdCorner(const MeshTriangle& tri, int e0, int e1)
{
    for (int k = 0; k < 3; ++k)
        if (tri[k] != e0 && tri[k] != e1)
            return tri[k];
    return e0;
}

bool deleteSurplusTriangles(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshManifoldResult& result)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    BitVector found(mesh.getNumTriangles());
    VertexFan fan(mesh, adjTris);
    kp::vector<int> candidates;
    for (const auto& [a, b] : result.badEdges) {
        fan.gather(a);
        fan.countEdges();
        for (const EdgeUse& e : fan.edges()) {
            if (e.uses <= 2)
                continue;
            candidates.clear();
            for (const int t : adjTris.triangles(e.lo)) {
                const MeshTriangle& tri = triangles[t];
                if ((candidates.empty() || candidates.back() != t) &&
                    (tri[0] == e.hi || tri[1] == e.hi || tri[2] == e.hi))
                    candidates.push_back(t);
            }
            std::stable_sort(candidates.begin(), candidates.end(), [&](int s, int t) {
                return adjTris.numTris(thirdCorner(triangles[s], e.lo, e.hi)) <
                    adjTris.numTris(thirdCorner(triangles[t], e.lo, e.hi));
            });
            for (int i = 0; i + 2 < static_cast<int>(candidates.size()); ++i)
                found.setBit(candidates[i]);
        }
    }
    if (!found.any())
        return false;
    deleteFoundTriangles(mesh, adjTris, found);
    return true;
}

bool splitBadVertices(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshManifoldResult& result)
{
    VertexFan fan(mesh, adjTris);
    kp::vector<int> sources;
    for (const int v : result.badVertices.indices()) {
        fan.gather(v);
        if (fan.countEdges())
            continue;
        const int fans = fan.labelFans();
        for (int f = 1; f < fans; ++f)
            sources.push_back(v);
    }
    if (sources.empty())
        return false;
    // The copies take every channel of their vertex; the corners are renamed below, fan by fan.
    int next = appendVertexCopies(mesh, sources);
    MeshTriangle* triangles = mesh.getTriangles();
    for (const int v : result.badVertices.indices()) {
        fan.gather(v);
        if (fan.countEdges())
            continue;
        const int fans = fan.labelFans();
        for (int i = 0; i < fan.size(); ++i) {
            const int label = fan.label(i);
            if (label == 0)
                continue;
            MeshTriangle& tri = triangles[fan.triangle(i)];
            for (int k = 0; k < 3; ++k)
                if (tri[k] == v)
                    tri[k] = next + label - 1;
        }
        next += fans - 1;
    }
    // A strip or fan through a split vertex may stand for triangles that now have its copy instead.
    const bool stripsDropped = dropStaleStripsAndFans(mesh) > 0;
    MeshModification notice(mesh, MeshModification::structureChanged);
    if (stripsDropped)
        notice.stripsAndFansModified();
    mesh.modified(notice);
    return true;
}

} // namespace

void meshManifold(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshManifoldResult& result)
{
    kpOS::StopWatch watch;
    result.badVertices.resize(mesh.getNumVertices());
    result.badEdges.clear();
    VertexFan fan(mesh, adjTris);
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        if (adjTris.numTris(v) < 2)
            continue;
        fan.gather(v);
        fan.countEdges();
        for (const EdgeUse& e : fan.edges())
            if (e.uses > 2)
                result.badEdges.emplace_back(e.lo, e.hi);
    }
    std::sort(result.badEdges.begin(), result.badEdges.end());
    result.badEdges.erase(std::unique(result.badEdges.begin(), result.badEdges.end()), result.badEdges.end());
    if (result.badEdges.empty()) {
        for (int v = 0; v < mesh.getNumVertices(); ++v) {
            if (adjTris.numTris(v) < 2)
                continue;
            fan.gather(v);
            if (fan.size() >= 2 && fan.labelFans() >= 2)
                result.badVertices.setBit(v);
        }
    }
    debugChannel().print(
        "meshManifold:  vertices %d  triangles %d: %f s\n               badVertexAdj(%d) badEdgeAdj(%d)\n",
        mesh.getNumVertices(), mesh.getNumTriangles(), watch.stop(), result.badVertices.count(),
        static_cast<int>(result.badEdges.size()));
}

bool meshMakeManifold(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshManifoldResult& result)
{
    if (!result.badEdges.empty())
        return deleteSurplusTriangles(mesh, adjTris, result);
    if (result.badVertices.any())
        return splitBadVertices(mesh, adjTris, result);
    return false;
}

void meshMakeManifold(CompactMesh& mesh)
{
    for (;;) {
        MeshAdjTris adjTris;
        meshAdjTris(mesh, adjTris);
        MeshManifoldResult result;
        meshManifold(mesh, adjTris, result);
        if (result.badEdges.empty() && !result.badVertices.any())
            return;
        if (!meshMakeManifold(mesh, adjTris, result))
            return;
    }
}

} // namespace kpGeom
