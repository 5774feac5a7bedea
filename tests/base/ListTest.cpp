/*
 * Checks kp::list against the standard library, with elements of type Counted. The main test
 * drives two lists and two std::list models through the same random operations and compares
 * contents in both directions after each step. The others look at sorting: stability, a comparison
 * that calls everything equal, and one that throws midway. Contents are copied out as plain ints,
 * so a mismatch is easy to read.
 */
#include "CountedElement.h"

#include <kp/List.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

template <class Container> std::vector<int> values(const Container& container)
{
    std::vector<int> result;
    for (const Counted& element : container)
        result.push_back(element.value());
    return result;
}

// Walks from the back, so that damaged backward links show even when the forward order is right.
template <class Container> std::vector<int> valuesBackwards(const Container& container)
{
    std::vector<int> result;
    for (auto it = container.rbegin(); it != container.rend(); ++it)
        result.push_back(it->value());
    return result;
}

// Works for both list types, since the iterator type is deduced. The index may run from 0 to the
// size, where it gives end(); the walk takes linear time.
template <class List> auto at(List& list, int index)
{
    return std::next(list.begin(), index);
}

// Orders by the tens only, so that many elements compare equal and stability shows.
bool byTens(const Counted& a, const Counted& b)
{
    return a.value() / 10 < b.value() / 10;
}

TEST(List, RandomOperationsMatchStdList)
{
    // Declared before the lists and therefore destroyed after them, when the elements they held
    // are gone too.
    const CountedBalance balance;
    std::mt19937 random(11);
    // Gives 0 to n - 1. n must be positive, since a remainder by 0 is undefined; hence the size +
    // 1 and the guards on size below.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    kp::list<Counted> a, b;
    std::list<Counted> modelA, modelB;
    for (int step = 0; step < 6000; ++step) {
        const int size = a.size();
        const int value = pick(1000);
        // pos may be the end position, while first names a real element unless the list is empty.
        // [first, last) may be empty: with size 5 and first 3, last is 3, 4 or 5.
        const int pos = pick(size + 1);
        const int first = size > 0 ? pick(size) : 0;
        const int last = first + pick(size - first + 1);
        switch (pick(16)) {
        case 0:
            a.push_back(Counted(value));
            modelA.push_back(Counted(value));
            break;
        case 1:
            a.push_front(Counted(value));
            modelA.push_front(Counted(value));
            break;
        case 2:
            a.emplace_back(value);
            modelA.emplace_back(value);
            break;
        case 3:
            if (size > 0) {
                a.pop_back();
                modelA.pop_back();
            }
            break;
        case 4:
            if (size > 0) {
                a.pop_front();
                modelA.pop_front();
            }
            break;
        case 5: {
            const auto inserted = a.insert(at(a, pos), Counted(value));
            modelA.insert(at(modelA, pos), Counted(value));
            EXPECT_EQ(inserted->value(), value);
            break;
        }
        case 6:
            if (size > 0) {
                const auto next = a.erase(at(a, first));
                const auto modelNext = modelA.erase(at(modelA, first));
                // Iterators of different lists cannot be compared, so their distances from the
                // start are.
                EXPECT_EQ(std::distance(a.begin(), next), std::distance(modelA.begin(), modelNext));
            }
            break;
        case 7:
            a.erase(at(a, first), at(a, last));
            modelA.erase(at(modelA, first), at(modelA, last));
            break;
        case 8: {
            const int bPos = pick(b.size() + 1);
            // Moves a range out of a; case 11 is the way back, emptying b into a.
            b.splice(at(b, bPos), a, at(a, first), at(a, last));
            modelB.splice(at(modelB, bPos), modelA, at(modelA, first), at(modelA, last));
            break;
        }
        case 9:
            if (size > 0) {
                // pos may be the element itself or the one after it, in which case nothing moves.
                a.splice(at(a, pos), a, at(a, first));
                modelA.splice(at(modelA, pos), modelA, at(modelA, first));
            }
            break;
        case 10:
            // std::list leaves a splice undefined when the target lies inside the moved range, so
            // such draws are skipped. pos == last is allowed.
            if (pos < first || pos >= last) {
                a.splice(at(a, pos), a, at(a, first), at(a, last));
                modelA.splice(at(modelA, pos), modelA, at(modelA, first), at(modelA, last));
            }
            break;
        case 11:
            a.splice(at(a, pos), b);
            modelA.splice(at(modelA, pos), modelB);
            break;
        case 12:
            a.reverse();
            modelA.reverse();
            break;
        case 13:
            // Both sorts must be stable to agree: byTens treats 41 and 47 as equal, but the
            // comparison of values below tells them apart.
            a.sort(byTens);
            modelA.sort(byTens);
            break;
        case 14:
            if (pick(2)) {
                b = a;
                modelB = modelA;
            } else {
                a.swap(b);
                modelA.swap(modelB);
            }
            break;
        case 15:
            // Moving and clearing are made rare, so that the lists have time to grow between them.
            if (pick(8) == 0) {
                b = std::move(a);
                modelB = std::move(modelA);
                // A moved-from std::list has unspecified contents, so both sides are refilled
                // before they are compared.
                a = kp::list<Counted>(b);
                modelA = modelB;
            } else if (pick(8) == 0) {
                a.clear();
                modelA.clear();
            }
            break;
        }
        // Stops at the first difference, since later steps would build on lists that no longer
        // match. The fixed seed makes the reported step repeatable.
        ASSERT_EQ(values(a), values(modelA)) << "step " << step;
        ASSERT_EQ(values(b), values(modelB)) << "step " << step;
        ASSERT_EQ(valuesBackwards(a), valuesBackwards(modelA)) << "step " << step;
        ASSERT_EQ(a.size(), static_cast<int>(modelA.size()));
        ASSERT_EQ(b.size(), static_cast<int>(modelB.size()));
    }
}

