/*
 * Checks the operations that turn one selection of a mesh into another: triangles from vertices
 * and back, growth, inversion, and selection by coordinate or screen polygon. A MeshSelect works
 * either on the mesh's own selection bits or on two bit vectors given by the caller, and changes
 * them in place. Tests therefore set bits first, run one operation, and read the result through
 * setBits as an ascending list. Operations that look up triangles around vertices need the
 * adjacency of the same mesh; the others are given an empty table.
 */
#include "DebugLines.h"
#include "TrianglesAroundVertices.h"

#include <kpGeom/core/MeshSelect.h>

#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace {

using kpGeom::BitVector;
using kpGeom::CompactMesh;
using kpGeom::MeshAdjTris;
using kpGeom::MeshSelect;

// Builds the table with the tests' own helper, so these tests do not lean on the library's
// meshAdjTris.
MeshAdjTris adjacencyOf(const CompactMesh& mesh)
{
    return MeshAdjTris(kpTest::trianglesAroundVertices(mesh));
}

// The indices come out ascending, so an expected list must be sorted as well.
std::vector<int> setBits(const BitVector& bits)
{
    std::vector<int> indices;
    for (int i = 0; i < bits.size(); ++i)
        if (bits.test(i))
            indices.push_back(i);
    return indices;
}

int selectedCorners(const CompactMesh& mesh, int t, const BitVector& vertices)
{
    int count = 0;
    for (int corner = 0; corner < 3; ++corner)
        count += vertices.test(mesh.getTriangles()[t][corner]) ? 1 : 0;
    return count;
}

// Two grids side by side that share no vertex, as one mesh: the first has the triangles below `firstPiece`.
kpTest::MeshRef twoPieces(int& firstPiece)
{
    const kpTest::MeshRef a = kpTest::grid(3, 2);
    const kpTest::MeshRef b = kpTest::grid(2, 2);
    std::vector<float> positions;
    std::vector<int> corners;
    for (const CompactMesh* piece : {a.get(), b.get()}) {
        // Counts the vertices added so far, before this piece adds its own: 0 for the first grid
        // and 36 / 3 = 12 for the second. Without it the second grid's triangles would point into
        // the first.
        const int offset = static_cast<int>(positions.size()) / 3;
        for (const float x : piece->vertexCoordinates())
            positions.push_back(x + (piece == b.get() ? 10.0f : 0.0f));
        for (const int v : piece->triangleIndices())
            corners.push_back(v + offset);
    }
    firstPiece = a->getNumTriangles();
    return kpTest::MeshRef(new CompactMesh(positions, corners));
}

TEST(MeshSelect, CountingRulesAgreeWithTheirDefinition)
{
    const kpTest::MeshRef mesh = kpTest::grid(5, 4);
    const MeshAdjTris adjacency = adjacencyOf(*mesh);
    BitVector vertices(mesh->getNumVertices());
    // These vertices give all the counts from 0 to 3. Four triangles have three selected corners:
    // (0, 1, 7), (0, 7, 6), (1, 8, 7) and (7, 8, 14).
    for (const int v : {0, 1, 6, 7, 8, 14, 20, 29})
        vertices.setBit(v);
    // Goes past both ends of the useful range: -1 and 0 select every triangle, 4 selects none.
    for (int minCorners = -1; minCorners <= 4; ++minCorners) {
        SCOPED_TRACE(minCorners);
        // Every triangle selected before, so that those failing the rule must be cleared.
        BitVector triangles(mesh->getNumTriangles(), true);
        MeshSelect(*mesh, adjacency, triangles, vertices).selectTrianglesFromVertices(minCorners);
        std::vector<int> expected;
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            if (selectedCorners(*mesh, t, vertices) >= minCorners)
                expected.push_back(t);
        EXPECT_EQ(setBits(triangles), expected);

        // The two named operations must give what the counting rule gives for 1 and for 3 corners,
        // again starting from a full selection.
        BitVector same(mesh->getNumTriangles(), true);
        MeshSelect select(*mesh, adjacency, same, vertices);
        if (minCorners == 1) {
            select.selectAllTrianglesFromVertices();
            EXPECT_EQ(same, triangles);
        } else if (minCorners == 3) {
            select.selectTrianglesFromOnlySelectedVertices();
            EXPECT_EQ(same, triangles);
        }
    }
    EXPECT_FALSE(mesh->getSelectedTriangles().any()) << "the caller's bits, not the mesh's";
}

