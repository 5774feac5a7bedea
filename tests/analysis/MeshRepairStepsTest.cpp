/*
 * Tests the mesh repair steps one at a time: finding and removing duplicate and degenerate
 * triangles, thinning crowded edges, splitting vertices, making windings agree and measuring
 * folds. A test builds a mesh whose faults follow from its corner list, derives the adjacency,
 * runs a step and compares indices, counts or selections with values worked out by hand. Where the
 * input is random or very large, the finder functions are run again on the result, or a
 * brute-force count gives the answer to compare with. Adjacency describes the mesh at the moment
 * it was built, so after triangles are deleted or vertices split it is derived again.
 */
#include "MeshCheck.h"
#include "MeshShapes.h"
#include "PoolSize.h"
#include <kpGeom/analysis/MeshDuplicateTris.h>

#include <kpGeom/analysis/MeshDihedralAngles.h>
#include <kpGeom/analysis/MeshManifold.h>
#include <kpGeom/analysis/MeshOrient.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpMesh/CompactMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

// Vertex v sits at (v, v * v % 7, v % 3), for example vertex 5 at (5, 4, 2). No two vertices share
// a position, so a test that needs coinciding corners has to move one itself, and after a deletion
// x still tells which original vertex is left.
CompactMesh meshOf(int numVertices, std::initializer_list<int> corners)
{
    kp::vector<float> positions;
    for (int v = 0; v < numVertices; ++v)
        positions.insert(positions.end(), {float(v), float(v * v % 7), float(v % 3)});
    kp::vector<int> indices(corners);
    return CompactMesh(positions, indices);
}

// Builds a new table at each call. Triangle numbers in it are those of the mesh at that moment,
// which is why callers ask again after a step that deletes triangles or renames corners.
MeshAdjTris adjacencyOf(const CompactMesh& mesh)
{
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    return adj;
}

// Counts the change notices of a mesh. It refers to the caller's int, so that int has to outlive
// the callback.
struct NoticeCounter : kpRTB::FunctionArg<EntityModification&> {
    int& count;
    explicit NoticeCounter(int& c) : count(c) { }
    void invoke(EntityModification&) override { ++count; }
};

} // namespace

TEST(MeshDuplicateTris, FindsGroupsAndDegenerates)
{
    // (1,2,3) three windings; (4,4,5) index-degenerate; (1,1,2) and (2,1,1) degenerate duplicates.
    auto mesh = meshOf(8, {1, 2, 3, 3, 1, 2, 1, 3, 2, 4, 4, 5, 1, 1, 2, 2, 1, 1, 5, 6, 7});
    // Puts vertex 7 on vertex 6, so triangle 6, (5,6,7), has three different indices but two
    // corners at one position: degenerate by geometry, not by index.
    mesh.getVertices()[7] = mesh.getVertices()[6];
    MeshDuplicateTrisResult result;
    ASSERT_TRUE(meshDuplicateTris(mesh, result));
    // The comparison is exact, so order counts: 5, which repeats (1,1,2), comes ahead of 1 and 2,
    // which repeat (1,2,3). The first triangle of a group, 4 or 0, is not listed as a duplicate.
    EXPECT_EQ(result.duplicateTris, (kp::vector<int> {5, 1, 2}));
    EXPECT_EQ(result.topoDegenerateTris, (kp::vector<int> {3, 4, 5}));
    EXPECT_EQ(result.geomDegenerateTris, (kp::vector<int> {6}));
    kp::vector<int> bad;
    result.getBadTriangles(mesh, bad);
    // The three lists are merged, sorted and without repeats: triangle 5 is both a duplicate and
    // degenerate, yet appears once.
    EXPECT_EQ(bad, (kp::vector<int> {1, 2, 3, 4, 5, 6}));
}

