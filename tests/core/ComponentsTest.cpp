/*
 * Checks the counting and labelling of connected components. In an indexed mesh, triangles that
 * share a vertex belong together, and the expected labels come from a small union-find. In a
 * half-edge mesh, faces are joined across twin links, so meshTwin has to run before a shared edge
 * counts.
 */
#include "DerivedCases.h"

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/Components.h>
#include <kpMesh/TwinLinking.h>

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using namespace kpGeom;
using namespace kpTest;

// Union-find over the vertices of each triangle; a component's number is the rank of its lowest triangle.
std::vector<int> bruteVertexLabels(const CompactMesh& mesh, int& numComponents)
{
    std::vector<int> parent(static_cast<std::size_t>(mesh.getNumVertices()));
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents up to the vertex that is its own parent. Chains are not shortened, which is
    // slow but enough for test meshes.
    const auto root = [&parent](int v) {
        while (parent[static_cast<std::size_t>(v)] != v)
            v = parent[static_cast<std::size_t>(v)];
        return v;
    };
    // Hangs the roots of corners 1 and 2 under the root of corner 0. If they already agree, the
    // root is assigned to itself and nothing changes.
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 1; k < 3; ++k)
            parent[static_cast<std::size_t>(root(mesh.getTriangles()[t][k]))] = root(mesh.getTriangles()[t][0]);

    // Emplace leaves an existing root alone, so the size grows just when a new component appears.
    // If triangles 0 and 2 are connected and 1 is apart, they get the numbers 0, 1, 0.
    std::map<int, int> numberOfRoot;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        numberOfRoot.emplace(root(mesh.getTriangles()[t][0]), static_cast<int>(numberOfRoot.size()));
    numComponents = static_cast<int>(numberOfRoot.size());

    // A vertex in no triangle keeps -1 and does not add to the count.
    std::vector<int> labels(parent.size(), -1);
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int v : mesh.getTriangles()[t].v)
            labels[static_cast<std::size_t>(v)] = numberOfRoot.at(root(v));
    return labels;
}

TEST(Components, AgreeWithBruteForce)
{
    std::vector<NamedMesh> cases = derivedCases();
    // Triangle 0 and 2 share vertex 0; triangle 1 stands apart, so it is component 1.
    cases.push_back(named("numbered by lowest triangle",
        makeMesh(
            {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0, -1, 0, 0, 0, -1, 0}, {0, 1, 2, 3, 4, 5, 0, 6, 7})));
    cases.push_back(named("three pieces", joined(*joined(*grid(2, 2), *sphere(5, 3)), *awkwardShapes()[3].mesh)));
    for (const auto& [name, mesh] : cases) {
        SCOPED_TRACE(name);
        MeshAdjTris adjTris;
        meshAdjTris(*mesh, adjTris);
        int expectedCount = 0;
        const std::vector<int> expectedLabels = bruteVertexLabels(*mesh, expectedCount);

        // Starts with 3 entries, so the call has to resize it to the number of vertices.
        Array<int> labels(3);
        EXPECT_EQ(meshComponents(*mesh, adjTris, &labels), expectedCount);
        EXPECT_EQ(std::vector<int>(labels.begin(), labels.end()), expectedLabels);
        // Without a label array the call just counts, and must reach the same number.
        EXPECT_EQ(meshComponents(*mesh, adjTris, nullptr), expectedCount);
    }
}

TEST(Components, RejectsTheTableOfAnotherMesh)
{
    MeshAdjTris adjTris;
    meshAdjTris(*grid(3, 3), adjTris);
    EXPECT_THROW(meshComponents(*grid(2, 2), adjTris, nullptr), std::invalid_argument);
}

TEST(Components, HalfEdgeFacesJoinOnlyAcrossEdges)
{
    TopoMesh mesh;
    EXPECT_EQ(meshComponents(mesh), 0);

    const auto vertex = [&mesh](double x, double y) { return mesh.allocVertex({x, y, 0}); };
    const TopoMeshVertex centre = vertex(0, 0);
    const TopoMeshVertex a = vertex(1, 0), b = vertex(1, 1), c = vertex(-1, 0), d = vertex(-1, -1);
    mesh.allocTriangle(centre, a, b);
    mesh.allocTriangle(centre, c, d);
    meshTwin(mesh);
    // Sharing only the centre, the two faces stay apart.
    EXPECT_EQ(meshComponents(mesh), 2);

    mesh.allocTriangle(centre, b, c);
    // Linking is repeated because the new face has no twins yet. It shares centre-b with the first
    // face and centre-c with the second, and so joins both into one.
    meshTwin(mesh);
    EXPECT_EQ(meshComponents(mesh), 1);

    // A vertex without a face is no component, so just the separate triangle raises the count to
    // 2. That triangle shares no edge, so it needs no linking.
    mesh.allocVertex({9, 9, 9});
    const TopoMeshVertex e = vertex(5, 0), f = vertex(6, 0), g = vertex(5, 1);
    mesh.allocTriangle(e, f, g);
    EXPECT_EQ(meshComponents(mesh), 2);
}

} // namespace
