/*
 * Checks that MeshCharacteristics runs a mesh test on request, remembers the outcome and tells
 * where the mesh fails. Two bit masks carry the state, one for the tests performed and one for the
 * tests passed, so a failed test shows in the first and not in the second. Most tests build a mesh
 * with a known defect, call the check functions, then compare masks, counts and result lists.
 * reset() drops a test along with its results, and the debug output shows whether a search ran
 * again.
 */
#include <kpGeom/analysis/MeshCharacteristics.h>

#include <kpGeom/core/MeshCache.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Diagnostics.h>

#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using kpGeom::MeshCharacteristics;

// Counts the lines a search prints, to tell whether a test ran again.
struct PrintedLines {
    int count = 0;
    PrintedLines()
    {
        // The sink captures this, so the object must stay at the address where it was built for as
        // long as the sink is installed.
        kpGeom::debugChannel().setSink([this](const char*) { ++count; });
    }
    // An empty sink replaces the counting one, since a later message would otherwise write through
    // a dangling pointer. A sink set before this object is not put back.
    ~PrintedLines() { kpGeom::debugChannel().setSink({}); }
};

// A closed sphere plus one triangle whose three distinct corners lie at one position.
kpTest::MeshRef sphereWithPointTriangle()
{
    kpTest::MeshRef mesh = kpTest::sphere(10, 6);
    const int v = mesh->getNumVertices();
    const int t = mesh->getNumTriangles();
    mesh->resizeVertexArray(v + 3);
    for (int i = 0; i < 3; ++i)
        mesh->getVertices()[v + i].set(5, 5, 5);
    mesh->resizeTriangleArray(t + 1);
    // The corners differ as indices, so no corner is doubled, but the area is zero: the triangle
    // passes the topological test and fails the geometric one.
    mesh->getTriangles()[t] = {{v, v + 1, v + 2}};
    return mesh;
}

TEST(MeshCharacteristics, ClosedSphereIsClean)
{
    const kpTest::MeshRef sphere = kpTest::sphere(16, 10);
    kp::Reference<MeshCharacteristics> tests = new MeshCharacteristics(*sphere);
    EXPECT_EQ(tests->getTestsPassed(), 0);
    EXPECT_EQ(tests->getTestsPerformed(), 0);
    EXPECT_TRUE(tests->checkManifold());
    EXPECT_EQ(tests->getTestsPassed(), MeshCharacteristics::Manifold);
    EXPECT_EQ(tests->getTestsPerformed(), MeshCharacteristics::Manifold);
    EXPECT_TRUE(tests->checkOriented());
    EXPECT_TRUE(tests->checkGoodTriangles());
    EXPECT_TRUE(tests->checkNonIntersecting());
    EXPECT_TRUE(tests->checkGoodAngles(15));
    EXPECT_EQ(tests->getNumBadTriangles(), 0);
    // checkTopoGoodTriangles() was not called, yet its bit is set too: checkGoodTriangles()
    // records both triangle tests.
    EXPECT_EQ(tests->getTestsPerformed(), MeshCharacteristics::allTests);
    EXPECT_EQ(tests->getTestsPassed(), MeshCharacteristics::allTests);
}

TEST(MeshCharacteristics, PointTriangleIsTopologicallyGoodInEitherOrder)
{
    const kpTest::MeshRef mesh = sphereWithPointTriangle();
    // Whichever check comes first runs the search, and the other must still read its own answer
    // from that result. Each order gets a fresh object.
    for (const bool goodFirst : {true, false}) {
        MeshCharacteristics tests(*mesh);
        if (goodFirst) {
            EXPECT_FALSE(tests.checkGoodTriangles());
            EXPECT_TRUE(tests.checkTopoGoodTriangles());
        } else {
            EXPECT_TRUE(tests.checkTopoGoodTriangles());
            EXPECT_FALSE(tests.checkGoodTriangles());
        }
        EXPECT_EQ(tests.getNumBadTriangles(), 1);
    }
}

// The two triangle tests share one search and its result: forgetting either forgets both, so neither is left
// performed on a result that is gone.
TEST(MeshCharacteristics, ResettingOneTriangleTestForgetsBoth)
{
    const kpTest::MeshRef mesh = sphereWithPointTriangle();
    constexpr int triangleTests = MeshCharacteristics::GoodTriangles | MeshCharacteristics::TopoGoodTriangles;
    for (const int test : {MeshCharacteristics::GoodTriangles, MeshCharacteristics::TopoGoodTriangles}) {
        SCOPED_TRACE(test);
        MeshCharacteristics tests(*mesh);
        EXPECT_FALSE(tests.checkGoodTriangles());
        EXPECT_TRUE(tests.checkManifold());
        tests.reset(test);
        ASSERT_EQ(tests.getTestsPerformed(), MeshCharacteristics::Manifold);
        // The topological test had passed before the reset, so clearing its bit in the performed
        // mask alone would be caught here.
        EXPECT_EQ(tests.getTestsPassed() & triangleTests, 0);
        EXPECT_TRUE(tests.checkTopoGoodTriangles());
        EXPECT_EQ(tests.getNumBadTriangles(), 1);
        EXPECT_FALSE(tests.checkGoodTriangles());
    }
}

