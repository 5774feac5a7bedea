/*
 * Checks the sort of kpUtil against std::stable_sort, together with the ordering that places NaN
 * after the numbers. Most tests sort indices with a comparison that looks up the values behind
 * them, so stability is visible: equal values must keep their indices in ascending order. The same
 * input is sorted under several pool sizes, since the result may not depend on the number of
 * threads. Where the comparison breaks the rules of an ordering, the test asks just for a
 * permutation of the input.
 */
#include <kpOS/HugePages.h>
#include <kpUtil/Ordering.h>
#include <kpUtil/SMPSort.h>

#include <PoolSize.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using kpTest::PoolSize;
using kpUtil::Ordering;

// One thread, the smallest split, and more threads than the shortest inputs have elements.
const int poolSizes[] = {1, 2, 8};
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

std::vector<int> identity(int n)
{
    std::vector<int> indices(static_cast<std::size_t>(n));
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

// Takes a copy, so sorting leaves the caller's list alone. A lost index shows as a gap or a
// duplicate: {0, 2, 2} does not sort to {0, 1, 2}.
bool isPermutation(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    return indices == identity(static_cast<int>(indices.size()));
}

// NaN comes after infinity and is equal to another NaN of either sign. Plain < would make NaN
// equivalent to 1.0 and to 2.0, which are not equivalent to each other, and a sort cannot rely on
// such an order.
TEST(TotalLess, OrdersNumbersThenNaN)
{
    struct Case {
        double a, b;
        bool less;
    };
    const Case cases[] = {
        {1.0, 2.0, true},
        {2.0, 1.0, false},
        {-0.0, 0.0, false},
        {0.0, -0.0, false},
        {-inf, inf, true},
        {inf, nan, true},
        {-inf, nan, true},
        {nan, inf, false},
        {nan, nan, false},
        {-nan, nan, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kpUtil::totalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(kpUtil::totalLess(static_cast<float>(c.a), static_cast<float>(c.b)), c.less) << c.a << " < " << c.b;
    }
}

TEST(SMPSort, AgreesWithStableSortOnEveryPoolSize)
{
    // Covers no elements, one element, fewer elements than threads, and an odd count that cannot
    // be halved evenly.
    for (int n : {0, 1, 2, 5, 1000, 100001}) {
        // Few distinct keys, so that most elements have equals in the other half.
        std::mt19937 random(static_cast<unsigned>(n));
        std::uniform_int_distribution<int> key(0, 9);
        std::vector<int> keys(static_cast<std::size_t>(n));
        for (int& k : keys)
            k = key(random);
        // Works on the address of the keys, so the vector must not be resized while the comparison
        // is in use.
        const Ordering::IndexedLessThan<int> byKey(keys.data());
        auto expected = identity(n);
        std::stable_sort(expected.begin(), expected.end(), byKey);

        for (int size : poolSizes) {
            SCOPED_TRACE(testing::Message() << n << " elements, " << size << " threads");
            PoolSize poolSize(size);
            auto indices = identity(n);
            kpUtil::smpSort(indices.data(), indices.data() + indices.size(), byKey);
            EXPECT_EQ(indices, expected);
        }
    }
}

TEST(SMPSort, SortsALargeArrayOfPlainRecordsStably)
{
    // Plain records of ten megabytes: the sort's scratch is then of huge pages.
    struct Record {
        std::uint32_t key;
        // The position in the input, which tells records with the same key apart.
        std::uint32_t order;
        std::uint64_t payload;
    };
    // At 16 bytes a record this is 10485776 bytes, one record more than 10 * 1024 * 1024.
    const std::size_t n = 655361;
    // Stops the build if the threshold rises above this size; otherwise the test would go on
    // passing without reaching the huge-page case.
    static_assert(n * sizeof(Record) >= kpOS::ScratchArray<Record>::hugeFrom);
    std::mt19937 random(3);
    std::uniform_int_distribution<std::uint32_t> key(0, 999);
    std::vector<Record> records(n);
    for (std::size_t i = 0; i < n; ++i)
        records[i] = {key(random), static_cast<std::uint32_t>(i), i * 7919};
    const auto byKey = [](const Record& a, const Record& b) { return a.key < b.key; };
    auto expected = records;
    std::stable_sort(expected.begin(), expected.end(), byKey);

    for (int size : {2, 8}) {
        SCOPED_TRACE(size);
        PoolSize poolSize(size);
        auto sorted = records;
        kpUtil::smpSort(sorted.data(), sorted.data() + n, byKey);
        // There are at most 1000 distinct keys among 655361 records, so equals are plentiful, and
        // two of them swapped would show in order and payload but not in key.
        EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), expected.begin(), [](const Record& a, const Record& b) {
            return a.key == b.key && a.order == b.order && a.payload == b.payload;
        }));
    }
}

