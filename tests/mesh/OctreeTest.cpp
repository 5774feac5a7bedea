/*
 * Tests point octrees and quadtrees, the triangles and lines listed per leaf, and the triangle
 * boxes that rule out triangles early in distance and ray searches. The tree tests walk cursors
 * down from the root, check the structure on the way, and compare box searches with a plain loop
 * over the points. The box tests list a generated mesh's triangles under the leaves, ask the
 * filters for bit masks, and justify each cleared bit by a separate computation. A filter may keep
 * too much, but must not drop a triangle that matters.
 */
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpMesh/Quadtree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::PointFlt;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

PointFlt pointOf(const MeshVertex& p)
{
    return PointFlt(p.x, p.y, p.z);
}

struct PointSet {
    std::string name;
    std::vector<MeshVertex> points;
};

// Points with a coordinate that is not finite are passed over as a whole, so the box stays invalid
// when no finite point exists. checkTree and queries both allow for that.
BoundingBox boxOf(const std::vector<MeshVertex>& points)
{
    BoundingBox box;
    for (const MeshVertex& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            box.extend(pointOf(p));
    return box;
}

// Decides which points a tree should hold: checkTree expects a point that fails this test in no
// leaf at all.
bool isFinite(const MeshVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The awkward inputs of a point tree, and two ordinary ones.
std::vector<PointSet> pointSets()
{
    // The fixed seed makes each run use the same points. The sets draw from this one generator in
    // turn, so a set inserted in the middle changes the random points of those after it.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<PointSet> sets;

    PointSet cloud {"random cloud", {}};
    for (int i = 0; i < 3000; ++i)
        cloud.points.push_back({10 * unit(random), 10 * unit(random), 10 * unit(random)});
    sets.push_back(cloud);

    PointSet flat {"flat", {}};
    for (int i = 0; i < 2000; ++i)
        flat.points.push_back({unit(random), unit(random), 0});
    sets.push_back(flat);

    PointSet collinear {"collinear", {}};
    for (int i = 0; i < 2000; ++i) {
        const float t = unit(random);
        collinear.points.push_back({t, 2 * t, -t});
    }
    sets.push_back(collinear);

    // No split can part equal points, so the build has to stop by its other limits although the
    // leaf stays over its size.
    sets.push_back({"coincident", std::vector<MeshVertex>(500, MeshVertex {3, -2, 5})});
    sets.push_back({"coincident at the origin", std::vector<MeshVertex>(100, MeshVertex {0, 0, 0})});

    // Integer coordinates in sorted order: many points lie exactly on the split planes.
    PointSet grid {"sorted grid", {}};
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 8; ++z)
                grid.points.push_back({float(x), float(y), float(z)});
    sets.push_back(grid);

    // Near one million, neighbouring floats lie 0.0625 apart, so a spread of 0.1 to either side
    // leaves at most five values each for x and z. Boxes soon become too narrow to split.
    PointSet far {"tiny spread far from the origin", {}};
    for (int i = 0; i < 500; ++i)
        far.points.push_back({1e6f + 1e-1f * unit(random), -1e6f, 1e6f + 1e-1f * unit(random)});
    sets.push_back(far);

    PointSet bad {"with points that are not finite", {}};
    // One coordinate at a time is bad and the others are 0, so a test of a single axis would miss
    // some of these points. Besides the 400 finite points there are 58 with NaN, 37 with +inf and
    // 31 with -inf.
    for (int i = 0; i < 400; ++i) {
        bad.points.push_back({unit(random), unit(random), unit(random)});
        if (i % 7 == 0)
            bad.points.push_back({nan, 0, 0});
        if (i % 11 == 0)
            bad.points.push_back({0, inf, 0});
        if (i % 13 == 0)
            bad.points.push_back({0, 0, -inf});
    }
    sets.push_back(bad);

    PointSet huge {"near the largest float", {}};
    for (int i = 0; i < 100; ++i)
        huge.points.push_back({3e38f * unit(random), -3.4e38f, 3.4e38f * unit(random)});
    sets.push_back(huge);

    // Enough points for the build to split the work over threads; clustered, so that the root's children differ
    // in size, and with a lump of coincident points.
    PointSet large {"large clustered cloud", {}};
    for (int i = 0; i < 70'000; ++i) {
        // A third of the points falls into a cluster a twentieth as wide as the rest.
        const float spread = i % 3 == 0 ? 0.05f : 1.0f;
        large.points.push_back({spread * unit(random) + 0.5f, spread * unit(random), spread * unit(random) - 0.25f});
    }
    // Forty equal points exceed the leaf sizes 1, 4 and 16 that the tests use with this set, so at
    // least one leaf must stay over its limit.
    large.points.insert(large.points.end(), 40, MeshVertex {0.5f, 0, -0.25f});
    sets.push_back(large);

    sets.push_back({"one point", {MeshVertex {1, 2, 3}}});
    sets.push_back({"no point", {}});
    sets.push_back({"only points that are not finite", {MeshVertex {nan, nan, nan}, MeshVertex {inf, 0, 0}}});
    return sets;
}

// A leaf as reached by a walk from the root, with its level (the root is level 1).
template <class Cursor> struct Leaf {
    Cursor cursor;
    int level;
};

// Walks the tree depth first and checks on the way that every inner node has all its children and that they tile
// it: along each split axis every child takes one side of one common split value that lies strictly inside.
template <class Tree, class Cursor = decltype(std::declval<Tree>().getRoot())>
std::vector<Leaf<Cursor>> leavesOf(const Tree& tree, int splitAxes)
{
    std::vector<Leaf<Cursor>> leaves;
    // A std::function, because the lambda has to call itself through the captured name.
    std::function<void(const Cursor&, int)> walk = [&](const Cursor& node, int level) {
        if (node.isLeaf()) {
            for (int k = 0; k < Cursor::numChildren; ++k) {
                Cursor child = node;
                // On a leaf, descend must refuse each child index.
                EXPECT_FALSE(child.descend(k));
            }
            leaves.push_back({node, level});
            return;
        }
        const BoundingBox& box = node.getBox();
        std::vector<Cursor> children;
        for (int k = 0; k < Cursor::numChildren; ++k) {
            // descend moves the cursor it is called on, so each child starts from a fresh copy of
            // the node.
            Cursor child = node;
            EXPECT_TRUE(child.descend(k)) << "an inner node lacks child " << k;
            children.push_back(child);
        }
        for (int axis = 0; axis < 3; ++axis) {
            // An axis that is not split, such as z in a quadtree, must pass from parent to child
            // unchanged.
            if (axis >= splitAxes) {
                for (const Cursor& child : children) {
                    EXPECT_EQ(child.getBox().min[axis], box.min[axis]);
                    EXPECT_EQ(child.getBox().max[axis], box.max[axis]);
                }
                continue;
            }
            // Child 0 takes the lower side on each split axis, so its upper bound is the split
            // value that the other children are compared with.
            const float split = children[0].getBox().max[axis];
            EXPECT_LT(box.min[axis], split);
            EXPECT_LT(split, box.max[axis]);
            for (int k = 0; k < Cursor::numChildren; ++k) {
                const BoundingBox& childBox = children[k].getBox();
                // Bit number axis of the child index selects the upper side: child 5, binary 101,
                // is upper in x, lower in y and upper in z.
                const bool upper = (k >> axis) & 1;
                EXPECT_EQ(childBox.min[axis], upper ? split : box.min[axis]);
                EXPECT_EQ(childBox.max[axis], upper ? box.max[axis] : split);
            }
        }
        // Visiting children in index order gives the leaves the order that checkTree compares with
        // the leaf numbers.
        for (const Cursor& child : children)
            walk(child, level + 1);
    };
    walk(tree.getRoot(), 1);
    return leaves;
}

// The checks that every point tree must pass, whatever its input.
template <class Tree>
void checkTree(
    const Tree& tree, const std::vector<MeshVertex>& points, const BoundingBox& given, int splitAxes, int maxDepth)
{
    const BoundingBox& root = tree.getBoundingBox();
    EXPECT_EQ(tree.getRoot().getBox(), root);
    // An invalid given box sets no demand on the root; a valid one must lie inside it.
    EXPECT_TRUE(root.contains(given) || !given.isValid());
    // Computed in double, since for the points near the largest float the difference of two bounds
    // can exceed the range of float.
    const double side = double(root.max.x) - root.min.x;
    EXPECT_GT(side, 0) << "the root is flat";
    for (int axis = 1; axis < 3; ++axis)
        EXPECT_NEAR(double(root.max[axis]) - root.min[axis], side, 1e-5 * side) << "the root is no cube";

    const auto leaves = leavesOf(tree, splitAxes);
    // The vectors below are sized by the leaves that the walk found, so a different count must
    // stop the check before leaf indices are used on them.
    ASSERT_EQ(int(leaves.size()), tree.getNumLeaves());
    int depth = 0;
    std::vector<int> seenLeaf(leaves.size(), 0);
    std::vector<int> seenPoint(points.size(), 0);
    for (const auto& leaf : leaves) {
        depth = std::max(depth, leaf.level);
        const int index = leaf.cursor.getLeafIndex();
        ASSERT_TRUE(index >= 0 && index < tree.getNumLeaves());
        // The address difference is the leaf's position in the walk, which must equal its own
        // index.
        EXPECT_EQ(index, &leaf - leaves.data()) << "leaves are numbered depth first, children in index order";
        ++seenLeaf[index];
        const int count = tree.numPoints(index);
        const int* list = tree.firstPoint(index);
        EXPECT_TRUE(std::is_sorted(list, list + count)) << "a leaf lists its points out of order";
        for (int i = 0; i < count; ++i) {
            // A point on a split plane lies in the closed boxes of several leaves. Counting here,
            // and asking for exactly one below, shows that just one of them lists it.
            ++seenPoint[list[i]];
            EXPECT_TRUE(leaf.cursor.getBox().contains(pointOf(points[list[i]])));
        }
        // More points than the leaf size only where splitting cannot part them.
        if (count > tree.getLeafSize() && leaf.level < maxDepth) {
            const BoundingBox& box = leaf.cursor.getBox();
            bool tooSmall = false;
            // The box counts as too small when it is at most two float steps wide along some split
            // axis, because hardly a value is left strictly between its bounds to split at.
            for (int axis = 0; axis < splitAxes; ++axis)
                tooSmall = tooSmall || std::nextafter(std::nextafter(box.min[axis], inf), inf) >= box.max[axis];
            EXPECT_TRUE(tooSmall) << "a leaf of " << count << " points was not split";
        }
    }
    EXPECT_EQ(depth, tree.getDepth());
    EXPECT_GE(tree.getDepth(), 1);
    EXPECT_TRUE(std::all_of(seenLeaf.begin(), seenLeaf.end(), [](int n) { return n == 1; }));
    // A finite point must be in exactly one leaf, and any other point in none.
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(seenPoint[i], isFinite(points[i]) ? 1 : 0) << "point " << i;
}

// The points in the leaves that a box walk reaches and that lie in the box.
template <class Tree>
std::vector<int> walkSearch(const Tree& tree, const std::vector<MeshVertex>& points, const BoundingBox& query,
    bool (BoundingBox::*meets)(const BoundingBox&) const, bool (*inside)(const BoundingBox&, const PointFlt&))
{
    using Cursor = decltype(tree.getRoot());
    std::vector<int> found;
    std::function<void(const Cursor&)> walk = [&](const Cursor& node) {
        // Skips the whole subtree. If the node boxes were too tight or this test too strict,
        // points would be lost here that bruteSearch still finds.
        if (!(query.*meets)(node.getBox()))
            return;
        if (node.isLeaf()) {
            const int leaf = node.getLeafIndex();
            // The leaf's box merely meets the query, so each of its points is still tested by
            // itself.
            for (int i = 0; i < tree.numPoints(leaf); ++i)
                if (inside(query, pointOf(points[tree.firstPoint(leaf)[i]])))
                    found.push_back(tree.firstPoint(leaf)[i]);
            return;
        }
        for (int k = 0; k < Cursor::numChildren; ++k) {
            Cursor child = node;
            // The result is not looked at: this node is no leaf, and leavesOf checks that inner
            // nodes have all their children.
            child.descend(k);
            walk(child);
        }
    };
    walk(tree.getRoot());
    // Points come out leaf by leaf, while bruteSearch returns rising indices, so the two lists
    // compare equal only after sorting.
    std::sort(found.begin(), found.end());
    return found;
}

bool inside3D(const BoundingBox& box, const PointFlt& p)
{
    return box.contains(p);
}

// Ignores z, to match the intersects2D that the quadtree search uses for its nodes. The bounds are
// inclusive, so a point on an edge counts.
bool inside2D(const BoundingBox& box, const PointFlt& p)
{
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y;
}

// The reference result: looks at each point without a tree and leaves out those that are not
// finite, as the trees must.
std::vector<int> bruteSearch(const std::vector<MeshVertex>& points, const BoundingBox& query,
    bool (*inside)(const BoundingBox&, const PointFlt&))
{
    std::vector<int> found;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (isFinite(points[i]) && inside(query, pointOf(points[i])))
            found.push_back(int(i));
    return found;
}

// Query boxes of random size around random places, and degenerate ones whose faces pass through data points.
std::vector<BoundingBox> queries(const std::vector<MeshVertex>& points, const BoundingBox& box)
{
    std::mt19937 random(11);
    std::vector<BoundingBox> result;
    // Without finite points there is no extent to scale by, so a single box at the origin has to
    // do; the searches must then find nothing.
    if (!box.isValid())
        return {BoundingBox(PointFlt(0, 0, 0), 1.0f)};
    const kpLinear::VectorFlt extent = box.max - box.min;
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 40; ++i) {
        const PointFlt centre(box.min.x + extent.x * unit(random), box.min.y + extent.y * unit(random),
            box.min.z + extent.z * unit(random));
        result.push_back(BoundingBox(centre, 0.3f * unit(random) * std::max({extent.x, extent.y, extent.z})));
    }
    // Steps through the points so that about twenty of them are taken: 3000 points give a step of
    // 151 and the indices 0, 151, up to 2869. Each box shrinks to one point, which the inclusive
    // tests must still find.
    for (std::size_t i = 0; i < points.size() && result.size() < 60; i += 1 + points.size() / 20)
        if (isFinite(points[i]))
            result.push_back(BoundingBox(pointOf(points[i])));
    result.push_back(box);
    return result;
}

