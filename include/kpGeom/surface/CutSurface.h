#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Set.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/MeshTypes.h>

// Cutting an indexed triangle mesh open along its edges: to a topological disk, for flattening, or along one path
// of edges. A cut never moves a vertex and never adds or removes a triangle: the vertices along it get copies
// (with all their channels), and the triangles on one side of the cut are given the copies.

namespace kpGeom {

class MeshCache;

/// One directed edge of a cut, seen from the triangle whose winding runs along it.
struct KPGEOM_API itineraryItem {
    itineraryItem() = default;
    /// The edge from `from` to `to` of triangle `own`, with `other` the triangle across it (-1 on a mesh
    /// boundary); both references start at the edge's own ends.
    itineraryItem(int other, int own, int from, int to)
        : otherTriangle(other), triangle(own), fromVertex(from), toVertex(to), newFrom(from), newTo(to)
    {
    }

    /// The same edge seen from the other triangle, whose winding runs the other way.
    itineraryItem reverse() const { return itineraryItem(triangle, otherTriangle, toVertex, fromVertex); }

    /// The same directed edge; the triangles and references are not compared.
    friend bool operator==(const itineraryItem& a, const itineraryItem& b)
    {
        return a.fromVertex == b.fromVertex && a.toVertex == b.toVertex;
    }

    /// The triangle across the edge (-1 on a mesh boundary), the triangle whose winding runs from `fromVertex` to
    /// `toVertex`, and the edge's two ends, as indices of the mesh; -1 in a default item.
    int otherTriangle = -1;
    int triangle = -1;
    int fromVertex = -1;
    int toVertex = -1;
    /// The vertex that stands for `fromVertex` (`toVertex`) after a cut: the vertex itself or its copy.
    int newFrom = -1;
    int newTo = -1;
};

/// The edges of a cut, in the order they were found or walked.
using itinerary = kp::list<itineraryItem>;

/// Cuts a mesh to a disk (`makeDisk`) or along one path of edges (`processSingleCurveCut`). The object holds no
/// state; its steps are public so that a caller can run them one by one.
///
/// Fans are the triangle lists of `MeshAdjTris`. A triangle "oriented at v" is its corners rotated so that v
/// comes first with the winding kept. A fan is "sorted" counter-clockwise: each triangle (v, a, b) is followed by
/// the one that holds the directed edge v → b, where the surface goes on.
class KPGEOM_API cutSurface {
public:
    /// Cuts the triangles of `mesh` reachable from its first used vertex open into one topological disk.
    ///
    /// The triangles are searched breadth first from the triangles of the lowest-numbered vertex that has any (of
    /// its first fan, where several touch there), crossing only edges whose two triangles are wound consistently; every
    /// edge the search does not cross, and every boundary edge, is cut. Each vertex on the cut is then split into one
    /// vertex per wedge of its fan, a wedge being the triangles that reach one another around the vertex across edges
    /// that are not cut and on which they are wound consistently. The first wedge (in sorted fan order, from the first
    /// cut edge or from the fan's outgoing boundary edge) keeps the vertex; the others get copies appended in ascending
    /// order of the split vertex, then of its wedges. Triangles that the search cannot reach stay as they are, so a
    /// mesh with vertices that no triangle uses is cut as it would be without them, up to the numbering; a triangle
    /// wound against its neighbours ends up on its own. Strips and fans that no longer stand for triangles are dropped;
    /// then the mesh sends a `structureChanged` notice.
    ///
    /// On a closed surface of genus 0 the cut edges form a tree through every vertex, so nearly every vertex ends
    /// on the disk's boundary and a flattening of the disk is of little use for textures: a host that wants one
    /// first cuts the mesh open along a short path of edges of its own (`processSingleCurveCut`), and flattens it
    /// without welding the seam shut (`reparameterizeMesh::enableMeshCompact(false)`).
    ///
    /// Linear in the mesh (the cut holds about a third of the edges), plus the square of the largest valence.
    void makeDisk(CompactMesh& mesh);

    /// The triangle search of `makeDisk`: appends to `out` every edge found to be cut, an interior edge as two
    /// items (both directions), a boundary edge (no consistently wound neighbour) as one item from its triangle.
    /// Edges between two triangles of the first fan of the lowest-numbered vertex with triangles are never cut.
    /// `adjTris` must describe the triangles.
    void findUnresolvedBoundary(
        itinerary& out, const MeshTriangle* triangles, int numTriangles, const MeshAdjTris& adjTris);
    /// One step of the search: finds the consistently wound neighbours of `triangle` across its three edges,
    /// queues the unvisited ones on `queue` and appends an item for each edge without one to `out`.
    void checkNeighborhood(int triangle, const MeshAdjTris& adjTris, const MeshTriangle* triangles, bool* visited,
        itinerary& queue, itinerary& out);
    /// Records `neighbour` as the triangle across edge `edge` of `triangle` (corners `corners`) in `slots` and
    /// queues it when it is not visited.
    void pushNeighbor(
        int edge, int neighbour, int triangle, const int* corners, bool* visited, int* slots, itinerary& queue);

