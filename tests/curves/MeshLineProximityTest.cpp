/*
 * Checks the search for lines near a vertex against a brute-force scan, then against small meshes
 * whose distances can be worked out by hand. The same random loops go through MeshLineProximity,
 * which is asked per vertex after compute, and through MeshLineProximity2::Alg, which is prepared
 * by compute and then queried through a context. Both are built from a mesh plus the octree and
 * octree lines that a SimpleMeshCache gives for it. The last test lets several threads query one
 * prepared Alg.
 */
#include "LineMeshes.h"

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/curves/MeshLineProximity.h>
#include <kpLinear/Line.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace kpTest;
using kpGeom::MeshLineProximity;
using kpGeom::MeshLineProximity2;

namespace {

// Bounding the parameter to 0..1 keeps the projection on the segment. With a = (0, 0, 0) and b =
// (1, 0, 0), the point (3, 0, 0) projects to b and measures 2, where the unbounded line would give
// 0.
double segmentDistance(const kpLinear::Point& p, const kpLinear::Point& a, const kpLinear::Point& b)
{
    return kpLinear::distance(p, kpLinear::ParamLine(a, b).projectBounded(p, 0.0, 1.0));
}

// Random wiggly loops in a unit box: many near misses, and segments in several octree leaves.
MeshRef randomLoops(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Loop> loops;
    for (int l = 0; l < 6; ++l) {
        Loop loop;
        const kpLinear::Point centre(unit(random), unit(random), 0.1 * unit(random));
        const int n = 40 + 10 * l;
        for (int k = 0; k < n; ++k) {
            const double angle = 2 * 3.141592653589793 * k / n;
            // Radii of 0.2 to 0.25 around centres in the unit square make loops likely to cross
            // when seen from above, while heights stay within 0.12, so segments of different loops
            // pass close by.
            const double radius = 0.2 + 0.05 * unit(random);
            loop.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
                centre.z + 0.02 * unit(random)});
        }
        loops.push_back(loop);
    }
    return lineMesh(loops);
}

// The lines within the distance of v that do not end at it, by brute force in double; lines whose distance is
// within a rounding of the distance itself are left to either answer.
struct Expected {
    // In ascending line order, as bruteForce scans; expectAgrees relies on that order.
    std::vector<int> close;
    std::vector<int> undecided;
};

Expected bruteForce(const kpGeom::CompactMesh& mesh, int v, double d)
{
    Expected expected;
    const kpLinear::Point p = mesh.getVertices()[v].asPoint();
    for (int l = 0; l < mesh.getNumLines(); ++l) {
        const kpGeom::MeshLine& line = mesh.getLines()[l];
        if (line[0] == v || line[1] == v)
            continue;
        const double distance =
            segmentDistance(p, mesh.getVertices()[line[0]].asPoint(), mesh.getVertices()[line[1]].asPoint());
        // Tested before the plain comparison, so a borderline line lands in undecided only. At d =
        // 0 this catches lines that pass through p, and as no distance is below 0, close stays
        // empty.
        if (std::abs(distance - d) < 1e-6)
            expected.undecided.push_back(l);
        else if (distance < d)
            expected.close.push_back(l);
    }
    return expected;
}

void expectAgrees(std::vector<int> found, const Expected& expected)
{
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end()) << "a line listed twice";
    std::vector<int> decided;
    // Undecided lines are taken out of the found side alone, since bruteForce never puts them in
    // close. Sorting first leaves decided in the ascending order that the vector comparison needs.
    for (const int l : found)
        if (std::find(expected.undecided.begin(), expected.undecided.end(), l) == expected.undecided.end())
            decided.push_back(l);
    EXPECT_EQ(decided, expected.close);
}

TEST(MeshLineProximity, AgreesWithBruteForce)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        MeshRef mesh = randomLoops(seed);
        kpGeom::SimpleMeshCache cache;
        const auto octree = cache.getOctree(*mesh, 8); // small leaves: segments cross many of them
        const auto lines = cache.getOctreeLines(*mesh);
        for (const double d : {0.0, 0.01, 0.05, 0.2}) {
            SCOPED_TRACE(d);
            MeshLineProximity all(*mesh, *octree, *lines);
            all.compute(d);
            MeshLineProximity2::Alg one(*mesh, *octree, *lines);
            // The distance is narrowed to float here while bruteForce keeps the double; for 0.05
            // the two differ by far less than the 1e-6 margin.
            one.compute(static_cast<float>(d));
            auto context = one.allocContext();
            for (int v = 0; v < mesh->getNumVertices(); ++v) {
                const Expected expected = bruteForce(*mesh, v, d);
                const auto set = all.closeLines(v);
                ASSERT_EQ(all.numLines(v), static_cast<int>(set.size()));
                expectAgrees(std::vector<int>(set.begin(), set.end()), expected);
                const int* found = nullptr;
                const int count = one.getCloseLines(*context, v, found);
                // The answer is a pointer and a count, copied into a vector before the context
                // serves the next vertex. With a count of 0, even a pointer still null gives an
                // empty range.
                expectAgrees(std::vector<int>(found, found + count), expected);
                if (d == 0.0) {
                    // Stricter than expectAgrees, which would let a line at distance 0 pass as
                    // undecided: a zero distance must find nothing.
                    EXPECT_EQ(all.numLines(v), 0);
                    EXPECT_EQ(count, 0);
                }
            }
        }
    }
}

