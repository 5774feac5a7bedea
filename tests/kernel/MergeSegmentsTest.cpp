/*
 * Checks how loose segments are joined end to end into polylines, first on a table of small cases,
 * then against a slow search on random input. The polylines are turned into plain chains of
 * points, so order and direction of the vertices count in each comparison. The slow search spells
 * out the rules: which ends may meet, which segment is taken first, when a copy is dropped and
 * when a chain closes. A change to these rules in the merger has to be repeated there and in the
 * table.
 */
#include <kpGeom/kernel/MergeSegments.h>
#include <kpMesh/BoundingBox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

using kpLinear::PointFlt;
using Chain = std::vector<PointFlt>;

std::vector<Chain> merged(const std::deque<kpGeom::Segment>& segments, float tol)
{
    kp::vector<kp::Reference<kpGeom::Polyline>> out;
    kpGeom::MergeSegments()(out, segments, tol);
    std::vector<Chain> chains;
    for (const kp::Reference<kpGeom::Polyline>& polyline : out) {
        Chain chain;
        for (int i = 0; i < polyline->getNumVertices(); ++i) {
            // Each vertex parameter must equal its index. EXPECT is used because gtest's ASSERT
            // macros need a function that returns void.
            EXPECT_EQ(polyline->getVertex(i).param, i);
            chain.push_back(PointFlt(polyline->getVertex(i).point));
        }
        chains.push_back(chain);
    }
    return chains;
}

// The bound on the squared distance between two ends that join. Below a tolerance of 2 the first
// term is the larger: 0.1 gives 0.2. Above it the square is: 3 gives 9, a distance of 3. For -1
// the bound is still 1, so the box test has to refuse the join.
float joinBound2(float tol)
{
    return std::max(2 * tol, tol * tol);
}

// Both conditions are needed. With tolerance 0.1, a gap of 0.2 along x has a square of 0.04, under
// the bound of 0.2, but lies outside the cube. With tolerance 3, an offset of (2.5, 2.5, 0) is
// inside the cube, but its square of 12.5 exceeds 9.
bool joins(const PointFlt& a, const PointFlt& b, float tol)
{
    return kpGeom::BoundingBox(a, tol).contains(b) && kpLinear::distance2(a, b) < joinBound2(tol);
}

// The chains grown by scanning every end point in index order for the nearest one that joins.
std::vector<Chain> mergedByBruteForce(const std::deque<kpGeom::Segment>& segments, float tol)
{
    const int n = static_cast<int>(segments.size());
    // End points are numbered through all segments: k / 2 is the segment, an even k its start and
    // an odd k its end, so k ^ 1 is the opposite end.
    const auto endPoint = [&](int k) { return k % 2 == 0 ? segments[k / 2].start : segments[k / 2].end; };
    std::vector<bool> used(n, false);
    // Finds the end point to join at the chain end e, whose adjacent vertex in the chain is
    // neighbour. It also marks copies of that last edge as used, so a call can change the state
    // even when it returns nothing.
    const auto next = [&](const PointFlt& e, const PointFlt& neighbour) -> std::optional<int> {
        const kpLinear::VectorFlt outward = kpLinear::NormalT<float, 3>(e - neighbour).vector();
        std::optional<int> nearest;
        float best = joinBound2(tol);
        for (int k = 0; k < 2 * n; ++k) {
            if (used[k / 2] || !kpGeom::BoundingBox(e, tol).contains(endPoint(k)))
                continue;
            const int other = k ^ 1;
            // An end point inside the cube only brings its segment into play. The end that joins
            // is whichever of the two is nearer to e; on a tie k stays.
            const int nearEnd =
                kpLinear::distance2(e, endPoint(other)) < kpLinear::distance2(e, endPoint(k)) ? other : k;
            const PointFlt nearPoint = endPoint(nearEnd);
            const PointFlt farPoint = endPoint(nearEnd ^ 1);
            const float copyTol =
                0.01f * std::min(kpLinear::distance(e, neighbour), kpLinear::distance(nearPoint, farPoint));
            // A segment that runs back along the chain's last edge, with both ends within 1% of
            // the shorter length, is a copy and is dropped. After the edge (0, 0) to (1, 0), the
            // segment (1, 0) to (0, 0) would otherwise join at distance 0 and fold the chain back
            // on itself.
            if (kpLinear::dot(outward, kpLinear::NormalT<float, 3>(farPoint - nearPoint).vector()) < 0 &&
                kpLinear::distance(nearPoint, e) <= copyTol && kpLinear::distance(farPoint, neighbour) <= copyTol) {
                used[k / 2] = true;
                continue;
            }
            const float d = kpLinear::distance2(e, nearPoint);
            // The strict comparison keeps the lowest index among equally near ends and refuses an
            // end exactly at the bound. With tolerance 0 the bound is 0, so even equal ends stay
            // apart.
            if (d < best) {
                best = d;
                nearest = nearEnd;
            }
        }
        return nearest;
    };
    std::vector<Chain> chains;
    for (int s = 0; s < n; ++s) {
        if (used[s])
            continue;
        used[s] = true;
        std::deque<PointFlt> chain {segments[s].start, segments[s].end};
        // The front grows until nothing joins, and only then the back. The order decides which end
        // gets a segment that could join at either, and so the direction of a closed loop.
        while (const std::optional<int> k = next(chain[0], chain[1])) {
            used[*k / 2] = true;
            // Only the far end is added. The near end is dropped and the chain's own vertex stands
            // for both, which absorbs the gap between them.
            chain.push_front(endPoint(*k ^ 1));
        }
        while (const std::optional<int> k = next(chain[chain.size() - 1], chain[chain.size() - 2])) {
            used[*k / 2] = true;
            chain.push_back(endPoint(*k ^ 1));
        }
        // Closing makes the last point exactly equal to the first. A chain of two points is left
        // alone, since a single segment shorter than the tolerance would collapse to a point.
        if (chain.size() >= 3 && joins(chain.front(), chain.back(), tol))
            chain.back() = chain.front();
        chains.emplace_back(chain.begin(), chain.end());
    }
    return chains;
}

