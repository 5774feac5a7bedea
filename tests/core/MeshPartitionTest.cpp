/*
 * Checks that a mesh is cut into subsets of bounded vertex count, that splitting builds one mesh
 * per subset, and that membership tables tell which subsets hold an element. A partition needs the
 * triangle adjacency of the same mesh, so partitionOf builds that table first and then takes the
 * whole list of subsets. The split tests use this list as their reference, piece by piece in the
 * same order. Exact results are written out for small grids, while larger meshes are checked by
 * properties such as coverage, area and vertex count.
 */
#include "DebugLines.h"
#include "DerivedCases.h"

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshPartition.h>
#include <kpGeom/core/SubsetMembership.h>

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSubset;
using Subsets = kp::list<kp::Reference<MeshSubset>>;

std::vector<int> listOf(const kpGeom::Array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

// The table and the partition end with this function, so the returned subsets have to stand
// without them.
Subsets partitionOf(const CompactMesh& mesh, int size)
{
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    return kpGeom::MeshPartition(mesh, adjTris, size).partition();
}

// Compares as two ordered lists, so a test using it fixes the order in which vertices and
// triangles were taken, not only which ones.
struct Piece {
    std::vector<int> vertices;
    std::vector<int> triangles;
    friend bool operator==(const Piece&, const Piece&) = default;
};

std::vector<Piece> piecesOf(const Subsets& subsets)
{
    std::vector<Piece> pieces;
    for (const auto& subset : subsets)
        pieces.push_back({listOf(subset->vertices()), listOf(subset->triangles())});
    return pieces;
}

TEST(MeshPartition, CutsEveryMeshIntoBoundedPiecesThatShareOnlyBorderVertices)
{
    for (const auto& [name, mesh] : kpTest::derivedCases()) {
        // Size 4 is the smallest that can hold a triangle, because a subset must stay below the
        // size: 3 < 4.
        for (int size : {4, 6, 9, 25, 1000}) {
            SCOPED_TRACE(name + ", size " + std::to_string(size));
            const Subsets subsets = partitionOf(*mesh, size);
            // Maps a triangle to the index of its subset, with -1 for none yet. It shows both a
            // triangle taken twice and, at the end, one that was left out.
            std::vector<int> holder(mesh->getNumTriangles(), -1);
            std::map<int, std::set<int>> subsetsOfVertex;
            int index = 0;
            for (const auto& subset : subsets) {
                EXPECT_LT(subset->numVertices(), size);
                std::set<int> corners;
                for (int t : subset->triangles()) {
                    ASSERT_EQ(holder[t], -1) << "triangle " << t << " is in two subsets";
                    holder[t] = index;
                    corners.insert(std::begin(mesh->getTriangles()[t].v), std::end(mesh->getTriangles()[t].v));
                }
                const std::vector<int> vertices = listOf(subset->vertices());
                // The set comparison finds missing and surplus vertices but hides repeats; the
                // comparison of sizes after it finds those.
                EXPECT_EQ(std::set<int>(vertices.begin(), vertices.end()), corners);
                EXPECT_EQ(vertices.size(), corners.size()) << "a vertex is listed twice";
                for (int v : vertices)
                    subsetsOfVertex[v].insert(index);
                ++index;
            }
            EXPECT_EQ(std::count(holder.begin(), holder.end(), -1), 0) << "a triangle is in no subset";
            // A vertex is in every subset that holds one of its triangles, and in no other.
            for (int t = 0; t < mesh->getNumTriangles(); ++t)
                for (int v : mesh->getTriangles()[t].v)
                    EXPECT_TRUE(subsetsOfVertex[v].count(holder[t]));
        }
    }
}

TEST(MeshPartition, GrowsBreadthFirstFromTheLowestFreeTriangle)
{
    // Two cells of the grid: triangles (0, 1, 4), (0, 4, 3), (1, 2, 5), (1, 5, 4); then a separate triangle.
    const auto mesh = kpTest::joined(*kpTest::grid(2, 1), *kpTest::makeMesh({0, 0, 5, 1, 0, 5, 0, 1, 5}, {0, 1, 2}));
    // With size 7, triangle 0 brings vertices 0, 1 and 4, and triangle 1, found around vertex 0,
    // adds 3. At four vertices the subset closes, although triangle 3 would add only vertex 5.
    // With size 1000 there is room left after the first four triangles, so the separate triangle
    // joins the same subset although it touches none of them.
    const struct {
        int size;
        std::vector<Piece> expected;
    } cases[] = {
        {1000, {{{0, 1, 4, 3, 2, 5, 6, 7, 8}, {0, 1, 2, 3, 4}}}},
        // The budget of 3 is met by every first triangle.
        {6, {{{0, 1, 4}, {0}}, {{0, 4, 3}, {1}}, {{1, 2, 5}, {2}}, {{1, 5, 4}, {3}}, {{6, 7, 8}, {4}}}},
        // The second subset seeds at triangle 2 and takes triangle 3 around its first vertex, 1.
        {7, {{{0, 1, 4, 3}, {0, 1}}, {{1, 2, 5, 4}, {2, 3}}, {{6, 7, 8}, {4}}}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        EXPECT_EQ(piecesOf(partitionOf(*mesh, c.size)), c.expected);
    }
}

TEST(MeshPartition, CallsContinueWhereTheLastOneStopped)
{
    const auto mesh = kpTest::torus(10, 6);
    const std::vector<Piece> all = piecesOf(partitionOf(*mesh, 12));
    // Two subsets are taken singly below, so at least two must remain for partition() to return.
    ASSERT_GT(all.size(), 3u);

    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(*mesh, adjTris);
    kpGeom::MeshPartition partition(*mesh, adjTris, 12);
    const kp::Reference<MeshSubset> first = partition.nextSubMesh();
    // A copy shares the state.
    kpGeom::MeshPartition copy(partition);
    const kp::Reference<MeshSubset> second = copy.nextSubMesh();
    // Starts after the two single calls, so the one line expected below belongs to partition()
    // alone.
    kpTest::DebugLines debug;
    std::vector<Piece> rest = piecesOf(partition.partition());
    // Puts the two subsets taken singly back in front. The list can equal the uninterrupted run
    // only if the step made through the copy also moved the original on.
    rest.insert(rest.begin(),
        {{listOf(first->vertices()), listOf(first->triangles())},
            {listOf(second->vertices()), listOf(second->triangles())}});
    EXPECT_EQ(rest, all);
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_TRUE(
        debug.startsWith(0, "MeshPartition: computed " + std::to_string(all.size() - 2) + " subsets of size 12 in "));
    // Once the triangles are used up, a single call gives a null reference and partition() an
    // empty list.
    EXPECT_FALSE(partition.nextSubMesh());
    EXPECT_TRUE(partition.partition().empty());
}

TEST(MeshPartition, RefusesAnAdjacencyOfAnotherMesh)
{
    // This grid has 16 vertices and the other 12, so the table cannot belong to it.
    const auto mesh = kpTest::grid(3, 3);
    kpGeom::MeshAdjTris other;
    kpGeom::meshAdjTris(*kpTest::grid(3, 2), other);
    EXPECT_THROW(kpGeom::MeshPartition(*mesh, other, 10), std::invalid_argument);
}

TEST(MeshSplit, PiecesCarryTheVerticesAndTrianglesOfTheirSubsets)
{
    const auto mesh = kpTest::fullyLoaded(8, 6);
    const Subsets subsets = partitionOf(*mesh, 12);
    kp::vector<CompactMesh*> raw;
    kpTest::DebugLines debug;
    kpGeom::meshSplit(*mesh, 12, raw);
    // The split hands over raw pointers that the caller must delete; the unique_ptrs take them at
    // once, so a failing assertion below leaks nothing.
    std::vector<std::unique_ptr<CompactMesh>> pieces(raw.begin(), raw.end());
    ASSERT_EQ(int(pieces.size()), subsets.size());
    // Only the last line is looked at, as other lines may be printed before it.
    EXPECT_TRUE(debug.startsWith(debug.lines.size() - 1, "meshSplit: "));

    std::multiset<std::vector<int>> triangles;
    auto subset = subsets.begin();
    for (const auto& piece : pieces) {
        kpTest::FollowOptions options;
        options.selections = false;
        EXPECT_EQ(kpTest::checkFollowsVertices(*piece, *mesh, options), "");
        const kpGeom::MeshAttributes& ids = *piece->getAttributes(kpTest::vertexIdName);
        EXPECT_EQ(piece->getNumVertices(), (*subset)->numVertices());
        // The id attribute holds the source vertex number plus 1, so source vertex 7 reads 8.
        // Vertex k of the piece must come from entry k of the subset.
        for (int k = 0; k < piece->getNumVertices(); ++k)
            EXPECT_EQ(ids.element(k)[0], (*subset)->vertices()[k] + 1.0f);
        for (int t = 0; t < piece->getNumTriangles(); ++t) {
            std::vector<int> corners;
            for (int v : piece->getTriangles()[t].v)
                corners.push_back(int(ids.element(v)[0]) - 1);
            // Corners are compared in order, not as a set, so a piece that reversed the winding of
            // a triangle would fail.
            EXPECT_EQ(corners,
                std::vector<int>(std::begin(mesh->getTriangles()[(*subset)->triangles()[t]].v),
                    std::end(mesh->getTriangles()[(*subset)->triangles()[t]].v)));
        }
        // Pieces and subsets are walked in step, which relies on both lists having the same order.
        ++subset;
    }
}

// Thousands of small pieces of a large grid: each extraction costs its piece, not the whole mesh.
TEST(MeshSplit, ManySmallPiecesOfALargeMeshCoverItOnce)
{
    constexpr int cells = 400;
    const auto mesh = kpTest::grid(cells, cells);
    kp::vector<CompactMesh*> raw;
    kpGeom::meshSplit(*mesh, 40, raw);
    std::vector<std::unique_ptr<CompactMesh>> pieces(raw.begin(), raw.end());
    EXPECT_GT(pieces.size(), 5000u);
    int triangles = 0;
    // The grid covers the unit square. The triangle count alone would miss one triangle dropped
    // and another doubled, if their areas differ; the sum of areas would show it.
    double area = 0;
    for (const auto& piece : pieces) {
        EXPECT_LT(piece->getNumVertices(), 40);
        triangles += piece->getNumTriangles();
        area += kpTest::area(*piece);
        EXPECT_EQ(kpTest::checkMesh(*piece), "");
    }
    EXPECT_EQ(triangles, mesh->getNumTriangles());
    EXPECT_NEAR(area, 1.0, 1e-9);
}

TEST(MeshSplit, LeavesTheVectorEmptyWhenThereIsNothingToSplit)
{
    const struct {
        const char* name;
        kpTest::MeshRef mesh;
        int size;
        bool printed;
    } cases[] = {
        {"a strip of 100 triangles that fits", kpTest::grid(50, 1), 106, false},
        {"an empty mesh", kpTest::MeshRef(new CompactMesh()), 10, true},
        {"a size of 3", kpTest::grid(4, 4), 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with one entry, so that an empty result proves the call cleared the vector.
        kp::vector<CompactMesh*> pieces {nullptr};
        kpTest::DebugLines debug;
        kpGeom::meshSplit(*c.mesh, c.size, pieces);
        EXPECT_TRUE(pieces.empty());
        // The test for an empty list comes first, because size() - 1 would wrap round to a huge
        // index.
        EXPECT_EQ(!debug.lines.empty() && debug.startsWith(debug.lines.size() - 1, "meshSplit: "), c.printed);
    }
}

TEST(SubsetMembership, AnswersWhichSubsetsHoldEachElement)
{
    const auto mesh = kpTest::grid(3, 1);
    // Vertex 5 lies in both; triangle 3 in both, so the last one counts for it; triangles 4 and 5 in none.
    const Subsets subsets {kp::Reference<MeshSubset>(new MeshSubset(
                               4, std::vector<int> {0, 5, 1, 4}.data(), 2, std::vector<int> {0, 3}.data())),
        kp::Reference<MeshSubset>(
            new MeshSubset(3, std::vector<int> {5, 6, 2}.data(), 2, std::vector<int> {3, 1}.data()))};

    // Maps triangles to subset indices: the domain is the 6 triangles of the mesh, the range the 2
    // subsets. A triangle has a single entry, hence the later subset wins for triangle 3.
    kpGeom::Remap triangles;
    kpGeom::meshTriSubsetMembership(*mesh, subsets, triangles);
    EXPECT_EQ(triangles.domain(), 6);
    EXPECT_EQ(triangles.range(), 2);
    const int expected[] = {0, 1, -1, 1, -1, -1};
    // Any negative entry counts as no subset, so the test does not depend on which negative value
    // is stored.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(triangles(t) < 0 ? -1 : triangles(t), expected[t]) << "triangle " << t;

    kpGeom::ArrayOfSets vertices;
    kpGeom::meshVertSubsetMembership(*mesh, subsets, vertices);
    ASSERT_EQ(vertices.numSets(), 8);
    // Unlike a triangle, a vertex keeps all its subsets: vertex 5 lists 0 and 1, while 3 and 7
    // have empty sets.
    const std::vector<std::vector<int>> sets = {{0}, {0}, {1}, {}, {0}, {0, 1}, {1}, {}};
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(std::vector<int>(vertices[v].begin(), vertices[v].end()), sets[v]) << "vertex " << v;

    // Valid vertices are 0 to 7 and valid triangles 0 to 5, so both indices lie just past the end.
    const Subsets foreign {
        kp::Reference<MeshSubset>(new MeshSubset(1, std::vector<int> {8}.data(), 1, std::vector<int> {6}.data()))};
    EXPECT_THROW(kpGeom::meshTriSubsetMembership(*mesh, foreign, triangles), std::invalid_argument);
    EXPECT_EQ(triangles.domain(), 6) << "a refused call changes nothing";
    EXPECT_THROW(kpGeom::meshVertSubsetMembership(*mesh, foreign, vertices), std::invalid_argument);
    EXPECT_EQ(vertices.numSets(), 8);
}

} // namespace
