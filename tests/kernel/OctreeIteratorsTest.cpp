/*
 * Checks the leaf iterators of the octree and the quadtree against a plain recursion over the same
 * tree. Random queries go through an iterator, and the leaf indices it reports must equal, order
 * included, those the recursion collects with a box test at each node. For boxes, rays and
 * frustums a second check samples points of the query shape, finds the leaves holding them by
 * descending the tree, and requires these among the reported ones, so a mistake common to walk and
 * model can still show. Walking an iterator uses it up, so its result is stored before it is
 * compared twice.
 */
#include <kpGeom/kernel/OctreeIterators.h>

#include <gtest/gtest.h>

#include "OctreeModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using kpGeom::BoundingBox;
using kpGeom::Octree;
using kpGeom::OctreeIterator;
using kpLinear::Point;
using kpLinear::PointFlt;
using kpLinear::Vector;

// The far limit of the ray test in the model; with 0 as the near limit it covers the whole ray
// ahead of its origin.
constexpr float largestFloat = std::numeric_limits<float>::max();

// A point set with the label that SCOPED_TRACE prints, so that a failure tells which set it came
// from.
struct NamedPoints {
    const char* name;
    std::vector<kpGeom::MeshVertex> points;
};

// Random points, and points on a coarse grid where many fall on split planes and coincide.
std::vector<NamedPoints> pointSets()
{
    // The seed is fixed, so a failure repeats from run to run. Both sets draw from this one
    // generator in turn, so an extra draw for one of them changes the other as well.
    std::mt19937 random(53);
    std::uniform_real_distribution<float> coordinate(-10, 10);
    std::uniform_int_distribution<int> cell(0, 4);
    NamedPoints scattered {"random points", {}};
    NamedPoints grid {"grid points", {}};
    for (int i = 0; i < 400; ++i) {
        scattered.points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        // Both ends of the cell range are included, which gives 5 × 5 × 5 = 125 positions. Of 400
        // points at least 275 therefore repeat an earlier one.
        grid.points.push_back({float(cell(random)), float(cell(random)), float(cell(random))});
    }
    // The order matters: some tests pick a set by index, 0 for the random points and 1 for the
    // grid.
    return {scattered, grid};
}

std::unique_ptr<Octree> octreeOf(const std::vector<kpGeom::MeshVertex>& points, int leafSize)
{
    return std::make_unique<Octree>(int(points.size()), points.data(), BoundingBox(), false, leafSize);
}

// The expected result of a walk. A leaf is listed only if it and all its ancestors pass the test,
// and `order` decides which child comes first, so a comparison with this list checks the sequence
// as well as the set.
std::vector<int> modelLeaves(
    const Octree& octree, const std::array<int, 8>& order, const std::function<bool(const BoundingBox&)>& test)
{
    std::vector<OctreeIterator> leaves;
    kpTest::collectLeaves(octree.getRoot(), order, test, leaves);
    return kpTest::leafIndices(leaves);
}

// The leaves whose box contains p (several when p lies on faces between leaves), found by descending the tree.
void addLeavesHolding(const OctreeIterator& node, const PointFlt& p, std::set<int>& leaves)
{
    // A point outside the root adds nothing, so samples of a query that lie beyond the tree demand
    // no leaf. Pruning here relies on each child's box lying within its parent's.
    if (!node.getBox().contains(p))
        return;
    if (node.isLeaf()) {
        leaves.insert(node.getLeafIndex());
        return;
    }
    for (int child = 0; child < OctreeIterator::numChildren; ++child) {
        // descend moves the cursor it is called on, so each child gets its own copy and `node`
        // stays at the parent.
        OctreeIterator cursor = node;
        if (cursor.descend(child))
            addLeavesHolding(cursor, p, leaves);
    }
}

// The leaves that contain some point of the list: those every query touching the points must report.
std::set<int> leavesHolding(const Octree& octree, const std::vector<PointFlt>& points)
{
    // A set, because neighbouring sample points often fall in the same leaf.
    std::set<int> leaves;
    for (const PointFlt& p : points)
        addLeavesHolding(octree.getRoot(), p, leaves);
    return leaves;
}