kpGeom::Segment segment(float x0, float y0, float x1, float y1)
{
    return kpGeom::Segment(PointFlt(x0, y0, 0), PointFlt(x1, y1, 0));
}

Chain chainOf(std::initializer_list<std::pair<float, float>> points)
{
    Chain chain;
    for (const auto& [x, y] : points)
        chain.emplace_back(x, y, 0.0f);
    return chain;
}

Chain reversed(Chain chain)
{
    std::reverse(chain.begin(), chain.end());
    return chain;
}

TEST(MergeSegments, ChainsSegmentsWhoseEndsMeet)
{
    const Chain path = chainOf({{0, 0}, {1, 0}, {1, 1}, {3, 1}});
    // The first segment grows only at its front: from (0, 0) to (0, 1), (1, 1) and (1, 0). That is
    // why the loop begins and ends at (1, 0), the end of the first segment.
    const Chain closedSquare = chainOf({{1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::deque<kpGeom::Segment> segments;
        float tol;
        std::vector<Chain> expected;
    } cases[] = {
        {"no segments", {}, 0.1f, {}},
        {"an isolated segment", {segment(0, 0, 1, 0)}, 0.1f, {chainOf({{0, 0}, {1, 0}})}},
        {"a path given out of order and either way", {segment(1, 1, 1, 0), segment(3, 1, 1, 1), segment(0, 0, 1, 0)},
            0.1f, {reversed(path)}},
        {"a closed square", {segment(0, 0, 1, 0), segment(1, 1, 0, 1), segment(1, 0, 1, 1), segment(0, 0, 0, 1)}, 0.1f,
            {closedSquare}},
        {"a segment given twice, once backwards",
            {segment(0, 0, 1, 0), segment(1, 0, 1, 1), segment(1, 1, 1, 0), segment(1, 1, 3, 1), segment(0, 0, 1, 0)},
            0.1f, {path}},
        {"ends farther apart than the tolerance", {segment(0, 0, 1, 0), segment(1.2f, 0, 2, 0)}, 0.1f,
            {chainOf({{0, 0}, {1, 0}}), chainOf({{1.2f, 0}, {2, 0}})}},
        {"ends in the cube but farther than the bound", {segment(0, 0, 1, 0), segment(1.09f, 0.09f, 2, 0)}, 0.1f,
            {chainOf({{0, 0}, {1, 0}, {2, 0}})}},
        {"ends 2.5 apart with a tolerance of 3", {segment(0, 0, 10, 0), segment(12.5f, 0, 20, 0)}, 3,
            {chainOf({{0, 0}, {10, 0}, {20, 0}})}},
        {"ends exactly the tolerance apart, at the bound", {segment(0, 0, 10, 0), segment(13, 0, 20, 0)}, 3,
            {chainOf({{0, 0}, {10, 0}}), chainOf({{13, 0}, {20, 0}})}},
        {"ends just inside the bound", {segment(0, 0, 10, 0), segment(12.99f, 0, 20, 0)}, 3,
            {chainOf({{0, 0}, {10, 0}, {20, 0}})}},
        {"a loop that closes within the tolerance",
            {segment(0, 0, 1, 0), segment(1.05f, 0, 1, 1), segment(1, 1.05f, 0, 1), segment(0, 0.95f, 0, 0.05f)}, 0.1f,
            {chainOf({{1.05f, 0}, {1, 1.05f}, {0, 0.95f}, {0, 0}, {1.05f, 0}})}},
        {"a tolerance of 0 joins nothing, not even equal ends", {segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, 0,
            {chainOf({{0, 0}, {1, 0}}), chainOf({{1, 0}, {2, 0}})}},
        {"a negative tolerance", {segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, -1,
            {chainOf({{0, 0}, {1, 0}}), chainOf({{1, 0}, {2, 0}})}},
        {"a tolerance that is not a number", {segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, nan,
            {chainOf({{0, 0}, {1, 0}}), chainOf({{1, 0}, {2, 0}})}},
        {"an end that is not a number joins nothing beyond it",
            {segment(0, 0, 1, 0), segment(nan, 0, 2, 0), segment(1, 0, 2, 0), segment(nan, 0, 5, 0)}, 0.1f,
            {chainOf({{0, 0}, {1, 0}, {2, 0}, {nan, 0}}), chainOf({{nan, 0}, {5, 0}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Chain> chains = merged(c.segments, c.tol);
        ASSERT_EQ(chains.size(), c.expected.size());
        for (std::size_t i = 0; i < chains.size(); ++i) {
            // The sizes are asserted before indexing; a mismatch ends the whole test, so the later
            // cases do not run.
            ASSERT_EQ(chains[i].size(), c.expected[i].size());
            for (std::size_t j = 0; j < chains[i].size(); ++j)
                for (int axis = 0; axis < 3; ++axis) {
                    const float expected = c.expected[i][j][axis];
                    // NaN never equals itself, so an expected NaN accepts whatever value is there.
                    EXPECT_TRUE(std::isnan(expected) || chains[i][j][axis] == expected)
                        << "chain " << i << ", point " << j << ": " << chains[i][j][axis] << " for " << expected;
                }
        }
    }
}

TEST(MergeSegments, AClosedLoopGivesAClosedPolyline)
{
    kp::vector<kp::Reference<kpGeom::Polyline>> out;
    kpGeom::MergeSegments()(out,
        {segment(0, 0, 1, 0), segment(1.05f, 0, 1, 1), segment(1, 1.05f, 0, 1), segment(0, 0.95f, 0, 0.05f)}, 0.1f);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0]->getClosed());
}

TEST(MergeSegments, AgreesWithBruteForce)
{
    // The fixed seed repeats the same run with a given standard library. Both cases draw from this
    // one generator, so a change to the first case also changes the input of the second.
    std::mt19937 random(1170);
    std::uniform_real_distribution<float> coordinate(-1, 1);
    std::uniform_int_distribution<int> grid(0, 3);
    // On the integer grid 0 joins nothing and 0.25 only equal points. At 2.5 the bound is 6.25, so
    // an offset of (2, 1, 1), squared 6, joins while (2, 2, 0), squared 8, does not. Many ends are
    // equally near, which puts the choice by index to the test.
    const float gridTols[] = {0, 0.25f, 1, 2.5f};
    const struct {
        const char* name;
        std::function<PointFlt()> point;
        std::function<float()> tol;
    } cases[] = {
        {"random", [&] { return PointFlt(coordinate(random), coordinate(random), coordinate(random)); },
            [&] { return std::uniform_real_distribution<float>(0, 0.5f)(random); }},
        {"integer grid", [&] { return PointFlt(grid(random), grid(random), grid(random)); },
            [&] { return gridTols[std::uniform_int_distribution<int>(0, 3)(random)]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 300; ++trial) {
            SCOPED_TRACE(trial);
            std::deque<kpGeom::Segment> segments;
            const int n = std::uniform_int_distribution<int>(1, 40)(random);
            for (int i = 0; i < n; ++i)
                segments.emplace_back(c.point(), c.point());
            const float tol = c.tol();
            const std::vector<Chain> chains = merged(segments, tol);
            // The comparison is exact, including the order of the chains and which end wins a tie.
            ASSERT_EQ(chains, mergedByBruteForce(segments, tol));

            // Each segment is an edge of a chain, to within the join bound at the end where it joined.
            const auto near = [tol](const PointFlt& a, const PointFlt& b) { return a == b || joins(a, b, tol); };
            for (const kpGeom::Segment& s : segments) {
                bool found = false;
                for (const Chain& chain : chains)
                    for (std::size_t j = 0; j + 1 < chain.size() && !found; ++j)
                        found = (near(chain[j], s.start) && near(chain[j + 1], s.end)) ||
                            (near(chain[j], s.end) && near(chain[j + 1], s.start));
                EXPECT_TRUE(found);
            }
        }
    }
}

} // namespace
