/*
 * Cuts a triangle mesh open along a path of edges by duplicating vertices on it and giving the
 * copies to triangles on one side. Both cutting methods check the path first, so a bad index
 * throws before anything changes. They then choose the copies and write the new indices into the
 * path items, append the vertices, and only afterwards rewrite triangle corners. One separates
 * whole sides of the fans around the path; the other touches just the triangles that the items
 * name.
 */
#include <kpGeom/surface/CutSurface.h>

#include "TriangleFans.h"

#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/MeshCache.h>
#include <kpMesh/MeshRenumber.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// A cut along a path: the vertices that get a copy, in the order of their copies, and the triangles that take
// each copy.
class PathCut {
public:
    explicit PathCut(int numVertices) : numVertices_(numVertices) { }

    // Returns the index the copy will have once apply() has appended it: with 100 vertices the
    // first copy is 100, the second 101. The mesh must therefore not gain or lose vertices before
    // apply() runs.
    int addCopy(int vertex)
    {
        sources_.push_back(vertex);
        return numVertices_ + sources_.size() - 1;
    }
    void reconnect(int triangle, int vertex, int copy) { reconnections_.push_back({triangle, vertex, copy}); }

    // Appends the copies with all their channels and gives them to their triangles.
    void apply(CompactMesh& mesh, MeshTriangle* triangles) const
    {
        if (sources_.empty())
            return;
        appendVertexCopies(mesh, std::span<const int>(sources_.data(), sources_.size()));
        for (const Reconnection& r : reconnections_) {
            MeshTriangle& triangle = triangles[r.triangle];
            if (const int k = fans::cornerOf(triangle, r.vertex); k >= 0)
                triangle[k] = r.copy;
        }
        dropStaleStripsAndFans(mesh);
    }

private:
    struct Reconnection {
        int triangle;
        int vertex;
        int copy;
    };
    int numVertices_;
    kp::vector<int> sources_;
    kp::vector<Reconnection> reconnections_;
};

// Whether `v` is a corner of `triangle` other than the one it is oriented at.
bool hasOtherCorner(const MeshTriangle& triangle, int at, int v)
{
    // Without the first test, v == at would match every triangle around that vertex.
    return v != at && fans::cornerOf(triangle, v) >= 0;
}

void checkPath(const itinerary& path, int numVertices, int numTriangles, bool withTriangles, const char* operation)
{
    for (const itineraryItem& item : path) {
        const bool verticesOk =
            item.fromVertex >= 0 && item.fromVertex < numVertices && item.toVertex >= 0 && item.toVertex < numVertices;
        // processSingleCurveCut finds its triangles through the fans and does not read
        // item.triangle; updateVertReferences indexes with it and asks for this check.
        const bool triangleOk = !withTriangles || (item.triangle >= 0 && item.triangle < numTriangles);
        if (!verticesOk || !triangleOk)
            throw std::invalid_argument(std::string("kpGeom::cutSurface::") + operation +
                ": an item names a vertex or triangle that the mesh does not have");
    }
}

} // namespace

void cutSurface::makeSingleCurveCut(itinerary& path, CompactMesh& mesh, MeshCache& cache)
{
    if (mesh.getNumVertices() == 0)
        return;
    const kp::Reference<const MeshAdjVertices> adjVertices = cache.getAdjVertices(mesh);
    constexpr int steps = 4;
    int u = 0;
    // Follows the first listed neighbour for at most four edges, ending early at a vertex without
    // neighbours. Items are appended behind whatever path already holds.
    for (int i = 0; i < steps && adjVertices->numNeighbours(u) > 0; ++i) {
        const int next = adjVertices->neighbours(u)[0];
        path.push_back(itineraryItem(0, 0, u, next));
        u = next;
    }
}