TEST(SMPSort, KeepsEqualElementsOfTheFirstHalfFirst)
{
    PoolSize poolSize(2);
    // Element 0 is in the first half and element 4 in the second: equal keys, 0 comes first.
    const int keys[] = {7, 9, 8, 6, 7};
    auto indices = identity(5);
    kpUtil::smpSort(indices.data(), indices.data() + 5, Ordering::IndexedLessThan<int>(keys));
    // In key order: 6 at index 3, 7 at 0 and at 4, 8 at 2, 9 at 1.
    EXPECT_EQ(indices, (std::vector<int> {3, 0, 4, 2, 1}));
}

TEST(SMPSort, PutsNaNLastAndLosesNoIndex)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 7);
    // The two NaNs are equal to each other, and so are the two zeros; each such group has to stay
    // in index order.
    const double choices[] = {nan, -nan, inf, -inf, 0.0, -0.0, 1.5, -2.5};
    std::vector<double> values(20001);
    for (double& v : values)
        v = choices[pick(random)];
    // The finite choices are exact in float as well, so no two values merge and the float order
    // must be the same as the double order.
    std::vector<float> floats(values.begin(), values.end());

    for (int size : poolSizes) {
        SCOPED_TRACE(size);
        PoolSize poolSize(size);
        Ordering ordering(static_cast<int>(values.size()));
        ordering.sort(Ordering::IndexedLessThan<double>(values.data()));
        std::vector<int> indices(ordering.begin(), ordering.end());

        auto expected = identity(static_cast<int>(values.size()));
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return kpUtil::totalLess(values[static_cast<std::size_t>(a)], values[static_cast<std::size_t>(b)]);
        });
        EXPECT_EQ(indices, expected);
        // Finds where the NaNs begin; from there to the end no number may follow.
        const auto firstNaN = std::find_if(
            indices.begin(), indices.end(), [&](int i) { return std::isnan(values[static_cast<std::size_t>(i)]); });
        EXPECT_TRUE(std::all_of(
            firstNaN, indices.end(), [&](int i) { return std::isnan(values[static_cast<std::size_t>(i)]); }));

        Ordering floatOrdering(static_cast<int>(floats.size()));
        floatOrdering.sort(Ordering::IndexedLessThan<float>(floats.data()));
        EXPECT_EQ(std::vector<int>(floatOrdering.begin(), floatOrdering.end()), expected);
    }
}

// The standard sorts have undefined behaviour under such comparisons, so there is no reference
// result. The order that comes out is not checked, but each index must still be there exactly
// once.
TEST(SMPSort, LosesNoIndexUnderAnInconsistentComparison)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> number(-1.0, 1.0);
    std::vector<double> values(5001);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = k % 3 == 0 ? nan : number(random);
    struct Comparison {
        const char* name;
        std::function<bool(int, int)> compare;
    };
    // The first makes NaN equivalent to numbers that differ among themselves. The other two claim
    // that an element comes before itself.
    const Comparison comparisons[] = {
        {"< with NaN",
            [&](int a, int b) { return values[static_cast<std::size_t>(a)] < values[static_cast<std::size_t>(b)]; }},
        {"always true", [](int, int) { return true; }},
        {"<= on indices", [](int a, int b) { return a <= b; }},
    };
    for (int size : poolSizes) {
        PoolSize poolSize(size);
        for (const auto& comparison : comparisons) {
            SCOPED_TRACE(testing::Message() << comparison.name << ", " << size << " threads");
            auto indices = identity(static_cast<int>(values.size()));
            // The generator runs on from one round to the next, so the comparisons start from
            // different orders.
            std::shuffle(indices.begin(), indices.end(), random);
            kpUtil::smpSort(indices.data(), indices.data() + indices.size(), comparison.compare);
            EXPECT_TRUE(isPermutation(indices));
        }
    }
}

bool cornersLess(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    // std::array compares element by element, so {0, 1, 2} comes before {0, 1, 3}.
    return a < b;
}

TEST(Ordering, SortsIndicesByAPredicateOnValues)
{
    PoolSize poolSize(2);
    const std::vector<std::array<int, 3>> triangles = {{2, 3, 4}, {0, 1, 2}, {2, 3, 4}, {0, 1, 3}, {0, 1, 2}};
    Ordering ordering(static_cast<int>(triangles.size()));
    ordering.sort(Ordering::IndexedBinaryPredicate<std::array<int, 3>,
        bool (*)(const std::array<int, 3>&, const std::array<int, 3>&)>(triangles.data(), cornersLess));
    // {0, 1, 2} stands at 1 and 4, {0, 1, 3} at 3, and {2, 3, 4} at 0 and 2.
    EXPECT_EQ(std::vector<int>(ordering.begin(), ordering.end()), (std::vector<int> {1, 4, 3, 0, 2}));
    EXPECT_EQ(ordering.size(), 5);
    EXPECT_EQ(ordering[0], 1);

    // Resizing starts again from the identity; keeping the sorted front would give 1, 4, 3.
    ordering.resize(3);
    EXPECT_EQ(std::vector<int>(ordering.begin(), ordering.end()), identity(3));
    EXPECT_THROW(ordering.resize(-1), std::invalid_argument);
}

} // namespace
