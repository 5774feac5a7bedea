/*
 * Compares kpUtil::CircularRange, a run of indices on a circle of n that may wrap past n - 1 to 0,
 * with a plain bit set of the same circle. The helpers turn a range or a set of ranges into bits
 * and measure the runs of set bits, which gives an independent answer for each operation. Small
 * circles are tested exhaustively pair by pair; sets of ranges are tested with random sequences of
 * merges and subtractions.
 */
#include <kpUtil/CircularRange.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using kpUtil::CircularRange;
using Bits = std::vector<bool>;

// Walks size() steps from first() and wraps with the remainder: first 4 and size 3 on a circle of
// 6 set the bits 4, 5 and 0. An empty range sets nothing, and its first(), which may be -1, is
// never used as an index.
Bits bitsOf(const CircularRange& range, int n)
{
    Bits bits(static_cast<std::size_t>(n), false);
    for (int k = 0; k < range.size(); ++k)
        bits[static_cast<std::size_t>((range.first() + k) % n)] = true;
    return bits;
}

Bits bitsOf(const kp::vector<CircularRange>& set, int n)
{
    Bits bits(static_cast<std::size_t>(n), false);
    for (const auto& range : set)
        for (int k = 0; k < range.size(); ++k)
            bits[static_cast<std::size_t>((range.first() + k) % n)] = true;
    return bits;
}

int count(const Bits& bits)
{
    int set = 0;
    for (bool bit : bits)
        set += bit;
    return set;
}

// The lengths of the maximal runs of set bits around the circle.
std::vector<int> runs(const Bits& bits)
{
    const int n = static_cast<int>(bits.size());
    // A full circle has no clear bit, and the search below would run off the end.
    if (count(bits) == n)
        return {n};
    int start = 0;
    while (bits[static_cast<std::size_t>(start)])
        ++start; // a clear bit, so that no run is cut by the wrap
    std::vector<int> lengths;
    int length = 0;
    // Ends at k = n, which is the clear start bit again, so a run that is still open gets stored.
    // For the bits 1 1 0 0 1, start is 2 and the indices 4, 0 and 1 form one run of 3. With no bit
    // set the result is empty.
    for (int k = 1; k <= n; ++k) {
        if (bits[static_cast<std::size_t>((start + k) % n)]) {
            ++length;
        } else if (length > 0) {
            lengths.push_back(length);
            length = 0;
        }
    }
    return lengths;
}