void cutSurface::processSingleCurveCut(
    itinerary& path, MeshTriangle* triangles, const MeshAdjTris& adjTris, CompactMesh& mesh, MeshCache& cache)
{
    if (path.empty())
        return;
    const int numVertices = mesh.getNumVertices();
    checkPath(path, numVertices, mesh.getNumTriangles(), false, "processSingleCurveCut");
    if (adjTris.numVertices() != numVertices)
        throw std::invalid_argument("kpGeom::cutSurface::processSingleCurveCut: adjTris describes another mesh");

    kp::vector<char> onBoundary(numVertices, 0);
    {
        const kp::Reference<const MeshBoundaries> loops = cache.getBoundaries(mesh);
        for (int k = 0; k < loops->size(); ++k)
            for (const int v : (*loops)[k])
                onBoundary[v] = 1;
    }
    // Sorts a copy of the list, since the sort works in place and adjTris is const.
    auto sortedFan = [&](int v) {
        const auto around = adjTris.triangles(v);
        kp::vector<int> fan(around.begin(), around.end());
        sortFanTriangles(v, fan.size(), fan.data(), triangles);
        return fan;
    };
    // Whether the surface goes on from fan[i] to fan[i + 1] (cyclically) around v: false at an open end.
    auto joined = [&](const kp::vector<int>& fan, int i, int v) {
        const int n = fan.size();
        return n > 1 && fans::continuesInto(triangles[fan[i]], triangles[fan[(i + 1) % n]], v);
    };

    // Reconnections are collected and applied at the end, because the fan searches below look for
    // path vertices by their original indices; a corner already switched to a copy would not be
    // found. All three cases serve the same side, the right-hand one when walking along the path
    // with fans running counter-clockwise.
    PathCut cut(numVertices);
    itineraryItem& first = path.front();
    if (onBoundary[first.fromVertex]) {
        // The side clockwise of the first edge, as far as the boundary.
        const int s = first.fromVertex;
        const int copy = cut.addCopy(s);
        first.newFrom = copy;
        const kp::vector<int> fan = sortedFan(s);
        const int n = fan.size();
        // Looks for the path edge between fan[k] and fan[k + 1], then walks backwards. In an open
        // fan of four with the edge between triangles 1 and 2, k is 1: triangles 1 and 0 take the
        // copy, and the walk stops because 3 does not join 0.
        int k = 0;
        while (k < n &&
            !(hasOtherCorner(triangles[fan[k]], s, first.toVertex) &&
                hasOtherCorner(triangles[fan[(k + 1) % n]], s, first.toVertex)))
            ++k;
        for (int step = 0; k < n && step < n; ++step) {
            const int j = (k - step + n) % n;
            cut.reconnect(fan[j], s, copy);
            if (!joined(fan, (j + n - 1) % n, s))
                break;
        }
    }

    auto previous = path.begin();
    for (auto item = std::next(path.begin()); item != path.end(); previous = item++) {
        // The side counter-clockwise from the incoming edge to the outgoing one.
        const int m = item->fromVertex;
        // Items must be chained, each starting at the vertex where the previous one ends.
        const int p = previous->fromVertex;
        const int q = item->toVertex;
        const kp::vector<int> fan = sortedFan(m);
        const int n = fan.size();
        int k = 0;
        // In a closed fan of six with p shared by triangles 1 and 2 and q by 4 and 5, k becomes 2:
        // triangles 2, 3 and 4 take the copy, while 5, 0 and 1 keep m.
        while (
            k < n && !(hasOtherCorner(triangles[fan[k]], m, p) && !hasOtherCorner(triangles[fan[(k + 1) % n]], m, p)))
            ++k;
        // This happens, for instance, when p is not a neighbour of m; the vertex then stays
        // shared.
        if (k == n)
            continue;
        const int copy = cut.addCopy(m);
        item->newFrom = copy;
        for (int step = 0; step < n; ++step) {
            const int j = (k + step) % n;
            cut.reconnect(fan[j], m, copy);
            if (hasOtherCorner(triangles[fan[j]], m, q) || !joined(fan, j, m))
                break;
        }
    }

    itineraryItem& last = path.back();
    // An end inside the surface gets no copy, so the slit closes at that vertex.
    if (onBoundary[last.toVertex]) {
        // The side counter-clockwise of the last edge, as far as the boundary.
        const int e = last.toVertex;
        const int copy = cut.addCopy(e);
        last.newTo = copy;
        const kp::vector<int> fan = sortedFan(e);
        const int n = fan.size();
        int k = 0;
        while (k < n &&
            !(hasOtherCorner(triangles[fan[k]], e, last.fromVertex) &&
                !hasOtherCorner(triangles[fan[(k + 1) % n]], e, last.fromVertex)))
            ++k;
        for (int step = 0; k < n && step < n; ++step) {
            const int j = (k + step) % n;
            cut.reconnect(fan[j], e, copy);
            if (!joined(fan, j, e))
                break;
        }
    }
    cut.apply(mesh, triangles);
}