// A one-way check: required leaves that were not reported are returned, while extra reported
// leaves are ignored. If nothing is required the result is empty and the check passes.
std::vector<int> missing(const std::set<int>& required, const std::vector<int>& reported)
{
    std::vector<int> absent;
    for (const int leaf : required)
        if (std::find(reported.begin(), reported.end(), leaf) == reported.end())
            absent.push_back(leaf);
    return absent;
}

TEST(OctreeBBoxIntersectIt, ReportsTheLeavesThatMeetTheBoxInWalkOrder)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const auto octree = octreeOf(points, 4);
        // Given only a tree, the iterator has no query yet and is not valid until reset supplies
        // one.
        kpGeom::OctreeBBoxIntersectIt it(*octree);
        EXPECT_FALSE(it.valid());
        std::mt19937 random(59);
        std::uniform_real_distribution<float> coordinate(-12, 12);
        for (int query = 0; query < 200; ++query) {
            PointFlt lo(coordinate(random), coordinate(random), coordinate(random));
            PointFlt hi = lo;
            // Even queries keep hi equal to lo, a box that is a single point. Odd ones move each
            // coordinate by up to 12 × 0.25 = 3 either way.
            if (query % 2)
                hi += kpLinear::VectorFlt(coordinate(random), coordinate(random), coordinate(random)) * 0.25f;
            // The offset may be negative, so the corners are sorted per axis: lo.x = 1 with an
            // offset of -2 gives a box from -1 to 1.
            const BoundingBox box(PointFlt(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)),
                PointFlt(std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)));
            it.reset(box);
            const auto walked = kpTest::walkedLeaves(it);
            // A box has no direction of travel, yet the order is still checked: it must be the one
            // that getNodeOrdering gives for the x axis.
            EXPECT_EQ(walked,
                modelLeaves(*octree, Octree::getNodeOrdering(Vector::xAxis),
                    [&](const BoundingBox& node) { return node.intersects(box); }));
            // Every leaf holding a corner of the box is among them.
            std::vector<PointFlt> corners;
            for (int i = 0; i < 8; ++i)
                corners.push_back(box.getPoint(i));
            EXPECT_TRUE(missing(leavesHolding(*octree, corners), walked).empty());
        }
    }
}

// The two boxes are disjoint, so a leftover of the first walk would be likely to show in the
// second. The iterator is abandoned after one step, while leaves of the first query may still be
// pending, and reset takes only the box because the tree stays the one given at construction.
TEST(OctreeBBoxIntersectIt, StartsOverOnReset)
{
    const auto octree = octreeOf(pointSets()[0].points, 4);
    const BoundingBox first(PointFlt(-10, -10, -10), PointFlt(0, 0, 0));
    const BoundingBox second(PointFlt(2, 2, 2), PointFlt(8, 8, 8));
    kpGeom::OctreeBBoxIntersectIt fresh(*octree, second);
    kpGeom::OctreeBBoxIntersectIt it(*octree, first);
    ASSERT_TRUE(it.valid());
    it.next();
    it.reset(second);
    EXPECT_EQ(kpTest::walkedLeaves(it), kpTest::walkedLeaves(fresh));
    // A box that misses the root.
    it.reset(BoundingBox(PointFlt(100, 100, 100), PointFlt(101, 101, 101)));
    EXPECT_FALSE(it.valid());
    // An iterator without a leaf returns a cursor with a null node, and a further next leaves it
    // invalid.
    EXPECT_EQ(it.get().getNode(), nullptr);
    it.next();
    EXPECT_FALSE(it.valid());
}

