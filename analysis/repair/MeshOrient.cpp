#include <kpGeom/analysis/MeshOrient.h>

#include <kp/UnorderedMap.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>

#include <algorithm>
#include <utility>

namespace kpGeom {

namespace {

enum class Direction { none, same, opposite };

// The first corner equal to `a` that has `b` next to it decides; a degenerate triangle may hold `a` twice.
Direction edgeDirection(const MeshTriangle& tri, int a, int b)
{
    for (int k = 0; k < 3; ++k) {
        if (tri[k] != a)
            continue;
        if (tri[(k + 1) % 3] == b)
            return Direction::same;
        if (tri[(k + 2) % 3] == b)
            return Direction::opposite;
    }
    return Direction::none;
}

} // namespace

/// The triangles around vertex a that hold the edge {a, b}, in the order of a's adjacency list and as often as
/// they are listed there. A vertex of few triangles is scanned. One of many, a cone's apex, has its triangles
/// sorted by the other ends of their edges at it, the first time it is asked about, so that every test or
/// orientation is n log n however many triangles meet at a vertex. Which triangles hold an edge depends only on
/// their corner sets, so flips leave the index valid.
class MeshOrient::EdgeTriangles {
public:
    EdgeTriangles(const CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(mesh), adjTris_(adjTris) { }

    /// Calls `visit` with each triangle u of {a, b} but `t` and the direction in which u runs (a, b) as it is at
    /// the call, until `visit` returns false; false when it did.
    template <class Visit> bool forEach(int a, int b, int t, Visit&& visit)
    {
        const MeshTriangle* triangles = mesh_.getTriangles();
        const std::span<const int> around = adjTris_.triangles(a);
        if (around.size() <= scannedValence) {
            for (const int u : around) {
                if (u == t)
                    continue;
                const Direction direction = edgeDirection(triangles[u], a, b);
                if (direction != Direction::none && !visit(u, direction))
                    return false;
            }
            return true;
        }
        const kp::vector<EdgeEnd>& ends = sortedEnds(a);
        for (auto e = std::lower_bound(ends.begin(), ends.end(), EdgeEnd {b, 0}, byEnd); e != ends.end() && e->end == b;
             ++e)
            if (e->triangle != t && !visit(e->triangle, edgeDirection(triangles[e->triangle], a, b)))
                return false;
        return true;
    }

private:
    static constexpr std::size_t scannedValence = 32;

    struct EdgeEnd {
        int end;
        int triangle;
    };
    static bool byEnd(const EdgeEnd& x, const EdgeEnd& y) { return x.end < y.end; }

    const kp::vector<EdgeEnd>& sortedEnds(int a)
    {
        auto [entry, made] = sorted_.try_emplace(a);
        kp::vector<EdgeEnd>& ends = entry->second;
        if (!made)
            return ends;
        const MeshTriangle* triangles = mesh_.getTriangles();
        for (const int u : adjTris_.triangles(a)) {
            // The ends b with edgeDirection(u, a, b) != none: the corners next to any corner a, each once.
            const MeshTriangle& tri = triangles[u];
            int found[3];
            int n = 0;
            for (int k = 0; k < 3; ++k)
                if (tri[k] == a)
                    for (const int b : {tri[(k + 1) % 3], tri[(k + 2) % 3]})
                        if (std::find(found, found + n, b) == found + n)
                            found[n++] = b;
            for (int i = 0; i < n; ++i)
                ends.push_back({found[i], u});
        }
        std::stable_sort(ends.begin(), ends.end(), byEnd);
        return ends;
    }

    const CompactMesh& mesh_;
    const MeshAdjTris& adjTris_;
    kp::unordered_map<int, kp::vector<EdgeEnd>> sorted_;
};

MeshOrient::MeshOrient(CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(&mesh), adjTris_(&adjTris)
{
    compute();
}

void MeshOrient::compute()
{
    oriented_ = computeOriented();
    orientable_ = orientable_ || oriented_;
}

bool MeshOrient::computeOriented() const
{
    const MeshTriangle* triangles = mesh_->getTriangles();
    EdgeTriangles edgeTriangles(*mesh_, *adjTris_);
    for (int t = 0; t < mesh_->getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            const bool opposite =
                edgeTriangles.forEach(a, b, t, [](int, Direction direction) { return direction != Direction::same; });
            if (!opposite)
                return false;
        }
    return true;
}

void MeshOrient::orient()
{
    if (oriented_)
        return;
    bool changed = false;
    oriented_ = computeOrientation(changed);
    orientable_ = orientable_ || oriented_;
    if (changed) {
        // A strip or fan through a flipped triangle stands for it with the old winding.
        const bool stripsDropped = dropStaleStripsAndFans(*mesh_) > 0;
        MeshModification notice(*mesh_, MeshModification::structureChanged);
        notice.uvsValid().stsValid().coloursValid();
        if (stripsDropped)
            notice.stripsAndFansModified();
        mesh_->modified(notice);
    }
}

bool MeshOrient::computeOrientation(bool& changed)
{
    const int n = mesh_->getNumTriangles();
    affected_ = BitVector(n);
    queue_.assign(n, 0);
    changed = false;
    EdgeTriangles edgeTriangles(*mesh_, *adjTris_);
    for (int t = 0; t < n; ++t) {
        if (affected_.test(t) || search(changed, t, edgeTriangles))
            continue;
        // Report the region reachable from the conflict; flips made so far stay.
        affected_.clearAll();
        search(changed, conflict_, edgeTriangles);
        return false;
    }
    return true;
}

bool MeshOrient::search(bool& changed, int start, EdgeTriangles& edgeTriangles)
{
    MeshTriangle* triangles = mesh_->getTriangles();
    int head = 0, tail = 0;
    affected_.setBit(start);
    queue_[tail++] = start;
    while (head < tail) {
        const int t = queue_[head++];
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            const bool consistent = edgeTriangles.forEach(a, b, t, [&](int u, Direction direction) {
                if (direction == Direction::same) {
                    if (affected_.test(u)) {
                        conflict_ = u;
                        return false;
                    }
                    std::swap(triangles[u][1], triangles[u][2]);
                    changed = true;
                }
                if (!affected_.test(u)) {
                    affected_.setBit(u);
                    queue_[tail++] = u;
                }
                return true;
            });
            if (!consistent)
                return false;
        }
    }
    return true;
}

bool meshOriented(const CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    // The test only reads the mesh; the constructor asks for a mutable one because `orient` may follow.
    return MeshOrient(const_cast<CompactMesh&>(mesh), adjTris).isOriented();
}

bool meshMakeOriented(CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    MeshOrient orient(mesh, adjTris);
    orient.orient();
    return orient.isOriented();
}

} // namespace kpGeom
