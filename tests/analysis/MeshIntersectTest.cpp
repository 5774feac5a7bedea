/*
 * Compares the octree-driven triangle search of MeshIntersect with a test of every triangle pair.
 * Random triangle soups or small hand-made meshes are wrapped in Searched, which builds the octree
 * data, and the search fills queues of records whose start and end are mesh coordinates. The tests
 * turn those records into sets of triangle index pairs and match them with the brute-force sets.
 * Further cases cover separated meshes, cancellation, NaN input and record order under different
 * pool sizes. Output queues start with dummy records, so a search that merely appended would be
 * noticed.
 */
#include <kpGeom/analysis/MeshIntersect.h>

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Diagnostics.h>
#include <kpUtil/Progress.h>

#include <MeshShapes.h>
#include <PoolSize.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshIntersect;
using kpGeom::MeshIntersectPair;
using kpLinear::Point;
using PairQueue = std::deque<MeshIntersectPair>;
using Crossings = std::set<std::pair<int, int>>;

// Both arrays are resized before they are filled, since the loops write through the array
// pointers. Indices are not checked against the number of points; two empty lists give an empty
// mesh.
kpTest::MeshRef makeMesh(const std::vector<Point>& points, const std::vector<std::array<int, 3>>& triangles)
{
    kpTest::MeshRef mesh = new CompactMesh;
    mesh->resizeVertexArray(int(points.size()));
    for (std::size_t v = 0; v < points.size(); ++v)
        mesh->getVertices()[v].set(points[v]);
    mesh->resizeTriangleArray(int(triangles.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int c = 0; c < 3; ++c)
            mesh->getTriangles()[t][c] = triangles[t][c];
    return mesh;
}

// A soup of unconnected triangles: many small ones on a coarse grid, with a few that span the whole scene, so that
// the octree holds very large triangles next to very small ones.
kpTest::MeshRef soup(unsigned seed, int numSmall, int numLarge)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grid(0, 40);
    // Zero is a possible offset, so corners can coincide and degenerate triangles can occur among
    // the small ones.
    std::uniform_int_distribution<int> offset(-3, 3);
    std::vector<Point> points;
    std::vector<std::array<int, 3>> triangles;
    // Each triangle gets three new vertices, so no two soup triangles share an index even where
    // their positions coincide. The shared-vertex rule therefore never hides a soup pair.
    auto add = [&](Point a, Point b, Point c) {
        const int first = int(points.size());
        points.insert(points.end(), {a, b, c});
        triangles.push_back({first, first + 1, first + 2});
    };
    for (int t = 0; t < numSmall; ++t) {
        const Point a(grid(random), grid(random), grid(random));
        add(a, a + kpLinear::Vector(offset(random), offset(random), offset(random)),
            a + kpLinear::Vector(offset(random), offset(random), offset(random)));
    }
    for (int t = 0; t < numLarge; ++t) {
        // Coordinates run from 0 * 5 - 80 = -80 to 40 * 5 - 80 = 120, while the small triangles
        // stay between -3 and 43.
        auto far = [&] { return Point(grid(random) * 5 - 80, grid(random) * 5 - 80, grid(random) * 5 - 80); };
        add(far(), far(), far());
    }
    return makeMesh(points, triangles);
}

// Compares vertex indices, not positions: two vertices at the same place with different indices do
// not count as shared.
bool shareVertex(const kpGeom::MeshTriangle& a, const kpGeom::MeshTriangle& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a[i] == b[j])
                return true;
    return false;
}

Point corner(const CompactMesh& mesh, int triangle, int c)
{
    return mesh.getVertices()[mesh.getTriangles()[triangle][c]].asPoint();
}

Point placedCorner(const CompactMesh& mesh, int triangle, int c, const kpLinear::AffineMatrix& placement)
{
    return corner(mesh, triangle, c) * placement;
}

// Moves the triangle of a into b's coordinates before testing. The points p and q are required by
// the call but ignored here; the yes or no answer is what counts.
bool bruteCross(const CompactMesh& a, int i, const CompactMesh& b, int j, const kpLinear::AffineMatrix& placement)
{
    Point p, q;
    return kpGeom::intersect(placedCorner(a, i, 0, placement), placedCorner(a, i, 1, placement),
        placedCorner(a, i, 2, placement), corner(b, j, 0), corner(b, j, 1), corner(b, j, 2), p, q);
}

// With j below i, each unordered pair is tested once and stored with the larger index first, the
// same order the self-intersection records are expected to have.
Crossings bruteSelf(const CompactMesh& mesh)
{
    Crossings found;
    const kpLinear::AffineMatrix identity;
    for (int i = 0; i < mesh.getNumTriangles(); ++i)
        for (int j = 0; j < i; ++j)
            if (!shareVertex(mesh.getTriangles()[i], mesh.getTriangles()[j]) && bruteCross(mesh, i, mesh, j, identity))
                found.insert({i, j});
    return found;
}