TEST(Octree, TilesItsRootAndAgreesWithBruteForce)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const BoundingBox box = boxOf(points);
        // Leaf size 1 drives the build as deep as it will go, while 16 leaves several points to a
        // leaf, whose order checkTree then examines.
        for (int leafSize : {1, 16}) {
            SCOPED_TRACE(leafSize);
            const Octree octree(int(points.size()), points.data(), box, true, leafSize);
            checkTree(octree, points, box, 3, Octree::maxDepth);
            for (const BoundingBox& query : queries(points, box))
                EXPECT_EQ(walkSearch(octree, points, query, &BoundingBox::intersects, inside3D),
                    bruteSearch(points, query, inside3D));
        }
    }
}

TEST(Octree, HoldsPointsOutsideTheGivenBox)
{
    const std::vector<MeshVertex> points = {{0, 0, 0}, {5, 5, 5}, {-3, 1, 2}};
    // Once no usable box and once a small one at the origin that leaves (5, 5, 5) outside. The
    // root must grow to hold the points in both cases.
    for (const BoundingBox& given : {BoundingBox(), BoundingBox(PointFlt(0, 0, 0), 1.0f)}) {
        const Octree octree(int(points.size()), points.data(), given, true, 1);
        checkTree(octree, points, given, 3, Octree::maxDepth);
    }
}

