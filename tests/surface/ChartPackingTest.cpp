/*
 * Runs the chart packer on small hand-made and seeded random sets of rectangles and checks the
 * result by geometry and by the text printed on the debug channel. Two forms are covered: the one
 * with a shrink count rescales all items by a common factor until they fit the unit square, while
 * the one without it tries once at the given sizes and reports success as a bool. Both change the
 * list in place, so tests that compare sizes keep a copy of the input. A text capture has to exist
 * before the call whose output it should hold.
 */
#include <kpGeom/surface/ChartPacking.h>

#include <kpMesh/Diagnostics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using kpGeom::pack;
using kpLinear::Point2;
using kpLinear::Range2d;

namespace {

Range2d rect(double x, double y, double w, double h)
{
    return Range2d(Point2(x, y), Point2(x + w, y + h));
}

// Collects what the debug channel prints while it lives.
class DebugLines {
public:
    // The sink holds a pointer to this object, so the destructor has to detach it before the text
    // goes away. The channel is shared: a second capture made while one is alive would take over
    // its output.
    DebugLines()
    {
        kpGeom::debugChannel().setSink([this](const char* text) { text_ += text; });
    }
    ~DebugLines() { kpGeom::debugChannel().setSink({}); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

bool overlap(const Range2d& a, const Range2d& b)
{
    // Rectangles that merely share an edge do not count as overlapping: with one ending at x = 0.5
    // and the next starting there, 0.5 + 1e-9 < 0.5 is false. Rounding of up to 1e-9 is forgiven
    // in the same way.
    constexpr double slack = 1e-9;
    return a.min().x + slack < b.max().x && b.min().x + slack < a.max().x && a.min().y + slack < b.max().y &&
        b.min().y + slack < a.max().y;
}

// The packed items lie in the unit square without overlapping, each its original scaled by one common factor.
void expectOneScaleWithoutOverlap(const kp::vector<Range2d>& items, const kp::vector<Range2d>& original, double tol)
{
    // The first item sets the scale for all others, so its original width must not be zero.
    const double scale = items[0].size().x / original[0].size().x;
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(Range2d::unitSquare.contains(items[i].min(), 1e-9)) << i;
        EXPECT_TRUE(Range2d::unitSquare.contains(items[i].max(), 1e-9)) << i;
        EXPECT_NEAR(items[i].size().x, original[i].size().x * scale, tol) << i;
        EXPECT_NEAR(items[i].size().y, original[i].size().y * scale, tol) << i;
        for (int j = i + 1; j < items.size(); ++j)
            ASSERT_FALSE(overlap(items[i], items[j])) << i << " " << j;
    }
}

} // namespace

TEST(ChartPacking, SingleItemIsPlacedAtTheOriginAndScaledToFill)
{
    DebugLines lines;
    kp::vector<Range2d> items {rect(3, 4, 0.5, 0.25)};
    pack(items, 4);
    EXPECT_EQ(items[0].min(), Point2(0, 0));
    EXPECT_NEAR(items[0].max().x, 1.0, 1e-12);
    EXPECT_NEAR(items[0].max().y, 0.5, 1e-12);
    // The width limits the growth: 1 / 0.5 = 2, which takes the height from 0.25 to 0.5.
    EXPECT_NE(lines.text().find("Scaling packing by 2.00\n"), std::string::npos) << lines.text();
}

TEST(ChartPacking, FourQuartersFillTheSquareInOneAttempt)
{
    DebugLines lines;
    kp::vector<Range2d> items(4, rect(7, 7, 0.5, 0.5));
    pack(items, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_FALSE(overlap(items[i], items[j])) << i << " " << j;
    EXPECT_NE(lines.text().find("Packed 4 items with 1.00 coverage in 1 iterations"), std::string::npos)
        << lines.text();
    // The four quarters already span the whole square, so no final enlargement is reported.
    EXPECT_EQ(lines.text().find("Scaling"), std::string::npos);
}

TEST(ChartPacking, ManyChartsFitWithoutOverlapAtOneScale)
{
    for (const int n : {1, 5}) {
        SCOPED_TRACE(n);
        // Seeding inside the loop gives both shrink counts the same 300 rectangles. Item 7 may be
        // up to about 30 wide, far beyond the square, which forces shrinking.
        std::mt19937 engine(17);
        std::uniform_real_distribution<double> uniform;
        auto random = [&] { return uniform(engine); };
        kp::vector<Range2d> original;
        for (int i = 0; i < 300; ++i)
            original.push_back(
                rect(random() * 10 - 5, random() * 10 - 5, 0.01 + random() * (i == 7 ? 30 : 2), 0.01 + random() * 2));
        kp::vector<Range2d> items = original;
        pack(items, n);

        expectOneScaleWithoutOverlap(items, original, 1e-6);
        Range2d bounds;
        for (const Range2d& item : items)
            bounds.include(item);
        // Scaled up unless already within 1% of filling the square.
        const double extent = std::max(bounds.size().x, bounds.size().y);
        EXPECT_GE(extent, 1 / 1.01);
        EXPECT_LE(extent, 1 + 1e-9);
    }
}

TEST(ChartPacking, EndsForAnyShrinkCount)
{
    // n counts the failed attempts that halve the sizes, so the larger n, the finer the steps: an item three times
    // the square's size, with five others, needs about 1.6 n attempts to fit. The coverage of the one item alone
    // is the largest step 0.499^(k/n) at or below 1/3: a quarter for n = 1 (0.499 twice), a third for fine steps.
    for (const auto& [n, coverage] : {std::pair {1, "0.25"}, std::pair {1000, "0.33"}, std::pair {100'000'000, "0.33"},
             std::pair {std::numeric_limits<int>::max(), "0.33"}}) {
        SCOPED_TRACE(n);
        {
            DebugLines lines;
            kp::vector<Range2d> one {rect(-1, 2, 3, 1.5)};
            pack(one, n);
            // The printed coverage follows the shrink step, not the area taken: for n = 1 the item
            // is 3 * 0.249 = 0.747 wide and about 0.374 high, an area near 0.28, yet 0.25 is
            // expected.
            EXPECT_NE(
                lines.text().find(std::string("Packed 1 items with ") + coverage + " coverage"), std::string::npos)
                << lines.text();
            // At the origin, scaled up to fill the square unless already within 1% of it.
            EXPECT_EQ(one[0].min(), Point2(0, 0));
            EXPECT_GE(one[0].max().x, 1 / 1.01);
            EXPECT_LE(one[0].max().x, 1 + 1e-12);
            // Uniform scaling keeps the 3 : 1.5 proportions, so the height stays half the width.
            EXPECT_NEAR(one[0].max().y, one[0].max().x / 2, 1e-12);
        }
        const kp::vector<Range2d> original {rect(0, 0, 3, 1.5), rect(1, 1, 0.5, 0.5), rect(2, 2, 0.5, 0.5),
            rect(0, 0, 0.5, 0.5), rect(0, 0, 1, 0.25), rect(5, 5, 0.5, 0.5)};
        kp::vector<Range2d> items = original;
        pack(items, n);
        expectOneScaleWithoutOverlap(items, original, 1e-9);
    }
}

TEST(ChartPacking, RectanglesWithoutASizeStayAsTheyAre)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Range2d infinite(Point2(0, 0), Point2(inf, 1));
    const Range2d notANumber(Point2(0, std::nan("")), Point2(1, 1));
    const Range2d empty;
    // Only the 2 by 1 item and the zero-size one can be packed. The infinite, NaN and empty ones
    // must neither move nor influence the common scale.
    kp::vector<Range2d> items {infinite, rect(0, 0, 2, 1), notANumber, empty, rect(5, 5, 0, 0)};
    pack(items, 2);
    EXPECT_EQ(items[0].max().x, inf);
    EXPECT_TRUE(std::isnan(items[2].min().y));
    EXPECT_TRUE(items[3].isEmpty());
    EXPECT_TRUE(Range2d::unitSquare.contains(items[1].max(), 1e-12));
    EXPECT_NEAR(items[1].size().x, 2 * items[1].size().y, 1e-12);
    EXPECT_GE(items[1].size().x, 1 / 1.01);
    // A zero-size rectangle is still placed: it starts at (5, 5) and has to end up inside the
    // square with its width still 0.
    EXPECT_TRUE(Range2d::unitSquare.contains(items[4].min(), 1e-12));
    EXPECT_EQ(items[4].size().x, 0.0);

    // With nothing left to pack, the call must still return and leave the infinite extent alone.
    kp::vector<Range2d> nothingToPack {infinite, empty};
    pack(nothingToPack, 1);
    EXPECT_EQ(nothingToPack[0].max().x, inf);
}

TEST(ChartPacking, ShrinkCountBelowOneIsRefused)
{
    kp::vector<Range2d> items {rect(0, 0, 2, 2)};
    for (const int n : {0, -3})
        EXPECT_THROW(pack(items, n), std::invalid_argument);
    // The exception comes before any resizing, so the width is still 2 after both refused calls.
    EXPECT_EQ(items[0].size().x, 2.0);
}

TEST(ChartPacking, SingleAttempt)
{
    kp::vector<Range2d> none;
    EXPECT_TRUE(pack(none));

    // The second item is 1.5 wide and this form never shrinks, so the attempt must fail.
    kp::vector<Range2d> tooLarge {rect(0, 0, 0.5, 0.5), rect(0, 0, 1.5, 0.1)};
    EXPECT_FALSE(pack(tooLarge));
    EXPECT_EQ(tooLarge[0].min(), Point2(0, 0));

    // The third half-square finds no room; the two before it keep their places.
    kp::vector<Range2d> overfull {rect(9, 9, 1, 0.5), rect(9, 9, 1, 0.5), rect(9, 9, 1, 0.5)};
    EXPECT_FALSE(pack(overfull));
    EXPECT_FALSE(overlap(overfull[0], overfull[1]));
    EXPECT_TRUE(Range2d::unitSquare.contains(overfull[1].max(), 1e-12));
    // The item that found no room keeps its input position, (9, 9), instead of a partial
    // placement.
    EXPECT_EQ(overfull[2].min(), Point2(9, 9));
}
