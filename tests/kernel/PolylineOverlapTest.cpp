/*
 * Checks the search for the longest stretch over which two polylines run side by side within a
 * tolerance. Hand-worked cases fix the ranges, length, area, distance and direction it reports,
 * where a run breaks and how its ends are taken to nearby vertices. Two randomised tests then
 * compare it with answers reached by other means: a small model that strings shared grid edges
 * into runs, and pieces cut from an arc between known parameters. Most tests go through a wrapper
 * that turns the output arguments into an optional struct, empty when there is no overlap.
 */
#include "PolylineSamples.h"

#include <kpGeom/kernel/PolylineOverlap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using kpLinear::Point;
using kpLinear::Range1d;
using kpLinear::Vector;
using polylineSamples::polylineOf;

struct Overlap {
    Range1d rangeA;
    Range1d rangeB;
    double area = 0;
    double maxDistance = 0;
    // Measured along B in units of length, not as a difference of parameters.
    double length = 0;
    // True when B's parameter falls while A's rises.
    bool reversed = false;
};

// snapTol comes last here but before sameDirection in kpGeom::overlap. A double and a bool convert
// into each other silently, so arguments passed in the wrong order would still compile.
std::optional<Overlap> overlapOf(
    const kpGeom::Polyline& a, const kpGeom::Polyline& b, double tol, bool sameDirection = false, double snapTol = 0)
{
    Overlap o;
    if (!kpGeom::overlap(
            a, b, tol, snapTol, sameDirection, o.rangeA, o.rangeB, o.area, o.maxDistance, o.length, o.reversed))
        return std::nullopt;
    return o;
}

// With tol 0 only equal values pass, which is how the test for untouched outputs uses it.
void expectRange(const Range1d& range, double low, double high, double tol = 1e-9)
{
    EXPECT_NEAR(range.min(), low, tol);
    EXPECT_NEAR(range.max(), high, tol);
}

std::vector<Point> alongX(std::initializer_list<double> xs, double y = 0)
{
    std::vector<Point> points;
    for (double x : xs)
        points.emplace_back(x, y, 0);
    return points;
}

TEST(PolylineOverlap, IdenticalPolylinesOverlapWhole)
{
    const kpGeom::Polyline a = polylineOf(alongX({0, 1, 2.5, 4}), {0, 1, 2, 3});
    const kpGeom::Polyline b = polylineOf(alongX({0, 1, 2.5, 4}), {0, 1, 2, 3});
    const kpGeom::Polyline backwards = polylineOf(alongX({4, 2.5, 1, 0}), {0, 1, 2, 3});
    // sameDirection asks that a run keep to one direction on B, not that this direction be A's.
    // The backward polyline therefore overlaps whole under both settings.
    for (const bool sameDirection : {false, true}) {
        SCOPED_TRACE(sameDirection);
        const std::optional<Overlap> same = overlapOf(a, b, 0.1, sameDirection);
        ASSERT_TRUE(same);
        expectRange(same->rangeA, 0, 3);
        expectRange(same->rangeB, 0, 3);
        // The parameters count vertices and run from 0 to 3, while the length is the 4 units from
        // x = 0 to x = 4.
        EXPECT_NEAR(same->length, 4, 1e-12);
        EXPECT_EQ(same->area, 0);
        EXPECT_EQ(same->maxDistance, 0);
        EXPECT_FALSE(same->reversed);

        const std::optional<Overlap> reversed = overlapOf(a, backwards, 0.1, sameDirection);
        ASSERT_TRUE(reversed);
        expectRange(reversed->rangeA, 0, 3);
        expectRange(reversed->rangeB, 0, 3);
        EXPECT_NEAR(reversed->length, 4, 1e-12);
        EXPECT_TRUE(reversed->reversed);
    }
}

TEST(PolylineOverlap, ParallelSegmentsOverlapOverTheirCommonStretch)
{
    const kpGeom::Polyline a = polylineOf(alongX({0, 4}), {0, 4});
    const kpGeom::Polyline b = polylineOf(alongX({1, 6}, 0.5), {0, 5});
    // The common stretch is x = 1 to 4. A's parameter equals x and B's is x - 1, which gives 1 to
    // 4 and 0 to 3. Over 3 units at distance 0.5 the area is 1.5, and a tolerance of 0.4 is below
    // that distance.
    const std::optional<Overlap> near = overlapOf(a, b, 1);
    ASSERT_TRUE(near);
    expectRange(near->rangeA, 1, 4);
    expectRange(near->rangeB, 0, 3);
    EXPECT_NEAR(near->length, 3, 1e-12);
    EXPECT_NEAR(near->area, 1.5, 1e-12);
    EXPECT_NEAR(near->maxDistance, 0.5, 1e-12);
    EXPECT_FALSE(overlapOf(a, b, 0.4));
}