TEST(OctreeRayIntersectIt, ReportsTheLeavesOnTheRayFrontToBack)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const auto octree = octreeOf(points, 4);
        kpGeom::OctreeRayIntersectIt it(*octree);
        EXPECT_FALSE(it.valid());
        std::mt19937 random(61);
        std::uniform_real_distribution<float> coordinate(-12, 12);
        // From -1 to 5, one step beyond the grid's 0 to 4 on each side, so rays also start outside
        // the points.
        std::uniform_int_distribution<int> gridCoordinate(-1, 5);
        std::uniform_int_distribution<int> component(-1, 1);
        for (int query = 0; query < 300; ++query) {
            // Half the rays start on the grid and run along axes or diagonals.
            const bool onGrid = query % 2;
            const PointFlt origin = onGrid
                ? PointFlt(float(gridCoordinate(random)), float(gridCoordinate(random)), float(gridCoordinate(random)))
                : PointFlt(coordinate(random), coordinate(random), coordinate(random));
            Vector direction = onGrid ? Vector(component(random), component(random), component(random))
                                      : Vector(coordinate(random), coordinate(random), coordinate(random));
            // On the grid all three components can be drawn as 0, on average once in 27 draws, and
            // a ray needs a direction.
            if (direction == Vector::zero)
                direction = Vector::zAxis;
            const kpGeom::Ray ray(origin, direction);
            it.reset(ray);
            const auto walked = kpTest::walkedLeaves(it);
            // The child order depends on the direction of each ray, so the model asks for it anew
            // for every query.
            EXPECT_EQ(walked, modelLeaves(*octree, Octree::getNodeOrdering(direction), [&](const BoundingBox& node) {
                return ray.intersects(node, 0.0f, largestFloat);
            }));
            // Every leaf holding a point of the ray ahead of the origin is among them, in order along the ray.
            std::vector<PointFlt> along;
            // The samples start one step past the origin and run to 40 times the direction, which
            // is not normalised here. Along an axis of the grid that is a point every 0.1 up to a
            // distance of 40, well past the grid's width of 4.
            for (int k = 1; k <= 400; ++k)
                along.push_back(PointFlt(Point(origin) + (0.1 * k) * direction));
            EXPECT_TRUE(missing(leavesHolding(*octree, along), walked).empty());
        }
    }
}

// In floating point 0 × inf is NaN, and every ordered comparison with NaN is false, so a box test
// that depends on such a comparison can lose the leaf. Only the presence of the leaf is checked,
// since the neighbours across the face may be reported too.
TEST(OctreeRayIntersectIt, KeepsTheLeavesOfARayInTheirFaces)
{
    // A ray along an axis through a leaf face lies in the faces of the leaves on both sides: 0 × inf.
    const auto octree = octreeOf(pointSets()[1].points, 4);
    kpGeom::OctreeRayIntersectIt it(*octree);
    for (const OctreeIterator& leaf : kpTest::allLeaves(octree->getRoot())) {
        const BoundingBox& box = leaf.getBox();
        const PointFlt centre = box.center();
        // The rays run within the minimum x face, along the edge where the maximum x and y faces
        // meet, and within the minimum z face. They start 100 units out, so each crosses the whole
        // tree, and one runs backwards to cover a negative component.
        for (const auto& [origin, direction] : {std::pair {PointFlt(box.min.x, centre.y, -100), Vector::zAxis},
                 std::pair {PointFlt(box.max.x, box.max.y, 100), -Vector::zAxis},
                 std::pair {PointFlt(centre.x, -100, box.min.z), Vector::yAxis}}) {
            it.reset(kpGeom::Ray(origin, direction));
            const auto walked = kpTest::walkedLeaves(it);
            EXPECT_NE(std::find(walked.begin(), walked.end(), leaf.getLeafIndex()), walked.end());
        }
    }
}

TEST(OctreeRayIntersectIt, LeavesBehindTheOriginAreNotReported)
{
    const auto octree = octreeOf(pointSets()[0].points, 4);
    const BoundingBox& root = octree->getBoundingBox();
    // Starting just beyond the maximum x face, pointing away.
    kpGeom::OctreeRayIntersectIt it(*octree, kpGeom::Ray(PointFlt(root.max.x + 1, 0, 0), Vector::xAxis));
    EXPECT_FALSE(it.valid());
    // The same origin with the direction reversed does hit, which shows that the miss above came
    // from the direction and not from the position.
    it.reset(kpGeom::Ray(PointFlt(root.max.x + 1, 0, 0), -Vector::xAxis));
    EXPECT_TRUE(it.valid());
}

