/*
 * Checks the boundary loops of indexed meshes, of subsets of them and of half-edge meshes. A
 * boundary edge is a directed edge a -> b of some triangle for which no triangle has b -> a, or,
 * in the half-edge mesh, a half-edge without a twin. The indexed versions walk with the help of
 * two adjacency tables, which Tables builds in the order they need. Expected results come from
 * small cases written out by hand and from a plain set of directed edges.
 */
#include "DerivedCases.h"

#include <MeshCheck.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpMesh/TwinLinking.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kpGeom;
using namespace kpTest;

using Loops = std::vector<std::vector<int>>;
using DirectedEdges = std::set<std::pair<int, int>>;

// Both tables of one mesh. The constructor fills adjTris first because adjVertices is computed
// from it.
struct Tables {
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;

    explicit Tables(const CompactMesh& mesh)
    {
        meshAdjTris(mesh, adjTris);
        meshAdjVertices(mesh, adjTris, adjVertices);
    }
};

Loops loopsOf(const MeshBoundaries& boundaries)
{
    // Each loop lists its vertices once; the step from the last back to the first is implied, not
    // stored.
    Loops loops;
    for (int k = 0; k < boundaries.size(); ++k)
        loops.emplace_back(boundaries[k].begin(), boundaries[k].end());
    return loops;
}

Loops boundaryLoopsOf(const CompactMesh& mesh)
{
    const Tables tables(mesh);
    MeshBoundaries boundaries;
    meshComputeBoundary(mesh, tables.adjTris, tables.adjVertices, boundaries);
    return loopsOf(boundaries);
}

// The directed edges that some triangle has and whose reverse no triangle has.
DirectedEdges bruteBoundaryEdges(const CompactMesh& mesh)
{
    // A set, so an edge used by several triangles in the same direction counts once. A triangle
    // (0, 0, 1) gives 0 -> 0, 0 -> 1 and 1 -> 0, each of which has its reverse present, so it adds
    // no boundary.
    DirectedEdges used;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            used.emplace(mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]);
    DirectedEdges boundary;
    for (const auto& [a, b] : used)
        if (!used.count({b, a}))
            boundary.emplace(a, b);
    return boundary;
}

TEST(BoundaryLoops, SmallCases)
{
    // A vertex belongs to one loop at most, which explains the short loops. With triangles (0, 1,
    // 2) and (0, 1, 3) the first walk takes 0, 1 and 2; vertex 3 has a single boundary edge, 3 ->
    // 0, which leads to a taken vertex, so it is left as a loop of its own.
    const struct {
        const char* name;
        MeshRef mesh;
        Loops loops;
    } cases[] = {
        {"one triangle", makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}), {{0, 1, 2}}},
        {"two triangles", makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}), {{0, 1, 2, 3}}},
        {"grid", grid(2, 1), {{0, 1, 2, 5, 4, 3}}},
        {"closed", sphere(6, 4), {}},
        {"no triangles", makeMesh({0, 0, 0, 1, 0, 0}, {}), {}},
        // The second walk stops at the vertex the first one took, so its loop does not close.
        {"two fans on one vertex", awkwardShapes()[3].mesh, {{0, 1, 2, 3}, {4, 5, 6}}},
        {"triangles sharing one vertex", makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}, {0, 1, 2, 0, 3, 4}),
            {{0, 1, 2}, {3, 4}}},
        // No triangle has 1 -> 0, so both keep the shared edge 0 -> 1 on the boundary.
        {"an edge shared in one direction", makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0}, {0, 1, 2, 0, 1, 3}),
            {{0, 1, 2}, {3}}},
        {"three triangles on one edge", awkwardShapes()[4].mesh, {{0, 3, 1, 2}, {4}}},
    };
    for (const auto& [name, mesh, loops] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(boundaryLoopsOf(*mesh), loops);
    }
}