TEST(MeshDuplicateTris, RemovalDeletesOnlyWhatItFoundAndKeepsTheUserSelection)
{
    // Triangle 2 has the corners of triangle 0 in the opposite winding and still counts as its
    // duplicate. Triangles 0 and 3 are selected, so a removal that worked through the user's
    // selection would delete the wrong ones.
    auto mesh = meshOf(6, {0, 1, 2, 2, 3, 4, 0, 2, 1, 3, 4, 5});
    mesh.getSelectedTriangles().resize(4);
    mesh.getSelectedTriangles().setBit(0);
    mesh.getSelectedTriangles().setBit(3);
    meshRemoveDuplicateTris(mesh, adjacencyOf(mesh));
    ASSERT_EQ(mesh.getNumTriangles(), 3);
    EXPECT_EQ(mesh.getNumVertices(), 6);
    EXPECT_TRUE(mesh.getSelectedTriangles().test(0));
    EXPECT_FALSE(mesh.getSelectedTriangles().test(1));
    // The selected triangle 3 moved down to number 2 when the duplicate before it went, and its
    // bit has to move along; the corner test below confirms that it is the old (3,4,5).
    EXPECT_TRUE(mesh.getSelectedTriangles().test(2));
    EXPECT_EQ(mesh.getTriangles()[2][2], 5);
}

TEST(MeshDuplicateTris, RemovingEveryTriangleKeepsTheVerticesNoTriangleUsed)
{
    // Every triangle is degenerate; vertices 4 and 5 belong to none, and the user selected 5.
    auto mesh = meshOf(6, {0, 0, 1, 2, 3, 3, 1, 2, 1});
    mesh.getSelectedVertices().resize(6);
    mesh.getSelectedVertices().setBit(5);
    meshRemoveDuplicateTris(mesh, adjacencyOf(mesh));
    EXPECT_EQ(mesh.getNumTriangles(), 0);
    // Vertices 0 to 3 go with their triangles. Since x equals the original number, 4.0 and 5.0
    // show that the two unused vertices were renumbered to 0 and 1, and the selection bit has to
    // follow from 5 to 1.
    ASSERT_EQ(mesh.getNumVertices(), 2);
    EXPECT_EQ(mesh.getVertices()[0].x, 4.0f);
    EXPECT_EQ(mesh.getVertices()[1].x, 5.0f);
    ASSERT_EQ(mesh.getSelectedVertices().size(), 2);
    EXPECT_FALSE(mesh.getSelectedVertices().test(0));
    EXPECT_TRUE(mesh.getSelectedVertices().test(1));
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
}

TEST(MeshManifold, ThreeTrianglesOnAnEdgeKeepTheBestSupported)
{
    // Edge {0,1} carries triangles with third corners 2, 3, 4; 3 and 4 have one more triangle each.
    auto mesh = meshOf(6, {0, 1, 2, 1, 0, 3, 0, 1, 4, 3, 4, 5});
    MeshManifoldResult result;
    meshManifold(mesh, adjacencyOf(mesh), result);
    ASSERT_EQ(result.badEdges.size(), 1u);
    EXPECT_EQ(result.badEdges[0], std::make_pair(0, 1));
    // Triangles (1,0,3) and (3,4,5) meet at vertex 3 alone, but with a bad edge present the result
    // is expected to list no bad vertex here.
    EXPECT_FALSE(result.badVertices.any());
    // The edge keeps two of its three triangles. Corner 2 has one triangle while 3 and 4 have two
    // each, so (0,1,2) is the one to go. This overload works from the result passed in: vertex 3
    // is not split, which leaves 6 - 1 = 5 vertices.
    EXPECT_TRUE(meshMakeManifold(mesh, adjacencyOf(mesh), result));
    // Vertex 2 (x = 2) went with its only triangle.
    ASSERT_EQ(mesh.getNumTriangles(), 3);
    ASSERT_EQ(mesh.getNumVertices(), 5);
    for (int v = 0; v < 5; ++v)
        EXPECT_NE(mesh.getVertices()[v].x, 2.0f);
}

TEST(MeshManifold, BowTieVertexIsSplitWithAllItsValues)
{
    // Two triangles that share vertex 0 and no edge, so every edge is fine while the triangles
    // around vertex 0 fall into two fans.
    auto mesh = meshOf(5, {0, 1, 2, 0, 3, 4});
    MeshManifoldResult result;
    meshManifold(mesh, adjacencyOf(mesh), result);
    EXPECT_TRUE(result.badEdges.empty());
    EXPECT_EQ(result.badVertices.count(), 1);
    EXPECT_TRUE(result.badVertices.test(0));
    meshMakeManifold(mesh);
    ASSERT_EQ(mesh.getNumVertices(), 6);
    // The copy is appended as vertex 5. The first fan keeps index 0, and corner 0 of the second
    // triangle is renamed to 5, so no position moves.
    EXPECT_EQ(mesh.getVertices()[5], mesh.getVertices()[0]);
    EXPECT_EQ(mesh.getTriangles()[1][0], 5);
    MeshManifoldResult after;
    meshManifold(mesh, adjacencyOf(mesh), after);
    EXPECT_FALSE(after.badVertices.any());
}

