/*
 * Finds the boundary loops of a whole triangle mesh, of one part of it, or of a half-edge mesh.
 * For triangle meshes a step function goes from a vertex along a boundary edge to the next one,
 * and a collector repeats that step from one start vertex after another, sharing one set of
 * visited vertices so that no vertex starts two walks. The adjacency tables must have been built
 * for the same mesh beforehand. The half-edge version needs no tables, because an edge without a
 * twin is already a boundary edge.
 */
#include <kpGeom/core/BoundaryLoops.h>

#include <kp/UnorderedSet.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/MeshSequence.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Compares vertex counts and nothing else, so passing tables built from the current triangles
// remains the caller's duty.
void requireTablesOf(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices, const char* operation)
{
    const int numVertices = mesh.getNumVertices();
    if (adjTris.numVertices() != numVertices)
        throw std::invalid_argument(std::string(operation) + ": adjTris is not the table of this mesh");
    if (adjVertices.numVertices() != numVertices)
        throw std::invalid_argument(std::string(operation) + ": adjVertices is not the table of this mesh");
}

// A closed fan of triangles has as many neighbours as triangles, an open one has one neighbour
// more. With 6 triangles and 6 neighbours a vertex is interior, with 3 triangles and 4 neighbours
// it lies on the border. A vertex without triangles or neighbours compares 0 with 0 and is not on
// the border.
bool isBoundaryVertex(int v, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices)
{
    return adjVertices.numNeighbours(v) != adjTris.numTris(v);
}

/// Gathers the loops of a scan: each walk starts at a vertex that no earlier walk met and follows `step` until
/// it comes back to a vertex already met or finds no boundary edge to follow.
class LoopCollector {
public:
    explicit LoopCollector(int numVertices) : visited_(numVertices) { }

    /// `step(v, next)` tells whether a boundary edge leaves v and writes its far end to next.
    template <class Step> void walkFrom(int v, Step&& step)
    {
        if (visited_.test(v))
            return;
        visited_.setBit(v);
        kp::vector<int> loop;
        int next = -1;
        if (step(v, next)) {
            do {
                loop.push_back(v);
                v = next;
                if (visited_.test(v))
                    break;
                visited_.setBit(v);
            } while (step(v, next));
        }
        if (!loop.empty())
            loops_.push_back(std::move(loop));
    }

    // The new sequence is complete before the swap, so the old contents of boundaries stay in
    // place until then and are released with the local.
    void finish(MeshBoundaries& boundaries) const
    {
        MeshSequence sequence(loops_);
        boundaries.sequence().swap(sequence);
    }

private:
    BitVector visited_;
    kp::vector<kp::vector<int>> loops_;
};

} // namespace

namespace Boundary {

// Gives the far end of the edge that leaves the vertex in the triangle's own winding, or -1 if the
// vertex is not a corner. In triangle (4, 7, 9), vertex 9 is at k = 2, and (2 + 1) % 3 = 0 gives
// 4.
int findEdge(int vertex, const MeshTriangle& triangle)
{
    for (int k = 0; k < 3; ++k)
        if (triangle[k] == vertex)
            return triangle[(k + 1) % 3];
    return -1;
}

// Direction matters: a triangle that runs from b to a does not count.
bool hasEdge(const CompactMesh& mesh, const MeshAdjTris& adjTris, int a, int b)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t : adjTris.triangles(a))
        if (findEdge(a, triangles[t]) == b)
            return true;
    return false;
}

// Neighbours with the same winding run along their shared edge in opposite directions, so an edge
// to u is a boundary edge when no triangle runs back from u. The vertex test comes first because
// it is cheaper than that search. next is overwritten for rejected candidates too, so it is
// meaningful only when the result is true.
bool walkBoundary(
    int vertex, int& next, const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t : adjTris.triangles(vertex)) {
        const int u = findEdge(vertex, triangles[t]);
        next = u;
        // A table that lists a triangle under a vertex it lacks gives no edge.
        if (u >= 0 && isBoundaryVertex(u, adjTris, adjVertices) && !hasEdge(mesh, adjTris, u, vertex))
            return true;
    }
    return false;
}

} // namespace Boundary

