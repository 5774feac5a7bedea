#pragma once

// The triangles around each vertex, built here from the triangle array alone: a model of the adjacency table
// for the tests of operations that take one.

#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

#include <vector>

namespace kpTest {

/// Set v lists, in ascending order, every triangle that has v as a corner, once per such corner.
inline kpGeom::ArrayOfSets trianglesAroundVertices(const kpGeom::CompactMesh& mesh)
{
    std::vector<int> pairs;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int corner = 0; corner < 3; ++corner) {
            pairs.push_back(mesh.getTriangles()[t][corner]);
            pairs.push_back(t);
        }
    kpGeom::ArrayOfSets sets;
    sets.assignFromPairs(mesh.getNumVertices(), static_cast<int>(pairs.size() / 2), pairs.data());
    return sets;
}

} // namespace kpTest