TEST(MeshLineProximity, StrictAtTheDistanceAndSilentOffTheLines)
{
    // A long segment along y = 0 and a short one whose end lies exactly 1 above its middle; one vertex in no line.
    MeshRef mesh(new kpGeom::CompactMesh());
    mesh->resizeVertexArray(5);
    const kpLinear::Point positions[5] = {{-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 3, 0}, {0, 0.5, 0}};
    for (int k = 0; k < 5; ++k)
        mesh->getVertices()[k].set(positions[k]);
    mesh->resizeLineArray(2);
    mesh->getLines()[0] = {{0, 1}};
    mesh->getLines()[1] = {{2, 3}};
    kpGeom::SimpleMeshCache cache;
    MeshLineProximity proximity(*mesh, *cache.getOctree(*mesh, 1), *cache.getOctreeLines(*mesh));
    EXPECT_EQ(proximity.numLines(2), 0); // before compute
    proximity.compute(1.0);
    EXPECT_EQ(proximity.numLines(2), 0); // exactly at the distance
    EXPECT_EQ(proximity.numLines(4), 0); // in no line, though within reach of both
    // A second compute on the same object replaces the earlier answers.
    proximity.compute(1.0001);
    ASSERT_EQ(proximity.numLines(2), 1);
    EXPECT_EQ(proximity.lineIndices(2)[0], 0);
    // Vertex 3 is 2 from line 0, and line 1 ends at it.
    EXPECT_EQ(proximity.numLines(3), 0);
    EXPECT_EQ(proximity.numLines(0), 0);
}

TEST(MeshLineProximity, StripsCloseAlongTheirWholeLengths)
{
    // Two squares, one a little inside the other, and a third far off; with a distance that spans the gap.
    MeshRef mesh =
        lineMesh({rectangle(0, 0, 1, 1, 0.05), rectangle(0.01, 0.01, 0.99, 0.99, 0.07), rectangle(3, 0, 4, 1, 0.05)});
    kpGeom::SimpleMeshCache cache;
    MeshLineProximity proximity(*mesh, *cache.getOctree(*mesh, 0), *cache.getOctreeLines(*mesh));
    // The inner square is 0.01 from the outer, and 0.014 at the corners, so 0.03 spans the gap;
    // the third square is 2 away. Each pair is asked in both orders because the answer must not
    // depend on which strip comes first.
    proximity.compute(0.03);
    EXPECT_TRUE(proximity.checkLineStripsClose(0, 1));
    EXPECT_TRUE(proximity.checkLineStripsClose(1, 0));
    EXPECT_FALSE(proximity.checkLineStripsClose(0, 2));
    EXPECT_FALSE(proximity.checkLineStripsClose(2, 0));
    EXPECT_THROW(proximity.checkLineStripsClose(0, 3), std::invalid_argument);
}

TEST(MeshLineProximity2, ThreadsQueryOnePreparedSearch)
{
    MeshRef mesh = randomLoops(7);
    kpGeom::SimpleMeshCache cache;
    const auto octree = cache.getOctree(*mesh, 8);
    const auto lines = cache.getOctreeLines(*mesh);
    MeshLineProximity2::Alg alg(*mesh, *octree, *lines);
    alg.compute(0.05f);
    // Each call allocates its own context, so threads running this share only alg and the mesh,
    // which they read.
    const auto answers = [&] {
        auto context = alg.allocContext();
        std::vector<std::vector<int>> result;
        for (int v = 0; v < mesh->getNumVertices(); ++v) {
            const int* found = nullptr;
            const int count = alg.getCloseLines(*context, v, found);
            result.emplace_back(found, found + count);
        }
        return result;
    };
    const auto alone = answers();
    // Sized before the threads start, so the elements stay put while each thread writes its own.
    // The reference captured below names the vector element, not the loop variable, and so
    // outlives the iteration.
    std::vector<std::vector<std::vector<int>>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = answers(); });
    for (auto& thread : threads)
        thread.join();
    // Compares the order of the lines as well as their set, so a query must list them the same way
    // in every thread.
    for (const auto& result : results)
        EXPECT_EQ(result, alone);
    auto context = alg.allocContext();
    const int* found = nullptr;
    EXPECT_THROW(alg.getCloseLines(*context, mesh->getNumVertices(), found), std::invalid_argument);
    MeshLineProximity2::Alg uncomputed(*mesh, *octree, *lines);
    // Vertex 0 is in range, so the index is not what makes this throw.
    EXPECT_THROW(uncomputed.getCloseLines(*context, 0, found), std::invalid_argument);
}

} // namespace