TEST(MeshSelect, GrowsOverSharedVertices)
{
    int firstPiece = 0;
    const kpTest::MeshRef mesh = twoPieces(firstPiece);
    const MeshAdjTris adjacency = adjacencyOf(*mesh);
    // Triangle 3 is (1, 6, 5) in the first grid, whose rows have four vertices.
    const int seed = 3;

    // Compares corners directly instead of using the adjacency table, so the expected ring is
    // found independently. A shared corner is enough; a shared edge is not needed.
    std::set<int> oneRing;
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (mesh->getTriangles()[t][i] == mesh->getTriangles()[seed][j])
                    oneRing.insert(t);
    std::vector<int> piece;
    for (int t = 0; t < firstPiece; ++t)
        piece.push_back(t);

    // With true the selection grows by one step, with false until nothing more can be reached,
    // which must stop at the end of the first grid.
    for (const bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "one ring" : "whole piece");
        // Growth starts from whatever is selected, so the result of the previous round has to go
        // first.
        mesh->getSelectedTriangles().clearAll();
        mesh->getSelectedTriangles().setBit(seed);
        MeshSelect(*mesh, adjacency).selectTrianglesRecursive(ring);
        EXPECT_EQ(
            setBits(mesh->getSelectedTriangles()), ring ? std::vector<int>(oneRing.begin(), oneRing.end()) : piece);
    }

    // Without a seed there is nothing to grow from, and the selection stays empty.
    mesh->getSelectedTriangles().clearAll();
    MeshSelect(*mesh, adjacency).selectTrianglesRecursive(false);
    EXPECT_FALSE(mesh->getSelectedTriangles().any());
}

TEST(MeshSelect, RefusesAnAdjacencyOfAnotherMesh)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    const MeshAdjTris other = adjacencyOf(*kpTest::grid(3, 2));
    mesh->getSelectedTriangles().setBit(0);
    EXPECT_THROW(MeshSelect(*mesh, other).selectTrianglesRecursive(false), std::invalid_argument);
    EXPECT_THROW(MeshSelect(*mesh, other).selectTrianglesFromOnlySelectedVertices(), std::invalid_argument);
    // The refused calls leave the selection as it was.
    EXPECT_EQ(setBits(mesh->getSelectedTriangles()), std::vector<int> {0});
    // The operations that do not read the table take an empty one.
    MeshSelect(*mesh, MeshAdjTris()).selectVerticesFromTriangles();
    // Triangle 0 has the corners 0, 1 and 4.
    EXPECT_EQ(setBits(mesh->getSelectedVertices()), (std::vector<int> {0, 1, 4}));
}

TEST(MeshSelect, BringsSelectionsToTheMeshCounts)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    // One vector is too short for the 8 triangles and the other too long for the 9 vertices; the
    // call brings both to the right size.
    BitVector triangles(3, true);
    BitVector vertices(40, true);
    MeshSelect select(*mesh, MeshAdjTris(), triangles, vertices);
    select.selectVerticesFromTriangles();
    EXPECT_EQ(triangles.size(), 8);
    EXPECT_EQ(vertices.size(), 9);
    // Triangles 0, 1 and 2 are (0, 1, 4), (0, 4, 3) and (1, 2, 5). Vertices 6 to 8 were set before
    // and must be cleared, and the triangle bits added by the resize must count as unselected.
    EXPECT_EQ(setBits(vertices), (std::vector<int> {0, 1, 2, 3, 4, 5}));
}

