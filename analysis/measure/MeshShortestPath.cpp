/*
 * Runs Dijkstra's algorithm over a mesh's neighbour table, with the straight distance between
 * neighbours as edge length, and yields either distances and predecessors from one source or the
 * vertex path between two. Both public functions check their arguments and then share one search
 * loop. That loop takes the nearest vertex off an indexed heap, records it as final and shortens
 * the entries of neighbours still on the heap. The path function afterwards follows the
 * predecessors back from the end.
 */
#include <kpGeom/analysis/MeshShortestPath.h>

#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Remap.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace kpGeom {

namespace {

constexpr double unreached = std::numeric_limits<double>::max();
constexpr int offHeap = Remap::deleted;

struct ShortestPathHeapEntry {
    int vertex = -1;
    double distance = unreached;
    int predecessor = -1;
};

/// A min-heap on distance over all vertices, with each vertex's position kept in a map so that its entry can
/// be found and moved when its distance drops.
class VertexHeap {
public:
    VertexHeap(int numVertices, int source) : entries_(numVertices), positions_(numVertices, numVertices)
    {
        for (int v = 0; v < numVertices; ++v)
            entries_[v].vertex = v;
        entries_[source].distance = 0.0;
        // The source is its own predecessor, which tells it apart from unreached vertices, whose
        // predecessor stays -1.
        entries_[source].predecessor = source;
        // build() moves entries without updating positions_, so the map can be filled only once
        // the order stands.
        build();
        for (int i = 0; i < numVertices; ++i)
            positions_.set(entries_[i].vertex, i);
    }

    bool empty() const { return entries_.empty(); }
    const ShortestPathHeapEntry& top() const { return entries_[0]; }
    /// The heap position of v's entry, or -1 once v has left the heap.
    int position(int v) const { return positions_(v); }
    // After changing the distance through this reference, call restore() on the same position, or
    // the heap order is lost.
    ShortestPathHeapEntry& at(int position) { return entries_[position]; }

    void pop()
    {
        const int last = static_cast<int>(entries_.size()) - 1;
        // The last entry takes the root's place and sinks from there. The popped vertex is marked
        // as gone while its entry can still be read, and after swapEntries(), which would
        // otherwise overwrite the mark.
        swapEntries(0, last);
        positions_.set(entries_[last].vertex, offHeap);
        entries_.pop_back();
        if (!entries_.empty())
            restore(0);
    }

    /// Moves the entry at `i` to its place after its distance changed.
    void restore(int i)
    {
        // Ties move as well: an entry climbs past an equal parent and sinks past an equal child.
        // All climbing ends before sinking starts, so equal entries cannot change places forever.
        while (i > 0 && !(entries_[i].distance > entries_[parent(i)].distance)) {
            swapEntries(i, parent(i));
            i = parent(i);
        }
        for (;;) {
            const bool leftNotGreater = notGreaterChild(2 * i + 1, i);
            const bool rightNotGreater = notGreaterChild(2 * i + 2, i);
            int child;
            if (leftNotGreater && rightNotGreater)
                child = entries_[2 * i + 1].distance > entries_[2 * i + 2].distance ? 2 * i + 2 : 2 * i + 1;
            else if (rightNotGreater)
                child = 2 * i + 2;
            else if (leftNotGreater)
                child = 2 * i + 1;
            else
                return;
            swapEntries(i, child);
            i = child;
        }
    }

private:
    static int parent(int i) { return (i - 1) / 2; }

    bool notGreaterChild(int child, int i) const
    {
        return child < static_cast<int>(entries_.size()) && !(entries_[child].distance > entries_[i].distance);
    }

    void swapEntries(int i, int j)
    {
        std::swap(entries_[i], entries_[j]);
        positions_.set(entries_[i].vertex, i);
        positions_.set(entries_[j].vertex, j);
    }