TEST(Octree, WithoutKeptPointsHasTheSameStructure)
{
    const auto sets = pointSets();
    const std::vector<MeshVertex>& points = sets[0].points;
    const Octree kept(int(points.size()), points.data(), boxOf(points), true, 8);
    const Octree bare(int(points.size()), points.data(), boxOf(points), false, 8);
    EXPECT_EQ(bare.getNumLeaves(), kept.getNumLeaves());
    EXPECT_EQ(bare.getDepth(), kept.getDepth());
    const auto keptLeaves = leavesOf(kept, 3);
    const auto bareLeaves = leavesOf(bare, 3);
    ASSERT_EQ(keptLeaves.size(), bareLeaves.size());
    for (std::size_t i = 0; i < keptLeaves.size(); ++i) {
        EXPECT_EQ(bareLeaves[i].cursor.getBox(), keptLeaves[i].cursor.getBox());
        // The leaves are still there with the same boxes, but they report no points.
        EXPECT_EQ(bare.numPoints(bareLeaves[i].cursor.getLeafIndex()), 0);
    }
}

TEST(Octree, RefusesBadArguments)
{
    const MeshVertex point {0, 0, 0};
    // Each of these calls has one wrong argument and is otherwise valid, so the exception can be
    // put down to it: a negative count, a null array for one point, a leaf size of 0.
    EXPECT_THROW(Octree(-1, &point, BoundingBox(), true, 16), std::invalid_argument);
    EXPECT_THROW(Octree(1, nullptr, BoundingBox(), true, 16), std::invalid_argument);
    EXPECT_THROW(Octree(1, &point, BoundingBox(), true, 0), std::invalid_argument);
}