void meshComputeBoundary(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices, MeshBoundaries& boundaries)
{
    requireTablesOf(mesh, adjTris, adjVertices, "meshComputeBoundary");
    LoopCollector loops(mesh.getNumVertices());
    const auto step = [&](int v, int& next) { return Boundary::walkBoundary(v, next, mesh, adjTris, adjVertices); };
    // Going up through the indices makes a simple closed loop begin at its lowest vertex.
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        loops.walkFrom(v, step);
    loops.finish(boundaries);
}

void meshComputeSubsetBoundary(const CompactMesh& mesh, const MeshSubset& subset, int part, const MeshAdjTris& adjTris,
    const MeshAdjVertices& adjVertices, const ArrayOfSets& vertexParts, const Remap& triangleParts,
    MeshBoundaries& boundaries)
{
    const char* const operation = "meshComputeSubsetBoundary";
    requireTablesOf(mesh, adjTris, adjVertices, operation);
    const int numVertices = mesh.getNumVertices();
    if (vertexParts.numSets() != numVertices)
        throw std::invalid_argument(std::string(operation) + ": vertexParts has no set for every vertex");
    if (triangleParts.domain() != mesh.getNumTriangles())
        throw std::invalid_argument(std::string(operation) + ": triangleParts does not map every triangle");
    // These vertices index the visited bits and the adjacency tables, so the range is checked
    // before any walk.
    for (int v : subset.vertices())
        if (v < 0 || v >= numVertices)
            throw std::invalid_argument(
                std::string(operation) + ": the subset lists vertex " + std::to_string(v) + ", not one of the mesh");

    const MeshTriangle* triangles = mesh.getTriangles();
    // Triangles of other parts are ignored, so an edge shared by two parts is a boundary edge for
    // both.
    const auto hasPartEdge = [&](int a, int b) {
        for (int t : adjTris.triangles(a))
            if (triangleParts(t) == part && Boundary::findEdge(a, triangles[t]) == b)
                return true;
        return false;
    };
    const auto step = [&](int v, int& next) {
        for (int t : adjTris.triangles(v)) {
            if (triangleParts(t) != part)
                continue;
            const int u = Boundary::findEdge(v, triangles[t]);
            next = u;
            if (u < 0)
                continue;
            // A vertex on the part's border either belongs to several parts or lies on the border
            // of the mesh; any other is ruled out without a search.
            const bool onBorder = vertexParts.count(u) >= 2 || isBoundaryVertex(u, adjTris, adjVertices);
            if (onBorder && !hasPartEdge(u, v))
                return true;
        }
        return false;
    };

    LoopCollector loops(numVertices);
    for (int v : subset.vertices())
        loops.walkFrom(v, step);
    loops.finish(boundaries);
}

void meshComputeBoundary(const TopoMesh& mesh, kp::vector<kp::vector<TopoMeshEdge>>& loops)
{
    loops.clear();
    kp::unordered_set<TopoMeshEdge> handled;
    for (TopoMeshEdge e : mesh.edges()) {
        if (handled.contains(e))
            continue;
        // Both halves of an interior edge are marked, so the twin is skipped when its turn comes.
        if (const TopoMeshEdge twin = e.twin()) {
            handled.insert(e);
            handled.insert(twin);
            continue;
        }
        kp::vector<TopoMeshEdge>& loop = loops.emplace_back();
        // Stopping at a half-edge already listed ends the walk even where the links do not close the loop.
        for (TopoMeshBoundaryIterator walk(e, true); walk && handled.insert(walk.current()).second; walk.next())
            loop.push_back(walk.current());
    }
}

} // namespace kpGeom
