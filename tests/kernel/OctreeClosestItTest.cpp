#include <kpGeom/kernel/OctreeClosestIt.h>

#include <gtest/gtest.h>

#include "OctreeModels.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using kpGeom::BoundingBox;
using kpGeom::Octree;
using kpGeom::OctreeClosestIt;
using kpLinear::Point;
using kpLinear::PointFlt;

std::unique_ptr<Octree> scatteredOctree()
{
    std::mt19937 random(79);
    std::uniform_real_distribution<float> coordinate(-10, 10);
    std::vector<kpGeom::MeshVertex> points;
    for (int i = 0; i < 500; ++i)
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    return std::make_unique<Octree>(int(points.size()), points.data(), BoundingBox(), false, 4);
}

// Points on a coarse grid: many leaves lie at equal distances from a grid point.
std::unique_ptr<Octree> gridOctree()
{
    std::mt19937 random(80);
    std::uniform_int_distribution<int> cell(0, 4);
    std::vector<kpGeom::MeshVertex> points;
    for (int i = 0; i < 500; ++i)
        points.push_back({float(cell(random)), float(cell(random)), float(cell(random))});
    return std::make_unique<Octree>(int(points.size()), points.data(), BoundingBox(), false, 4);
}

// The leaves met, with their distances.
std::vector<std::pair<double, int>> closestFirst(OctreeClosestIt& it)
{
    std::vector<std::pair<double, int>> leaves;
    for (; it.valid(); it.next())
        leaves.emplace_back(it.getDistance2(), it.get().getLeafIndex());
    return leaves;
}

void expectEveryLeafNearestFirst(const Octree& octree, bool onGrid)
{
    const auto leaves = kpTest::allLeaves(octree.getRoot());
    std::mt19937 random(83);
    std::uniform_real_distribution<double> coordinate(-15, 15);
    std::uniform_int_distribution<int> cell(-2, 6);
    OctreeClosestIt reused;
    for (int query = 0; query < 60; ++query) {
        Point p = onGrid ? Point(cell(random), cell(random), cell(random))
                         : Point(coordinate(random), coordinate(random), coordinate(random));
        // Some points lie far outside, hundreds of leaves away.
        if (query % 10 == 9)
            p = Point(p.x * 300, p.y * -500, p.z * 700);
        // Some lie on the planes that halve the nodes: at a leaf's corner, up to eight leaves hold the point, and
        // on a face two.
        const BoundingBox& box = leaves[std::size_t(query * 7) % leaves.size()].getBox();
        if (query % 10 == 3)
            p = Point(box.min.x, box.min.y, box.min.z);
        if (query % 10 == 6)
            p = Point(box.max.x, 0.5 * (box.min.y + box.max.y), 0.5 * (box.min.z + box.max.z));
        // Brute force: every leaf with its squared box distance, sorted, those at equal distance in the order of
        // the node array.
        std::vector<std::pair<double, const kpGeom::PointTreeNode*>> keys;
        for (const auto& leaf : leaves)
            keys.emplace_back(leaf.getBox().distance2(PointFlt(p)), leaf.getNode());
        std::sort(keys.begin(), keys.end());
        std::vector<std::pair<double, int>> expected;
        for (const auto& [distance2, node] : keys)
            expected.emplace_back(distance2, node->getLeafIndex());

        OctreeClosestIt fresh(octree, p);
        const auto met = closestFirst(fresh);
        EXPECT_EQ(met, expected);

        reused.reset(octree, p);
        EXPECT_EQ(closestFirst(reused), met);
    }
}

TEST(OctreeClosestIt, GivesEveryLeafOnceNearestFirst)
{
    for (const bool onGrid : {false, true}) {
        SCOPED_TRACE(onGrid ? "grid points" : "random points");
        expectEveryLeafNearestFirst(onGrid ? *gridOctree() : *scatteredOctree(), onGrid);
    }
}

TEST(OctreeClosestIt, PointsBeyondTheFloatRangeGetEveryLeaf)
{
    // A coordinate beyond the float range counts as the largest float of its sign. From there every box lies
    // equally far, as doubles round: all leaves come out, in the order of the node array.
    const auto octree = scatteredOctree();
    auto inNodeOrder = kpTest::allLeaves(octree->getRoot());
    std::sort(
        inNodeOrder.begin(), inNodeOrder.end(), [](const auto& a, const auto& b) { return a.getNode() < b.getNode(); });
    const double inf = std::numeric_limits<double>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const struct {
        Point p;
        PointFlt asFloat;
    } cases[] = {
        {Point(1e39, 0, 0), PointFlt(largest, 0, 0)},
        {Point(0, -1e300, 5), PointFlt(0, -largest, 5)},
        {Point(2, 3, inf), PointFlt(2, 3, largest)},
        {Point(-inf, inf, -inf), PointFlt(-largest, largest, -largest)},
    };
    OctreeClosestIt it;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        std::vector<std::pair<double, int>> expected;
        for (const auto& leaf : inNodeOrder)
            expected.emplace_back(leaf.getBox().distance2(c.asFloat), leaf.getLeafIndex());
        EXPECT_LT(expected.front().first, inf);
        it.reset(*octree, c.p);
        EXPECT_EQ(closestFirst(it), expected);
    }
}