// Random soups over a coarse grid: full of duplicates, degenerates, bad edges and bad vertices.
TEST(MeshManifold, RepairOfRandomSoupsEndsManifoldOnAnyThreadCount)
{
    // The same forty seeds run again for each pool size, so a failure under one thread count alone
    // points at how the work is split and not at the input.
    for (const int threads : {1, 2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> corner(0, 8);
            // Thirty triangles over nine vertices: there are just 84 different sets of three
            // corners, and a corner is often drawn twice within a triangle.
            kp::vector<int> corners(3 * 30);
            for (int& c : corners)
                c = corner(rng);
            kp::vector<float> positions;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    positions.insert(positions.end(), {float(x), float(y), 0.0f});
            CompactMesh mesh(positions, corners);
            // With index-degenerate triangles still in, the repair must end and leave the mesh whole.
            CompactMesh raw = mesh;
            meshMakeManifold(raw);
            EXPECT_EQ(kpTest::checkMesh(raw), "") << seed;

            // Duplicates and degenerates go first. The full manifold guarantee is tested on this
            // cleaned mesh alone, whereas the raw copy above has to pass only the general mesh
            // check.
            meshRemoveDuplicateTris(mesh, adjacencyOf(mesh));
            meshMakeManifold(mesh);
            MeshDuplicateTrisResult bad;
            // Splitting vertices changes corner indices, so the duplicate search is run again
            // after the manifold repair and must return false, meaning that nothing was found.
            EXPECT_FALSE(meshDuplicateTris(mesh, bad)) << seed;
            MeshManifoldResult check;
            meshManifold(mesh, adjacencyOf(mesh), check);
            EXPECT_TRUE(check.badEdges.empty()) << seed;
            EXPECT_FALSE(check.badVertices.any()) << seed;
        }
    }
}

namespace {

// A cone of `n` triangles round its apex, vertex 0, its rim vertices 1 to n: the tip of a cone in a CAD file.
// With `fans` > 1, further cones share the apex, each on a rim of its own.
CompactMesh coneFans(int n, int fans)
{
    kp::vector<float> positions {0, 0, 1};
    kp::vector<int> corners;
    for (int f = 0; f < fans; ++f) {
        // The apex is vertex 0 and each cone adds n rim vertices, so with n = 4 the second cone
        // starts at vertex 5.
        const int rim = 1 + f * n;
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * std::numbers::pi * i / n;
            positions.insert(positions.end(), {float(std::cos(angle)), float(std::sin(angle)), float(-f)});
            // The modulo closes the cone: with n = 4 the last triangle of the second cone is (0,
            // 8, 5). Neighbours run their shared edge in opposite directions, so a fresh cone is
            // consistently oriented.
            corners.insert(corners.end(), {0, rim + i, rim + (i + 1) % n});
        }
    }
    return CompactMesh(positions, corners);
}

// No directed edge is run by two triangles.
bool orientedByBruteForce(const CompactMesh& mesh)
{
    // Each triangle adds its three edges as ordered pairs. The insertion fails as soon as a second
    // triangle runs an edge the same way; an edge with one triangle passes.
    std::set<std::pair<int, int>> runs;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            if (!runs.insert({mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]}).second)
                return false;
    return true;
}

} // namespace