Point at(const CompactMesh& mesh, const kpGeom::MeshCoord& coord)
{
    return coord.evaluate(mesh.getVertices(), mesh.getTriangles());
}

// Keeps a mesh together with the search structures made from it. Members are initialised in
// declaration order, so mesh and cache have to stay above the octree and octreeTris that are
// obtained through them. Change vertex positions before constructing this, as the structures are
// built here.
struct Searched {
    kpTest::MeshRef mesh;
    kpGeom::SimpleMeshCache cache;
    kp::Reference<const kpGeom::Octree> octree;
    kp::Reference<const kpGeom::OctreeTris> octreeTris;

    explicit Searched(kpTest::MeshRef m)
        : mesh(std::move(m)), octree(cache.getOctree(*mesh, 0)), octreeTris(cache.getOctreeTris(*mesh))
    {
    }
    MeshIntersect search() const { return MeshIntersect(*mesh, *octree, *octreeTris); }
};

PairQueue selfIntersect(const Searched& searched)
{
    MeshIntersect search = searched.search();
    kpUtil::Progress progress;
    // Starts with three dummy records. If they were kept, the record count would be odd or the
    // output of a search without crossings would not be empty.
    PairQueue output(3);
    search.selfIntersect(progress, output);
    return output;
}

TEST(MeshIntersect, SelfIntersectAgreesWithBruteForce)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        const Searched searched(soup(seed, 600, 12));
        const PairQueue records = selfIntersect(searched);
        const CompactMesh& mesh = *searched.mesh;
        ASSERT_EQ(records.size() % 2, 0u);
        Crossings found;
        // Records come in twos: the even one lies on the higher-numbered triangle and the odd one
        // after it on the lower. Both describe the same segment, so their starts must meet in
        // space, and so must their ends.
        for (std::size_t r = 0; r < records.size(); r += 2) {
            const int i = records[r].start.getTriangle();
            const int j = records[r + 1].start.getTriangle();
            EXPECT_GT(i, j);
            EXPECT_EQ(records[r].end.getTriangle(), i);
            EXPECT_EQ(records[r + 1].end.getTriangle(), j);
            // A set would silently swallow a repeated pair, so the insertion result is checked as
            // well as the final set.
            EXPECT_TRUE(found.insert({i, j}).second) << "pair reported twice";
            EXPECT_LT((at(mesh, records[r].start) - at(mesh, records[r + 1].start)).length(), 1e-4);
            EXPECT_LT((at(mesh, records[r].end) - at(mesh, records[r + 1].end)).length(), 1e-4);
        }
        const Crossings expected = bruteSelf(mesh);
        // Without this, two empty sets would agree and the comparison would prove nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(found, expected) << "seed " << seed;
    }
}

TEST(MeshIntersect, SharedIndicesAreSkippedDuplicatedVerticesAreTested)
{
    // Two triangles hinged on the edge (0, 0, 0)–(1, 0, 0): they cross along it unless they share its vertices.
    const std::vector<Point> hinge {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Searched shared(makeMesh(hinge, {{0, 1, 2}, {1, 0, 3}}));
    EXPECT_TRUE(selfIntersect(shared).empty());

    std::vector<Point> split = hinge;
    // Indices 4 and 5 repeat the positions of 0 and 1. Triangle {5, 4, 3} thus has the same shape
    // as {1, 0, 3} but no index in common with {0, 1, 2}.
    split.insert(split.end(), {{0, 0, 0}, {1, 0, 0}});
    const Searched separate(makeMesh(split, {{0, 1, 2}, {5, 4, 3}}));
    const PairQueue records = selfIntersect(separate);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].start.getTriangle(), 1);
    EXPECT_EQ(records[1].start.getTriangle(), 0);
    const CompactMesh& mesh = *separate.mesh;
    const Point a = at(mesh, records[0].start), b = at(mesh, records[0].end);
    // The minimum and maximum allow the segment to run either way along the hinge.
    EXPECT_NEAR(std::min(a.x, b.x), 0.0, 1e-6);
    EXPECT_NEAR(std::max(a.x, b.x), 1.0, 1e-6);
}