// A frustum with its near face around `centre` and its far face `length` away along +z, four times as wide.
kpGeom::Frustum frustumAround(const Point& centre, double halfSize, double length)
{
    const double h = halfSize;
    const double H = 4 * halfSize;
    const Point c = centre;
    const Point f = centre + Vector(0, 0, length);
    // Near corners first, then the far ones in the same turning order. The frustum test relies on
    // this: corner 1 lies along x from corner 0 and corner 3 along y, and likewise 5 and 7 from 4.
    return kpGeom::Frustum({Point(c.x - h, c.y - h, c.z), Point(c.x + h, c.y - h, c.z), Point(c.x + h, c.y + h, c.z),
        Point(c.x - h, c.y + h, c.z), Point(f.x - H, f.y - H, f.z), Point(f.x + H, f.y - H, f.z),
        Point(f.x + H, f.y + H, f.z), Point(f.x - H, f.y + H, f.z)});
}

TEST(OctreeIntersectIt, ReportsTheLeavesThatMayMeetTheFrustum)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const auto octree = octreeOf(points, 4);
        kpGeom::OctreeIntersectIt it(*octree);
        std::mt19937 random(67);
        std::uniform_real_distribution<double> coordinate(-8, 8);
        for (int query = 0; query < 100; ++query) {
            // The half size lies between 0.5 and 2.5 and the length between 1 and 9, so the
            // frustum is never flat.
            const kpGeom::Frustum frustum =
                frustumAround(Point(coordinate(random), coordinate(random), coordinate(random)),
                    0.5 + std::abs(coordinate(random)) / 4, 1 + std::abs(coordinate(random)));
            it.reset(frustum);
            const auto walked = kpTest::walkedLeaves(it);
            EXPECT_EQ(walked,
                modelLeaves(*octree, Octree::getNodeOrdering(frustum.getVector()),
                    [&](const BoundingBox& node) { return kpGeom::intersects(node, frustum); }));
            // Every leaf holding a point inside the frustum is among them.
            std::vector<PointFlt> inside;
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j)
                    for (int k = 0; k <= 4; ++k) {
                        const auto& c = frustum.getCorners();
                        const double s = i / 4.0, t = j / 4.0, w = k / 4.0;
                        // s and t choose a place on the near face and the same place on the far
                        // face, and w goes from one to the other. With centre (0, 0, 0), half size
                        // 0.5 and length 2, s = 1, t = 0.5 and w = 0.5 blend x = 0.5 and x = 2
                        // into (1.25, 0, 1).
                        const Point nearPoint = c[0] + s * (c[1] - c[0]) + t * (c[3] - c[0]);
                        const Point farPoint = c[4] + s * (c[5] - c[4]) + t * (c[7] - c[4]);
                        inside.push_back(PointFlt(nearPoint + w * (farPoint - nearPoint)));
                    }
            EXPECT_TRUE(missing(leavesHolding(*octree, inside), walked).empty());
        }
    }
}

TEST(OctreeSphereIntersectIt, ReportsTheLeavesWithinTheRadius)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const auto octree = octreeOf(points, 4);
        kpGeom::OctreeSphereIntersectIt it(*octree);
        std::mt19937 random(71);
        std::uniform_int_distribution<int> coordinate(-2, 6);
        for (int query = 0; query < 200; ++query) {
            // The radius runs through 0, 1, 2 and 3, so every fourth sphere is a single point.
            // Whole-numbered centres and radii make boxes that just touch the sphere likely on the
            // grid, and touching counts as meeting.
            const kpGeom::Sphere sphere {
                Point(coordinate(random), coordinate(random), coordinate(random)), double(query % 4)};
            it.reset(sphere);
            const auto walked = kpTest::walkedLeaves(it);
            EXPECT_EQ(walked,
                modelLeaves(*octree, Octree::getNodeOrdering(Vector::xAxis),
                    [&](const BoundingBox& node) { return kpGeom::intersects(node, sphere); }));
            // Exactly the leaves whose box comes within the radius, whatever their ancestors.
            std::vector<int> near;
            for (const OctreeIterator& leaf : kpTest::allLeaves(octree->getRoot()))
                if (leaf.getBox().distance(PointFlt(sphere.centre)) <= sphere.radius)
                    near.push_back(leaf.getLeafIndex());
            // The walk order has been checked already, so a sorted copy serves here. `near` is not
            // sorted, so the comparison also needs leaf indices to rise when children are visited
            // in index order.
            std::vector<int> sorted = walked;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, near);
        }
    }
}