void cutSurface::updateVertReferences(itinerary& path, MeshTriangle* triangles, CompactMesh& mesh)
{
    if (path.empty())
        return;
    checkPath(path, mesh.getNumVertices(), mesh.getNumTriangles(), true, "updateVertReferences");
    kp::vector<int> passes(mesh.getNumVertices(), 0);
    kp::vector<int> sources;
    ++passes[path.front().fromVertex];
    auto previous = path.begin();
    // Each return to a vertex gets its own copy, shared by the item arriving and the one leaving.
    // With 100 vertices and the path 5-7-9-7-2, the second pass through 7 sets newTo of 9-7 and
    // newFrom of 7-2 to 100. The final toVertex is not counted, so a simple closed loop makes no
    // copies.
    for (auto item = std::next(path.begin()); item != path.end(); previous = item++)
        if (++passes[item->fromVertex] > 1) {
            item->newFrom = previous->newTo = mesh.getNumVertices() + sources.size();
            sources.push_back(item->fromVertex);
        }
    if (sources.empty())
        return;
    appendVertexCopies(mesh, std::span<const int>(sources.data(), sources.size()));
    // Only each item's own triangle is reconnected.
    for (const itineraryItem& item : path) {
        MeshTriangle& triangle = triangles[item.triangle];
        // Items without a copy must still have newFrom equal to fromVertex and newTo equal to
        // toVertex, or their corners would be rewritten too.
        if (item.newFrom != item.fromVertex)
            if (const int k = fans::cornerOf(triangle, item.fromVertex); k >= 0)
                triangle[k] = item.newFrom;
        if (item.newTo != item.toVertex)
            if (const int k = fans::cornerOf(triangle, item.toVertex); k >= 0)
                triangle[k] = item.newTo;
    }
    dropStaleStripsAndFans(mesh);
}

// Compares the edge between corners 1 and 2, in either direction, with the same edge of each fan
// triangle, so the fan must be oriented with its centre at corner 0. If t is itself in the fan it
// supplies one match, and a second triangle on that edge makes the result false.
bool cutSurface::boundaryTriangle(int t, const MeshTriangle* triangles, const int* fan, int n)
{
    if (n < 1)
        return false;
    const int b = triangles[t][1];
    const int c = triangles[t][2];
    int matches = 0;
    for (int i = 0; i < n; ++i) {
        const MeshTriangle& f = triangles[fan[i]];
        if ((f[1] == b && f[2] == c) || (f[1] == c && f[2] == b))
            ++matches;
    }
    return matches == 1;
}

// Scans the loops on each call; for many queries, flags as in processSingleCurveCut are cheaper.
bool cutSurface::boundaryVertex(const MeshBoundaries& loops, int v)
{
    for (int k = 0; k < loops.size(); ++k)
        for (const int w : loops[k])
            if (w == v)
                return true;
    return false;
}

} // namespace kpGeom