TEST(MeshIntersect, IntersectAgreesWithBruteForceOnBothMeshes)
{
    const Searched first(soup(7, 400, 8));
    const Searched second(soup(8, 400, 8));
    kpLinear::AffineMatrix placement;
    // A quarter turn about z plus a shift, so ignoring either the rotation or the translation
    // would change which triangles cross.
    placement.setFrame(
        Point(3, -2, 1), kpLinear::Vector(0, 1, 0), kpLinear::Vector(-1, 0, 0), kpLinear::Vector(0, 0, 1));

    MeshIntersect search = first.search();
    kpUtil::Progress progress;
    // The different start sizes, 2 and 5, make the size comparison below fail if old records stay
    // in the queues.
    PairQueue onFirst(2), onSecond(5);
    search.intersect(*second.mesh, *second.octree, *second.octreeTris, placement, progress, onFirst, onSecond);
    ASSERT_EQ(onFirst.size(), onSecond.size());

    Crossings found;
    // Here the two sides are in separate queues and share the index r, unlike the alternating
    // records of a self-intersection. Points on the first mesh are in its own coordinates and need
    // the placement before they can be compared with the second.
    for (std::size_t r = 0; r < onFirst.size(); ++r) {
        const int i = onFirst[r].start.getTriangle();
        const int j = onSecond[r].start.getTriangle();
        EXPECT_EQ(onFirst[r].end.getTriangle(), i);
        EXPECT_EQ(onSecond[r].end.getTriangle(), j);
        EXPECT_TRUE(found.insert({i, j}).second) << "pair reported twice";
        EXPECT_LT((at(*first.mesh, onFirst[r].start) * placement - at(*second.mesh, onSecond[r].start)).length(), 1e-4);
        EXPECT_LT((at(*first.mesh, onFirst[r].end) * placement - at(*second.mesh, onSecond[r].end)).length(), 1e-4);
    }
    // No shared-vertex filter applies here, because equal indices in two different meshes say
    // nothing about adjacency.
    Crossings expected;
    for (int i = 0; i < first.mesh->getNumTriangles(); ++i)
        for (int j = 0; j < second.mesh->getNumTriangles(); ++j)
            if (bruteCross(*first.mesh, i, *second.mesh, j, placement))
                expected.insert({i, j});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

TEST(MeshIntersect, DisjointBoxesEmptyBothOutputs)
{
    const Searched first(kpTest::sphere(8, 6));
    const Searched second(kpTest::sphere(8, 6));
    kpLinear::AffineMatrix placement;
    // A shift of 10 separates two spheres of radius 1, so their boxes cannot overlap.
    placement.setFrame(
        Point(10, 0, 0), kpLinear::Vector(1, 0, 0), kpLinear::Vector(0, 1, 0), kpLinear::Vector(0, 0, 1));
    MeshIntersect search = first.search();
    std::string printed;
    kpGeom::debugChannel().setSink([&](const char* text) { printed += text; });
    kpUtil::Progress progress;
    PairQueue onFirst(2), onSecond(3);
    search.intersect(*second.mesh, *second.octree, *second.octreeTris, placement, progress, onFirst, onSecond);
    // The sink refers to the local string, so it must be removed before that string goes out of
    // scope.
    kpGeom::debugChannel().setSink({});
    EXPECT_TRUE(onFirst.empty());
    EXPECT_TRUE(onSecond.empty());
    EXPECT_EQ(printed, "kpGeom::meshIntersect: bboxes don't overlap\n");
}

TEST(MeshIntersect, RecordsComeInTheSameOrderOnEveryPoolSize)
{
    const Searched searched(soup(11, 3000, 20));
    std::vector<std::vector<int>> orders;
    for (const int threads : {1, 2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        std::vector<int> order;
        // Takes the triangle of each record, so a change in either member of a pair, or in the
        // order of pairs, shows up.
        for (const MeshIntersectPair& record : selfIntersect(searched))
            order.push_back(record.start.getTriangle());
        orders.push_back(order);
    }
    // Guards against three empty runs that would trivially be equal.
    EXPECT_FALSE(orders[0].empty());
    EXPECT_EQ(orders[1], orders[0]);
    EXPECT_EQ(orders[2], orders[0]);
}

TEST(MeshIntersect, EndsOnAnyInput)
{
    EXPECT_TRUE(selfIntersect(Searched(kpTest::torus(40, 20))).empty());
    EXPECT_TRUE(selfIntersect(Searched(makeMesh({}, {}))).empty());

    kpTest::MeshRef withNaN = soup(4, 200, 4);
    // Vertex 7 is the middle corner of triangle 2, since each triangle owns three consecutive
    // vertices (7 = 2 * 3 + 1). It is changed before the octree is built, so the NaN goes through
    // indexing as well as searching.
    withNaN->getVertices()[7].set(std::nan(""), 1, 2);
    const Searched searched(withNaN);
    Crossings found;
    const PairQueue records = selfIntersect(searched);
    for (std::size_t r = 0; r < records.size(); r += 2)
        found.insert({records[r].start.getTriangle(), records[r + 1].start.getTriangle()});
    // Brute force sees the same NaN, so the pairs must still match exactly instead of the search
    // merely finishing.
    EXPECT_EQ(found, bruteSelf(*withNaN));
}

TEST(MeshIntersect, CancelledSearchReportsNothing)
{
    const Searched searched(soup(9, 500, 8));
    MeshIntersect search = searched.search();
    kpUtil::Progress progress;
    progress.cancel();
    // The four dummy records must go even though the search was cancelled before it began.
    PairQueue output(4);
    search.selfIntersect(progress, output);
    EXPECT_TRUE(output.empty());
}

} // namespace