TEST(Octree, DefaultCursorHasNoNodeAndContainsNoBox)
{
    OctreeIterator cursor;
    EXPECT_FALSE(cursor.isLeaf());
    EXPECT_FALSE(cursor.descend(0));
    EXPECT_FALSE(cursor.getBox().contains(BoundingBox(PointFlt(0, 0, 0), 1.0f)));
    // A box of zeros would contain this single point at the origin, so the cursor's box has to be
    // truly empty.
    EXPECT_FALSE(cursor.getBox().contains(BoundingBox(PointFlt(0, 0, 0))));
}

// Follows a line through the cube [-1, 1]³ in fine steps and records the octants it passes, in order.
std::vector<int> octantsAlong(const kpLinear::Point& origin, const kpLinear::Vector& direction)
{
    std::vector<int> passed;
    // The line parameter runs from -4 to 4 in steps of 0.002.
    for (int step = -2000; step <= 2000; ++step) {
        const kpLinear::Point p = origin + (step / 500.0) * direction;
        // A point on a coordinate plane belongs to no single octant, so it is skipped along with
        // points outside the cube.
        if (std::abs(p.x) >= 1 || std::abs(p.y) >= 1 || std::abs(p.z) >= 1 || p.x == 0 || p.y == 0 || p.z == 0)
            continue;
        // Uses the numbering of the tree's children, with bit 1 for x, 2 for y and 4 for z: (0.5,
        // -0.5, 0.5) lies in octant 1 + 4 = 5.
        const int octant = (p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0);
        if (passed.empty() || passed.back() != octant)
            passed.push_back(octant);
    }
    return passed;
}

TEST(Octree, NodeOrderingIsFrontToBack)
{
    std::mt19937 random(3);
    std::normal_distribution<double> normal;
    // Directions with zero components come first, since random ones practically never have any.
    std::vector<kpLinear::Vector> directions = {
        kpLinear::Vector::xAxis, -kpLinear::Vector::yAxis, kpLinear::Vector(1, 1, 0), kpLinear::Vector(-1, 2, -3)};
    for (int i = 0; i < 60; ++i)
        directions.push_back(kpLinear::Vector(normal(random), normal(random), normal(random)));
    for (const kpLinear::Vector& direction : directions) {
        const std::array<int, 8> order = Octree::getNodeOrdering(direction);
        // The inverse of order: position[k] tells at which place octant k is visited.
        std::array<int, 8> position;
        for (int i = 0; i < 8; ++i)
            position[order[i]] = i;
        std::vector<int> sorted(order.begin(), order.end());
        std::sort(sorted.begin(), sorted.end());
        // Stops unless the order is a permutation, because otherwise some entries of position
        // would never have been set.
        ASSERT_EQ(sorted, (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7}));
        for (int line = 0; line < 10; ++line) {
            // Most of these origins lie inside the cube. One outside does no harm, as octantsAlong
            // records just the part of the line within the cube.
            const kpLinear::Point origin(0.9 * normal(random) / 3, 0.9 * normal(random) / 3, 0.9 * normal(random) / 3);
            const std::vector<int> passed = octantsAlong(origin, direction);
            // Comparing neighbours is enough: if each octant comes before the next one on the
            // line, the whole path is in order.
            for (std::size_t i = 1; i < passed.size(); ++i)
                EXPECT_LT(position[passed[i - 1]], position[passed[i]]);
        }
    }
    // A direction of zero or with a NaN has no front, and the plain index order is expected for
    // it.
    for (const kpLinear::Vector& unusable : {kpLinear::Vector::zero, kpLinear::Vector(std::nan(""), 1, 0)})
        EXPECT_EQ(Octree::getNodeOrdering(unusable), (std::array<int, 8> {0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Quadtree, TilesItsRootAndAgreesWithBruteForce)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const BoundingBox box = boxOf(points);
        const Quadtree quadtree(int(points.size()), points.data(), box, 4);
        checkTree(quadtree, points, box, 2, Quadtree::maxDepth);
        // The boxes and points differ in z as well, but both searches ignore that axis and must
        // agree on x and y alone.
        for (const BoundingBox& query : queries(points, box))
            EXPECT_EQ(walkSearch(quadtree, points, query, &BoundingBox::intersects2D, inside2D),
                bruteSearch(points, query, inside2D));
    }
}