// Both operands must belong to the same circle, since b is indexed up to the size of a.
Bits operator&(const Bits& a, const Bits& b)
{
    Bits c(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        c[i] = a[i] && b[i];
    return c;
}

Bits operator|(const Bits& a, const Bits& b)
{
    Bits c(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        c[i] = a[i] || b[i];
    return c;
}

// Every range of every circle of up to six indices.
std::vector<CircularRange> allRanges(int n)
{
    std::vector<CircularRange> ranges;
    // A last below first gives a range that wraps. The whole circle turns up n times, once for
    // each first, and no range is empty.
    for (int first = 0; first < n; ++first)
        for (int last = 0; last < n; ++last)
            ranges.emplace_back(first, last, n);
    return ranges;
}

// The pair test grows with the fourth power of n: a circle of 6 has 36 ranges and 1296 pairs.
constexpr int largestCircle = 6;

TEST(CircularRange, AgreesWithABitSetOnSmallCircles)
{
    for (int n = 1; n <= largestCircle; ++n) {
        for (const auto& a : allRanges(n)) {
            const Bits bitsA = bitsOf(a, n);
            EXPECT_EQ(a.size(), count(bitsA));
            EXPECT_EQ(a.isWhole(), count(bitsA) == n);
            // Whatever index a whole circle was built from, it must report 0 to n - 1.
            if (a.isWhole()) {
                EXPECT_EQ(a.first(), 0);
                EXPECT_EQ(a.last(), n - 1);
            }
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(a.contains(i), bitsA[static_cast<std::size_t>(i)]);

            for (const auto& b : allRanges(n)) {
                SCOPED_TRACE(testing::Message() << "n " << n << " a (" << a.first() << ", " << a.last() << ") b ("
                                                << b.first() << ", " << b.last() << ")");
                const Bits bitsB = bitsOf(b, n);
                const Bits common = bitsA & bitsB;
                EXPECT_EQ(a.contains(b), common == bitsB);

                CircularRange merged = a;
                const bool joined = merged.merge(b);
                // Merging succeeds when the union is a single run, which includes ranges that only
                // touch: 0 to 1 and 2 to 3 become 0 to 3. On failure the range must stay as it
                // was.
                EXPECT_EQ(joined, runs(bitsA | bitsB).size() == 1);
                EXPECT_EQ(bitsOf(merged, n), joined ? bitsA | bitsB : bitsA);

                CircularRange intersection = a;
                const bool met = intersection.intersect(b);
                // Two ranges can meet in two separate pieces. For n = 6, 0 to 4 and 4 to 1 share
                // 0, 1 and also 4. A single range can't hold both, so the longest piece, of size
                // 2, is kept. Between pieces of equal length either one passes.
                const auto pieces = runs(common);
                EXPECT_EQ(met, !pieces.empty());
                const Bits kept = bitsOf(intersection, n);
                EXPECT_EQ(kept & common, kept);
                const int largest = pieces.empty() ? 0 : *std::max_element(pieces.begin(), pieces.end());
                EXPECT_EQ(intersection.size(), largest);
            }
        }
    }
}

TEST(CircularRange, HalvesMeetInTheMiddle)
{
    for (int n = 1; n <= largestCircle; ++n)
        for (const auto& range : allRanges(n)) {
            const auto first = range.firstHalf();
            const auto second = range.secondHalf();
            EXPECT_EQ(first.first(), range.first());
            EXPECT_EQ(second.last(), range.last());
            // Both halves round up, so an odd range shares its middle index: size 5 gives two
            // halves of 3, while size 4 gives two of 2 with nothing in common. For size 1 both
            // halves are the range itself.
            EXPECT_EQ(first.size(), (range.size() + 1) / 2);
            EXPECT_EQ(second.size(), (range.size() + 1) / 2);
            EXPECT_EQ(bitsOf(first, n) | bitsOf(second, n), bitsOf(range, n));
        }
}

TEST(CircularRange, EmptyRanges)
{
    const CircularRange unset;
    EXPECT_EQ(unset.first(), -1);
    EXPECT_EQ(unset.size(), 0);
    EXPECT_FALSE(unset.contains(0));

    CircularRange disjoint(0, 1, 6);
    EXPECT_FALSE(disjoint.intersect(CircularRange(3, 4, 6)));
    // A failed intersection empties the range but keeps its circle size, and an empty range counts
    // as contained in another.
    EXPECT_TRUE(disjoint.empty());
    EXPECT_EQ(disjoint.n(), 6);
    EXPECT_TRUE(CircularRange(2, 3, 6).contains(disjoint));
}

// Random sets built by merging and subtracting agree with the same operations on bits, and stay ordered,
// disjoint and apart: ranges that touch are joined, also across the wrap.
TEST(CircularRange, SetsAgreeWithABitSet)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random(7);
    for (int trial = 0; trial < 2000; ++trial) {
        const int n = 1 + static_cast<int>(random() % 12);
        const auto draw = [&] {
            return CircularRange(static_cast<int>(random() % n), static_cast<int>(random() % n), n);
        };
        kp::vector<CircularRange> set;
        Bits model(static_cast<std::size_t>(n), false);
        for (int step = 0; step < 6; ++step) {
            const CircularRange range = draw();
            // About one step in three subtracts, which can split a range in two or remove nothing.
            if (random() % 3 == 0) {
                kpUtil::subtract(set, range);
                const Bits removed = bitsOf(range, n);
                for (std::size_t i = 0; i < model.size(); ++i)
                    model[i] = model[i] && !removed[i];
            } else {
                kpUtil::merge(set, range);
                model = model | bitsOf(range, n);
            }
            ASSERT_EQ(bitsOf(set, n), model);
            int total = 0;
            for (int i = 0; i < set.size(); ++i) {
                total += set[i].size();
                if (i > 0) {
                    // Strictly rising starts also place a range that wraps last, because it covers
                    // everything from its start to n - 1.
                    EXPECT_LT(set[i - 1].first(), set[i].first());
                }
            }
            // An index covered by two ranges would count twice here, though its bit is set only
            // once.
            EXPECT_EQ(total, count(model)) << "the ranges of a set overlap";
            // For n = 6, 4 to 5 beside 0 to 1 is one run in the model, so the set must hold the
            // single range 4 to 1.
            EXPECT_EQ(static_cast<std::size_t>(set.size()), runs(model).size()) << "touching ranges stay apart";
        }
    }
}

} // namespace