TEST(MeshRepairSteps, AVertexOfSixtyThousandTrianglesIsCheckedLikeAnyOther)
{
    constexpr int n = 60000;
    struct Case {
        const char* name;
        CompactMesh mesh;
        // Expected findings before any repair. The two counts further down are the change that the
        // full repair makes: triangles lost and vertices gained.
        std::vector<int> badVertices;
        std::vector<std::pair<int, int>> badEdges;
        bool oriented;
        int removedByRepair;
        int addedByRepair;
    };
    // Triangle n / 2 is (0, k, k + 1). Doubled, it puts three triangles on each of its edges at the apex; the
    // repair keeps at each the two whose third corners have the most triangles, the doubled pair, which then
    // touches the rest of the cone at the apex alone and gets an apex of its own.
    const int k = 1 + n / 2;
    // The copy goes to the end as triangle 60000, so with k = 30001 edge {0, k} carries triangles
    // 29999, 30000 and 60000. The third corner of 29999 has two triangles, that of the doubled
    // pair has three, so 29999 goes; 30001 goes likewise at {0, k + 1}. That makes the two
    // removals.
    CompactMesh doubled = coneFans(n, 1);
    doubled.resizeTriangleArray(n + 1);
    doubled.getTriangles()[n] = doubled.getTriangles()[n / 2];
    CompactMesh flipped = coneFans(n, 1);
    // Swapping two corners reverses the winding without changing which triangles share an edge, so
    // the mesh stays manifold and is merely misoriented.
    std::swap(flipped.getTriangles()[n / 2][1], flipped.getTriangles()[n / 2][2]);
    Case cases[] = {
        {"one cone", coneFans(n, 1), {}, {}, true, 0, 0},
        {"two cones on one apex", coneFans(n, 2), {0}, {}, true, 0, 1},
        {"a triangle doubled", doubled, {}, {{0, k}, {0, k + 1}}, false, 2, 1},
        {"a triangle flipped", flipped, {}, {}, false, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshAdjTris adj = adjacencyOf(c.mesh);
        MeshManifoldResult result;
        meshManifold(c.mesh, adj, result);
        std::vector<int> badVertices;
        for (const int v : result.badVertices.indices())
            badVertices.push_back(v);
        EXPECT_EQ(badVertices, c.badVertices);
        // Copied into a standard vector so that the whole list, order included, is compared at
        // once.
        const std::vector<std::pair<int, int>> badEdges(result.badEdges.begin(), result.badEdges.end());
        EXPECT_EQ(badEdges, c.badEdges);
        EXPECT_EQ(meshOriented(c.mesh, adj), c.oriented);
        // The expected value was set by hand; the brute-force count checks that value as well as
        // the function under test.
        EXPECT_EQ(meshOriented(c.mesh, adj), orientedByBruteForce(c.mesh));

        CompactMesh repaired = c.mesh;
        meshMakeManifold(repaired);
        EXPECT_EQ(repaired.getNumTriangles(), c.mesh.getNumTriangles() - c.removedByRepair);
        EXPECT_EQ(repaired.getNumVertices(), c.mesh.getNumVertices() + c.addedByRepair);
        // The repair may have deleted triangles and added an apex, so the adjacency of the
        // original no longer fits.
        const MeshAdjTris repairedAdj = adjacencyOf(repaired);
        MeshManifoldResult after;
        meshManifold(repaired, repairedAdj, after);
        EXPECT_TRUE(after.badEdges.empty());
        EXPECT_FALSE(after.badVertices.any());
        if (c.badEdges.empty()) {
            EXPECT_TRUE(meshMakeOriented(repaired, repairedAdj));
            EXPECT_TRUE(orientedByBruteForce(repaired));
        }
    }
    // The flipped triangle takes the winding of triangle 0 back.
    CompactMesh reoriented = flipped;
    // A flip keeps the first corner and swaps the other two, so turning (0, k + 1, k) around gives
    // exactly (0, k, k + 1) and the index list equals that of an untouched cone.
    EXPECT_TRUE(meshMakeOriented(reoriented, adjacencyOf(reoriented)));
    const CompactMesh cone = coneFans(n, 1);
    EXPECT_TRUE(std::equal(reoriented.triangleIndices().begin(), reoriented.triangleIndices().end(),
        cone.triangleIndices().begin(), cone.triangleIndices().end()));
}

TEST(MeshOrient, FlipsInconsistentNeighboursAndKeepsTheFirstWinding)
{
    struct Case {
        const char* name;
        CompactMesh mesh;
        bool orientedBefore;
        kp::vector<int> after;
    };
    // In "same runs" both triangles run 1 to 2, so (1,2,3) becomes (1,3,2). In "two components"
    // triangles 0 and 3 form one part and 1 and 2 the other; each part keeps the winding of its
    // lowest triangle, and the later one is flipped.
    Case cases[] = {
        {"opposite runs", meshOf(4, {0, 1, 2, 0, 2, 3}), true, {0, 1, 2, 0, 2, 3}},
        {"same runs", meshOf(4, {0, 1, 2, 1, 2, 3}), false, {0, 1, 2, 1, 3, 2}},
        {"two components", meshOf(8, {5, 6, 7, 0, 1, 2, 1, 2, 3, 6, 7, 4}), false,
            {5, 6, 7, 0, 1, 2, 1, 3, 2, 6, 4, 7}},
        {"empty", meshOf(0, {}), true, {}},
    };
    for (auto& [name, mesh, orientedBefore, after] : cases) {
        SCOPED_TRACE(name);
        const MeshAdjTris adj = adjacencyOf(mesh);
        // Declared before the client, so it is destroyed after it and the callback's reference
        // stays valid for as long as the client exists.
        int notices = 0;
        kpRTB::SignalClient client;
        mesh.modificationSignal().addCallback(new NoticeCounter(notices), client);
        MeshOrient orient(mesh, adj);
        EXPECT_EQ(orient.isOriented(), orientedBefore);
        orient.orient();
        EXPECT_TRUE(orient.isOriented());
        EXPECT_TRUE(orient.isOrientable());
        // One notice covers the whole call: the two-component case flips two triangles and still
        // counts one. A mesh that is already oriented announces nothing, so listeners do no
        // needless work.
        EXPECT_EQ(notices, orientedBefore ? 0 : 1);
        const auto indices = mesh.triangleIndices();
        EXPECT_EQ(kp::vector<int>(indices.begin(), indices.end()), after);
    }
}

// A strip through a triangle that a repair step rewrites stands for a triangle the mesh no longer has: it goes,
// and a strip of an untouched triangle stays.
TEST(MeshRepairSteps, StripsOfRewrittenTrianglesAreDropped)
{
    struct Case {
        const char* name;
        CompactMesh mesh;
        void (*step)(CompactMesh&);
    };
    // The second triangle changes in both cases: (0,3,4) becomes (5,3,4) when the bow tie is
    // split, and (1,2,3) becomes (1,3,2) when it is flipped. Its strip still names the old
    // corners.
    Case cases[] = {
        {"bow tie split", meshOf(5, {0, 1, 2, 0, 3, 4}), [](CompactMesh& m) { meshMakeManifold(m); }},
        {"neighbour flipped", meshOf(5, {0, 1, 2, 1, 2, 3}),
            [](CompactMesh& m) { meshMakeOriented(m, adjacencyOf(m)); }},
    };
    for (auto& [name, mesh, step] : cases) {
        SCOPED_TRACE(name);
        // One strip of three points per triangle: the first triangle stays as it is, the second is rewritten.
        mesh.resizeTriStripArrays(6, 2);
        MeshSequence& strips = mesh.getTriStrips();
        strips.writeLengths()[0] = strips.writeLengths()[1] = 3;
        const auto corners = mesh.triangleIndices();
        std::copy(corners.begin(), corners.end(), strips.writePoints().begin());
        step(mesh);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        ASSERT_EQ(mesh.getNumTriStrips(), 1);
        EXPECT_EQ(mesh.getTriStripPoints()[0], 0);
    }
}

TEST(MeshOrient, MoebiusStripCannotBeOriented)
{
    // A strip of six quads whose ends meet with a half twist.
    const int n = 6;
    kp::vector<float> positions;
    for (int i = 0; i < n; ++i)
        for (const float side : {-1.0f, 1.0f}) {
            // The half angle turns the cross-section by pi over one full round, so the side at
            // -0.3 arrives where the side at +0.3 began.
            const double u = 2 * 3.141592653589793 * i / n, w = side * 0.3;
            positions.insert(positions.end(),
                {float((1 + w * std::cos(u / 2)) * std::cos(u)), float((1 + w * std::cos(u / 2)) * std::sin(u)),
                    float(w * std::sin(u / 2))});
        }
    kp::vector<int> corners;
    for (int i = 0; i < n; ++i) {
        const int a = 2 * i, b = 2 * i + 1;
        const bool twist = i == n - 1;
        // The last quad joins the first with its sides exchanged: it ends in triangle (11, 1, 0),
        // which runs 1 to 0 just as triangle (0, 2, 1) does. The seam is the one edge where the
        // windings clash, and flipping triangles can move the clash but not remove it.
        const int c = twist ? 1 : 2 * (i + 1), d = twist ? 0 : 2 * (i + 1) + 1;
        corners.insert(corners.end(), {a, c, b, b, c, d});
    }
    CompactMesh mesh(positions, corners);
    const MeshAdjTris adj = adjacencyOf(mesh);
    MeshOrient orient(mesh, adj);
    orient.orient();
    EXPECT_FALSE(orient.isOriented());
    EXPECT_FALSE(orient.isOrientable());
    EXPECT_TRUE(orient.getAffectedTriangles().any());
}

TEST(MeshDihedralAngles, FoldLimitsAgreeWithTheAngleBetweenFaces)
{
    // Triangle (0,1,2) in z = 0; the neighbour (1,0,3) across edge {0,1} rises at a dihedral angle set by 3.
    struct Case {
        const char* name;
        // z3 also chooses y. With z3 = 0 vertex 3 is (0.5, -1, 0), in the plane of the first
        // triangle on the far side of the edge; with x3 = 0 and z3 = 1 it is (0, 0, 1), which puts
        // the second face in the plane y = 0, upright on the first.
        float x3, z3;
        double degrees;
        bool listed;
    };
    const Case cases[] = {
        {"flat at 180", 0.5f, 0.0f, 180.0, true},
        {"flat at 90", 0.5f, 0.0f, 90.0, false},
        {"right angle at 100", 0.0f, 1.0f, 100.0, true},
        {"right angle at 80", 0.0f, 1.0f, 80.0, false},
        {"folded back at 1", 0.5f, 0.0f, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folded back would put 3 over the first triangle; the flat pair puts it across the edge at y = -1.
        const kp::vector<float> positions = {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, c.x3, c.z3 > 0 ? 0.0f : -1.0f, c.z3};
        CompactMesh mesh(positions, kp::vector<int> {0, 1, 2, 1, 0, 3});
        MeshDihedralAnglesResult result;
        meshFindAnglesLessThan(mesh, adjacencyOf(mesh), c.degrees, result);
        EXPECT_EQ(!result.edges.empty(), c.listed);
    }
    // Vertex 3 has the position of vertex 2 but an index of its own, so the two triangles coincide
    // while sharing just edge {0,1}.
    const kp::vector<float> folded = {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 1, 0};
    CompactMesh mesh(folded, kp::vector<int> {0, 1, 2, 1, 0, 3});
    const MeshAdjTris adj = adjacencyOf(mesh);
    MeshDihedralAnglesResult result;
    meshFindAnglesLessThan(mesh, adj, 1.5707963267948966, result);
    ASSERT_EQ(result.edges.size(), 1u);
    EXPECT_EQ(result.edges[0], std::make_pair(0, 1));
    kp::vector<int> tris;
    result.getAdjacentTriangles(mesh, adj, tris);
    EXPECT_EQ(tris, (kp::vector<int> {0, 1}));
    // The face normals here are +z and -z, and the expected maximum is pi, the angle between them.
    // The search above lists the same edge as a small angle, so the two functions do not count
    // from the same end.
    EXPECT_NEAR(meshMaxDihedralAngle(mesh, adj), 3.141592653589793, 1e-12);
}

// Everything the mesh holds stays with its vertex and triangle, the user's selections included.
TEST(MeshDuplicateTris, RemovalOfALoadedMeshKeepsEverythingElse)
{
    const auto original = kpTest::fullyLoaded();
    CompactMesh mesh = *original;
    const int n = mesh.getNumTriangles();
    // The two extra triangles repeat triangles 0 and 1 and sit at the end, so removing them has to
    // bring back the original numbering.
    mesh.resizeTriangleArray(n + 2);
    for (const int copy : {n, n + 1}) {
        mesh.getTriangles()[copy] = original->getTriangles()[copy - n];
        // The normals are stored per triangle, so the appended entries are filled as well as the
        // corners.
        mesh.getTriangleNormals()[copy] = original->getTriangleNormals()[copy - n];
    }
    mesh.getSelectedTriangles().setBit(n); // the user's selection is no request to delete
    meshRemoveDuplicateTris(mesh, adjacencyOf(mesh));
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
}

// A vertex where two cells of a grid meet only at a corner: the copy takes every channel of the vertex.
TEST(MeshManifold, SplitVertexCopiesEveryChannel)
{
    const auto original = kpTest::fullyLoaded();
    CompactMesh mesh = *original;
    const int v = 2 * 6 + 2;
    const MeshAdjTris adj = adjacencyOf(mesh);
    // Groups the triangles at v by the unit grid cell they lie in. The centroid is used because it
    // falls inside a cell, whereas the corners lie on the grid lines, where rounding down would
    // pick a neighbouring cell.
    std::map<std::pair<int, int>, kp::vector<int>> byCell;
    for (const int t : adj.triangles(v)) {
        double x = 0, y = 0;
        for (int k = 0; k < 3; ++k) {
            x += mesh.getVertices()[mesh.getTriangles()[t][k]].x / 3.0;
            y += mesh.getVertices()[mesh.getTriangles()[t][k]].y / 3.0;
        }
        byCell[{int(std::floor(x)), int(std::floor(y))}].push_back(t);
    }
    BitVector& selected = mesh.getSelectedTriangles();
    // Starts from an empty selection, since the deletion below removes what is selected and the
    // loaded mesh may bring a selection of its own.
    selected.clearAll();
    mesh.getSelectedVertices().clearAll();
    // A cell with a single triangle at v loses it, and cells with two keep theirs. What remains
    // around v is two fans in diagonally opposite cells; the count of one bad vertex below
    // confirms it.
    for (const auto& [cell, tris] : byCell)
        if (tris.size() == 1)
            selected.setBit(tris[0]);
    MeshDeleteSelected deletion(mesh);
    deletion();
    const CompactMesh bowTie = mesh;
    MeshManifoldResult before;
    // The deletion renumbered triangles, so the adjacency used for the grouping cannot serve here.
    meshManifold(mesh, adjacencyOf(mesh), before);
    ASSERT_EQ(before.badVertices.count(), 1);

    meshMakeManifold(mesh);
    EXPECT_EQ(mesh.getNumVertices(), bowTie.getNumVertices() + 1);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    kpTest::FollowOptions options;
    options.triangles = false; // corners of one fan were renamed to the copy
    options.selections = false; // cleared above to make the bow tie
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original, options), "");
    MeshManifoldResult after;
    meshManifold(mesh, adjacencyOf(mesh), after);
    EXPECT_FALSE(after.badVertices.any());
}