    /// All three corners equal in the same order.
    bool sameTriangle(const int* a, const int* b);
    /// The corners of `triangle` rotated to start at `v` (from the corner after, when `v` is no corner of it).
    void orientVertices(int v, const int* triangle, int* out);

    /// Moves every item of `in` to `out` in the order of a walk along the cut: each next item starts where the
    /// last ended; of several, the one met first turning clockwise around the vertex from the edge just walked,
    /// so that a dead end returns along the edge it came by. When no item starts there, a new walk starts at the
    /// first item left. Linear in the items, plus the fan sorts at vertices where the walk has a choice.
    void sequenceEdges(itinerary& in, itinerary& out, const MeshTriangle* triangles, const MeshAdjTris& adjTris);

    /// Splits every vertex of `cut` into one vertex per wedge (see `makeDisk`), rewriting the triangles and
    /// appending the copies, and drops strips and fans that no longer stand for triangles. Sends no notice.
    /// `triangles` and `adjTris` must describe `mesh` before the call.
    void processCut(itinerary& cut, MeshTriangle* triangles, const MeshAdjTris& adjTris, CompactMesh& mesh);
    /// Inserts both ends of every item.
    void extractVertices(itinerary& cut, kp::set<int>& vertices);
    /// Appends to `partitions` the wedges of the fan of `v`, split at the edges of `cut` and at the fan's open
    /// ends: the triangle lists, in sorted fan order, starting at the first cut edge or open end. A closed fan
    /// that no edge of `cut` splits gives none. Linear in the cut (see `listContainsEdge`), plus the fan sort.
    void sortEdgePartitions(int v, itinerary& cut, const MeshTriangle* triangles, const MeshAdjTris& adjTris,
        kp::vector<kp::vector<int>>& partitions);
    /// Sorts the `n` triangles of `fan`, all around `v`, counter-clockwise in place. An open fan runs from the
    /// triangle with the outgoing boundary edge to the one with the incoming one. Quadratic in n.
    void sortFanTriangles(int v, int n, int* fan, const MeshTriangle* triangles);
    /// Writes into `edge` (`fromVertex`, `toVertex`) the edge at `v` that fan triangle i shares with the one
    /// before it (cyclically): v → x when x, the corner after v, is a corner of the triangle before, else v → y.
    void getFirstCCEdge(const MeshTriangle* triangles, int v, const int* fan, int i, int n, itineraryItem& edge);
    /// Whether an item of `list` has the same directed edge; a scan from the front.
    bool listContainsEdge(const itineraryItem& edge, itinerary& list);

    /// Appends a path of four chained items from vertex 0, each step to the first neighbour of the vertex reached
    /// (which may walk back along the edge it came by). The path ends early at a vertex without neighbours, and
    /// is empty for a mesh without vertex 0.
    void makeSingleCurveCut(itinerary& path, CompactMesh& mesh, MeshCache& cache);
    /// Cuts `mesh` along the chained `path` (each item's `toVertex` is the next item's `fromVertex`): each inner
    /// vertex of the path gets a copy, which the triangles on one side of the path take, from the incoming edge
    /// counter-clockwise to the outgoing one; so does the path's first (last) vertex when it lies on a boundary
    /// loop, taken by the triangles on that side up to the boundary. An inner vertex whose fan has no triangle
    /// with the previous path vertex keeps its index. Sets `newFrom` of each item that starts at a copy (and
    /// `newTo` of the last item, ending at one), appends the copies and rewrites the triangles. Drops strips and
    /// fans that no longer stand for triangles; sends no notice. `triangles` and `adjTris` must describe `mesh`.
    /// @throws std::invalid_argument if an item names a vertex that `mesh` does not have
    void processSingleCurveCut(
        itinerary& path, MeshTriangle* triangles, const MeshAdjTris& adjTris, CompactMesh& mesh, MeshCache& cache);
    /// Separates the path where it passes a vertex a second time: that item's `newFrom` and the previous item's
    /// `newTo` become a new copy of the vertex, and only the item's own `triangle` is reconnected to it. A path
    /// without repeated vertices changes nothing. Drops strips and fans that no longer stand for triangles; sends
    /// no notice.
    /// @throws std::invalid_argument if an item names a vertex or triangle that `mesh` does not have
    void updateVertReferences(itinerary& path, MeshTriangle* triangles, CompactMesh& mesh);
    /// Whether exactly one of the `n` triangles of `fan` (`t` itself counted when listed) has the stored
    /// corners 1 and 2 of `t`, in either order. The corners are compared as stored; false when n is below 1.
    bool boundaryTriangle(int t, const MeshTriangle* triangles, const int* fan, int n);
    /// Whether `v` lies on one of the `loops`.
    bool boundaryVertex(const MeshBoundaries& loops, int v);
};

} // namespace kpGeom
