/*
 * Runs kp::vector beside std::vector through the same seeded random operations, for plain ints and
 * for Counted elements, and compares contents after each step. The model is given separate copies
 * wherever the kp vector is handed its own elements, so it stays a sound reference. Further tests
 * fix what contents alone do not show: when storage is allocated, how elements are moved and
 * aligned, and what remains after an operation throws.
 */
#include "CountedElement.h"

#include <kp/Vector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

int valueOf(int element)
{
    return element;
}
int valueOf(const Counted& element)
{
    return element.value();
}

// Copies the elements to ints in order, so that kp and std vectors compare with ==; the overloads
// of valueOf read either element type.
template <class Container> std::vector<int> values(const Container& container)
{
    std::vector<int> result;
    for (const auto& element : container)
        result.push_back(valueOf(element));
    return result;
}

// Applies the same random operations to a kp vector and a std vector and compares them after each step. Several
// operations take their argument from the vector itself, which must be safe also when the storage grows.
template <class T> void matchStdVector(unsigned seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    kp::vector<T> a, b;
    std::vector<T> modelA, modelB;
    for (int step = 0; step < 5000; ++step) {
        const int size = a.size();
        const int value = pick(1000);
        // An insert position may be the end, so at runs from 0 to size, while from must name an
        // element. from and to form a valid range that may be empty: with size 4 and from 3, to is
        // 3 or 4. In an empty vector all three are 0.
        const int at = pick(size + 1);
        const int from = size > 0 ? pick(size) : 0;
        const int to = from + pick(size - from + 1);
        switch (pick(18)) {
        case 0:
            a.push_back(T(value));
            modelA.push_back(T(value));
            break;
        case 1:
            a.emplace_back(value);
            modelA.emplace_back(value);
            break;
        case 2:
            if (size > 0) {
                // The copy is taken before either vector changes, so the model gets the value that
                // a[from] had, whatever happens to the storage of a.
                const T copy = modelA[from];
                a.push_back(a[from]);
                modelA.push_back(copy);
            }
            break;
        case 3:
            if (size > 0) {
                a.pop_back();
                modelA.pop_back();
            }
            break;
        case 4:
            a.insert(a.begin() + at, T(value));
            modelA.insert(modelA.begin() + at, T(value));
            break;
        case 5:
            if (size > 0) {
                const T copy = modelA[from];
                a.insert(a.begin() + at, a[from]);
                modelA.insert(modelA.begin() + at, copy);
            }
            break;
        case 6:
            if (size > 0) {
                a.erase(a.begin() + from);
                modelA.erase(modelA.begin() + from);
            }
            break;
        case 7:
            a.erase(a.begin() + from, a.begin() + to);
            modelA.erase(modelA.begin() + from, modelA.begin() + to);
            break;
        case 8: {
            // Runs from 0 to 2 * size + 1, so the vector shrinks in some steps and grows in
            // others.
            const int n = pick(2 * size + 2);
            a.resize(n);
            modelA.resize(n);
            break;
        }
        case 9:
            if (size > 0) {
                const int n = pick(2 * size + 2);
                const T copy = modelA[from];
                a.resize(n, a[from]);
                modelA.resize(n, copy);
            }
            break;
        case 10: {
            const std::vector<T> copies(modelA.begin() + from, modelA.begin() + to);
            // The position may lie inside the range being inserted. std::vector does not allow a
            // range of its own elements here, so the model inserts from copies.
            a.insert(a.begin() + at, a.begin() + from, a.begin() + to);
            modelA.insert(modelA.begin() + at, copies.begin(), copies.end());
            break;
        }
        case 11:
            // The model needs no reserve: capacity may change, but the contents compared below
            // must not.
            a.reserve(pick(3 * size + 1));
            break;
        case 12:
            if (pick(2)) {
                b = a;
                modelB = modelA;
            } else {
                a = b;
                modelA = modelB;
            }
            break;
        case 13:
            a.swap(b);
            modelA.swap(modelB);
            break;
        case 14:
            b = std::move(a);
            modelB = std::move(modelA);
            a = kp::vector<T>(b);
            modelA = modelB;
            break;
        case 15:
            if (size > 0) {
                const T copy = modelA[from];
                a.assign(pick(size + 3), a[from]);
                // The count is drawn once, in the call above, so the model takes it from the new
                // size of a.
                modelA.assign(static_cast<std::size_t>(a.size()), copy);
            }
            break;
        case 16:
            if (pick(10) == 0) {
                a.clear();
                modelA.clear();
            }
            break;
        case 17:
            a.emplace(a.begin() + at, value);
            modelA.emplace(modelA.begin() + at, value);
            break;
        }
        ASSERT_EQ(values(a), values(modelA)) << "step " << step;
        ASSERT_EQ(values(b), values(modelB)) << "step " << step;
        ASSERT_LE(a.size(), a.capacity());
    }
}

