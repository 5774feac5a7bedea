#include <kpGeom/analysis/MeshManifold.h>

#include "FoundTriangleDeletion.h"

#include <kpGeom/core/Adjacency.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/SortFew.h>

#include <algorithm>
#include <array>
#include <functional>

namespace kpGeom {

namespace {

struct EdgeUse {
    int lo, hi, uses;
    int first; // the edge's first entry in the fan's list of edge ends
};

/// The triangles around one vertex, rotated to start at it, with the edges at it and the fans they form.
///
/// Each triangle (v, p, q) has the ends p and q of its edges at v. Sorted by end, the triangles of one edge lie
/// next to each other, so counting the edges and joining the fans cost m log m for m triangles, however many
/// meet at the vertex (a cone's apex).
class VertexFan {
public:
    explicit VertexFan(const CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(mesh), adjTris_(adjTris) { }

    void gather(int v)
    {
        v_ = v;
        tris_.clear();
        corners_.clear();
        ends_.clear();
        const MeshTriangle* triangles = mesh_.getTriangles();
        for (const int t : adjTris_.triangles(v)) {
            // A triangle with v twice is listed twice in a row; it is one triangle of the fan.
            if (!tris_.empty() && tris_.back() == t)
                continue;
            const MeshTriangle& tri = triangles[t];
            const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
            const int i = static_cast<int>(tris_.size());
            tris_.push_back(t);
            corners_.push_back({v, tri[(k + 1) % 3], tri[(k + 2) % 3]});
            ends_.push_back({tri[(k + 1) % 3], i});
            ends_.push_back({tri[(k + 2) % 3], i});
        }
        sortEnds();
    }

    /// Counts the edges at the vertex; true when one of them is bad.
    bool countEdges()
    {
        edges_.clear();
        bool bad = false;
        for (int first = 0, n = ends_.size(); first < n;) {
            const int end = ends_[first].end;
            int last = first;
            while (last < n && ends_[last].end == end)
                ++last;
            edges_.push_back({std::min(v_, end), std::max(v_, end), last - first, first});
            bad |= last - first > 2;
            first = last;
        }
        return bad;
    }

    const kp::vector<EdgeUse>& edges() const { return edges_; }

    /// Appends the triangles of `e`, an edge of `edges()`, in adjacency order, each once. An edge from the vertex
    /// to itself belongs to every triangle at the vertex.
    void appendTriangles(const EdgeUse& e, kp::vector<int>& out) const
    {
        if (e.lo == e.hi) {
            out.insert(out.end(), tris_.begin(), tris_.end());
            return;
        }
        for (int k = e.first; k < e.first + e.uses; ++k)
            if (k == e.first || ends_[k].triangle != ends_[k - 1].triangle)
                out.push_back(tris_[ends_[k].triangle]);
    }

    /// Labels the fans, connected through shared edges at the vertex, from 0 in order of first triangle.
    /// Labels by union of the triangles on each edge, so that any number of merges is handled.
    int labelFans()
    {
        const int m = static_cast<int>(corners_.size());
        labels_.assign(m, -1);
        parent_.resize(m);
        for (int i = 0; i < m; ++i)
            parent_[i] = i;
        for (int k = 1; k < ends_.size(); ++k)
            if (ends_[k].end == ends_[k - 1].end)
                unite(ends_[k].triangle, ends_[k - 1].triangle);
        int fans = 0;
        rootLabel_.assign(m, -1);
        for (int i = 0; i < m; ++i) {
            int& label = rootLabel_[find(i)];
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
    struct EdgeEnd {
        int end; // the edge's other vertex
        int triangle; // position in the fan
        friend bool operator<(const EdgeEnd& a, const EdgeEnd& b)
        {
            return a.end != b.end ? a.end < b.end : a.triangle < b.triangle;
        }
    };

    // A vertex has a handful of triangles as a rule, which an insertion sort orders fastest.
    void sortEnds()
    {
        constexpr std::ptrdiff_t fewEnds = 32;
        kpUtil::sortFew(ends_.begin(), ends_.end(), fewEnds, std::less<>());
    }

    int find(int i)
    {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }

    // The lower root wins, so a fan is named for its first triangle.
    void unite(int i, int j)
    {
        const int a = find(i), b = find(j);
        parent_[std::max(a, b)] = std::min(a, b);
    }

    const CompactMesh& mesh_;
    const MeshAdjTris& adjTris_;
    int v_ = -1;
    kp::vector<int> tris_;
    kp::vector<std::array<int, 3>> corners_;
    kp::vector<EdgeEnd> ends_;
    kp::vector<EdgeUse> edges_;
    kp::vector<int> labels_;
    kp::vector<int> parent_;
    kp::vector<int> rootLabel_;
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
    // The list is sorted, so the edges of one vertex come together; its fan holds them all.
    int gathered = -1;
    for (const auto& [a, b] : result.badEdges) {
        if (a == gathered)
            continue;
        gathered = a;
        fan.gather(a);
        fan.countEdges();
        for (const EdgeUse& e : fan.edges()) {
            if (e.uses <= 2)
                continue;
            candidates.clear();
            fan.appendTriangles(e, candidates);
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
    // The fans are counted in the same pass, and reported only when no edge is bad.
    kp::vector<int> severalFans;
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        if (adjTris.numTris(v) < 2)
            continue;
        fan.gather(v);
        fan.countEdges();
        for (const EdgeUse& e : fan.edges())
            if (e.uses > 2)
                result.badEdges.emplace_back(e.lo, e.hi);
        if (result.badEdges.empty() && fan.size() >= 2 && fan.labelFans() >= 2)
            severalFans.push_back(v);
    }
    std::sort(result.badEdges.begin(), result.badEdges.end());
    result.badEdges.erase(std::unique(result.badEdges.begin(), result.badEdges.end()), result.badEdges.end());
    if (result.badEdges.empty())
        for (const int v : severalFans)
            result.badVertices.setBit(v);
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