TEST(PolylineOverlap, FarApartOrTooShortGivesNothingAndWritesNothing)
{
    const kpGeom::Polyline b = polylineOf(alongX({0, 1, 2}));
    const struct {
        const char* name;
        kpGeom::Polyline a;
    } cases[] = {
        {"boxes farther apart than the tolerance", polylineOf(alongX({0, 2}, 0.7))},
        {"a segment shorter than the zero", polylineOf(alongX({1, 1 + 1e-11}))},
        {"one vertex", polylineOf(alongX({1}))},
        {"no vertices", polylineOf({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start from values that differ from a plain reset, reversed included, so a
        // write before the search gives up would be seen.
        Range1d rangeA(7, 8);
        Range1d rangeB(7, 8);
        double area = 7;
        double maxDistance = 7;
        double length = 7;
        bool reversed = true;
        EXPECT_FALSE(kpGeom::overlap(c.a, b, 0.5, 0, false, rangeA, rangeB, area, maxDistance, length, reversed));
        expectRange(rangeA, 7, 8, 0);
        expectRange(rangeB, 7, 8, 0);
        EXPECT_EQ(area, 7);
        EXPECT_EQ(maxDistance, 7);
        EXPECT_EQ(length, 7);
        EXPECT_TRUE(reversed);
    }
}

TEST(PolylineOverlap, ARunBreaksWhereAMatchesNothingOrJumpsAlongB)
{
    const kpGeom::Polyline straight = polylineOf(alongX({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A leaves B after 3 and comes back at 5 for a longer stretch.
    const kpGeom::Polyline detour = polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0),
        Point(3, 2, 0), Point(5, 2, 0), Point(5, 0, 0), Point(6, 0, 0), Point(8, 0, 0), Point(10, 0, 0)});
    // B passes (2, 0) twice: its way back along y = 0 lies 13 of its 16 parameters after its first visit.
    const kpGeom::Polyline loop =
        polylineOf({Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(2, 3, 0), Point(6, 3, 0), Point(6, 0, 0),
                       Point(5, 0, 0), Point(4, 0, 0), Point(3, 0, 0), Point(2, 0, 0)},
            {0, 1, 2, 5, 9, 12, 13, 14, 15, 16});
    const kpGeom::Polyline throughLoop = polylineOf(alongX({0, 1, 2, 3, 4, 5}));

    // A's parameters are its vertex numbers. The segment at y = 2 matches nothing and ends the
    // first run, over x = 0 to 3. The second goes from vertex 6 to vertex 9, over x = 5 to 10, and
    // is the longer.
    const std::optional<Overlap> afterDetour = overlapOf(detour, straight, 0.5);
    ASSERT_TRUE(afterDetour);
    expectRange(afterDetour->rangeA, 6, 9);
    expectRange(afterDetour->rangeB, 5, 10);
    EXPECT_NEAR(afterDetour->length, 5, 1e-12);

    // Up to x = 2 A follows the start of B. Its next segment matches B from 16 down to 15, which
    // lies 13 beyond the first run's 0 to 2, so a new run starts there. It goes on to (5, 0, 0) at
    // parameter 13 and wins with length 3 against 2.
    const std::optional<Overlap> jump = overlapOf(throughLoop, loop, 0.5);
    ASSERT_TRUE(jump);
    expectRange(jump->rangeA, 2, 5);
    expectRange(jump->rangeB, 13, 16);
    EXPECT_NEAR(jump->length, 3, 1e-12);
    EXPECT_TRUE(jump->reversed);
}

TEST(PolylineOverlap, ARepeatedVertexDoesNotBreakTheRun)
{
    // A segment of length 0 matches nothing and runs alongside nothing: the run goes on past it.
    const kpGeom::Polyline straight = polylineOf(alongX({0, 3}), {0, 3});
    // The repeated vertex carries the same parameter twice, so the parameter still equals x all
    // along and the expected ranges are 0 to 3 in each case.
    const kpGeom::Polyline repeated = polylineOf(alongX({0, 1, 1, 2, 3}), {0, 1, 1, 2, 3});
    const kpGeom::Polyline repeatedAbove = polylineOf(alongX({0, 1, 1, 2, 3}, 0.1), {0, 1, 1, 2, 3});
    const kpGeom::Polyline straightAbove = polylineOf(alongX({0, 3}, 0.1), {0, 3});
    const struct {
        const char* name;
        const kpGeom::Polyline& a;
        const kpGeom::Polyline& b;
    } cases[] = {
        {"in B", straightAbove, repeated},
        {"in A", repeatedAbove, straight},
        {"in both", repeatedAbove, repeated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case pairs a line at y = 0.1 with one at y = 0, so length 3 at distance 0.1 gives
        // the area 0.3.
        const std::optional<Overlap> found = overlapOf(c.a, c.b, 0.5);
        ASSERT_TRUE(found);
        expectRange(found->rangeA, 0, 3);
        expectRange(found->rangeB, 0, 3);
        EXPECT_NEAR(found->length, 3, 1e-12);
        EXPECT_NEAR(found->area, 0.3, 1e-12);
        EXPECT_NEAR(found->maxDistance, 0.1, 1e-12);
        EXPECT_FALSE(found->reversed);
    }

    // Nor does a repeated vertex at an end move the polylines' ends, where a pair end that falls short of a vertex
    // of B is taken to it: A overlaps as it would without the repetition.
    const kpGeom::Polyline b = polylineOf(alongX({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Both ends are 0.05 away from a vertex of B, at x = 3 and x = 7. That is less than the
    // distance 0.1 between the lines, so the range on B grows to 3 to 7.
    const kpGeom::Polyline a = polylineOf(alongX({3.05, 5, 6.95}, 0.1), {0, 1, 2});
    const std::optional<Overlap> once = overlapOf(a, b, 0.5);
    ASSERT_TRUE(once);
    expectRange(once->rangeB, 3, 7);
    // A repeated first vertex shares parameter 0 and a repeated last one parameter 2, so A's range
    // stays comparable with the one found without repetition.
    for (const kpGeom::Polyline& atAnEnd : {polylineOf(alongX({3.05, 3.05, 5, 6.95}, 0.1), {0, 0, 1, 2}),
             polylineOf(alongX({3.05, 5, 6.95, 6.95}, 0.1), {0, 1, 2, 2})}) {
        const std::optional<Overlap> found = overlapOf(atAnEnd, b, 0.5);
        ASSERT_TRUE(found);
        expectRange(found->rangeA, once->rangeA.min(), once->rangeA.max());
        expectRange(found->rangeB, once->rangeB.min(), once->rangeB.max());
        EXPECT_NEAR(found->length, once->length, 1e-12);
    }
}

TEST(PolylineOverlap, EndsAreTakenToNearbyVertices)
{
    const kpGeom::Polyline b = polylineOf(alongX({0, 10}), {0, 10});
    // Near the polylines' ends a pair end that falls short of a vertex within the tolerance goes on to it, when it
    // moves less than the pair's distance.
    const std::optional<Overlap> shifted = overlapOf(polylineOf(alongX({0.05, 10.05}, 0.1), {0, 10}), b, 0.5);
    ASSERT_TRUE(shifted);
    expectRange(shifted->rangeA, 0, 10);
    expectRange(shifted->rangeB, 0, 10);

    // Farther than the pair's distance only the final snap takes the ends to the domain's.
    const kpGeom::Polyline inside = polylineOf(alongX({0.3, 9.7}, 0.1), {0, 1});
    // Each end would have to move 0.3 to reach the end of B. That is more than the distance 0.1
    // and the snap tolerance 0.2, but less than the tolerance 0.4 used next.
    const std::optional<Overlap> unsnapped = overlapOf(inside, b, 0.5, false, 0.2);
    ASSERT_TRUE(unsnapped);
    expectRange(unsnapped->rangeB, 0.3, 9.7);
    const std::optional<Overlap> snapped = overlapOf(inside, b, 0.5, false, 0.4);
    ASSERT_TRUE(snapped);
    expectRange(snapped->rangeA, 0, 1);
    expectRange(snapped->rangeB, 0, 10);
    // The snap widens the ranges only. The length stays that of the matched stretch, 9.7 - 0.3 =
    // 9.4.
    EXPECT_NEAR(snapped->length, 9.4, 1e-12);
}

TEST(PolylineOverlap, RefusesABoxCacheOfAnotherPolyline)
{
    // Both polylines have the same points, so a cache built on A has the right boxes for B and is
    // still refused: it must belong to the very polyline passed as B.
    const kpGeom::Polyline a = polylineOf(alongX({0, 1}));
    const kpGeom::Polyline b = polylineOf(alongX({0, 1}));
    Range1d rangeA;
    Range1d rangeB;
    double area = 0;
    double maxDistance = 0;
    double length = 0;
    bool reversed = false;
    for (kpGeom::PolylineBBoxCache cache : {kpGeom::PolylineBBoxCache(), kpGeom::PolylineBBoxCache(a)})
        EXPECT_THROW(kpGeom::overlap(a, b, cache, 0.1, 0, false, rangeA, rangeB, area, maxDistance, length, reversed),
            std::invalid_argument);
    kpGeom::PolylineBBoxCache cache(b);
    EXPECT_TRUE(kpGeom::overlap(a, b, cache, 0.1, 0, false, rangeA, rangeB, area, maxDistance, length, reversed));
}

TEST(PolylineOverlap, ASliverAtASharpCornerDoesNotTurnTheRun)
{
    // B turns back sharply at (10, 0, 0); A runs along B backwards, a little above it. A's first segment also meets a
    // sliver of B's first leg near the corner, running the other way, and B's first leg comes first.
    const kpGeom::Polyline b = polylineOf({Point(0, 0, 0), Point(10, 0, 0), Point(2, 3, 0)}, {0, 10, 20});
    const kpGeom::Polyline a = polylineOf({Point(2, 3, 0.1), Point(10, 0, 0.1), Point(0, 0, 0.1)}, {0, 1, 2});
    for (const bool sameDirection : {false, true}) {
        SCOPED_TRACE(sameDirection);
        // A's first segment heads for the corner just as B's first leg does, so in the sliver B
        // rises, while in the two long matches it falls. If the first match alone set the
        // direction, the run would not count as reversed, and with sameDirection it would be cut
        // at the turn.
        const std::optional<Overlap> found = overlapOf(a, b, 0.5, sameDirection);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->reversed);
        expectRange(found->rangeA, 0, 2);
        expectRange(found->rangeB, 0, 20);
    }
}

// A walk of unit steps on the integer grid, in [0, 3]³.
std::vector<Point> latticeWalk(std::mt19937& random, Point start, int steps)
{
    std::vector<Point> walk {start};
    std::uniform_int_distribution<int> direction(0, 5);
    // The size counts points, so a walk of n steps has n + 1 of them and 0 steps give the start
    // alone. A step that would leave the range is dropped and drawn again.
    while (static_cast<int>(walk.size()) <= steps) {
        Point next = walk.back();
        const int d = direction(random);
        // d / 2 picks the axis and the parity of d the sign: d = 3 moves y by -1.
        next[d / 2] += d % 2 == 0 ? 1 : -1;
        if (next[d / 2] >= 0 && next[d / 2] <= 3)
            walk.push_back(next);
    }
    return walk;
}

// Parameters rise from 0 by 1 to 3 per unit step, so they differ from lengths along the walk, and
// a mix-up of the two would show.
std::vector<double> integerParams(std::mt19937& random, int n)
{
    std::uniform_int_distribution<int> step(1, 3);
    std::vector<double> params {0};
    while (static_cast<int>(params.size()) < n)
        params.push_back(params.back() + step(random));
    // Changes something only for n = 0, where the starting 0 has to go.
    params.resize(n);
    return params;
}

// The overlap of two walks of unit steps with a tolerance below one step. There two segments run alongside each
// other only where they are the same edge of the grid, and their boxes meet only where they share a vertex.
class LatticeModel {
public:
    // Keeps references to the polylines, which must outlive the model. The Overlap it returns
    // holds values of its own.
    LatticeModel(const kpGeom::Polyline& a, const kpGeom::Polyline& b, bool sameDirection)
        : a_(a), b_(b), sameDirection_(sameDirection)
    {
    }

    // Joins matches on two levels with the same run builder. matchSegment first joins what one
    // segment of A finds along B into a single match, and these matches are then joined along A.
    std::optional<Overlap> overlap() const
    {
        if (!a_.getBoundingBox().intersects(b_.getBoundingBox(), tol))
            return std::nullopt;
        Longest runs(*this, true);
        for (int i = 0; i + 1 < a_.getNumVertices(); ++i)
            runs.feed(matchSegment(i));
        runs.finish();
        // bestLength starts at -1 and becomes 0 when no run was found, so only a positive value
        // means an overlap.
        if (!(runs.bestLength > 0))
            return std::nullopt;
        return Overlap {runs.best.rangeA, runs.best.rangeB, 0, 0, runs.bestLength, !runs.best.increasing()};
    }

    static constexpr double tol = 0.5;

private:
    struct Match {
        // b0 is B's parameter at a0 and b1 the one at a1, so b0 > b1 marks a match along which B
        // runs backwards.
        double a0, a1, b0, b1;
    };
    // Its direction is the one that covers more of B, the first match's on a tie.
    struct Run {
        Range1d rangeA;
        Range1d rangeB;
        bool firstUp = true;
        double up = 0;
        double down = 0;

        // A run that covers 1 upwards and then 2 downwards counts as decreasing although it began
        // upwards. The direction can therefore change while a run grows.
        bool increasing() const { return up > down || (up == down && firstUp); }
        void add(const Match& m) { (m.b1 > m.b0 ? up : down) += std::abs(m.b1 - m.b0); }
    };
    // Strings matches into runs as the header tells: broken by a gap, by a jump of more than a tenth of B's domain,
    // by a turn of B's direction when asked; the longest on B wins.
    struct Longest {
        Longest(const LatticeModel& lattice, bool tiny) : model(lattice), ignoreTiny(tiny) { }

        const LatticeModel& model;
        // Set for the runs along A, where a run over less than 1e-6 of B's parameter counts as
        // length 0. It is off for the runs within one segment of A.
        bool ignoreTiny;
        Run current;
        Run best;
        double bestLength = -1;

        double length(const Run& run) const
        {
            if (run.rangeA.isEmpty() || (ignoreTiny && run.rangeB.size() < 1e-6))
                return 0;
            return model.b_.getLength(run.rangeB.min(), run.rangeB.max());
        }
        // Adds the match to the current run, or returns false and leaves the run as it was, so
        // that feed can close it and start another with the same match. An empty run takes any
        // match.
        bool extend(const Match& m)
        {
            const Range1d onB(m.b0, m.b1);
            if (current.rangeA.isEmpty()) {
                current = {Range1d(m.a0, m.a1), onB, m.b1 > m.b0};
                current.add(m);
                return true;
            }
            // Ranges that touch or overlap are at distance 0. With a domain of 0 to 20 the limit
            // is 2: a run over 2 to 4 goes on with a match over 5 to 6 and then covers 2 to 6, gap
            // included, while a match over 7 to 8 ends it.
            if ((model.sameDirection_ && (m.b1 > m.b0) != current.increasing()) ||
                kpLinear::distance(current.rangeB, onB) > 0.1 * model.b_.getDomain().size())
                return false;
            current.rangeA.include(Range1d(m.a0, m.a1));
            current.rangeB.include(onB);
            current.add(m);
            return true;
        }
        // A missing match, or one that does not fit, closes the current run. The comparison is
        // strict, so the earliest of equally long runs is kept.
        void feed(const std::optional<Match>& m)
        {
            if (m && extend(*m))
                return;
            if (length(current) > 0 && length(current) > bestLength) {
                best = current;
                bestLength = length(current);
            }
            current = Run();
            if (m)
                extend(*m);
        }
        // Has to follow the last feed, since the run still open then has not been compared with
        // the best. If nothing matched, it stores an empty run with length 0, and the two callers
        // test for that.
        void finish()
        {
            if (length(current) > bestLength) {
                best = current;
                bestLength = length(current);
            }
        }
    };

    std::optional<Match> matchSegment(int i) const
    {
        const kpGeom::PolylineVertex& a0 = a_.getVertex(i);
        const kpGeom::PolylineVertex& a1 = a_.getVertex(i + 1);
        Longest runs(*this, false);
        for (int j = 0; j + 1 < b_.getNumVertices(); ++j) {
            const kpGeom::PolylineVertex& b0 = b_.getVertex(j);
            const kpGeom::PolylineVertex& b1 = b_.getVertex(j + 1);
            // Exact comparison of points works here because the walks have integer coordinates.
            const bool shareVertex =
                a0.point == b0.point || a0.point == b1.point || a1.point == b0.point || a1.point == b1.point;
            // A segment of B that shares no vertex is passed over without ending the run, whereas
            // one that shares a vertex but is a different edge is fed below as a gap and does end
            // it.
            if (!shareVertex)
                continue;
            if (a0.point == b0.point && a1.point == b1.point)
                runs.feed(Match {a0.param, a1.param, b0.param, b1.param});
            else if (a0.point == b1.point && a1.point == b0.point)
                runs.feed(Match {a0.param, a1.param, b1.param, b0.param});
            else
                runs.feed(std::nullopt);
        }
        runs.finish();
        if (runs.best.rangeA.isEmpty())
            return std::nullopt;
        // The range on B has lost its direction, so the ends are put back in the order A meets
        // them: a decreasing run over 3 to 5 is returned with b0 = 5 and b1 = 3.
        const Run& run = runs.best;
        return Match {run.rangeA.min(), run.rangeA.max(), run.increasing() ? run.rangeB.min() : run.rangeB.max(),
            run.increasing() ? run.rangeB.max() : run.rangeB.min()};
    }

    const kpGeom::Polyline& a_;
    const kpGeom::Polyline& b_;
    bool sameDirection_;
};

TEST(PolylineOverlap, AgreesWithALatticeModel)
{
    std::mt19937 random(1400);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int trial = 0; trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        const std::vector<Point> walkB =
            latticeWalk(random, Point(1, 1, 1), std::uniform_int_distribution<int>(1, 20)(random));
        std::vector<Point> walkA;
        // Two separate walks may have no edge in common, so about half the trials build A around a
        // piece of B, which makes sure of a shared edge.
        if (coin(random)) {
            walkA = latticeWalk(random, Point(2, 1, 1), std::uniform_int_distribution<int>(1, 20)(random));
        } else {
            // A piece of B, perhaps backwards, between two walks of its own.
            const int n = static_cast<int>(walkB.size());
            // walkB has at least 2 points, so there is room for last beyond first, and the piece
            // has at least one edge.
            const int first = std::uniform_int_distribution<int>(0, n - 2)(random);
            const int last = std::uniform_int_distribution<int>(first + 1, n - 1)(random);
            std::vector<Point> piece(walkB.begin() + first, walkB.begin() + last + 1);
            if (coin(random))
                std::reverse(piece.begin(), piece.end());
            // The lead is walked away from the piece's start and then reversed, so that it ends
            // there. Lead and piece share that point, as piece and tail share theirs, and the + 1
            // in each insert keeps it from appearing twice.
            walkA = latticeWalk(random, piece.front(), std::uniform_int_distribution<int>(0, 4)(random));
            std::reverse(walkA.begin(), walkA.end());
            walkA.insert(walkA.end(), piece.begin() + 1, piece.end());
            const std::vector<Point> tail =
                latticeWalk(random, piece.back(), std::uniform_int_distribution<int>(0, 4)(random));
            walkA.insert(walkA.end(), tail.begin() + 1, tail.end());
        }
        const kpGeom::Polyline a = polylineOf(walkA, integerParams(random, static_cast<int>(walkA.size())));
        const kpGeom::Polyline b = polylineOf(walkB, integerParams(random, static_cast<int>(walkB.size())));
        for (const bool sameDirection : {false, true}) {
            SCOPED_TRACE(sameDirection);
            const std::optional<Overlap> expected = LatticeModel(a, b, sameDirection).overlap();
            const std::optional<Overlap> found = overlapOf(a, b, LatticeModel::tol, sameDirection);
            ASSERT_EQ(found.has_value(), expected.has_value());
            if (!found)
                continue;
            expectRange(found->rangeA, expected->rangeA.min(), expected->rangeA.max(), 1e-12);
            expectRange(found->rangeB, expected->rangeB.min(), expected->rangeB.max(), 1e-12);
            EXPECT_NEAR(found->length, expected->length, 1e-12);
            EXPECT_EQ(found->reversed, expected->reversed);
            // With a tolerance of half a step only coinciding edges count, so area and distance
            // are exactly 0.
            EXPECT_EQ(found->area, 0);
            EXPECT_EQ(found->maxDistance, 0);
        }
    }
}

TEST(PolylineOverlap, FindsAPieceOfASmoothCurve)
{
    // B is an arc of a circle in z = 0, turning by less than a right angle at each vertex; A follows it from
    // parameter p to q, through B's vertices and points between them, lifted by up to half the tolerance, perhaps
    // backwards. A's other vertices lie farther than the tolerance from B's, out of reach of the end snapping.
    std::mt19937 random(1401);
    std::uniform_real_distribution<double> unit(0, 1);
    const double tol = 0.05;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int m = std::uniform_int_distribution<int>(6, 25)(random);
        std::vector<Point> arc;
        for (int j = 0; j < m; ++j) {
            // The jitter stays below half a step, so the angles rise strictly and the arc stays
            // under 270 degrees. For m = 6 a step is 45 degrees and neighbouring vertices are 22.5
            // to 67.5 degrees apart.
            const double angle = 1.5 * std::numbers::pi * (j + 0.5 * unit(random)) / m;
            arc.emplace_back(10 * std::cos(angle), 10 * std::sin(angle), 0);
        }
        const std::vector<double> paramsB = polylineSamples::randomParams(random, m);
        const kpGeom::Polyline b = polylineOf(arc, paramsB);

        const int first = std::uniform_int_distribution<int>(0, m - 2)(random);
        const int last = std::uniform_int_distribution<int>(first, m - 2)(random);
        // Gives a parameter 0.3 to 0.7 of the way along segment j, clear of the vertices to which
        // an end of the overlap could be taken.
        const auto inside = [&](int j) {
            return paramsB[j] + (0.3 + 0.4 * unit(random)) * (paramsB[j + 1] - paramsB[j]);
        };
        double p = inside(first);
        double q = inside(last);
        // When first equals last, both parameters fall in one segment and can come out in falling
        // order.
        if (q < p)
            std::swap(p, q);
        std::vector<double> along {p};
        for (int j = first + 1; j <= last; ++j) {
            // The extra point lies 0.25 to 0.75 of the way back from vertex j to the last point
            // taken. The shortest segment, 5.4 degrees at m = 25, is about 0.94 long, and from p
            // at least 0.3 of it remains, so the point keeps at least 0.25 * 0.3 * 0.94, about
            // 0.07, from the vertex. The tolerance is 0.05.
            if (unit(random) < 0.5)
                along.push_back(paramsB[j] - (0.25 + 0.5 * unit(random)) * (paramsB[j] - along.back()));
            along.push_back(paramsB[j]);
        }
        along.push_back(q);
        const bool backwards = unit(random) < 0.5;
        if (backwards)
            std::reverse(along.begin(), along.end());
        // The lift is at right angles to B's plane, so the distance is the same all along the
        // piece and the area is simply length times lift.
        const double lift = 0.5 * tol * unit(random);
        std::vector<Point> piece;
        for (double t : along)
            piece.push_back(b.eval(t) + Vector(0, 0, lift));
        const kpGeom::Polyline a =
            polylineOf(piece, polylineSamples::randomParams(random, static_cast<int>(piece.size())));

        // B's parameter does not turn back along the piece, so the setting must make no difference
        // to the result.
        for (const bool sameDirection : {false, true}) {
            SCOPED_TRACE(sameDirection);
            const std::optional<Overlap> found = overlapOf(a, b, tol, sameDirection);
            ASSERT_TRUE(found);
            expectRange(found->rangeA, a.getDomain().min(), a.getDomain().max());
            // B's range must end at p and q themselves, which shows that neither end was moved to
            // a vertex.
            expectRange(found->rangeB, p, q);
            const double length = b.getLength(p, q);
            EXPECT_NEAR(found->length, length, 1e-9);
            EXPECT_NEAR(found->maxDistance, lift, 1e-9);
            EXPECT_NEAR(found->area, length * lift, 1e-9);
            EXPECT_EQ(found->reversed, backwards);
        }
    }
}

} // namespace
