/*
 * Checks two tables used for sampling: HammersleyPermutation2, which reverses the bits of an index
 * and numbers the cells of a square tile, and ScrambledHammersleySequence, which mirrors permuted
 * base 3, 5 or 7 digits behind the point. Both are empty until calculate fills them, may be
 * recalculated with another size, and wrap indices beyond their count. Worked values pin down the
 * formulas, and counting how often each value occurs shows that none is missing or repeated.
 */
#include <kpGeom/kernel/HammersleySequence.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using kpGeom::HammersleyPermutation2;
using kpGeom::ScrambledHammersleySequence;

namespace {

// Bit reversal through the binary text of i, independent of arithmetic on bits.
int reversedByText(int i, int bits)
{
    std::string text;
    // The highest bit is written first, so reversing the text mirrors the number: 6 in 3 bits is
    // 110, reversed 011, which is 3.
    for (int bit = bits - 1; bit >= 0; --bit)
        text += ((i >> bit) & 1) ? '1' : '0';
    std::reverse(text.begin(), text.end());
    // With 0 bits the text is empty, and std::stoi would throw on it.
    return text.empty() ? 0 : std::stoi(text, nullptr, 2);
}

} // namespace

TEST(HammersleyPermutation2, WorkedTables)
{
    HammersleyPermutation2 table;
    table.calculate(3);
    const std::vector<int> expected = {0, 4, 2, 6, 1, 5, 3, 7};
    ASSERT_EQ(table.count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(table[i], expected[i]) << i;
    EXPECT_EQ(table[9], 4) << "index 9 wraps to entry 1";

    table.calculate(2);
    EXPECT_EQ(table.map2d(1, 1), 6);
    // 5 and -3 both leave 1 modulo 4, hence the same cell as (1, 1). The remainder has to be
    // brought into 0..3, as -3 % 4 is -3 in C++.
    EXPECT_EQ(table.map2d(5, -3), 6) << "coordinates are taken modulo 4";
    EXPECT_EQ(table.mapPeriodic(5, 2), 5);

    table.calculate(0);
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table[0], 0);
    // With 0 bits the tile is a single cell, so any coordinates map to number 0.
    for (const auto& [x, y] : {std::pair {0, 0}, {3, -7}, {-1, 12}})
        EXPECT_EQ(table.map2d(x, y), 0);
}

TEST(HammersleyPermutation2, ReversesBitsAndNumbersEveryCellOfATileOnce)
{
    for (int m : {1, 4, 7, HammersleyPermutation2::maxBits}) {
        SCOPED_TRACE(m);
        HammersleyPermutation2 table;
        table.calculate(m);
        const int n = 1 << m;
        ASSERT_EQ(table.count(), n);
        // Long tables are sampled at about 512 places. For n below 512 the division gives 0, and
        // std::max keeps the stride at 1 so the loop advances.
        for (int i = 0; i < n; i += std::max(1, n / 512))
            ASSERT_EQ(table[i], reversedByText(i, m)) << i;
        // The tile has n·n cells, 16384 at 7 bits, so larger tables get just the bit test above.
        if (m > 7)
            continue;
        // A tile placed anywhere, also across negative coordinates, gets each number exactly once.
        std::vector<int> seen(n * n, 0);
        for (int y = -n / 2; y < n / 2; ++y)
            for (int x = 3 * n; x < 4 * n; ++x)
                ++seen[table.map2d(x, y)];
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int k) { return k == 1; }));
    }
}

TEST(HammersleyPermutation2, RejectsTablesBeyondRangeAndCopiesOwnTable)
{
    HammersleyPermutation2 table;
    EXPECT_EQ(table.count(), 0);
    EXPECT_THROW(table.calculate(-1), std::invalid_argument);
    EXPECT_THROW(table.calculate(HammersleyPermutation2::maxBits + 1), std::invalid_argument);
    // A rejected size leaves the table empty, as it was before.
    EXPECT_EQ(table.count(), 0);

    table.calculate(3);
    HammersleyPermutation2 copy;
    copy = table;
    // Recalculating the source to 2 entries must not reach the copy, which keeps its own 8.
    table.calculate(1);
    ASSERT_EQ(copy.count(), 8);
    EXPECT_EQ(copy[1], 4);
    auto& alias = copy;
    copy = alias;
    ASSERT_EQ(copy.count(), 8) << "assigning a table to itself keeps it";
    EXPECT_EQ(copy[3], 6);
}