TEST(MeshCharacteristics, BadTrianglesAreCountedOnce)
{
    // Triangles t and t + 1 have a doubled corner, t + 1 also duplicating t; t + 2 duplicates triangle 0. Three
    // triangles are listed, t + 1 in two lists.
    kpTest::MeshRef mesh = kpTest::sphere(10, 6);
    const int t = mesh->getNumTriangles();
    // A copy, not a reference, so it stays valid should the resize move the array.
    const kpGeom::MeshTriangle first = mesh->getTriangles()[0];
    mesh->resizeTriangleArray(t + 3);
    mesh->getTriangles()[t] = {{first[0], first[0], first[1]}};
    mesh->getTriangles()[t + 1] = {{first[0], first[0], first[1]}};
    mesh->getTriangles()[t + 2] = first;
    MeshCharacteristics tests(*mesh);
    EXPECT_FALSE(tests.checkGoodTriangles());
    EXPECT_FALSE(tests.checkTopoGoodTriangles());
    kp::vector<int> bad;
    tests.getDuplicateTrisResult().getBadTriangles(*mesh, bad);
    // Adding up the list lengths would give 4, with t + 1 counted twice. The count must match the
    // merged list, which holds 3.
    EXPECT_EQ(tests.getNumBadTriangles(), 3);
    EXPECT_EQ(tests.getNumBadTriangles(), bad.size());
}

TEST(MeshCharacteristics, GoodAnglesRerunOnlyForAnotherAngle)
{
    const kpTest::MeshRef cube = kpTest::cube(2);
    MeshCharacteristics tests(*cube);
    PrintedLines lines;
    EXPECT_TRUE(tests.checkGoodAngles(15));
    const int once = lines.count;
    EXPECT_GT(once, 0);
    EXPECT_TRUE(tests.checkGoodAngles(15));
    EXPECT_EQ(lines.count, once);
    // Cube edges have a dihedral angle of 90 degrees.
    EXPECT_FALSE(tests.checkGoodAngles(95));
    // The new limit makes the outcome stored for 15 degrees useless, so the search runs again: 90
    // is above 15 and passed, but below 95 and fails.
    EXPECT_GT(lines.count, once);
    // Both triangles at a listed edge are counted, once for that edge, so a triangle with two such
    // edges counts twice.
    EXPECT_EQ(tests.getNumFoldedTriangles(), 2 * int(tests.getGoodAnglesResult().edges.size()));
    EXPECT_GT(tests.getNumFoldedTriangles(), 0);

    // Resetting the triangle tests keeps the angle outcome.
    const int before = lines.count;
    tests.reset(MeshCharacteristics::GoodTriangles);
    EXPECT_FALSE(tests.checkGoodAngles(95));
    EXPECT_EQ(lines.count, before);
    EXPECT_FALSE(tests.getGoodAnglesResult().edges.empty());
}

TEST(MeshCharacteristics, CrossingTrianglesAreMarked)
{
    // Two unit squares, each two triangles, crossing at right angles through their middles.
    kpTest::MeshRef mesh = new kpGeom::CompactMesh;
    mesh->resizeVertexArray(8);
    // The first four points lie in z = 0 and the last four in x = 0, so the squares meet on the y
    // axis. There triangle 0 covers y from -1 to 0 and triangle 3 from -2 to 0, while triangle 1
    // covers 0 to 1 and triangle 2 covers 0 to 2. Each triangle thus crosses one of the other
    // square along a length of 1.
    const float points[8][3] = {
        {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, -2, -1}, {0, 2, -1}, {0, 2, 1}, {0, -2, 1}};
    for (int v = 0; v < 8; ++v)
        mesh->getVertices()[v].set(points[v][0], points[v][1], points[v][2]);
    mesh->resizeTriangleArray(4);
    mesh->getTriangles()[0] = {{0, 1, 2}};
    mesh->getTriangles()[1] = {{0, 2, 3}};
    mesh->getTriangles()[2] = {{4, 5, 6}};
    mesh->getTriangles()[3] = {{4, 6, 7}};
    MeshCharacteristics tests(*mesh);
    EXPECT_FALSE(tests.checkNonIntersecting());
    ASSERT_EQ(tests.getIntersectingTriangles().size(), 4);
    EXPECT_EQ(tests.getIntersectingTriangles().count(), 4);
    tests.reset(MeshCharacteristics::NonIntersecting);
    // After a reset the set is empty rather than all clear, so it has no entry to look up until
    // the test runs again.
    EXPECT_EQ(tests.getIntersectingTriangles().size(), 0);
    EXPECT_EQ(tests.getTestsPerformed(), 0);
}