TEST(OctreeLeafItems, ListTheItemsOfEachLeaf)
{
    // (leaf, item) pairs: leaf 1 stays empty.
    const int pairs[] = {0, 4, 2, 1, 0, 7, 2, 3};
    ArrayOfSets sets;
    // Groups four pairs into three sets by their first number: leaf 0 gets 4 and 7, leaf 2 gets 1
    // and 3, and nothing names leaf 1.
    sets.assignFromPairs(3, 4, pairs);
    OctreeTris tris(sets);
    OctreeLines lines(sets);
    for (const auto& [leaf, expected] :
        std::vector<std::pair<int, std::vector<int>>> {{0, {4, 7}}, {1, {}}, {2, {1, 3}}}) {
        EXPECT_EQ(std::vector<int>(tris.firstTri(leaf), tris.firstTri(leaf) + tris.numTris(leaf)), expected);
        EXPECT_EQ(std::vector<int>(lines.firstLine(leaf), lines.firstLine(leaf) + lines.numLines(leaf)), expected);
    }
    OctreeTris empty;
    empty.swap(tris);
    EXPECT_EQ(tris.getNumLeaves(), 0);
    EXPECT_EQ(empty.getNumLeaves(), 3);
}

// A soup of small triangles around the unit cube, with awkward ones among them: one far larger than a leaf, a
// flat one, one collapsed to a point, and one with a corner that is not a number.
CompactMesh awkwardSoup()
{
    std::mt19937 random(97);
    std::uniform_real_distribution<float> coordinate(0, 1);
    std::uniform_real_distribution<float> offset(-0.05f, 0.05f);
    CompactMesh mesh;
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
    // Gives each triangle three vertices of its own, so triangle t has the corners 3t, 3t + 1 and
    // 3t + 2, and nothing is shared.
    const auto add = [&](MeshVertex a, MeshVertex b, MeshVertex c) {
        const int first = int(vertices.size());
        vertices.insert(vertices.end(), {a, b, c});
        triangles.push_back({first, first + 1, first + 2});
    };
    for (int i = 0; i < 400; ++i) {
        const MeshVertex a {coordinate(random), coordinate(random), coordinate(random)};
        add(a, {a.x + offset(random), a.y + offset(random), a.z + offset(random)},
            {a.x + offset(random), a.y + offset(random), a.z + offset(random)});
    }
    // The four awkward triangles get the numbers 400 to 403. The one with the NaN corner must stay
    // last, because listEverywhere singles out the last triangle.
    add({-3, -3, 0.5f}, {4, -3, 0.5f}, {0.5f, 4, 0.5f});
    add({0.2f, 0.2f, 0.25f}, {0.3f, 0.2f, 0.25f}, {0.2f, 0.3f, 0.25f});
    add({0.6f, 0.6f, 0.6f}, {0.6f, 0.6f, 0.6f}, {0.6f, 0.6f, 0.6f});
    add({0.4f, 0.4f, 0.4f}, {nan, 0.4f, 0.4f}, {0.45f, 0.4f, 0.45f});
    mesh.resizeVertexArray(int(vertices.size()));
    std::copy(vertices.begin(), vertices.end(), mesh.getVertices());
    mesh.resizeTriangleArray(int(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), mesh.getTriangles());
    return mesh;
}

// Every triangle listed under every leaf that its float box meets, as the partition of the mesh core lists them
// (a superset of what it lists, which changes nothing here).
OctreeTris listEverywhere(const Octree& octree, const CompactMesh& mesh, std::vector<OctreeIterator>& leaves)
{
    leaves.clear();
    // An explicit stack takes the place of recursion. It yields the leaves in another order than
    // their numbers, hence the sort after the loop.
    std::vector<OctreeIterator> stack {octree.getRoot()};
    while (!stack.empty()) {
        OctreeIterator node = stack.back();
        stack.pop_back();
        if (node.isLeaf()) {
            leaves.push_back(node);
            continue;
        }
        for (int child = 0; child < 8; ++child) {
            OctreeIterator cursor = node;
            cursor.descend(child);
            stack.push_back(cursor);
        }
    }
    std::sort(leaves.begin(), leaves.end(),
        [](const OctreeIterator& a, const OctreeIterator& b) { return a.getLeafIndex() < b.getLeafIndex(); });
    // A flat list of leaf and triangle in turn, the form that assignFromPairs takes; the number of
    // pairs is therefore half its size.
    std::vector<int> pairs;
    for (const OctreeIterator& leaf : leaves)
        for (int t = 0; t < mesh.getNumTriangles(); ++t) {
            BoundingBox box;
            for (int k = 0; k < 3; ++k)
                box.extend(pointOf(mesh.getVertices()[mesh.getTriangles()[t][k]]));
            // The last triangle has the NaN corner and goes under each leaf whatever its box, so
            // no leaf's list is empty and the filters meet such a triangle everywhere.
            if (box.intersects(leaf.getBox()) || t == mesh.getNumTriangles() - 1)
                pairs.insert(pairs.end(), {leaf.getLeafIndex(), t});
        }
    ArrayOfSets sets;
    sets.assignFromPairs(octree.getNumLeaves(), int(pairs.size() / 2), pairs.data());
    return OctreeTris(std::move(sets));
}

