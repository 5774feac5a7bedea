/*
 * Tests the complete repair, which chains the single steps until a mesh is clean or can be helped
 * no further. The tests drive it step by step or in one call, switch on its optional checks for
 * folds and self-intersection, and look at what is left of triangles, vertices, stored values and
 * selections. Two answers are kept apart throughout: the return value tells whether something was
 * changed, the output flag whether the mesh ended up clean. For random input an independent
 * brute-force check decides what clean means, so the repair is not judged by its own tests.
 */
#include "MeshCheck.h"
#include "MeshShapes.h"
#include "PoolSize.h"

#include <kpGeom/analysis/MeshRepair.h>
#include <kpMesh/CompactMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>

using namespace kpGeom;

namespace {

// Looks a mesh up by name. A missing name is recorded as a failure and gives an empty mesh, so a
// caller can still dereference the result and the test runs on to its end.
kpTest::MeshRef shape(const std::string& name)
{
    for (const auto& [n, mesh] : kpTest::awkwardShapes())
        if (n == name)
            return mesh;
    ADD_FAILURE() << "no shape " << name;
    return kpTest::MeshRef(new CompactMesh());
}

int findRoot(std::vector<int>& parent, int i)
{
    // Each round points i at its grandparent and moves there, which shortens the path for later
    // calls. With the chain 3, 2, 1, 0 a search from 3 visits 1 and then 0. The loop ends because
    // a root is its own parent.
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// What a clean mesh is, checked from the triangle list alone: no repeated corner set, no two corners at one
// index or position, every edge on at most two triangles that run it in opposite directions, and the triangles
// around every vertex connected through edges at it.
std::string cleanByBruteForce(const CompactMesh& mesh)
{
    // Returns an empty string for a clean mesh, otherwise the first fault found. The order
    // matters: the edge and fan checks below rely on degenerate and duplicate triangles having
    // been turned away already.
    const int n = mesh.getNumTriangles();
    const MeshTriangle* tris = mesh.getTriangles();
    const MeshVertex* vertices = mesh.getVertices();
    std::set<std::array<int, 3>> cornerSets;
    std::map<std::pair<int, int>, std::vector<int>> directedUses;
    std::map<int, std::vector<int>> around;
    for (int t = 0; t < n; ++t) {
        std::array<int, 3> c = {tris[t][0], tris[t][1], tris[t][2]};
        for (int k = 0; k < 3; ++k) {
            if (c[k] == c[(k + 1) % 3] || vertices[c[k]] == vertices[c[(k + 1) % 3]])
                return "degenerate triangle " + std::to_string(t);
            // Edges are stored with their direction, so this has to happen before the corners are
            // sorted.
            directedUses[{c[k], c[(k + 1) % 3]}].push_back(t);
            around[c[k]].push_back(t);
        }
        // Sorting gives all windings one key: (2,0,1) and (0,2,1) both become {0,1,2}.
        std::sort(c.begin(), c.end());
        if (!cornerSets.insert(c).second)
            return "duplicate triangle " + std::to_string(t);
    }
    for (const auto& [edge, uses] : directedUses) {
        const auto reverse = directedUses.find({edge.second, edge.first});
        const std::size_t back = reverse == directedUses.end() ? 0 : reverse->second.size();
        // Two uses in one direction mean clashing windings, and more than two in both directions
        // together mean a crowded edge. One use each way, or a single use on a border, passes.
        if (uses.size() > 1 || uses.size() + back > 2)
            return "bad or misoriented edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second);
    }
    for (const auto& [v, fan] : around) {
        // Starts with every triangle around v in a group of its own and joins two groups whenever
        // their triangles share an edge at v. More than one group left at the end means separate
        // fans.
        std::vector<int> parent(fan.size());
        std::iota(parent.begin(), parent.end(), 0);
        for (std::size_t i = 0; i < fan.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                // Both triangles contain v, so the count is at least one; a second common corner
                // means that they share an edge at v. Corners within a triangle differ, so none is
                // counted twice.
                int shared = 0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        shared += tris[fan[i]][a] == tris[fan[j]][b];
                if (shared >= 2)
                    parent[findRoot(parent, int(i))] = findRoot(parent, int(j));
            }
        for (std::size_t i = 0; i < fan.size(); ++i)
            if (findRoot(parent, int(i)) != findRoot(parent, 0))
                return "vertex " + std::to_string(v) + " joins two fans";
    }
    return "";
}

} // namespace

TEST(MeshRepair, CleanMeshNeedsNothing)
{
    auto mesh = kpTest::torus(12, 8);
    MeshRepair repair(*mesh);
    EXPECT_FALSE(repair.needsRepair());
    EXPECT_FALSE(repair.canRepair());
    EXPECT_FALSE(repair.repairOnce());
    // Starts at the opposite of the expected value, so the check fails if the call does not write
    // it. The call itself returns false, as there was nothing to change.
    bool repaired = false;
    EXPECT_FALSE(repair.repairAll(&repaired));
    EXPECT_TRUE(repaired);
}

TEST(MeshRepair, OneStepPerFault)
{
    // A duplicate of triangle 0, and triangle 1 running edge 1-2 the same way as triangle 0.
    CompactMesh mesh(
        kp::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kp::vector<int> {0, 1, 2, 1, 2, 3, 2, 0, 1});
    // Three triangles run edge 1-2 the same way at first. Two directions cannot serve three
    // triangles, so the duplicate has to go before the winding can be settled. The second step
    // then flips (1,2,3) to (1,3,2).
    MeshRepair repair(mesh);
    ASSERT_TRUE(repair.repairOnce());
    EXPECT_EQ(mesh.getNumTriangles(), 2);
    EXPECT_TRUE(repair.needsRepair());
    ASSERT_TRUE(repair.repairOnce());
    const auto indices = mesh.triangleIndices();
    EXPECT_EQ(kp::vector<int>(indices.begin(), indices.end()), (kp::vector<int> {0, 1, 2, 1, 3, 2}));
    EXPECT_FALSE(repair.needsRepair());
}

TEST(MeshRepair, RepairsAfterItsCharacteristicsForgotATriangleTest)
{
    CompactMesh mesh(
        kp::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kp::vector<int> {0, 1, 2, 1, 3, 2, 2, 0, 1});
    MeshRepair repair(mesh);
    // Asked first so that there is an answer for the reset to drop. The repair must then find the
    // duplicate, triangle 2, by testing again and not take the missing answer for a good one.
    EXPECT_FALSE(repair.getCharacteristics()->checkGoodTriangles());
    repair.getCharacteristics()->reset(MeshCharacteristics::TopoGoodTriangles);
    ASSERT_TRUE(repair.repairOnce());
    EXPECT_EQ(mesh.getNumTriangles(), 2);
    EXPECT_FALSE(repair.needsRepair());
}

TEST(MeshRepair, DefaultFoldAngleKeepsACubeAndDeletesAFlatFold)
{
    auto cube = kpTest::cube();
    MeshRepair onCube(*cube);
    onCube.checkGoodAngles(true);
    EXPECT_FALSE(onCube.repairAll());

    // The second triangle lies on the first, running their shared edge the other way.
    CompactMesh folded(kp::vector<float> {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 0.9f, 0, 3, 3, 0, 4, 3, 0, 3, 4, 0},
        kp::vector<int> {0, 1, 2, 1, 0, 3, 4, 5, 6});
    MeshRepair onFold(folded);
    // The fold check is off until it is asked for: the same mesh needs no repair before the next
    // line and does after it.
    EXPECT_FALSE(onFold.needsRepair());
    onFold.checkGoodAngles(true);
    bool repaired = false;
    EXPECT_TRUE(onFold.repairAll(&repaired));
    EXPECT_TRUE(repaired);
    // Both triangles of the fold go, along with their four corners, so 3 - 2 = 1 triangle and 7 -
    // 4 = 3 vertices remain.
    EXPECT_EQ(folded.getNumTriangles(), 1);
    EXPECT_EQ(folded.getNumVertices(), 3);
}

// A step that finds every triangle deletes them and their corners, and nothing else: a vertex that no triangle
// used stays, with its selection.
TEST(MeshRepair, DeletingEveryTriangleKeepsAVertexOfNone)
{
    struct Case {
        const char* name;
        kp::vector<float> positions; // the last vertex belongs to no triangle
        kp::vector<int> triangles;
        bool folds;
    };
    // The squares lie in the planes z = 0 and x = 0 and cross along the y axis. Each of the four
    // triangles is cut by one of the other square: (0,1,2) meets (4,6,7) for y from -1 to 0, and
    // (0,2,3) meets (4,5,6) for y from 0 to 1.
    const Case cases[] = {
        {"a fold", {0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 0.9f, 0, 7, 7, 7}, {0, 1, 2, 1, 0, 3}, true},
        {"two squares crossing",
            {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, 0, -2, -1, 0, 2, -1, 0, 2, 1, 0, -2, 1, 7, 7, 7},
            {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompactMesh mesh(c.positions, c.triangles);
        const int lone = mesh.getNumVertices() - 1;
        mesh.getSelectedVertices().resize(lone + 1);
        mesh.getSelectedVertices().setBit(lone);
        MeshRepair repair(mesh);
        // Exactly one of the two optional checks is on per case, so the deletion can be put down
        // to that check.
        repair.checkGoodAngles(c.folds);
        repair.checkSelfIntersection(!c.folds);
        bool repaired = false;
        EXPECT_TRUE(repair.repairAll(&repaired));
        EXPECT_TRUE(repaired);
        EXPECT_EQ(mesh.getNumTriangles(), 0);
        ASSERT_EQ(mesh.getNumVertices(), 1);
        // The position identifies the survivor: the lone vertex was the last one and is now number
        // 0, and its selection bit has to move with it.
        EXPECT_EQ(mesh.getVertices()[0].asPoint(), kpLinear::Point(7, 7, 7));
        ASSERT_EQ(mesh.getSelectedVertices().size(), 1);
        EXPECT_TRUE(mesh.getSelectedVertices().test(0));
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
    }
}

TEST(MeshRepair, MoebiusStripAloneIsLeftWhenItIsEverything)
{
    auto mesh = shape("Moebius strip");
    const int before = mesh->getNumTriangles();
    MeshRepair repair(*mesh);
    // Starts as true, because here the flag is expected to be cleared: deleting the strip would
    // leave no triangles, so the repair gives up and the count stays as it was.
    bool repaired = true;
    repair.repairAll(&repaired);
    EXPECT_FALSE(repaired);
    EXPECT_TRUE(repair.hasMobiusStrip());
    EXPECT_FALSE(repair.isMobiusStripRemovable());
    EXPECT_FALSE(repair.canRepair());
    EXPECT_EQ(mesh->getNumTriangles(), before);
}

namespace {

// `part` and, after its vertices and triangles, one lone triangle far away.
CompactMesh besideALoneTriangle(const CompactMesh& part)
{
    const int n = part.getNumVertices();
    // Reads the vertex array as 3 * n consecutive floats, which relies on a vertex being x, y and
    // z without padding.
    const float* positions = &part.getVertices()->x;
    kp::vector<float> coordinates(positions, positions + 3 * n);
    coordinates.insert(coordinates.end(), {10, 10, 10, 11, 10, 10, 10, 11, 10});
    const auto partCorners = part.triangleIndices();
    kp::vector<int> corners(partCorners.begin(), partCorners.end());
    // The new corners follow the n existing vertices, so the numbers of the part's vertices and
    // triangles stay as they were and the lone triangle comes last.
    corners.insert(corners.end(), {n, n + 1, n + 2});
    return CompactMesh(coordinates, corners);
}

} // namespace

TEST(MeshRepair, MoebiusStripBesideAnotherPartIsDeleted)
{
    CompactMesh mesh = besideALoneTriangle(*shape("Moebius strip"));

    MeshRepair repair(mesh);
    // The first step finds the strip but leaves it in place, and its removal comes with the call
    // to repairAll. The other part makes it removable, since something remains once the strip is
    // gone.
    ASSERT_TRUE(repair.repairOnce());
    EXPECT_TRUE(repair.hasMobiusStrip());
    EXPECT_TRUE(repair.isMobiusStripRemovable());
    bool repaired = false;
    repair.repairAll(&repaired);
    EXPECT_TRUE(repaired);
    EXPECT_FALSE(repair.hasMobiusStrip());
    ASSERT_EQ(mesh.getNumTriangles(), 1);
    ASSERT_EQ(mesh.getNumVertices(), 3);
    EXPECT_EQ(mesh.getVertices()[0].x, 10.0f);
}

TEST(MeshRepair, KeepsTheUserSelectionAndEveryValue)
{
    const auto original = kpTest::fullyLoaded();
    CompactMesh mesh = *original;
    const int n = mesh.getNumTriangles();
    mesh.resizeTriangleArray(n + 1);
    // A copy of triangle 1 with its normal, added at the end. Once it is removed, everything must
    // again match the original, with the fold check switched on as well.
    mesh.getTriangles()[n] = original->getTriangles()[1];
    mesh.getTriangleNormals()[n] = original->getTriangleNormals()[1];
    MeshRepair repair(mesh);
    repair.checkGoodAngles(true);
    EXPECT_TRUE(repair.repairAll());
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
}

TEST(MeshRepair, RandomSoupsEndAndWhatIsCalledRepairedIsClean)
{
    for (const int threads : {1, 2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        for (unsigned seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 rng(seed);
            // The seed sets the size as well as the corners: seed 7 gives a 4 by 4 grid and 5 + 7
            // = 12 triangles. Over all seeds the grids have 3 to 5 points a side and the soups 5
            // to 44 triangles.
            const int side = 3 + seed % 3;
            std::uniform_int_distribution<int> corner(0, side * side - 1);
            kp::vector<float> positions;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    positions.insert(positions.end(), {float(x), float(y), float(((y * side + x) * 7) % 3)});
            kp::vector<int> corners(3 * (5 + seed % 40));
            for (int& c : corners)
                c = corner(rng);
            CompactMesh mesh(positions, corners);
            MeshRepair repair(mesh);
            repair.checkGoodAngles(true);
            bool repaired = false;
            repair.repairAll(&repaired);
            EXPECT_EQ(kpTest::checkMesh(mesh), "");
            // The repair may give up on a soup, and then the mesh need only be consistent. The
            // strict check applies where it claims success.
            if (repaired) {
                EXPECT_EQ(cleanByBruteForce(mesh), "");
            }
        }
    }
}

TEST(MeshRepair, SelectsTheMoebiusStripInPlaceOfTheUserSelection)
{
    // The strip, then one lone triangle that the user had selected.
    const auto strip = shape("Moebius strip");
    const int stripVertices = strip->getNumVertices();
    const int stripTriangles = strip->getNumTriangles();
    CompactMesh mesh = besideALoneTriangle(*strip);
    // The strip's elements come first, so the lone triangle has the number stripTriangles and its
    // first corner the number stripVertices. Both bits must be off after the strip is selected,
    // which shows that the selection is replaced and not added to.
    mesh.getSelectedTriangles().setBit(stripTriangles);
    mesh.getSelectedVertices().setBit(stripVertices);

    MeshRepair repair(mesh);
    ASSERT_TRUE(repair.repairOnce());
    ASSERT_TRUE(repair.hasMobiusStrip());
    repair.selectMobiusStrip();
    EXPECT_EQ(mesh.getSelectedTriangles().size(), stripTriangles + 1);
    EXPECT_EQ(mesh.getSelectedTriangles().count(), stripTriangles);
    EXPECT_FALSE(mesh.getSelectedTriangles().test(stripTriangles));
    EXPECT_EQ(mesh.getSelectedVertices().size(), stripVertices + 3);
    EXPECT_EQ(mesh.getSelectedVertices().count(), stripVertices);
    EXPECT_FALSE(mesh.getSelectedVertices().test(stripVertices));
    EXPECT_EQ(mesh.getNumTriangles(), stripTriangles + 1) << "selecting deletes nothing";
}

TEST(MeshRepair, FoldLimitDecidesWhatIsAFold)
{
    // Cube edges have dihedral angles of 90 degrees: no fold under the default limit, every edge one above 90.
    auto cube = kpTest::cube();
    MeshRepair repair(*cube);
    repair.checkGoodAngles(true);
    EXPECT_FALSE(repair.needsRepair());
    // The answer has to follow the limit on the same object: 90 is below 95, so the edges count as
    // folds, and above 85, so they no longer do. A result kept from the earlier limit would fail
    // here.
    repair.setMinGoodAngle(95);
    EXPECT_TRUE(repair.needsRepair());
    repair.setMinGoodAngle(85);
    EXPECT_FALSE(repair.needsRepair());
}

TEST(MeshRepair, SharedCharacteristicsDescribeTheRepairedMesh)
{
    // A duplicate of triangle 0, and triangle 1 running edge 1-2 the same way as triangle 0.
    CompactMesh mesh(
        kp::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kp::vector<int> {0, 1, 2, 1, 2, 3, 2, 0, 1});
    kp::Reference<MeshCharacteristics> shared = new MeshCharacteristics(mesh);
    // Gives the shared object an answer that the repair makes out of date. After the repair the
    // same object must report good triangles, so the old answer may not survive the change.
    EXPECT_FALSE(shared->checkGoodTriangles());

    MeshRepair repair(mesh);
    repair.setCharacteristics(shared);
    EXPECT_EQ(repair.getCharacteristics().get(), shared.get());
    EXPECT_TRUE(repair.repairAll());
    EXPECT_TRUE(shared->checkGoodTriangles());
    EXPECT_TRUE(shared->checkOriented());
    EXPECT_TRUE(shared->checkManifold());
    EXPECT_EQ(mesh.getNumTriangles(), 2);
}