TEST(MeshCharacteristics, GivenCacheIsUsedAndLeftAlone)
{
    const kpTest::MeshRef sphere = kpTest::sphere(8, 6);
    kpGeom::SimpleMeshCache cache;
    {
        MeshCharacteristics tests(*sphere);
        tests.setCache(cache);
        EXPECT_EQ(&tests.getCache(), &cache);
        EXPECT_TRUE(tests.checkManifold());
        const MeshCharacteristics copy(tests);
        EXPECT_EQ(copy.getTestsPerformed(), 0);
    }
    // The cache outlived both objects and still serves.
    EXPECT_GT(cache.getAdjTris(*sphere)->numVertices(), 0);

    MeshCharacteristics owner(*sphere);
    MeshCharacteristics copy(owner);
    // Without a given cache the copy has one of its own. Sharing the owner's would tie the copy to
    // the owner's lifetime.
    EXPECT_NE(&copy.getCache(), &owner.getCache());
}

} // namespace

namespace {

kpTest::MeshRef awkwardShape(const std::string& name)
{
    // Hands out a counted reference, which stays valid after the list of shapes is gone. An
    // unknown name gives a null reference, so callers assert on it before using the mesh.
    for (const auto& shape : kpTest::awkwardShapes())
        if (shape.name == name)
            return shape.mesh;
    return {};
}

TEST(MeshCharacteristics, AwkwardShapesTellWhereTheyFail)
{
    struct Case {
        const char* name;
        int badVertices;
        int badEdges;
        bool oriented;
    };
    // A bad edge hides the bad vertices; three triangles on one edge run it twice the same way.
    const Case cases[] = {
        {"one triangle", 0, 0, true},
        {"two fans on one vertex", 1, 0, true},
        {"three triangles on one edge", 0, 1, false},
        {"Moebius strip", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kpTest::MeshRef mesh = awkwardShape(c.name);
        ASSERT_TRUE(mesh);
        MeshCharacteristics tests(*mesh);
        EXPECT_EQ(tests.checkManifold(), c.badVertices + c.badEdges == 0);
        EXPECT_EQ(tests.getNumNonManifoldVertices(), c.badVertices);
        EXPECT_EQ(tests.getNumNonManifoldEdges(), c.badEdges);
        EXPECT_EQ(tests.getManifoldResult().badVertices.size(), mesh->getNumVertices());
        EXPECT_EQ(tests.checkOriented(), c.oriented);
        EXPECT_TRUE(tests.checkTopoGoodTriangles());
        EXPECT_TRUE(tests.checkGoodTriangles());
        EXPECT_TRUE(tests.checkGoodAngles(15));
        const int ran = MeshCharacteristics::allTests & ~MeshCharacteristics::NonIntersecting;
        EXPECT_EQ(tests.getTestsPerformed(), ran);
        // A failed test stays performed but loses its passed bit. Three triangles on one edge lose
        // both Manifold and Oriented, the Moebius strip loses Oriented alone.
        EXPECT_EQ(tests.getTestsPassed(),
            ran & ~(c.badVertices + c.badEdges ? MeshCharacteristics::Manifold : 0) &
                ~(c.oriented ? 0 : MeshCharacteristics::Oriented));
    }
}

TEST(MeshCharacteristics, BadEdgeIsListedByItsEnds)
{
    const kpTest::MeshRef mesh = awkwardShape("three triangles on one edge");
    ASSERT_TRUE(mesh);
    MeshCharacteristics tests(*mesh);
    EXPECT_FALSE(tests.checkManifold());
    ASSERT_EQ(tests.getNumNonManifoldEdges(), 1);
    // Corners 0 and 1 of triangle 0 are the ends of the shared edge in this shape. The listed pair
    // has the smaller index first, whichever way the triangles run.
    const kpGeom::MeshTriangle shared = mesh->getTriangles()[0];
    EXPECT_EQ(tests.getManifoldResult().badEdges[0],
        std::make_pair(std::min(shared[0], shared[1]), std::max(shared[0], shared[1])));
}

} // namespace