// The awkward soup in an octree of leaves of up to 8 points, its triangles listed by `listEverywhere`.
struct ListedSoup {
    // The order of these members matters, since they are initialized from top to bottom: the
    // octree reads the mesh, and tris reads both. listEverywhere also fills leaves while tris is
    // being made, so leaves must already exist by then.
    CompactMesh mesh = awkwardSoup();
    Octree octree {mesh.getNumVertices(), mesh.getVertices(), BoundingBox(), false, 8};
    std::vector<OctreeIterator> leaves;
    OctreeTris tris = listEverywhere(octree, mesh, leaves);
};

// The float box of a triangle's corners, as the searches form it; invalid when a corner is not a number.
BoundingBox triangleBox(const CompactMesh& mesh, int t)
{
    BoundingBox box;
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = mesh.getVertices()[mesh.getTriangles()[t][k]];
        // Returns at once, so that a box around the other corners is never taken for the
        // triangle's own.
        if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z))
            return BoundingBox();
        box.extend(pointOf(v));
    }
    return box;
}

// Whether the line from `origin` along `direction` passes within `slack` of the box, in double.
bool rayNearBox(const kpLinear::Point& origin, const kpLinear::Vector& direction, const BoundingBox& box, double slack)
{
    // Intersects the stretches of the line that lie between each pair of opposite faces. The
    // stretch starts out unbounded on both sides, so a box behind the origin counts as well.
    double entry = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double low = double(box.min[axis]) - slack - origin[axis];
        const double high = double(box.max[axis]) + slack - origin[axis];
        // A line parallel to these faces has no crossing to divide for: it misses the box if the
        // origin lies outside the two faces, and otherwise the axis sets no limit.
        if (direction[axis] == 0) {
            if (low > 0 || high < 0)
                return false;
            continue;
        }
        const double t0 = low / direction[axis];
        const double t1 = high / direction[axis];
        // With the box 0 to 1 and no slack, an origin x of -1 and direction 1 give 1 to 2, and an
        // origin y of 0.5 and direction 0.25 give -2 to 2. The common stretch is 1 to 2, so these
        // axes allow a hit.
        entry = std::max(entry, std::min(t0, t1));
        exit = std::min(exit, std::max(t0, t1));
    }
    return entry <= exit;
}

TEST(OctreeTriBoxes, LeaveOutOnlyTrianglesThatAreFartherOrMissed)
{
    const ListedSoup soup;
    const auto& [mesh, octree, leaves, tris] = soup;
    const OctreeTriBoxes* boxes = tris.triangleBoxes(mesh);
    ASSERT_NE(boxes, nullptr);
    CompactMesh other = mesh;
    // The copy has equal contents and still gets no boxes: they belong to the mesh object they
    // were first asked for.
    EXPECT_EQ(tris.triangleBoxes(other), nullptr);

    std::mt19937 random(101);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    std::uniform_real_distribution<double> direction(-1, 1);
    int nearerLeftOut = 0;
    int raysLeftOut = 0;
    for (int query = 0; query < 60; ++query) {
        kpLinear::Point p(coordinate(random), coordinate(random), coordinate(random));
        // Some points lie on a corner, on the bounds of boxes.
        if (query % 6 == 1)
            p = mesh.getVertices()[query % mesh.getNumVertices()].asPoint();
        // Some rays run along an axis, through the faces of the boxes, or nearly so; some start far away.
        kpLinear::Vector d(direction(random), direction(random), direction(random));
        // Two components of such a direction are exactly zero, which puts the slopes to the test.
        if (query % 4 == 0)
            d = kpLinear::Vector(0, 0, query % 8 == 0 ? 1 : -1);
        // Tiny components beside a 1 give very large slopes, where rounding weighs most.
        if (query % 4 == 3)
            d = kpLinear::Vector(query % 8 == 3 ? 1e-7 : -3e-4, 1, query % 3 == 0 ? -2e-5 : 0);
        if (query % 5 == 2)
            p = p - 2000.0 * d;
        const double distance2 = query % 5 == 0 ? 0.0 : 0.02 * (query % 7);
        for (const OctreeIterator& node : leaves) {
            const OctreeTriBoxes::Leaf leaf = boxes->leaf(node);
            ASSERT_NE(leaf.rows, nullptr);
            const std::span<const int> listed = tris.triangles(node.getLeafIndex());
            ASSERT_EQ(leaf.count, int(listed.size()));
            const OctreeTriBoxes::FramePoint inFrame = OctreeTriBoxes::inFrame(leaf, p);
            OctreeTriBoxes::RaySlopes slopes;
            OctreeTriBoxes::setSlopes(slopes, d);
            const OctreeTriBoxes::FrameRay ray = OctreeTriBoxes::inFrame(leaf, PointFlt(p), slopes);
            // A filter answers with one 64-bit mask, so a leaf is worked through in blocks of at
            // most 64. Bit i of a mask stands for listed[first + i]; a leaf of 100 triangles takes
            // blocks of 64 and 36.
            for (int first = 0; first < leaf.count; first += 64) {
                const int count = std::min(64, leaf.count - first);
                const std::uint64_t nearer = OctreeTriBoxes::mayBeNearer(leaf, inFrame, distance2, first, count);
                const std::uint64_t hit = OctreeTriBoxes::mayBeHit(leaf, slopes, ray, first, count);
                // No bit may be set beyond the block's last triangle. The shift is done in two
                // parts because a full block would otherwise shift by 64, which is undefined for a
                // 64-bit value.
                EXPECT_EQ(nearer >> (count - 1) >> 1, 0u);
                // A box just within the bound is kept.
                const BoundingBox firstBox = triangleBox(mesh, listed[first]);
                if (firstBox.isValid()) {
                    // One double step above the true squared distance is the tightest bound that
                    // this box still lies under, so bit 0 must be set.
                    const double justBeyond =
                        std::nextafter(firstBox.distance2(PointFlt(p)), std::numeric_limits<double>::infinity());
                    EXPECT_EQ(OctreeTriBoxes::mayBeNearer(leaf, inFrame, justBeyond, first, count) & 1, 1u);
                }
                for (int i = 0; i < count; ++i) {
                    const int t = listed[first + i];
                    const BoundingBox box = triangleBox(mesh, t);
                    // A corner that is not a number makes neither a hit nor a nearest point, whatever the box.
                    if (!box.isValid())
                        continue;
                    // Checked in one direction only: a cleared bit must be right, while a set bit
                    // merely costs a closer look later.
                    if (!((nearer >> i) & 1)) {
                        ++nearerLeftOut;
                        EXPECT_GE(box.distance2(PointFlt(p)), distance2) << "triangle " << t;
                    }
                    if (!((hit >> i) & 1)) {
                        ++raysLeftOut;
                        // The box is grown by 1e-6 for this check, so the filter must also keep
                        // boxes that the line misses by less than that. The origin is rounded to
                        // float, as it was for the filter.
                        EXPECT_FALSE(rayNearBox(kpLinear::Point(PointFlt(p)), d, box, 1e-6)) << "triangle " << t;
                    }
                }
            }
        }
    }
    // The filters do reject: most triangles lie far from most points and rays.
    EXPECT_GT(nearerLeftOut, 0);
    EXPECT_GT(raysLeftOut, 0);
}