TEST(List, SortIsStable)
{
    const CountedBalance balance;
    std::mt19937 random(3);
    // Covers the empty and single-element lists, and 4097, one past a power of two, which leaves a
    // merge sort with a lopsided last merge.
    for (int size : {0, 1, 2, 3, 7, 64, 1000, 4097}) {
        SCOPED_TRACE(size);
        kp::list<Counted> list;
        std::vector<int> expected;
        for (int i = 0; i < size; ++i) {
            // Tens from the generator, units counting up: equal tens must keep their units in order.
            const int value = static_cast<int>(random() % 50) * 10 + i % 10;
            list.push_back(Counted(value));
            expected.push_back(value);
        }
        std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return a / 10 < b / 10; });
        list.sort(byTens);
        EXPECT_EQ(values(list), expected);
    }
}

TEST(List, SortingEqualElementsKeepsTheirOrder)
{
    kp::list<Counted> list = {Counted(5), Counted(3), Counted(9), Counted(1)};
    // A comparison that is false for all pairs makes the elements equivalent, so a stable sort
    // must leave the order alone.
    list.sort([](const Counted&, const Counted&) { return false; });
    EXPECT_EQ(values(list), std::vector<int>({5, 3, 9, 1}));
    list.sort();
    EXPECT_EQ(values(list), std::vector<int>({1, 3, 5, 9}));
}

TEST(List, AComparisonThatThrowsLosesNoElement)
{
    const CountedBalance balance;
    kp::list<Counted> list;
    // 37 shares no factor with 100, so the values 0, 37, 74, 11 and so on take in each of 0 to 99
    // exactly once. A lost or doubled element then shows.
    for (int i = 0; i < 100; ++i)
        list.push_back(Counted((i * 37) % 100));
    int comparisons = 0;
    EXPECT_THROW(list.sort([&](const Counted& a, const Counted& b) {
        // The sort has to reach this many comparisons, or nothing is thrown and the test fails.
        if (++comparisons == 200)
            throw std::runtime_error("comparison refused");
        return a < b;
    }),
        std::runtime_error);
    // The order after the throw is left open, so the values are sorted before comparing; what
    // counts is that none is missing.
    std::vector<int> kept = values(list);
    std::sort(kept.begin(), kept.end());
    std::vector<int> all(100);
    for (int i = 0; i < 100; ++i)
        all[i] = i;
    EXPECT_EQ(kept, all);
    // Asked separately from the walk above, since a stored count could disagree with the elements.
    EXPECT_EQ(list.size(), 100);
}

} // namespace
