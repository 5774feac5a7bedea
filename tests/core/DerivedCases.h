#pragma once

// The meshes on which the tests of the derived structures (adjacency, boundary loops, components, the octree
// partitions, the cache) compare the library with brute force: the awkward shapes and regular shapes with
// boundaries, holes and several pieces.

#include <MeshShapes.h>

#include <kpMesh/CompactMesh.h>

#include <initializer_list>
#include <vector>

namespace kpTest {

/// A mesh of the given positions (three per vertex) and triangles (three indices each).
inline MeshRef makeMesh(std::initializer_list<float> positions, std::initializer_list<int> triangles)
{
    return MeshRef(
        new kpGeom::CompactMesh({positions.begin(), positions.size()}, {triangles.begin(), triangles.size()}));
}

/// `first` followed by `second`, whose vertex indices are shifted past those of `first`: two pieces in one mesh.
inline MeshRef joined(const kpGeom::CompactMesh& first, const kpGeom::CompactMesh& second)
{
    std::vector<float> positions(first.vertexCoordinates().begin(), first.vertexCoordinates().end());
    positions.insert(positions.end(), second.vertexCoordinates().begin(), second.vertexCoordinates().end());
    std::vector<int> triangles(first.triangleIndices().begin(), first.triangleIndices().end());
    for (int v : second.triangleIndices())
        triangles.push_back(v + first.getNumVertices());
    return MeshRef(new kpGeom::CompactMesh(positions, triangles));
}

/// The awkward shapes, then regular ones: a grid, a closed sphere and cube, an open tube, a torus, and two pieces
/// that interleave no vertex.
inline std::vector<NamedMesh> derivedCases()
{
    std::vector<NamedMesh> cases = awkwardShapes();
    cases.push_back(named("grid", grid(5, 3)));
    cases.push_back(named("sphere", sphere(8, 5)));
    cases.push_back(named("cube", cube(2)));
    cases.push_back(named("tube", cylinder(7, 3)));
    cases.push_back(named("torus", torus(12, 8)));
    cases.push_back(named("tube and sphere", joined(*cylinder(6, 2), *sphere(5, 4))));
    return cases;
}

} // namespace kpTest