TEST(OctreeTriBoxes, PassEveryBoxThatARayTouches)
{
    // Rays that only graze a box, through one of its corners, from near and from far, along every kind of
    // direction: the filter must keep each box, however its bounds and the ray's slopes round.
    const ListedSoup soup;
    const auto& [mesh, octree, leaves, tris] = soup;
    const OctreeTriBoxes* boxes = tris.triangleBoxes(mesh);
    ASSERT_NE(boxes, nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    const kpLinear::Vector slants[] = {kpLinear::Vector(1, 0, 0), kpLinear::Vector(0, -1, 0),
        kpLinear::Vector(1e-7, 1, -3e-5), kpLinear::Vector(-1, 1, 1), kpLinear::Vector(2e-4, -1e-4, 1)};
    int rays = 0;
    for (const OctreeIterator& node : leaves) {
        const OctreeTriBoxes::Leaf leaf = boxes->leaf(node);
        const std::span<const int> listed = tris.triangles(node.getLeafIndex());
        for (int i = 0; i < leaf.count; ++i) {
            const BoundingBox box = triangleBox(mesh, listed[i]);
            if (!box.isValid())
                continue;
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner choose between the lower bounds at 0 to 2 and the upper
                // ones at 3 to 5. Corner 5 takes box[3], box[1] and box[5].
                const kpLinear::Point at(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]);
                // Odd corners get a random direction and even ones a fixed slant. Adding i to the
                // index pairs the corners with other slants from one triangle to the next.
                kpLinear::Vector d = corner % 2 ? kpLinear::Vector(unit(random), unit(random), unit(random))
                                                : slants[(corner / 2 + i) % std::size(slants)];
                const double away = corner < 4 ? 0.5 : 3e3;
                // Rounding to float moves the origin off the line through the corner, and from
                // 3000 lengths away by a good deal. The direction is therefore taken anew from the
                // rounded origin.
                const PointFlt origin(at - away * d);
                // The direction from the rounded origin through the corner itself.
                d = at - kpLinear::Point(origin);
                OctreeTriBoxes::RaySlopes slopes;
                OctreeTriBoxes::setSlopes(slopes, d);
                const OctreeTriBoxes::FrameRay ray = OctreeTriBoxes::inFrame(leaf, origin, slopes);
                // The start of the block that holds triangle i: for i = 70 it is 64, and the
                // triangle's answer is bit 6.
                const int first = i - i % 64;
                const std::uint64_t hit =
                    OctreeTriBoxes::mayBeHit(leaf, slopes, ray, first, std::min(64, leaf.count - first));
                EXPECT_EQ((hit >> (i - first)) & 1, 1u) << "triangle " << listed[i] << ", corner " << corner;
                ++rays;
            }
        }
    }
    // Shows that a fair number of rays was tested, so the test cannot pass by skipping its boxes.
    EXPECT_GT(rays, 1000);
}