TEST(BoundaryLoops, AgreeWithBruteForce)
{
    // Shapes that are not all closed but whose boundary vertices have one edge in and one out. The
    // entries are matched against the case names, so renaming a case there silently drops it from
    // the stricter checks below.
    const std::set<std::string> simpleBoundaries = {"empty", "isolated vertices", "one triangle", "grid", "tube",
        "tube and sphere", "all vertices coincident", "a NaN vertex"};
    for (const auto& [name, mesh] : derivedCases()) {
        SCOPED_TRACE(name);
        const Loops loops = boundaryLoopsOf(*mesh);
        const DirectedEdges boundary = bruteBoundaryEdges(*mesh);

        // On every shape, each step of a loop is a boundary edge and no vertex lies on two loops or twice on one.
        std::set<int> seen;
        DirectedEdges walked;
        for (const auto& loop : loops) {
            ASSERT_FALSE(loop.empty());
            for (std::size_t i = 0; i < loop.size(); ++i) {
                EXPECT_TRUE(seen.insert(loop[i]).second) << "vertex " << loop[i] << " met twice";
                // The remainder makes the last step lead back to the first vertex; for a loop of
                // one vertex it is a step from the vertex to itself.
                const std::pair<int, int> step {loop[i], loop[(i + 1) % loop.size()]};
                // The closing step is recorded but not tested here, because a walk that stopped at
                // a taken vertex need not have an edge back to its start. The comparison of walked
                // with boundary covers it for the simple shapes.
                if (i + 1 < loop.size()) {
                    EXPECT_TRUE(boundary.count(step)) << step.first << " -> " << step.second;
                }
                walked.insert(step);
            }
        }

        // Where each boundary vertex has one edge in and one out, the loops close and cover the boundary, one loop
        // per connected piece of it, each starting at its lowest vertex, in ascending order.
        if (checkClosedAndOriented(*mesh).empty() || simpleBoundaries.count(name)) {
            EXPECT_EQ(walked, boundary);
            EXPECT_EQ(static_cast<int>(loops.size()), boundaryLoops(*mesh));
            for (std::size_t k = 0; k < loops.size(); ++k) {
                EXPECT_EQ(loops[k].front(), *std::min_element(loops[k].begin(), loops[k].end()));
                if (k > 0) {
                    EXPECT_LT(loops[k - 1].front(), loops[k].front());
                }
            }
        }
    }
}

TEST(BoundaryLoops, ReplacesThePreviousLoops)
{
    const MeshRef tube = cylinder(5, 2);
    const Tables tubeTables(*tube);
    MeshBoundaries boundaries;
    meshComputeBoundary(*tube, tubeTables.adjTris, tubeTables.adjVertices, boundaries);
    // An open tube has two rims. The test needs loops in the object before the next call, so it
    // stops if there are none to replace.
    ASSERT_EQ(boundaries.size(), 2);

    const MeshRef closed = cube(1);
    const Tables closedTables(*closed);
    meshComputeBoundary(*closed, closedTables.adjTris, closedTables.adjVertices, boundaries);
    EXPECT_EQ(boundaries.size(), 0);
    EXPECT_TRUE(boundaries.sequence().points().empty());
}

TEST(BoundaryLoops, RejectsTablesOfAnotherMesh)
{
    const MeshRef mesh = grid(2, 2);
    // Each call below pairs one foreign table with one that fits, so either mismatch has to be
    // noticed by itself.
    const Tables other(*grid(3, 2));
    const Tables own(*mesh);
    MeshBoundaries boundaries;
    EXPECT_THROW(meshComputeBoundary(*mesh, other.adjTris, own.adjVertices, boundaries), std::invalid_argument);
    EXPECT_THROW(meshComputeBoundary(*mesh, own.adjTris, other.adjVertices, boundaries), std::invalid_argument);
}

TEST(BoundaryLoops, SubsetBoundaryRunsAlongTheBorder)
{
    // Triangle 0 (0, 1, 2) is part 0 and triangle 1 (0, 2, 3) part 1; vertices 0 and 2 lie on the border.
    const MeshRef mesh = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    const Tables tables(*mesh);
    Remap triangleParts(2, 2);
    triangleParts.set(0, 0);
    triangleParts.set(1, 1);
    ArrayOfSets vertexParts;
    // Pairs of vertex and part: vertices 0 and 2 are in parts 0 and 1, vertex 1 in part 0, vertex
    // 3 in part 1.
    const int pairs[] = {0, 0, 0, 1, 1, 0, 2, 0, 2, 1, 3, 1};
    vertexParts.assignFromPairs(4, 6, pairs);

    // The loops are given in the mesh's vertex numbers, not as positions in the subset. The last
    // two cases hold the same vertices in another order and show that the loop starts at the first
    // vertex of the subset, here 3, and not at the lowest.
    const struct {
        int part;
        std::vector<int> subset;
        Loops loops;
    } cases[] = {
        {0, {0, 1, 2}, {{0, 1, 2}}},
        {1, {0, 2, 3}, {{0, 2, 3}}},
        {1, {3, 0, 2}, {{3, 0, 2}}},
    };
    for (const auto& [part, subsetVertices, loops] : cases) {
        SCOPED_TRACE(part);
        const MeshSubset subset(static_cast<int>(subsetVertices.size()), subsetVertices.data(), 0, nullptr);
        MeshBoundaries boundaries;
        meshComputeSubsetBoundary(
            *mesh, subset, part, tables.adjTris, tables.adjVertices, vertexParts, triangleParts, boundaries);
        EXPECT_EQ(loopsOf(boundaries), loops);
    }

    // Vertex 7 does not exist in a mesh of 4 vertices. The second call has an empty subset but a
    // part table made for 1 triangle instead of 2.
    const int outside[] = {0, 7};
    MeshBoundaries boundaries;
    EXPECT_THROW(meshComputeSubsetBoundary(*mesh, MeshSubset(2, outside, 0, nullptr), 0, tables.adjTris,
                     tables.adjVertices, vertexParts, triangleParts, boundaries),
        std::invalid_argument);
    EXPECT_THROW(meshComputeSubsetBoundary(
                     *mesh, MeshSubset(), 0, tables.adjTris, tables.adjVertices, vertexParts, Remap(1, 2), boundaries),
        std::invalid_argument);
}