    /// Floyd's construction: each start's entry descends along the smaller children (the right one on a tie)
    /// to the bottom and climbs back to its place.
    void build()
    {
        const int n = static_cast<int>(entries_.size());
        // Positions from n / 2 on have no children. Going backwards means that both subtrees below
        // a start are already heaps.
        for (int start = n / 2 - 1; start >= 0; --start) {
            const ShortestPathHeapEntry lifted = entries_[start];
            int hole = start;
            // Positions below (n - 1) / 2 have two children. With n = 6 the limit is 2, whose only
            // child is 5 and is handled after the loop; with n = 5 position 2 has no child.
            while (hole < (n - 1) / 2) {
                int child = 2 * hole + 2;
                if (entries_[child].distance > entries_[child - 1].distance)
                    --child;
                entries_[hole] = entries_[child];
                hole = child;
            }
            if (n % 2 == 0 && hole == (n - 1) / 2) {
                entries_[hole] = entries_[n - 1];
                hole = n - 1;
            }
            // The climb ends at start because the entries above it are not yet in order.
            while (hole > start && entries_[parent(hole)].distance > lifted.distance) {
                entries_[hole] = entries_[parent(hole)];
                hole = parent(hole);
            }
            entries_[hole] = lifted;
        }
    }

    kp::vector<ShortestPathHeapEntry> entries_;
    Remap positions_;
};

void checkVertex(const CompactMesh& mesh, int v, const char* what)
{
    if (v < 0 || v >= mesh.getNumVertices())
        throw std::invalid_argument(std::string("mesh shortest path: ") + what + " is not a vertex");
}

void checkTable(const CompactMesh& mesh, const MeshAdjVertices& adjVertices)
{
    if (adjVertices.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("mesh shortest path: the neighbour table is not that of the mesh");
}

/// Settles vertices in order of distance from `source` until `target` is settled, or all of them when it is -1.
void dijkstraShortestPaths(const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int source, int target,
    Array<double>& distance, Array<int>& predecessor)
{
    const MeshVertex* positions = mesh.getVertices();
    VertexHeap heap(mesh.getNumVertices(), source);
    while (!heap.empty()) {
        // A copy, because pop() puts another entry at the root.
        const ShortestPathHeapEntry settled = heap.top();
        const int u = settled.vertex;
        distance[u] = settled.distance;
        predecessor[u] = settled.predecessor;
        // The target's predecessors were settled before it, so a walk back from it reads only
        // values already written. Vertices still on the heap have had none written. A target of -1
        // matches no vertex.
        if (u == target)
            return;
        heap.pop();
        const kpLinear::Point from = positions[u].asPoint();
        for (int w : adjVertices.neighbours(u)) {
            const int p = heap.position(w);
            if (p == offHeap)
                continue;
            const double through = settled.distance + kpLinear::distance(from, positions[w].asPoint());
            ShortestPathHeapEntry& entry = heap.at(p);
            // Unreached vertices are popped too, after the reachable ones. For them `through`
            // rounds back to the largest double, as an edge between float positions is far too
            // short to alter it, so the strict test fails and predecessor -1 remains. Among
            // equally long paths the first found stays.
            if (entry.distance > through) {
                entry.distance = through;
                entry.predecessor = u;
                // This may bring another vertex to position p, so both fields must be written
                // through `entry` beforehand.
                heap.restore(p);
            }
        }
    }
}

} // namespace

void meshSingleSourceShortestPath(const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int source,
    Array<double>& distance, Array<int>& predecessor)
{
    // The checks precede the resizing, so a rejected call leaves the output arrays as they were. A
    // valid source also guarantees the heap at least one entry.
    checkVertex(mesh, source, "the source");
    checkTable(mesh, adjVertices);
    distance.setSize(mesh.getNumVertices());
    predecessor.setSize(mesh.getNumVertices());
    dijkstraShortestPaths(mesh, adjVertices, source, -1, distance, predecessor);
}

void meshShortestPathBetweenVertices(
    const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int from, int to, Array<int>& path)
{
    checkVertex(mesh, from, "the start");
    checkVertex(mesh, to, "the end");
    checkTable(mesh, adjVertices);
    Array<double> distance(mesh.getNumVertices());
    Array<int> predecessor(mesh.getNumVertices());
    dijkstraShortestPaths(mesh, adjVertices, from, to, distance, predecessor);

    // An unreached end keeps predecessor -1, and the walk back would never meet the start.
    if (predecessor[to] == -1) {
        path.setSize(0);
        return;
    }
    // Both ends count from the outset and the walk adds those between. For 4, 7, 2 the predecessor
    // of 2 is 7 and that of 7 is 4, so count becomes 3 and the path is filled from the back. When
    // from equals to, the path holds that vertex twice.
    int count = 2;
    for (int x = predecessor[to]; x != from; x = predecessor[x])
        ++count;
    path.setSize(count);
    int i = count - 1;
    path[i] = to;
    for (int x = predecessor[to]; x != from; x = predecessor[x])
        path[--i] = x;
    path[0] = from;
}

} // namespace kpGeom
