/*
 * Compares KDTree with a plain scan over the same points, on point sets chosen to be hard to
 * split: flat, collinear, coincident, sorted and partly not finite. The tree stores indices and
 * gets the point array passed in on every insert and search, so an index must be inserted after
 * its point is in the array. Points go in by ascending index while searches run in between. A
 * second test inserts a large sorted set, where a badly balanced tree would take far too long.
 */
#include <kpMesh/KDTree.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::PointFlt;

struct PointSet {
    std::string name;
    std::vector<MeshVertex> points;
};

bool isFinite(const MeshVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

PointFlt pointOf(const MeshVertex& p)
{
    return PointFlt(p.x, p.y, p.z);
}

std::vector<PointSet> pointSets()
{
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<PointSet> sets;

    PointSet cloud {"random cloud", {}};
    for (int i = 0; i < 3000; ++i)
        cloud.points.push_back({unit(random), unit(random), unit(random)});
    sets.push_back(cloud);

    // With one y for the whole set, splitting on that axis separates nothing.
    PointSet flat {"flat", {}};
    for (int i = 0; i < 2000; ++i)
        flat.points.push_back({unit(random), 0.5f, unit(random)});
    sets.push_back(flat);

    PointSet collinear {"collinear", {}};
    for (int i = 0; i < 2000; ++i) {
        const float t = unit(random);
        collinear.points.push_back({3 * t, -t, 2 * t});
    }
    sets.push_back(collinear);

    // No plane can divide these 700 points, so a tree that insisted on splitting them would never
    // finish.
    sets.push_back({"coincident", std::vector<MeshVertex>(700, MeshVertex {1, 2, 3})});

    // Sorted along a curve, as the points of a polyline or of a mesh's rows come.
    PointSet helix {"sorted along a helix", {}};
    for (int i = 0; i < 3000; ++i)
        helix.points.push_back({std::cos(i * 0.01f), std::sin(i * 0.01f), i * 0.001f});
    sets.push_back(helix);

    // Integer coordinates, so that query faces pass exactly through points.
    PointSet grid {"sorted grid with duplicates", {}};
    // Makes 12 * 12 * 3 = 432 points. The three copies of a position have consecutive indices, and
    // a search must report them all.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            for (int copy = 0; copy < 3; ++copy)
                grid.points.push_back({float(x), float(y), float(x + y) / 2});
    sets.push_back(grid);

    PointSet bad {"with points that are not finite", {}};
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 500; ++i) {
        bad.points.push_back({unit(random), unit(random), unit(random)});
        // Adds 100 points with a NaN in x alone and, below, 56 with three infinities, mixed in
        // among the 500 good ones so that they fall in the middle of the insertions.
        if (i % 5 == 0)
            bad.points.push_back({nan, 0, 0});
        if (i % 9 == 0)
            bad.points.push_back({inf, inf, inf});
    }
    sets.push_back(bad);
    return sets;
}

std::vector<int> bruteForce(const std::vector<MeshVertex>& points, int count, const BoundingBox& box)
{
    std::vector<int> found;
    // Looks at the first `count` points only, which are those inserted so far. The result comes
    // out in ascending order, and points that aren't finite are left out whatever the box.
    for (int i = 0; i < count; ++i)
        if (isFinite(points[i]) && box.contains(pointOf(points[i])))
            found.push_back(i);
    return found;
}

std::vector<BoundingBox> queriesFor(const std::vector<MeshVertex>& points)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
    std::uniform_real_distribution<float> size(0, 0.5f);
    std::vector<BoundingBox> queries;
    for (int i = 0; i < 30; ++i)
        queries.push_back(BoundingBox(PointFlt(unit(random), unit(random), unit(random)), size(random)));
    // Boxes whose faces, or whose only point, pass through data points.
    for (std::size_t i = 0; i < points.size(); i += 1 + points.size() / 15) {
        // A box built around a NaN or an infinity would have no useful bounds.
        if (!isFinite(points[i]))
            continue;
        const PointFlt p = pointOf(points[i]);
        // A box of a single point still has to find that point, and the two boxes after it have
        // the point as their lowest and highest corner. Faces therefore count as inside.
        queries.push_back(BoundingBox(p));
        queries.push_back(BoundingBox(p, PointFlt(p.x + 1, p.y + 1, p.z + 1)));
        queries.push_back(BoundingBox(PointFlt(p.x - 2, p.y - 2, p.z - 2), p));
    }
    // Large enough to hold every finite point of the sets, so nothing may be missed and nothing
    // that isn't finite may turn up.
    queries.push_back(BoundingBox(PointFlt(-1e30f, -1e30f, -1e30f), PointFlt(1e30f, 1e30f, 1e30f)));
    return queries;
}

TEST(KDTree, AgreesWithBruteForceWhileGrowing)
{
    for (const auto& [name, points] : pointSets()) {
        SCOPED_TRACE(name);
        const std::vector<BoundingBox> queries = queriesFor(points);
        KDTree tree(int(points.size()));
        // Reused for one query after another, so `searchAll` has to replace the old contents, not
        // add to them.
        std::vector<int> found;
        // Searching at uneven moments catches points lost between the latest list and the trees.
        int next = 0;
        for (int stop : {1, 31, 32, 33, 100, 517, 1024, int(points.size())}) {
            stop = std::min(stop, int(points.size()));
            // `next` carries on from the previous stop, so an index is inserted once. In a set of
            // 432 points the stops from 517 on are cut to 432 and merely search again.
            for (; next < stop; ++next)
                tree.insert(points.data(), next);
            for (const BoundingBox& query : queries) {
                const std::vector<int> expected = bruteForce(points, next, query);
                tree.searchAll(points.data(), query, found);
                // Compares order as well as contents: the indices must come back ascending.
                ASSERT_EQ(found, expected);
                // `search` gives the lowest matching index, not just one that matches, or -1 when
                // the box is empty.
                EXPECT_EQ(tree.search(points.data(), query), expected.empty() ? -1 : expected.front());
            }
        }
    }
}

TEST(KDTree, StaysShallowOnSortedInput)
{
    // Welding points that come in sorted order, as a mesh merge does: search a box around each point and insert
    // it when the box is empty. A tree that degenerated into a list would make this quadratic.
    const int count = 200000;
    std::vector<MeshVertex> points;
    // 200 rows of 1000 points, one unit apart.
    for (int y = 0; y < count / 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            points.push_back({float(x), float(y), 0});
    std::vector<MeshVertex> kept;
    kept.reserve(count);
    KDTree tree(count);
    for (const MeshVertex& p : points) {
        // The box reaches 0.25 around a point while its neighbours are 1 away, so it must come
        // back empty each time and no point is skipped.
        if (tree.search(kept.data(), BoundingBox(pointOf(p), 0.25f)) >= 0)
            continue;
        kept.push_back(p);
        // The point is appended first, because the tree reads it from the array by its index.
        tree.insert(kept.data(), int(kept.size()) - 1);
    }
    ASSERT_EQ(int(kept.size()), count);
    // The step of 997 shifts the column by 3 from one sample to the next, so the samples don't
    // line up in one column.
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(tree.search(kept.data(), BoundingBox(pointOf(points[i]), 0.25f)), i);
}

} // namespace
