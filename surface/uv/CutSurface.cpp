#include <kpGeom/surface/CutSurface.h>

#include "TriangleFans.h"

#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kpGeom/core/Adjacency.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

using fans::continuesInto;
using fans::directedEdgeKey;

kp::vector<int> fanOf(int v, const MeshAdjTris& adjTris)
{
    const auto around = adjTris.triangles(v);
    return kp::vector<int>(around.begin(), around.end());
}

// Splits the sorted fan of `v` into wedges: the sets of triangles that reach one another around v across edges
// on which they are wound consistently and which are not cut. Where two fans touch at v, the sorted order runs
// through one fan, then the other, so wedges are found as such sets rather than as runs of the order. They come
// in fan order from the first triangle that does not go on from the one before it; a fan with no such triangle,
// closed and uncut, gives none.
template <class IsCut>
void splitSortedFan(int v, const kp::vector<int>& fan, const MeshTriangle* triangles, IsCut isCut,
    kp::vector<kp::vector<int>>& partitions)
{
    const int n = fan.size();
    // Whether fan[j] continues from fan[i] across the edge v -> x of fan[j], x being its corner after v.
    auto joined = [&](int i, int j) {
        return continuesInto(triangles[fan[i]], triangles[fan[j]], v) &&
            !isCut(v, fans::orientedAt(triangles[fan[j]], v)[1]);
    };
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i)
        if (n == 1 || !joined((i + n - 1) % n, i))
            first = i;
    if (first < 0)
        return;
    kp::vector<int> root(n);
    for (int i = 0; i < n; ++i)
        root[i] = i;
    auto find = [&](int i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j && joined(i, j))
                root[find(i)] = find(j);
    kp::vector<int> wedgeOf(n, -1);
    const int firstWedge = partitions.size();
    for (int step = 0; step < n; ++step) {
        const int i = (first + step) % n;
        int& wedge = wedgeOf[find(i)];
        if (wedge < 0) {
            wedge = partitions.size() - firstWedge;
            partitions.emplace_back();
        }
        partitions[firstWedge + wedge].push_back(fan[i]);
    }
}

// The triangles around `v` that its first triangle reaches across edges at v on which they are wound
// consistently, in adjacency order: all of them unless several fans touch at v.
kp::vector<int> firstFan(int v, const MeshTriangle* triangles, const MeshAdjTris& adjTris)
{
    const auto around = adjTris.triangles(v);
    const int n = static_cast<int>(around.size());
    kp::vector<char> reached(n, 0);
    kp::vector<int> stack;
    if (n > 0) {
        reached[0] = 1;
        stack.push_back(0);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        for (int j = 0; j < n; ++j)
            if (!reached[j] &&
                (continuesInto(triangles[around[i]], triangles[around[j]], v) ||
                    continuesInto(triangles[around[j]], triangles[around[i]], v))) {
                reached[j] = 1;
                stack.push_back(j);
            }
    }
    kp::vector<int> fan;
    for (int i = 0; i < n; ++i)
        if (reached[i])
            fan.push_back(around[i]);
    return fan;
}

void checkVertices(const itinerary& items, int numVertices, const char* operation)
{
    for (const itineraryItem& item : items)
        if (item.fromVertex < 0 || item.fromVertex >= numVertices || item.toVertex < 0 || item.toVertex >= numVertices)
            throw std::invalid_argument(std::string("kpGeom::cutSurface::") + operation +
                ": an item names a vertex that the mesh does not have");
}

} // namespace

void cutSurface::makeDisk(CompactMesh& mesh)
{
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    itinerary cut;
    findUnresolvedBoundary(cut, mesh.getTriangles(), mesh.getNumTriangles(), adjTris);
    // The order in which the cut would be walked does not change the wedges of any vertex, so the edges are
    // split as found, without sequencing them.
    processCut(cut, mesh.getTriangles(), adjTris, mesh);
    MeshModification notice(mesh, MeshModification::structureChanged);
    mesh.modified(notice);
}

void cutSurface::findUnresolvedBoundary(
    itinerary& out, const MeshTriangle* triangles, int numTriangles, const MeshAdjTris& adjTris)
{
    if (numTriangles <= 0 || adjTris.numVertices() == 0)
        return;
    const auto visitedFlags = std::make_unique<bool[]>(static_cast<std::size_t>(numTriangles));
    bool* visited = visitedFlags.get();
    itinerary queue;
    // The search starts at the lowest vertex that has a triangle: scans often begin with vertices that none uses,
    // and these must not leave the mesh uncut.
    int start = 0;
    while (start < adjTris.numVertices() && adjTris.triangles(start).empty())
        ++start;
    if (start == adjTris.numVertices())
        return;
    // The seeds are all marked first, so that the edges between them are never cut. They are the fan of the start
    // that holds its first triangle: were a second fan touching there a seed too, the two would grow two trees
    // that the cut would separate.
    const kp::vector<int> seeds = firstFan(start, triangles, adjTris);
    for (const int t : seeds)
        visited[t] = true;
    for (const int t : seeds)
        checkNeighborhood(t, adjTris, triangles, visited, queue, out);
    while (!queue.empty()) {
        const itineraryItem item = queue.front();
        if (visited[item.otherTriangle]) {
            out.push_back(item);
            out.push_back(item.reverse());
        } else {
            visited[item.otherTriangle] = true;
            checkNeighborhood(item.otherTriangle, adjTris, triangles, visited, queue, out);
        }
        queue.pop_front();
    }
}