TEST(ScrambledHammersleySequence, WorkedValues)
{
    struct Case {
        int base;
        std::vector<double> expected;
    };
    // In base 5 the digits 1 2 3 4 map to 3 2 1 4. Index 5 is 10 in base 5, so its digit 1 moves
    // to the second place and gives 3/25 = 0.12. Base 3 keeps its digits: index 3 is 10 and gives
    // 1/9.
    for (const Case& c : {Case {3, {0, 1.0 / 3, 2.0 / 3, 1.0 / 9}}, Case {5, {0, 0.6, 0.4, 0.2, 0.8, 0.12}}}) {
        SCOPED_TRACE(c.base);
        ScrambledHammersleySequence sequence;
        sequence.calculate(c.base, static_cast<int>(c.expected.size()));
        ASSERT_EQ(sequence.count(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(sequence.base(), c.base);
        for (int i = 0; i < sequence.count(); ++i)
            EXPECT_EQ(sequence[i], static_cast<float>(c.expected[i])) << i;
        EXPECT_EQ(sequence[sequence.count() + 1], sequence[1]) << "indices wrap";
    }
}

TEST(ScrambledHammersleySequence, FirstPowerOfTheBaseIsEveryMultipleOnce)
{
    // Scrambling permutes the digits, so the first base^k entries remain the multiples of base^-k.
    for (int base : {3, 5, 7}) {
        SCOPED_TRACE(base);
        const int n = base * base * base;
        ScrambledHammersleySequence sequence;
        sequence.calculate(base, n);
        std::vector<int> seen(n, 0);
        for (int i = 0; i < n; ++i) {
            // Scaled by n, the entries should be the whole numbers 0 to n - 1 up to float
            // rounding, in some order.
            const double scaled = sequence[i] * static_cast<double>(n);
            const int k = static_cast<int>(std::lround(scaled));
            ASSERT_NEAR(scaled, k, 1e-4) << i;
            // Asserted before the increment, since k indexes seen.
            ASSERT_TRUE(k >= 0 && k < n) << i;
            ++seen[k];
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int k) { return k == 1; }));
    }
}

TEST(ScrambledHammersleySequence, Base7DigitsAreScrambled)
{
    // Digits 1..6 map to 2 5 3 1 4 6; index 8 is 11 in base 7, so 2/7 + 2/49.
    ScrambledHammersleySequence sequence;
    sequence.calculate(7, 9);
    const std::vector<double> expected = {0, 2, 5, 3, 1, 4, 6};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(sequence[d], static_cast<float>(expected[d] / 7)) << d;
    EXPECT_EQ(sequence[8], static_cast<float>(2.0 / 7 + 2.0 / 49));
}

TEST(ScrambledHammersleySequence, RejectsOtherBasesAndNegativeCounts)
{
    ScrambledHammersleySequence sequence;
    EXPECT_EQ(sequence.count(), 0);
    EXPECT_EQ(sequence.base(), 0);
    // Bases 3, 5 and 7 are the ones accepted in these tests; 2 is refused although it is prime.
    for (int base : {0, 2, 4, 6, 11})
        EXPECT_THROW(sequence.calculate(base, 4), std::invalid_argument) << base;
    EXPECT_THROW(sequence.calculate(5, -1), std::invalid_argument);
    EXPECT_EQ(sequence.count(), 0);

    sequence.calculate(5, 6);
    ScrambledHammersleySequence copy;
    copy = sequence;
    sequence.calculate(3, 2);
    EXPECT_EQ(copy.base(), 5);
    ASSERT_EQ(copy.count(), 6);
    // Entry 5 exists only in the base 5 table, so this also shows that the copy kept its values
    // after the source shrank to 2 entries.
    EXPECT_EQ(copy[5], 0.12f);
}
