#pragma once

#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

/// Throws std::invalid_argument, naming `operation`, unless `adjTris` has a set for every vertex of `mesh` and
/// one entry for every corner: what a table of the mesh as it is has. Constant time.
inline void requireAdjacencyOf(const CompactMesh& mesh, const MeshAdjTris& adjTris, const char* operation)
{
    if (adjTris.numVertices() == mesh.getNumVertices() && adjTris.sets().numElements() == 3 * mesh.getNumTriangles())
        return;
    throw std::invalid_argument(std::string(operation) + ": the adjacency lists " +
        std::to_string(adjTris.sets().numElements()) + " corners around " + std::to_string(adjTris.numVertices()) +
        " vertices, the mesh has " + std::to_string(3 * mesh.getNumTriangles()) + " corners and " +
        std::to_string(mesh.getNumVertices()) + " vertices");
}

} // namespace kpGeom
