#pragma once

#include <kp/Export.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

// Shortest paths along the edges of a triangle mesh, with Euclidean edge lengths (positions widened to double):
// one Dijkstra search on a heap of all vertices, built once, whose entries move when their distance drops.
//
// Among paths of equal length the result is fixed by the heap: an entry equal to its parent moves above it,
// on equal children the entry sinks to the left, and the heap's construction prefers the right child.

namespace kpGeom {

/// The distance from `source` of every vertex, `distance[v]`, and the vertex before it on a shortest path,
/// `predecessor[v]`. The source has distance 0 and is its own predecessor; a vertex it cannot reach has the
/// largest double and predecessor -1. Both arrays are resized to the vertex count. `adjVertices` must be the
/// table of `mesh`. Allocates a heap and a position map of the vertex count; O((V + E) log V).
/// @throws std::invalid_argument if `source` is not a vertex or `adjVertices` has another vertex count
KPGEOM_API void meshSingleSourceShortestPath(const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int source,
    Array<double>& distance, Array<int>& predecessor);

/// The vertices of a shortest path from `from` to `to`, both included, in that order: [from, from] when they are
/// the same vertex, and empty when `to` cannot be reached from `from`. The search ends when `to` is settled.
/// @throws std::invalid_argument if `from` or `to` is not a vertex or `adjVertices` has another vertex count
KPGEOM_API void meshShortestPathBetweenVertices(
    const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int from, int to, Array<int>& path);

} // namespace kpGeom