// The half-edge mesh of an indexed one, with twins linked.
std::unique_ptr<TopoMesh> topoMeshOf(const CompactMesh& mesh)
{
    auto topo = std::make_unique<TopoMesh>();
    // Entry v is the handle made for vertex v, so the indices of a triangle can be used on it
    // directly.
    std::vector<TopoMeshVertex> vertices;
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        vertices.push_back(topo->allocVertex(mesh.getVertices()[v].asPoint()));
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& triangle = mesh.getTriangles()[t];
        topo->allocTriangle(vertices[triangle[0]], vertices[triangle[1]], vertices[triangle[2]]);
    }
    // Twins are linked after the last triangle is in, since a link needs the half-edges on both
    // sides to exist.
    meshTwin(*topo);
    return topo;
}

TEST(BoundaryLoops, HalfEdgeLoopsCoverTheTwinlessHalfEdges)
{
    for (const auto& [name, mesh] :
        {named("grid", grid(3, 2)), named("tube", cylinder(6, 2)), named("closed", torus(6, 4)),
            named("two fans on one vertex", awkwardShapes()[3].mesh), named("empty", MeshRef(new CompactMesh()))}) {
        SCOPED_TRACE(name);
        const auto topo = topoMeshOf(*mesh);
        // Begins with one loop holding an empty edge handle, so the closed and empty meshes also
        // show that old content is removed.
        kp::vector<kp::vector<TopoMeshEdge>> loops {{TopoMeshEdge()}};
        meshComputeBoundary(*topo, loops);

        std::set<std::uint32_t> twinless;
        for (TopoMeshEdge e : topo->edges())
            if (!e.twin())
                twinless.insert(e.id());
        std::set<std::uint32_t> listed;
        std::uint32_t lastStart = 0;
        for (const auto& loop : loops) {
            ASSERT_FALSE(loop.empty());
            // Loops must come in ascending order of the id of their first half-edge. The first
            // loop has no predecessor and is exempt, so an id of 0 is accepted there.
            EXPECT_TRUE(listed.empty() || loop.front().id() > lastStart);
            lastStart = loop.front().id();
            for (int i = 0; i < loop.size(); ++i) {
                EXPECT_TRUE(listed.insert(loop[i].id()).second);
                if (i + 1 < loop.size()) {
                    // Each half-edge ends where the next one starts. The step from the last to the
                    // first is not checked here.
                    EXPECT_EQ(loop[i].endVertex(), loop[i + 1].vertex());
                }
            }
        }
        EXPECT_EQ(listed, twinless);
        if (name == std::string("tube")) {
            EXPECT_EQ(loops.size(), 2);
        }
    }
}

} // namespace

namespace {

TEST(BoundaryLoops, WalkingStepsAgreeWithTheTriangleList)
{
    // On a disk every boundary vertex has one boundary edge leaving it and an interior vertex none.
    const auto mesh = kpTest::grid(3, 2);
    const Tables tables(*mesh);
    // All directed edges, interior ones included, since hasEdge is asked about each ordered pair
    // of vertices, a == b among them, and must tell a -> b from b -> a.
    DirectedEdges used;
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            used.emplace(mesh->getTriangles()[t][k], mesh->getTriangles()[t][(k + 1) % 3]);
    const DirectedEdges boundary = bruteBoundaryEdges(*mesh);
    int boundaryVertices = 0;
    for (int a = 0; a < mesh->getNumVertices(); ++a) {
        SCOPED_TRACE(a);
        for (int b = 0; b < mesh->getNumVertices(); ++b)
            EXPECT_EQ(Boundary::hasEdge(*mesh, tables.adjTris, a, b), used.count({a, b}) == 1) << "to " << b;
        int next = -1;
        const bool leaves = Boundary::walkBoundary(a, next, *mesh, tables.adjTris, tables.adjVertices);
        // Vertex numbers are not negative, so {a, -1} sorts before any edge leaving a, and the
        // search lands on the first such edge. If a has none, it lands on an edge of a higher
        // vertex or at the end, which the next line rules out.
        const auto out = boundary.lower_bound({a, -1});
        const bool expected = out != boundary.end() && out->first == a;
        EXPECT_EQ(leaves, expected);
        if (expected) {
            EXPECT_EQ(next, out->second);
            ++boundaryVertices;
        }
    }
    // The grid has 4 x 3 = 12 vertices, 2 of them interior. The count also makes sure that the
    // branch above was really taken.
    EXPECT_EQ(boundaryVertices, 10);
}

} // namespace