TEST(Vector, RandomOperationsMatchStdVector)
{
    const CountedBalance balance;
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // The same seed takes int and Counted through the same sequence, so a failure in only one
        // points to how that type is handled.
        matchStdVector<int>(seed);
        matchStdVector<Counted>(seed);
    }
}

TEST(Vector, DefaultVectorHoldsNothingAndAppends)
{
    kp::vector<int> v;
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.begin(), v.end());
    v.push_back(5);
    EXPECT_EQ(values(v), std::vector<int>({5}));
}

TEST(Vector, OwnElementsAreSafeArgumentsWhenTheStorageGrows)
{
    const CountedBalance balance;
    using Action = void (*)(kp::vector<Counted>&);
    // Each action passes elements of the vector to a call that has to grow it, so the arguments
    // must be read before the old storage is given up.
    const std::pair<const char*, Action> actions[] = {
        {"push_back", [](kp::vector<Counted>& v) { v.push_back(v[0]); }},
        {"emplace_back", [](kp::vector<Counted>& v) { v.emplace_back(v[0]); }},
        {"push_back of a moved element", [](kp::vector<Counted>& v) { v.push_back(std::move(v[0])); }},
        {"insert at the front", [](kp::vector<Counted>& v) { v.insert(v.begin(), v[0]); }},
        {"insert before the last", [](kp::vector<Counted>& v) { v.insert(v.end() - 1, v[0]); }},
        {"resize with a value", [](kp::vector<Counted>& v) { v.resize(v.size() + 3, v[0]); }},
        {"insert a range of itself", [](kp::vector<Counted>& v) { v.insert(v.begin(), v.begin(), v.end()); }},
    };
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        for (int size = 1; size <= 9; ++size) {
            kp::vector<Counted> v;
            // Reserving exactly size and filling it leaves no room, so the action must reallocate;
            // without this the test would not reach the growing path.
            v.reserve(size);
            for (int i = 0; i < size; ++i)
                v.emplace_back(100 + i);
            ASSERT_EQ(v.capacity(), v.size());
            action(v);
            EXPECT_GT(v.capacity(), size);
            // The elements started as 100 to 100 + size - 1 and the actions only repeat them, so a
            // value outside that range did not come from the vector.
            for (const Counted& element : v)
                EXPECT_TRUE(element.value() >= 100 && element.value() < 100 + size) << element.value();
        }
    }
}