TEST(MeshOrient, FreeFunctionsTestAndOrient)
{
    struct Case {
        const char* name;
        CompactMesh mesh;
        bool orientedBefore;
        bool orientable;
    };
    // Three triangles on one edge have two directions to share, so two of them always agree. No
    // flip can settle that, and both functions must report false.
    Case cases[] = {
        {"opposite runs", meshOf(4, {0, 1, 2, 0, 2, 3}), true, true},
        {"same runs", meshOf(4, {0, 1, 2, 1, 2, 3}), false, true},
        {"three on an edge, two alike", meshOf(5, {0, 1, 2, 1, 0, 3, 0, 1, 4}), false, false},
    };
    for (auto& [name, mesh, orientedBefore, orientable] : cases) {
        SCOPED_TRACE(name);
        const MeshAdjTris adj = adjacencyOf(mesh);
        const auto before = mesh.triangleIndices();
        const kp::vector<int> corners(before.begin(), before.end());
        EXPECT_EQ(meshOriented(mesh, adj), orientedBefore);
        const auto unchanged = mesh.triangleIndices();
        EXPECT_EQ(kp::vector<int>(unchanged.begin(), unchanged.end()), corners) << "testing changes nothing";
        // Flipping leaves each triangle at the same vertices, so the adjacency built before the
        // call still holds for the test after it.
        EXPECT_EQ(meshMakeOriented(mesh, adj), orientable);
        EXPECT_EQ(meshOriented(mesh, adj), orientable);
    }
}