void cutSurface::checkNeighborhood(int triangle, const MeshAdjTris& adjTris, const MeshTriangle* triangles,
    bool* visited, itinerary& queue, itinerary& out)
{
    const int* corners = triangles[triangle].v;
    // A mesh with triangles has its triangle array.
    const int a = corners[0]; // NOLINT(clang-analyzer-core.NullDereference)
    const int b = corners[1];
    const int c = corners[2];
    int slots[3] = {-1, -1, -1};
    int oriented[3];
    for (const int s : adjTris.triangles(a)) {
        if (sameTriangle(triangles[s].v, corners))
            continue;
        orientVertices(a, triangles[s].v, oriented);
        if (oriented[1] == c)
            pushNeighbor(2, s, triangle, corners, visited, slots, queue);
        if (oriented[2] == b)
            pushNeighbor(0, s, triangle, corners, visited, slots, queue);
        if (slots[0] >= 0 && slots[2] >= 0)
            break;
    }
    for (const int s : adjTris.triangles(b)) {
        if (sameTriangle(triangles[s].v, corners))
            continue;
        orientVertices(b, triangles[s].v, oriented);
        if (oriented[2] == c) {
            pushNeighbor(1, s, triangle, corners, visited, slots, queue);
            break;
        }
    }
    for (int k = 0; k < 3; ++k)
        if (slots[k] < 0)
            out.push_back(itineraryItem(-1, triangle, corners[k], corners[(k + 1) % 3]));
}

void cutSurface::pushNeighbor(
    int edge, int neighbour, int triangle, const int* corners, bool* visited, int* slots, itinerary& queue)
{
    slots[edge] = neighbour;
    if (!visited[neighbour])
        queue.push_back(itineraryItem(neighbour, triangle, corners[edge], corners[(edge + 1) % 3]));
}

