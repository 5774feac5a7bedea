/*
 * Checks the one-, two- and three-dimensional ranges of kpLinear: building them, growing them with
 * include, and comparing them under a tolerance. Emptiness is the thread through the tests, since
 * an empty range has to behave sensibly in size, union, intersection and distance. Symmetric
 * operations are tried both ways round in several tests, because the order of the operands must
 * not change the answer.
 */
#include <kpLinear/Range.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace kpLinear;

TEST(Range1d, IntersectionOfDisjointRangesHasSizeZero)
{
    struct Case {
        const char* name;
        Range1d a;
        Range1d b;
        double tol;
        double size;
        bool empty;
    };
    // Size 0 does not mean empty: touching ranges share the single value 1 and are not empty. In
    // the fourth row the gap of 0.5 is within the tolerance 1, in the fifth the gap of 2 is not.
    // No tolerance makes an empty operand meet something.
    const Case cases[] = {
        {"overlapping", Range1d(0, 2), Range1d(1, 5), 0, 1, false},
        {"one inside the other", Range1d(0, 10), Range1d(3, 4), 0, 1, false},
        {"touching", Range1d(0, 1), Range1d(1, 2), 0, 0, false},
        {"apart within the tolerance", Range1d(0, 1), Range1d(1.5, 2), 1, 0, false},
        {"apart beyond the tolerance", Range1d(0, 1), Range1d(3, 4), 1, 0, true},
        {"apart, no tolerance", Range1d(3, 4), Range1d(0, 1), 0, 0, true},
        {"with an empty range", Range1d(0, 1), Range1d(), 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Range1d& common : {intersect(c.a, c.b, c.tol), intersect(c.b, c.a, c.tol)}) {
            EXPECT_EQ(common.size(), c.size);
            EXPECT_EQ(common.isEmpty(), c.empty);
        }
    }
    // Ranges that almost touch meet halfway across the gap.
    const Range1d gap = intersect(Range1d(0, 1), Range1d(1.5, 2), 1);
    // (1 + 1.5) / 2 = 1.25 is both ends, so the result has size 0 without being empty.
    EXPECT_EQ(gap.min(), 1.25);
    EXPECT_EQ(gap.max(), 1.25);
}

TEST(Range1d, SetUnboundedLeavesItEmptyAndIncludeThenWorks)
{
    Range1d r(3, 4);
    r.setUnbounded();
    EXPECT_TRUE(r.isEmpty());
    // Emptiness shows as min above max, so size() cannot simply subtract the two; it has to report
    // 0.
    EXPECT_GT(r.min(), r.max());
    EXPECT_EQ(r.size(), 0);
    EXPECT_FALSE(r.contains(0, 1e300));
    EXPECT_FALSE(r.intersects(Range1d(-1e300, 1e300), 1));
    EXPECT_EQ(distance(r, Range1d(0, 1)), std::numeric_limits<double>::infinity());

    // The first value included into an empty range becomes both of its ends, whatever bounds stood
    // there before.
    r.include(-2.0);
    EXPECT_FALSE(r.isEmpty());
    EXPECT_EQ(r.min(), -2);
    EXPECT_EQ(r.max(), -2);
    r.include(5.0);
    r.include(1.0);
    EXPECT_EQ(r.min(), -2);
    EXPECT_EQ(r.max(), 5);
    EXPECT_EQ(r.size(), 7);
    EXPECT_TRUE(Range1d().isEmpty());
}

TEST(Range1d, SetContainsIntersectsAndDistance)
{
    Range1d r;
    r.set(4, 1); // either order
    EXPECT_EQ(r.min(), 1);
    EXPECT_EQ(r.max(), 4);
    r.set(2.5);
    EXPECT_EQ(r.size(), 0);
    EXPECT_TRUE(r.contains(2.5));

    const Range1d unit(0, 1);
    EXPECT_TRUE(unit.contains(1.05, 0.1));
    EXPECT_FALSE(unit.contains(1.2, 0.1));
    EXPECT_TRUE(unit.intersects(Range1d(1, 2), 0));
    // The gap is 0.2, so a tolerance of 0.1 fails and 0.3 succeeds.
    EXPECT_FALSE(unit.intersects(Range1d(1.2, 2), 0.1));
    EXPECT_TRUE(unit.intersects(Range1d(1.2, 2), 0.3));
    EXPECT_EQ(distance(unit, Range1d(0.5, 3)), 0);
    EXPECT_EQ(distance(unit, Range1d(3, 4)), 2);
    EXPECT_EQ(distance(Range1d(3, 4), unit), 2);
}

TEST(Range2d, SizeAreaAndUnion)
{
    EXPECT_EQ(Range2d::unitSquare.min(), Point2(0, 0));
    EXPECT_EQ(Range2d::unitSquare.max(), Point2(1, 1));
    // The corners are given with y reversed, and the range sorts each coordinate by itself: min
    // (1, 3), max (4, 5).
    const Range2d r(Point2(1, 5), Point2(4, 3));
    EXPECT_EQ(r.min(), Point2(1, 3));
    EXPECT_EQ(r.size(), Vector2(3, 2));
    EXPECT_EQ(r.area(), 6);
    EXPECT_EQ(Range2d().area(), 0);
    EXPECT_TRUE(r.contains(Point2(4.1, 3), 0.2));
    EXPECT_FALSE(r.contains(Point2(4.1, 3)));

    Range2d bounds;
    // Including an empty range must change nothing; otherwise its inverted bounds could leak into
    // the union.
    bounds.include(Range2d());
    EXPECT_TRUE(bounds.isEmpty());
    bounds.include(r);
    bounds.include(Range2d(Point2(-1, 0), Point2(0, 1)));
    EXPECT_EQ(bounds.min(), Point2(-1, 0));
    EXPECT_EQ(bounds.max(), Point2(4, 5));
}

TEST(Range3d, IntersectsWithinTheToleranceOnEveryAxis)
{
    Range3d box;
    // Setting a single point gives a box of zero size, which include then stretches to the
    // opposite corner.
    box.set(Point(0, 0, 0));
    box.include(Point(2, 4, 6));
    EXPECT_EQ(box.mid(), Point(1, 2, 3));
    struct Case {
        Range3d other;
        double tol;
        bool meets;
    };
    // The tolerance bounds the gap inclusively: the box ends at x = 2, the other starts at 2.5, so
    // 0.4 fails and 0.5 succeeds. The row apart along z overlaps in x and y, and so fails if an
    // axis is forgotten.
    const Case cases[] = {
        {Range3d(Point(1, 1, 1), Point(3, 3, 3)), 0, true},
        {Range3d(Point(2, 4, 6), Point(3, 5, 7)), 0, true}, // a shared corner
        {Range3d(Point(2.5, 0, 0), Point(3, 1, 1)), 0.4, false},
        {Range3d(Point(2.5, 0, 0), Point(3, 1, 1)), 0.5, true},
        {Range3d(Point(0, 0, 7), Point(1, 1, 8)), 0.5, false}, // apart along z only
        {Range3d(), 100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.intersects(c.other, c.tol), c.meets) << c.other.min().x << " " << c.tol;
        EXPECT_EQ(c.other.intersects(box, c.tol), c.meets);
    }
}

} // namespace