TEST(OctreeLeafIterator, ReportsEveryLeafOnceHighestChildFirst)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const auto octree = octreeOf(points, 4);
        kpGeom::OctreeLeafIterator it(*octree);
        const std::array<int, 8> descending = {7, 6, 5, 4, 3, 2, 1, 0};
        const auto expected = modelLeaves(*octree, descending, [](const BoundingBox&) { return true; });
        // An assertion rather than an expectation, because the range starting at begin() + 5 below
        // makes sense only if the list is complete.
        ASSERT_EQ(int(expected.size()), octree->getNumLeaves());
        // A copy taken halfway goes on by itself.
        for (int k = 0; k < 5; ++k)
            it.next();
        // Copied before the original is walked to its end. Equal results then show that the two
        // share no walking state.
        kpGeom::OctreeLeafIterator copy = it;
        auto walked = kpTest::walkedLeaves(it);
        EXPECT_EQ(walked, std::vector<int>(expected.begin() + 5, expected.end()));
        EXPECT_EQ(kpTest::walkedLeaves(copy), walked);
    }
}

// Two points fit in a leaf of 16, so the root is itself the leaf and the depth, which counts the
// root, is 1. The walks must still test that root: the sphere reaches only down to x = 49 and gets
// nothing.
TEST(OctreeIterators, AnOctreeThatIsOneLeaf)
{
    const std::vector<kpGeom::MeshVertex> points = {{0, 0, 0}, {1, 1, 1}};
    const auto octree = octreeOf(points, 16);
    ASSERT_EQ(octree->getDepth(), 1);
    kpGeom::OctreeLeafIterator leaves(*octree);
    ASSERT_TRUE(leaves.valid());
    EXPECT_EQ(leaves.get().getLeafIndex(), 0);
    leaves.next();
    EXPECT_FALSE(leaves.valid());
    kpGeom::OctreeBBoxIntersectIt box(*octree, BoundingBox(PointFlt(0.5f, 0.5f, 0.5f)));
    ASSERT_TRUE(box.valid());
    box.next();
    EXPECT_FALSE(box.valid());
    kpGeom::OctreeSphereIntersectIt sphere(*octree, kpGeom::Sphere {Point(50, 0, 0), 1});
    EXPECT_FALSE(sphere.valid());
}

TEST(QuadtreeIntersectIt, ReportsTheLeavesThatMeetTheBoxInPlan)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const kpGeom::Quadtree quadtree(int(points.size()), points.data(), BoundingBox(), 4);
        // Unlike the octree iterators here, this one starts without a tree, and each reset passes
        // the quadtree along with the box.
        kpGeom::QuadtreeIntersectIt it;
        EXPECT_FALSE(it.valid());
        std::mt19937 random(73);
        std::uniform_real_distribution<float> coordinate(-12, 12);
        for (int query = 0; query < 200; ++query) {
            // The box lies at z from 1000 to 1001, far above all the points, so leaves can be
            // reported only if z is ignored.
            const PointFlt lo(coordinate(random), coordinate(random), 1000);
            const BoundingBox box(
                lo, PointFlt(lo.x + std::abs(coordinate(random)) / 4, lo.y + std::abs(coordinate(random)) / 4, 1001));
            it.reset(quadtree, box);
            std::vector<kpGeom::QuadtreeIterator> expected;
            kpTest::collectLeaves(
                quadtree.getRoot(), std::array<int, 4> {0, 1, 2, 3},
                [&](const BoundingBox& node) { return box.intersects2D(node); }, expected);
            EXPECT_EQ(kpTest::walkedLeaves(it), kpTest::leafIndices(expected));
        }
        // The reverse case: z is within reach of the points but x and y are not, so nothing may be
        // reported.
        it.reset(quadtree, BoundingBox(PointFlt(50, 50, 0), PointFlt(60, 60, 0)));
        EXPECT_FALSE(it.valid());
    }
}

} // namespace