bool cutSurface::sameTriangle(const int* a, const int* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void cutSurface::orientVertices(int v, const int* triangle, int* out)
{
    const int k = triangle[0] == v ? 0 : (triangle[1] == v ? 1 : 2);
    out[0] = triangle[k];
    out[1] = triangle[(k + 1) % 3];
    out[2] = triangle[(k + 2) % 3];
}

void cutSurface::sequenceEdges(itinerary& in, itinerary& out, const MeshTriangle* triangles, const MeshAdjTris& adjTris)
{
    if (in.empty())
        return;
    kp::vector<itineraryItem> items(in.begin(), in.end());
    in.clear();
    const int count = items.size();
    // The items that start at each vertex, in list order.
    kp::unordered_map<int, kp::vector<int>> startingAt;
    for (int i = 0; i < count; ++i)
        startingAt[items[i].fromVertex].push_back(i);
    kp::vector<char> taken(count, 0);
    int firstLeft = 0;
    kp::vector<int> candidates;

    auto take = [&](int i) {
        taken[i] = 1;
        out.push_back(items[i]);
        return i;
    };
    int current = take(0);
    for (int moved = 1; moved < count; ++moved) {
        const itineraryItem& item = items[current];
        const int v = item.toVertex;
        candidates.clear();
        if (const auto found = startingAt.find(v); found != startingAt.end())
            for (const int i : found->second)
                if (!taken[i])
                    candidates.push_back(i);
        auto isReverse = [&](int i) {
            return items[i].otherTriangle == item.triangle && items[i].triangle == item.otherTriangle;
        };
        int next = -1;
        if (candidates.empty()) {
            // The walk has closed with items left: a new one starts at the first of them.
            while (taken[firstLeft])
                ++firstLeft;
            next = firstLeft;
        } else if (candidates.size() == 1) {
            next = candidates[0];
        } else if (candidates.size() == 2 && (isReverse(candidates[0]) || isReverse(candidates[1]))) {
            next = isReverse(candidates[0]) ? candidates[1] : candidates[0];
        } else {
            // Turn clockwise around v from the edge just walked and leave by the first cut edge met.
            kp::vector<int> fan = v >= 0 && v < adjTris.numVertices() ? fanOf(v, adjTris) : kp::vector<int>();
            const int n = fan.size();
            sortFanTriangles(v, n, fan.data(), triangles);
            int k = n - 1;
            while (k >= 0 && fans::orientedAt(triangles[fan[k]], v)[2] != item.fromVertex)
                --k;
            for (int step = 0; k >= 0 && step < n && next < 0; ++step) {
                const int x = fans::orientedAt(triangles[fan[(k - step + n) % n]], v)[1];
                for (const int i : candidates)
                    if (items[i].toVertex == x) {
                        next = i;
                        break;
                    }
            }
            if (next < 0)
                next = candidates[0];
        }
        current = take(next);
    }
}

void cutSurface::processCut(itinerary& cut, MeshTriangle* triangles, const MeshAdjTris& adjTris, CompactMesh& mesh)
{
    const int numVertices = mesh.getNumVertices();
    if (adjTris.numVertices() != numVertices)
        throw std::invalid_argument("kpGeom::cutSurface::processCut: adjTris describes another mesh");
    checkVertices(cut, numVertices, "processCut");

    kp::unordered_set<std::uint64_t> cutEdges;
    for (const itineraryItem& item : cut)
        cutEdges.insert(directedEdgeKey(item.fromVertex, item.toVertex));
    auto isCut = [&](int a, int b) { return cutEdges.count(directedEdgeKey(a, b)) > 0; };
    kp::set<int> vertices;
    extractVertices(cut, vertices);

    struct Reconnection {
        int triangle;
        int vertex;
        int copy;
    };
    kp::vector<Reconnection> reconnections;
    kp::vector<int> copiedVertices;
    kp::vector<kp::vector<int>> wedges;
    for (const int v : vertices) {
        kp::vector<int> fan = fanOf(v, adjTris);
        sortFanTriangles(v, fan.size(), fan.data(), triangles);
        wedges.clear();
        splitSortedFan(v, fan, triangles, isCut, wedges);
        for (int j = 1; j < wedges.size(); ++j) {
            const int copy = numVertices + copiedVertices.size();
            copiedVertices.push_back(v);
            for (const int t : wedges[j])
                reconnections.push_back({t, v, copy});
        }
    }
    if (copiedVertices.empty())
        return;
    appendVertexCopies(mesh, std::span<const int>(copiedVertices.data(), copiedVertices.size()));
    for (const Reconnection& r : reconnections) {
        MeshTriangle& triangle = triangles[r.triangle];
        if (const int k = fans::cornerOf(triangle, r.vertex); k >= 0)
            triangle[k] = r.copy;
    }
    dropStaleStripsAndFans(mesh);
}

void cutSurface::extractVertices(itinerary& cut, kp::set<int>& vertices)
{
    for (const itineraryItem& item : cut) {
        vertices.insert(item.fromVertex);
        vertices.insert(item.toVertex);
    }
}

void cutSurface::sortEdgePartitions(int v, itinerary& cut, const MeshTriangle* triangles, const MeshAdjTris& adjTris,
    kp::vector<kp::vector<int>>& partitions)
{
    kp::vector<int> fan = fanOf(v, adjTris);
    sortFanTriangles(v, fan.size(), fan.data(), triangles);
    auto isCut = [&](int a, int b) { return listContainsEdge(itineraryItem(-1, -1, a, b), cut); };
    splitSortedFan(v, fan, triangles, isCut, partitions);
}

void cutSurface::sortFanTriangles(int v, int n, int* fan, const MeshTriangle* triangles)
{
    if (n < 2)
        return;
    int chainEnd = -1;
    for (int i = 1; i < n && chainEnd < 0; ++i) {
        const int w = fans::orientedAt(triangles[fan[i - 1]], v)[2];
        int p = i;
        while (p < n && !fans::hasDirectedEdge(triangles[fan[p]], v, w))
            ++p;
        if (p == n)
            chainEnd = i - 1;
        else
            std::swap(fan[i], fan[p]);
    }
    if (chainEnd < 0)
        return;
    // An open end: build the fan backwards from it, so that it ends at the incoming boundary edge.
    std::swap(fan[chainEnd], fan[n - 1]);
    for (int idx = n - 1; idx >= 1; --idx) {
        const int w = fans::orientedAt(triangles[fan[idx]], v)[1];
        int p = idx - 1;
        while (p >= 0 && !fans::hasDirectedEdge(triangles[fan[p]], w, v))
            --p;
        if (p >= 0 && p != idx - 1)
            std::swap(fan[idx - 1], fan[p]);
    }
}

void cutSurface::getFirstCCEdge(const MeshTriangle* triangles, int v, const int* fan, int i, int n, itineraryItem& edge)
{
    const MeshTriangle& previous = triangles[fan[i == 0 ? n - 1 : i - 1]];
    const MeshTriangle oriented = fans::orientedAt(triangles[fan[i]], v);
    edge.fromVertex = v;
    edge.toVertex = fans::cornerOf(previous, oriented[1]) >= 0 ? oriented[1] : oriented[2];
}

bool cutSurface::listContainsEdge(const itineraryItem& edge, itinerary& list)
{
    for (const itineraryItem& item : list)
        if (item == edge)
            return true;
    return false;
}

} // namespace kpGeom