TEST(MeshSelect, InvertingTwiceRestores)
{
    const kpTest::MeshRef mesh = kpTest::grid(3, 3);
    for (const int t : {0, 5, 17})
        mesh->getSelectedTriangles().setBit(t);
    const BitVector before = mesh->getSelectedTriangles();
    MeshSelect select(*mesh, MeshAdjTris());
    select.invertTriangleSelection();
    // Of the 18 triangles, 3 were selected.
    EXPECT_EQ(mesh->getSelectedTriangles().count(), 15);
    select.invertTriangleSelection();
    EXPECT_EQ(mesh->getSelectedTriangles(), before);
}

TEST(MeshSelect, AffectedTrianglesFollowWhatEachCoordinateTouches)
{
    // Grid 2 × 2: vertex 4 is the centre, triangle 0 is (0, 1, 4) and triangle 1 is (0, 4, 3).
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    const MeshAdjTris adjacency = adjacencyOf(*mesh);
    // Joins the triangles around several vertices. The set drops those met twice and sorts the
    // rest, to match the order of setBits.
    const auto around = [&](std::initializer_list<int> vertices) {
        std::set<int> triangles;
        for (const int v : vertices)
            for (const int t : adjacency.triangles(v))
                triangles.insert(t);
        return std::vector<int>(triangles.begin(), triangles.end());
    };
    struct Case {
        const char* name;
        kpGeom::MeshCoord coordinate;
        std::vector<int> expected;
    };
    // A coordinate names a triangle and then the weights of its three corners. Only corners with
    // weight count: (0, 0.5, 0.5, 0.0) reaches the triangles around vertices 0 and 1, but not
    // those that touch only vertex 4.
    const Case cases[] = {
        {"on the centre vertex", {0, 0.0, 0.0, 1.0}, around({4})},
        {"on the edge from corner 0 to 1", {0, 0.5, 0.5, 0.0}, around({0, 1})},
        {"inside", {0, 0.4, 0.3, 0.3}, around({0, 1, 4})},
        {"not valid", {0, 0.0, 0.0, 0.0}, {}},
        {"on no triangle", {-1, 1.0, 0.0, 0.0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh->getSelectedTriangles().clearAll();
        MeshSelect(*mesh, adjacency).selectAffectedTriangles({c.coordinate}, 1e-6);
        EXPECT_EQ(setBits(mesh->getSelectedTriangles()), c.expected);
    }
    // The mesh has triangles 0 to 7, so 8 is refused, whereas -1 above means no triangle and
    // selects nothing.
    EXPECT_THROW(
        MeshSelect(*mesh, adjacency).selectAffectedTriangles({{8, 1.0, 0.0, 0.0}}, 1e-6), std::invalid_argument);
}

TEST(MeshSelect, VerticesInsideAScreenPolygon)
{
    // A projection that halves x and y through w = 2 and moves x by 1 first: screen (x / 2 + 0.5, y / 2).
    kpLinear::ProjMatrix projection;
    // Points are multiplied as row vectors, so the last row holds the shift. A vertex at x = 0.25
    // becomes (0.25 + 1) / 2 = 0.625.
    projection(3, 0) = 1;
    projection(3, 3) = 2;
    const kpTest::MeshRef mesh = kpTest::grid(4, 4);
    // The z of 9 has no effect, as only x and y are compared with the polygon.
    const kp::vector<kpLinear::Point> square = {{0.6, -0.1, 9}, {0.85, -0.1, 9}, {0.85, 0.3, 9}, {0.6, 0.3, 9}};
    kpTest::DebugLines lines;
    MeshSelect(*mesh, MeshAdjTris()).selectVertices(projection, square);
    std::vector<int> expected;
    for (int v = 0; v < mesh->getNumVertices(); ++v) {
        const kpGeom::MeshVertex& p = mesh->getVertices()[v];
        const double x = p.x / 2 + 0.5, y = p.y / 2;
        if (x >= 0.6 && x <= 0.85 && y >= -0.1 && y <= 0.3)
            expected.push_back(v);
    }
    // Checks the computed list against one worked out by hand. Columns at 0.25 and 0.5 land on
    // 0.625 and 0.75, inside; the column at 0.75 lands on 0.875, outside.
    EXPECT_EQ(expected, (std::vector<int> {1, 2, 6, 7, 11, 12}));
    EXPECT_EQ(setBits(mesh->getSelectedVertices()), expected);
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0], "MeshSelect::selectVertices: vertices(25) triangles(32)\n");
    EXPECT_TRUE(lines.startsWith(1, "  selected vertices(6): "));

    // Two points enclose no area, so nothing is selected, yet the two lines are still printed.
    mesh->getSelectedVertices().clearAll();
    lines.lines.clear();
    MeshSelect(*mesh, MeshAdjTris()).selectVertices(projection, {square[0], square[2]});
    EXPECT_FALSE(mesh->getSelectedVertices().any());
    EXPECT_EQ(lines.lines.size(), 2u);
}