TEST(Vector, GrowingAVectorOfVectorsMovesTheInnerVectors)
{
    const CountedBalance balance;
    kp::vector<kp::vector<Counted>> outer;
    const int copiesBefore = Counted::copies;
    for (int i = 0; i < 300; ++i) {
        outer.emplace_back();
        outer.back().emplace_back(i);
        outer.back().emplace_back(-i);
    }
    // Inserting at the front shifts all the elements behind it, and that too must move the inner
    // vectors. Erasing the 50 empty ones restores the order checked below.
    for (int i = 0; i < 50; ++i)
        outer.insert(outer.begin(), kp::vector<Counted>());
    outer.erase(outer.begin(), outer.begin() + 50);
    EXPECT_EQ(Counted::copies, copiesBefore);
    ASSERT_EQ(outer.size(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(values(outer[i]), std::vector<int>({i, -i}));

    // Made after the check of Counted::copies, because this copies the elements.
    const kp::vector<kp::vector<Counted>> copy = outer;
    EXPECT_TRUE(copy == outer);
}

TEST(Vector, NegativeCountsThrowAndChangeNothing)
{
    kp::vector<int> v = {1, 2, 3};
    EXPECT_THROW(v.resize(-1), std::length_error);
    EXPECT_THROW(v.resize(-1, 7), std::length_error);
    EXPECT_THROW(v.assign(-2, 7), std::length_error);
    // Parentheses choose the constructor that takes a count; braces would make a vector holding
    // -3.
    EXPECT_THROW(kp::vector<int>(-3), std::length_error);
    EXPECT_EQ(values(v), std::vector<int>({1, 2, 3}));
}

TEST(Vector, MoveOnlyElements)
{
    kp::vector<std::unique_ptr<int>> v;
    for (int i = 0; i < 20; ++i)
        v.push_back(std::make_unique<int>(i));
    v.insert(v.begin() + 3, std::make_unique<int>(-1));
    v.erase(v.begin());
    kp::vector<std::unique_ptr<int>> moved = std::move(v);
    static_assert(!std::is_copy_constructible_v<kp::vector<std::unique_ptr<int>>>);
    // Of 0 to 19, with -1 put before 3 and the front 0 erased, 20 remain: 1, 2, -1, 3 and so on up
    // to 19.
    ASSERT_EQ(moved.size(), 20);
    EXPECT_EQ(*moved[0], 1);
    EXPECT_EQ(*moved[2], -1);
    EXPECT_EQ(*moved[19], 19);
}

TEST(Vector, BoolsAreOneBytePerElement)
{
    // A plain bool* as iterator rules out packed bits, which std::vector<bool> may use and which
    // need a proxy for each element.
    static_assert(std::is_same_v<kp::vector<bool>::iterator, bool*>);
    kp::vector<bool> flags;
    for (int i = 0; i < 1000; ++i)
        flags.push_back(i % 3 == 0);
    const kp::vector<bool> copy = flags;
    ASSERT_EQ(copy.size(), 1000);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(copy[i], i % 3 == 0);
}

TEST(Vector, DefaultElementsAreValueInitialised)
{
    kp::vector<double> v(4);
    // The constructor makes the first four elements and resize the other five, so both ways of
    // adding default elements are checked for zeros.
    v.resize(9);
    EXPECT_EQ(std::vector<double>(v.begin(), v.end()), std::vector<double>(9, 0.0));
    kp::vector<int*> pointers(3);
    EXPECT_EQ(pointers[2], nullptr);
}

TEST(Vector, OverAlignedElementsAreAligned)
{
    struct alignas(64) Wide {
        double x;
    };
    kp::vector<Wide> v;
    for (int i = 0; i < 100; ++i)
        v.push_back(Wide {double(i)});
    // Inserting at the front shifts the 100 elements up by one, so the last, 99, ends at index
    // 100.
    v.insert(v.begin(), Wide {-1.0});
    for (const Wide& w : v)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&w) % 64, 0u);
    EXPECT_EQ(v[100].x, 99.0);
}

// A type whose move may throw is copied when the vector relocates; a failed copy while growing at the end
// leaves the vector as it was, and one while inserting in the middle keeps a prefix of the elements.
TEST(Vector, FailedCopyKeepsTheElements)
{
    const std::vector<int> original = {0, 1, 2, 3, 4, 5, 6, 7};
    // Raising the budget by one each round moves the failure to a later copy; the checks below
    // accept a round that succeeds as well.
    for (int budget = 0; budget <= 12; ++budget) {
        SCOPED_TRACE(budget);
        for (bool atEnd : {true, false}) {
            {
                kp::vector<Fragile> v;
                // Room for exactly the eight elements, so adding a ninth has to relocate them.
                v.reserve(8);
                for (int i : original)
                    v.emplace_back(i);
                Fragile::copiesLeft = budget;
                bool threw = false;
                try {
                    if (atEnd)
                        v.push_back(Fragile(100));
                    else
                        v.insert(v.begin() + 2, Fragile(100));
                } catch (const std::runtime_error&) {
                    threw = true;
                }
                // Lifted before the next round fills its vector, which must not fail.
                Fragile::copiesLeft = 1 << 30;
                std::vector<int> kept;
                for (const Fragile& f : v)
                    kept.push_back(f.value());
                if (!threw) {
                    EXPECT_EQ(kept.size(), 9u);
                } else if (atEnd) {
                    EXPECT_EQ(kept, original);
                } else {
                    // The new 100 must not appear and no gap may open: {0, 1} or all eight would
                    // pass, {0, 1, 3} would not.
                    ASSERT_LE(kept.size(), original.size());
                    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), original.begin()));
                }
            }
            // The inner block has ended and destroyed v, so an element still alive here was leaked
            // by the failed operation.
            EXPECT_EQ(Fragile::live, 0);
        }
    }
}

} // namespace