TEST(OctreeClosestIt, BoundKeepsTheLeavesBeforeIt)
{
    // A closest-point search sets its bound once it holds a candidate, after its first leaf, and tightens it
    // leaf by leaf. Whatever the bound, the leaves nearer than it come out as they do without one, and then none.
    OctreeClosestIt it;
    for (const bool onGrid : {false, true}) {
        SCOPED_TRACE(onGrid ? "grid points" : "random points");
        const auto octree = onGrid ? gridOctree() : scatteredOctree();
        std::mt19937 random(89);
        std::uniform_real_distribution<double> coordinate(-15, 15);
        std::uniform_int_distribution<int> cell(-2, 6);
        for (int query = 0; query < 50; ++query) {
            const Point p = onGrid ? Point(cell(random), cell(random), cell(random))
                                   : Point(coordinate(random), coordinate(random), coordinate(random));
            OctreeClosestIt unbounded(*octree, p);
            const auto all = closestFirst(unbounded);
            // The bound is the distance of a later leaf, `ahead` leaves on from the one just met.
            for (const std::size_t ahead : {0, 1, 4, 30}) {
                std::vector<std::pair<double, int>> met;
                double bound = std::numeric_limits<double>::infinity();
                for (it.reset(*octree, p); it.valid(); it.next()) {
                    met.emplace_back(it.getDistance2(), it.get().getLeafIndex());
                    if (met.size() + ahead < all.size())
                        bound = std::min(bound, all[met.size() + ahead].first);
                    it.setBound(bound);
                }
                std::vector<std::pair<double, int>> expected;
                double expectedBound = std::numeric_limits<double>::infinity();
                for (std::size_t i = 0; i < all.size() && all[i].first < expectedBound; ++i) {
                    expected.push_back(all[i]);
                    if (i + 1 + ahead < all.size())
                        expectedBound = std::min(expectedBound, all[i + 1 + ahead].first);
                }
                EXPECT_EQ(met, expected) << "query " << query << ", bound " << ahead << " leaves ahead";
            }
        }
    }
}

TEST(OctreeClosestIt, NamesOnlyLeavesThatComeNext)
{
    // A search that asks for a leaf's data ahead of time relies on the leaf named `ahead` places on being the one it
    // meets there.
    constexpr int farthestAhead = 3;
    for (const bool onGrid : {false, true}) {
        SCOPED_TRACE(onGrid ? "grid points" : "random points");
        const auto octree = onGrid ? gridOctree() : scatteredOctree();
        std::mt19937 random(97);
        std::uniform_real_distribution<double> coordinate(-15, 15);
        int named = 0;
        for (int query = 0; query < 20; ++query) {
            OctreeClosestIt it(*octree, Point(coordinate(random), coordinate(random), coordinate(random)));
            std::vector<const kpGeom::PointTreeNode*> met;
            std::vector<std::array<const kpGeom::PointTreeNode*, farthestAhead>> following;
            for (; it.valid(); it.next()) {
                met.push_back(it.get().getNode());
                following.emplace_back();
                for (int ahead = 1; ahead <= farthestAhead; ++ahead)
                    following.back()[ahead - 1] = it.following(ahead);
            }
            for (std::size_t i = 0; i < met.size(); ++i)
                for (int ahead = 1; ahead <= farthestAhead; ++ahead) {
                    const kpGeom::PointTreeNode* node = following[i][ahead - 1];
                    if (!node)
                        continue;
                    ++named;
                    ASSERT_LT(i + ahead, met.size()) << "query " << query;
                    EXPECT_EQ(node, met[i + ahead]) << "query " << query << ", leaf " << i << ", " << ahead << " ahead";
                }
        }
        EXPECT_GT(named, 0);
    }
}

TEST(OctreeClosestIt, PointInsideAndOneLeafOctrees)
{
    const auto octree = scatteredOctree();
    OctreeClosestIt it(*octree, Point(1, 2, 3));
    ASSERT_TRUE(it.valid());
    EXPECT_EQ(it.getDistance2(), 0);
    EXPECT_TRUE(it.get().getBox().contains(PointFlt(1, 2, 3)));

    const kpGeom::MeshVertex point {0, 0, 0};
    const Octree single(1, &point, BoundingBox(), false, 4);
    it.reset(single, Point(10, 0, 0));
    ASSERT_TRUE(it.valid());
    EXPECT_EQ(it.get().getLeafIndex(), 0);
    EXPECT_DOUBLE_EQ(it.getDistance2(), single.getBoundingBox().distance2(PointFlt(10, 0, 0)));
    it.next();
    EXPECT_FALSE(it.valid());
    it.next();
    EXPECT_FALSE(it.valid());
    EXPECT_FALSE(OctreeClosestIt().valid());
}

} // namespace