// A perspective projection with w = -z: the eye at the origin looks down -z. A point behind it (w < 0) divides
// to the mirrored place, which may lie in the polygon; one in the eye's plane (w = 0) has no place at all.
TEST(MeshSelect, VerticesBehindTheEyeAreNotSelected)
{
    kpLinear::ProjMatrix perspective;
    perspective(2, 2) = 0;
    perspective(2, 3) = -1;
    perspective(3, 3) = 0;
    // Vertex 0 has w = 1 and lands on (0.2, 0.2). Vertices 1 and 2 have w = -1 and would land on
    // (-0.2, -0.2) and (0.2, 0.2), inside the square, so only the sign of w keeps them out.
    // Vertices 3 and 4 have w = 0.
    CompactMesh mesh(
        kp::vector<float> {0.2f, 0.2f, -1, 0.2f, 0.2f, 1, -0.2f, -0.2f, 1, 0, 0, 0, 0.1f, 0.1f, 0}, kp::vector<int> {});
    const kp::vector<kpLinear::Point> square = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
    MeshSelect(mesh, MeshAdjTris()).selectVertices(perspective, square);
    EXPECT_EQ(setBits(mesh.getSelectedVertices()), std::vector<int> {0});
}

TEST(MeshSelect, PrintsWhatItSelected)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    // Vertex 4 is the centre of the grid and a corner of 6 of its 8 triangles, the number printed
    // below.
    mesh->getSelectedVertices().setBit(4);
    kpTest::DebugLines lines;
    MeshSelect(*mesh, MeshAdjTris()).selectTrianglesFromVertices(1);
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0], "MeshSelect::selectedTrianglesFromVertices()\n");
    EXPECT_TRUE(lines.startsWith(1, "  selected triangles(6): "));
}

TEST(MeshSubset, FromBitsListsTheSetBitsWithinTheMesh)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    // Empty bit vectors are accepted and give a subset without elements.
    const auto empty = kpGeom::meshSubsetFromBits(*mesh, BitVector(), BitVector());
    EXPECT_EQ(empty->numVertices(), 0);
    EXPECT_EQ(empty->numTriangles(), 0);

    BitVector triangles(40);
    BitVector vertices(9);
    // Bit 35 is beyond the 8 triangles and is left out. The bits are set out of order to show that
    // the lists come back ascending.
    for (const int t : {7, 2, 35})
        triangles.setBit(t);
    for (const int v : {8, 0, 3})
        vertices.setBit(v);
    const auto subset = kpGeom::meshSubsetFromBits(*mesh, triangles, vertices);
    EXPECT_EQ(std::vector<int>(subset->vertices().begin(), subset->vertices().end()), (std::vector<int> {0, 3, 8}));
    EXPECT_EQ(std::vector<int>(subset->triangles().begin(), subset->triangles().end()), (std::vector<int> {2, 7}));
}

} // namespace