TEST(OctreeTriBoxes, CoordinateThatIsNotANumberLeavesItsAxisUnjudged)
{
    // Along the axis of a coordinate that is not a number no box lies apart from the point; the other two axes
    // still keep the boxes that lie within the bound across them, and only those are left out.
    const ListedSoup soup;
    const auto& [mesh, octree, leaves, tris] = soup;
    const OctreeTriBoxes* boxes = tris.triangleBoxes(mesh);
    ASSERT_NE(boxes, nullptr);
    std::mt19937 random(103);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    const double distance2 = 0.02;
    int leftOut = 0;
    for (int query = 0; query < 12; ++query) {
        const int axis = query % 3;
        kpLinear::Point p(coordinate(random), coordinate(random), coordinate(random));
        // The three axes take turns, so each of them is the unknown one in four of the twelve
        // queries.
        p[axis] = std::numeric_limits<double>::quiet_NaN();
        for (const OctreeIterator& node : leaves) {
            const OctreeTriBoxes::Leaf leaf = boxes->leaf(node);
            const std::span<const int> listed = tris.triangles(node.getLeafIndex());
            const OctreeTriBoxes::FramePoint inFrame = OctreeTriBoxes::inFrame(leaf, p);
            for (int first = 0; first < leaf.count; first += 64) {
                const int count = std::min(64, leaf.count - first);
                const std::uint64_t nearer = OctreeTriBoxes::mayBeNearer(leaf, inFrame, distance2, first, count);
                for (int i = 0; i < count; ++i) {
                    const BoundingBox box = triangleBox(mesh, listed[first + i]);
                    if (!box.isValid())
                        continue;
                    // The squared distance from the point to the box across the two known axes.
                    double across2 = 0;
                    for (int other = 0; other < 3; ++other) {
                        if (other == axis)
                            continue;
                        // Zero when the coordinate lies within the box. For bounds 0.2 to 0.3 and
                        // a coordinate of 0.5 the gap is 0.2, whose square 0.04 already exceeds
                        // the bound of 0.02.
                        const double gap =
                            std::max({double(box.min[other]) - p[other], p[other] - double(box.max[other]), 0.0});
                        across2 += gap * gap;
                    }
                    if ((nearer >> i) & 1)
                        continue;
                    ++leftOut;
                    // A triangle may be left out only if the known axes alone put it at or beyond
                    // the bound; the NaN must not count against it.
                    EXPECT_GE(across2, distance2) << "query " << query << ", triangle " << listed[first + i];
                }
            }
        }
    }
    EXPECT_GT(leftOut, 0);
}

TEST(OctreeTriBoxes, AreDroppedWithTheListsTheyWereMadeFor)
{
    ListedSoup soup;
    auto& [mesh, octree, leaves, tris] = soup;
    const OctreeTriBoxes* boxes = tris.triangleBoxes(mesh);
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->leaf(leaves.front()).count, tris.numTris(leaves.front().getLeafIndex()));
    OctreeTris empty;
    empty.swap(tris);
    EXPECT_EQ(tris.getNumLeaves(), 0);
    // The boxes are asked for again from the new owner of the lists; the pointer obtained before
    // the swap is not used any more.
    const OctreeTriBoxes* moved = empty.triangleBoxes(mesh);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->leaf(leaves.front()).count, empty.numTris(leaves.front().getLeafIndex()));
    // A copy has to answer for the mesh as well, with the same number of listed elements.
    const OctreeTris copy = empty;
    EXPECT_EQ(copy.sets().numElements(), empty.sets().numElements());
    ASSERT_NE(copy.triangleBoxes(mesh), nullptr);
}

TEST(OctreeTriBoxes, MadeWholeWithTheOctreeAsLeafByLeaf)
{
    // Leaves of every size, from the 400 small triangles to the ones that cross the whole soup.
    const CompactMesh mesh = awkwardSoup();
    const Octree octree(mesh.getNumVertices(), mesh.getVertices(), BoundingBox(), false, 4);
    std::vector<OctreeIterator> leaves;
    const OctreeTris whole = listEverywhere(octree, mesh, leaves);
    // Copied before boxes are asked for, so both start from the same lists and each makes its own
    // boxes.
    const OctreeTris byLeaf = whole;
    // This call is given the octree as well, the one below just the mesh; the results must not
    // differ.
    const OctreeTriBoxes* all = whole.triangleBoxes(mesh, octree);
    const OctreeTriBoxes* some = byLeaf.triangleBoxes(mesh);
    ASSERT_NE(all, nullptr);
    ASSERT_NE(some, nullptr);
    // Each leaf is read back after all of them are written, so a block that runs into the next one shows.
    for (const OctreeIterator& node : leaves) {
        const OctreeTriBoxes::Leaf leaf = all->leaf(node);
        const OctreeTriBoxes::Leaf alone = some->leaf(node);
        const std::span<const int> listed = whole.triangles(node.getLeafIndex());
        ASSERT_NE(leaf.rows, nullptr);
        ASSERT_EQ(leaf.count, int(listed.size()));
        EXPECT_EQ(all->listsNone(node.getLeafIndex()), listed.empty());
        // A leaf's bounds lie in six rows that start stride entries apart. Each side is read with
        // its own stride and just the first count entries are compared, so the two layouts may
        // differ in what follows them.
        for (int row = 0; row < 6; ++row)
            EXPECT_TRUE(std::equal(leaf.rows + row * leaf.stride, leaf.rows + row * leaf.stride + leaf.count,
                alone.rows + row * alone.stride))
                << "leaf " << node.getLeafIndex() << " row " << row;
        for (int i = 0; i < leaf.count; ++i) {
            // Entry i must describe the same triangle as bit i of the masks, with its corners in
            // the mesh's order.
            EXPECT_EQ(leaf.listed[i].triangle, listed[i]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(leaf.listed[i].corners[k], mesh.getTriangles()[listed[i]][k]);
        }
    }
}

} // namespace
