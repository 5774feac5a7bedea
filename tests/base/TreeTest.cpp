/*
 * Replays the same random operations on the ordered kp containers and on their std counterparts
 * and compares the contents after each step, so a run stops where the two first differ. Fixed
 * seeds make the steps repeat from run to run. The helpers reduce elements and iterators to plain
 * ints, because those of two libraries cannot be compared directly. Smaller tests add the depth of
 * the tree, move-only values and a copy that throws halfway.
 */
#include "CountedElement.h"

#include <kp/Map.h>
#include <kp/Set.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int, int>>;

// Flattens a map to int pairs in iteration order, so that kp and std maps compare with ==.
template <class Map> Entries entries(const Map& map)
{
    Entries result;
    for (const auto& [key, value] : map)
        result.emplace_back(key, value.value());
    return result;
}

// Walks from the end with --, which must visit the elements in reverse order.
template <class Map> Entries entriesBackwards(const Map& map)
{
    Entries result;
    // The end is tested before the step back, so the end iterator of an empty map is not
    // decremented.
    for (auto it = map.end(); it != map.begin();) {
        --it;
        result.emplace_back(it->first, it->second.value());
    }
    std::reverse(result.begin(), result.end());
    return result;
}

// The key of a position, or a mark for the end, so that positions in two containers can be compared.
constexpr int endMark = 1 << 30;

// The requires test tells maps from sets: a map iterator has it->first, while an iterator over
// plain int keys has not, and there the element itself is the key. Keys compared here lie between
// -150 and 150, far from endMark.
template <class Container, class Iterator> int keyAt(const Container& container, Iterator it)
{
    if (it == container.end())
        return endMark;
    if constexpr (requires { it->first; })
        return it->first;
    else
        return *it;
}

// Draws operations and keys from a seeded generator: the same seed gives the same sequence, so a
// failing step can be reached again.
class RandomSteps {
public:
    explicit RandomSteps(unsigned seed) : random_(seed) { }
    // Gives 0 to n - 1; n must be positive, as a remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    int key() { return pick(301) - 150; }

private:
    std::mt19937 random_;
};

// Lookups that every ordered container answers like its std twin.
template <class Tree, class Model> void expectSameLookups(const Tree& tree, const Model& model, int key)
{
    EXPECT_EQ(keyAt(tree, tree.find(key)), keyAt(model, model.find(key)));
    EXPECT_EQ(tree.count(key), static_cast<int>(model.count(key)));
    EXPECT_EQ(tree.contains(key), model.contains(key));
    EXPECT_EQ(keyAt(tree, tree.lower_bound(key)), keyAt(model, model.lower_bound(key)));
    EXPECT_EQ(keyAt(tree, tree.upper_bound(key)), keyAt(model, model.upper_bound(key)));
}

TEST(Map, RandomOperationsMatchStdMap)
{
    // Declared before the maps, so it is destroyed after them, when their elements are gone.
    const CountedBalance balance;
    RandomSteps steps(5);
    kp::map<int, Counted> a, b;
    std::map<int, Counted> modelA, modelB;
    for (int step = 0; step < 20000; ++step) {
        const int key = steps.key();
        const int value = steps.pick(1000);
        switch (steps.pick(12)) {
        case 0: {
            // A key already present must keep its old value: inserted is then false, and the
            // iterator leads to the element that was there before.
            const auto [it, inserted] = a.insert({key, Counted(value)});
            const auto [modelIt, modelInserted] = modelA.insert({key, Counted(value)});
            EXPECT_EQ(inserted, modelInserted);
            EXPECT_EQ(it->second.value(), modelIt->second.value());
            break;
        }
        case 1:
            EXPECT_EQ(a.emplace(key, value).second, modelA.emplace(key, value).second);
            break;
        case 2:
            EXPECT_EQ(a.try_emplace(key, value).second, modelA.try_emplace(key, value).second);
            break;
        case 3:
            a[key] = Counted(value);
            modelA[key] = Counted(value);
            break;
        case 4:
            EXPECT_EQ(a.erase(key), static_cast<int>(modelA.erase(key)));
            break;
        case 5: {
            const auto it = a.lower_bound(key);
            const auto modelIt = modelA.lower_bound(key);
            // The end must not be erased. Both maps held the same entries after the step before,
            // so testing one iterator covers both. The keys returned show that erase gives the
            // successor.
            if (it != a.end()) {
                EXPECT_EQ(keyAt(a, a.erase(it)), keyAt(modelA, modelA.erase(modelIt)));
            }
            break;
        }
        case 6: {
            // Hints that are right, wrong and at the ends.
            const int choice = steps.pick(3);
            // upper_bound(key) is the right place for a new key, the two ends often are not. The
            // model gets no hint, because a hint must not change the result.
            const auto hint = choice == 0 ? a.begin() : choice == 1 ? a.end() : a.upper_bound(key);
            const auto it = a.insert(hint, {key, Counted(value)});
            modelA.insert({key, Counted(value)});
            EXPECT_EQ(it->first, key);
            break;
        }
        case 7:
            expectSameLookups(a, modelA, key);
            break;
        case 8:
            if (steps.pick(2)) {
                b = a;
                modelB = modelA;
            } else {
                a = b;
                modelA = modelB;
            }
            break;
        case 9:
            a.swap(b);
            modelA.swap(modelB);
            break;
        case 10:
            b = std::move(a);
            modelB = std::move(modelA);
            // The map moved from gets new contents at once, so the comparisons below do not depend
            // on what a move leaves behind.
            a = kp::map<int, Counted>(b);
            modelA = modelB;
            break;
        case 11:
            if (steps.pick(20) == 0) {
                a.clear();
                modelA.clear();
            }
            break;
        }
        ASSERT_EQ(entries(a), entries(modelA)) << "step " << step;
        // The second map is compared too: after a copy, a change to one must not show in the
        // other.
        ASSERT_EQ(entries(b), entries(modelB)) << "step " << step;
        ASSERT_EQ(entriesBackwards(a), entries(modelA)) << "step " << step;
        ASSERT_EQ(a.size(), static_cast<int>(modelA.size()));
    }
}

TEST(Multimap, RandomOperationsMatchStdMultimap)
{
    const CountedBalance balance;
    RandomSteps steps(6);
    kp::multimap<int, Counted> a;
    std::multimap<int, Counted> model;
    for (int step = 0; step < 20000; ++step) {
        // Few keys, so that many are equal.
        const int key = steps.pick(40);
        // The step number makes each value unique, so the comparison also shows which of several
        // equal elements was erased and in what order they stand.
        const int value = step;
        switch (steps.pick(6)) {
        case 0:
        case 1:
            EXPECT_EQ(a.insert({key, Counted(value)})->second.value(), value);
            model.insert({key, Counted(value)});
            break;
        case 2:
            a.emplace(key, value);
            model.emplace(key, value);
            break;
        case 3:
            // Erasing by key removes the whole group, so only one turn in four does it and groups
            // have time to grow.
            if (steps.pick(4) == 0) {
                EXPECT_EQ(a.erase(key), static_cast<int>(model.erase(key)));
            }
            break;
        case 4: {
            // The middle one of the equal keys.
            const auto [first, last] = a.equal_range(key);
            const auto [modelFirst, modelLast] = model.equal_range(key);
            const auto n = std::distance(first, last);
            ASSERT_EQ(n, std::distance(modelFirst, modelLast));
            if (n > 0) {
                // With five equal keys n / 2 is 2 and the third goes; erasing another of them
                // would leave different values.
                a.erase(std::next(first, n / 2));
                model.erase(std::next(modelFirst, n / 2));
            }
            break;
        }
        case 5:
            // Only keys are compared, so find may return any of the equal elements.
            expectSameLookups(a, model, key);
            if (steps.pick(50) == 0) {
                const kp::multimap<int, Counted> copy = a;
                EXPECT_TRUE(copy == a);
            }
            break;
        }
        ASSERT_EQ(entries(a), entries(model)) << "step " << step;
        ASSERT_EQ(entriesBackwards(a), entries(model)) << "step " << step;
    }
}

TEST(Multimap, EqualKeysComeBackInInsertionOrder)
{
    kp::multimap<int, int> map;
    for (int i = 0; i < 30; ++i)
        map.insert({i % 3, i});
    const auto [first, last] = map.equal_range(1);
    std::vector<int> values;
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    // i % 3 is 1 for 1, 4, 7 and so on up to 28, ten of the 30 entries. The first erase below
    // takes all ten, the second finds none.
    EXPECT_EQ(values, std::vector<int>({1, 4, 7, 10, 13, 16, 19, 22, 25, 28}));
    EXPECT_EQ(map.erase(1), 10);
    EXPECT_EQ(map.erase(1), 0);
    EXPECT_EQ(map.size(), 20);
}

TEST(Set, RandomOperationsMatchStdSet)
{
    RandomSteps steps(7);
    kp::set<int> a;
    std::set<int> model;
    for (int step = 0; step < 20000; ++step) {
        const int key = steps.key();
        switch (steps.pick(5)) {
        case 0:
            EXPECT_EQ(a.insert(key).second, model.insert(key).second);
            break;
        case 1:
            EXPECT_EQ(*a.insert(steps.pick(2) ? a.end() : a.lower_bound(key), key), key);
            model.insert(key);
            break;
        case 2:
            EXPECT_EQ(a.erase(key), static_cast<int>(model.erase(key)));
            break;
        case 3:
            expectSameLookups(a, model, key);
            break;
        case 4:
            if (steps.pick(100) == 0) {
                // Copying the set and moving the copy back must leave the contents unchanged, so
                // the model does nothing.
                kp::set<int> copy(a);
                a = std::move(copy);
            }
            break;
        }
        ASSERT_EQ(std::vector<int>(a.begin(), a.end()), std::vector<int>(model.begin(), model.end()));
        ASSERT_EQ(std::vector<int>(a.rbegin(), a.rend()), std::vector<int>(model.rbegin(), model.rend()));
    }
}

TEST(Map, SubscriptInsertsOnce)
{
    kp::map<int, double> map;
    double& first = map[7];
    EXPECT_EQ(first, 0.0);
    first = 2.5;
    EXPECT_EQ(&map[7], &first);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.find(8), map.end());
    EXPECT_EQ(map.erase(8), 0);
}

TEST(Map, StructuredBindingsAndInitializerLists)
{
    // Key 1 comes twice and the first entry wins, so it maps to 10, then to 11 once the loop has
    // added 1 through the reference.
    kp::map<int, int> map = {{3, 30}, {1, 10}, {2, 20}, {1, 11}};
    int sum = 0;
    for (auto& [key, value] : map) {
        value += 1;
        sum += key * value;
    }
    EXPECT_EQ(sum, 1 * 11 + 2 * 21 + 3 * 31);
    EXPECT_TRUE(map == (kp::map<int, int> {{1, 11}, {2, 21}, {3, 31}}));
}

// A comparison that counts its calls, so that the depth of a lookup can be seen.
struct CountingLess {
    // A pointer, so that the const call operator can count and copies of the comparison share one
    // counter, which must outlive the set.
    int* calls;
    bool operator()(int a, int b) const
    {
        ++*calls;
        return a < b;
    }
};

// The largest number of comparisons that a lookup of any key in [0, keyCount) makes.
int deepestLookup(const kp::set<int, CountingLess>& set, int keyCount, int& calls)
{
    int worst = 0;
    for (int key = 0; key < keyCount; ++key) {
        // This must be the counter the set's comparison points to. It restarts for each key, and
        // lookups of absent keys count as well.
        calls = 0;
        set.find(key);
        worst = std::max(worst, calls);
    }
    return worst;
}

// A red-black tree is at most twice as high as a perfect one: a lookup compares once per level, and once more
// to confirm the match. Keys inserted in order are the worst case of an unbalanced tree; runs of them that are
// mostly erased again need the erasures to rebalance too.
TEST(Set, StaysBalanced)
{
    // For 32768 keys, 2 * 15.00004 is cut to 30 and the extra comparison makes 31; for 4000 keys
    // the limit is 24.
    const auto maxComparisons = [](int size) { return static_cast<int>(2 * std::log2(double(size) + 1)) + 1; };
    int calls = 0;
    constexpr int count = 1 << 16;
    {
        kp::set<int, CountingLess> set(CountingLess {&calls});
        for (int i = 0; i < count; ++i)
            set.insert(i);
        std::vector<int> erased(count);
        for (int i = 0; i < count; ++i)
            erased[i] = i;
        // Shuffled with a fixed seed and then cut to half, this is a repeatable random choice of
        // 32768 keys.
        std::shuffle(erased.begin(), erased.end(), std::mt19937(9));
        erased.resize(count / 2);
        for (int key : erased)
            set.erase(key);
        ASSERT_EQ(set.size(), count / 2);
        EXPECT_LE(deepestLookup(set, count, calls), maxComparisons(set.size()));
    }
    {
        constexpr int runs = 50;
        constexpr int run = 4000;
        constexpr int kept = 50;
        kp::set<int, CountingLess> set(CountingLess {&calls});
        for (int first = 0; first < runs * run; first += run) {
            for (int key = first; key < first + run; ++key)
                set.insert(key);
            // Of each run of 4000 keys only the multiples of 50 stay, 80 per run, which leaves
            // 4000 keys after 50 runs.
            for (int key = first; key < first + run; ++key) {
                if (key % kept != 0)
                    set.erase(key);
            }
        }
        ASSERT_EQ(set.size(), runs * run / kept);
        EXPECT_LE(deepestLookup(set, runs * run, calls), maxComparisons(set.size()));
    }
}

TEST(Map, MoveOnlyValues)
{
    kp::map<int, std::unique_ptr<int>> map;
    for (int i = 0; i < 50; ++i)
        map.try_emplace(i, std::make_unique<int>(i * i));
    map.erase(10);
    kp::map<int, std::unique_ptr<int>> moved = std::move(map);
    // Type traits must see that the map cannot be copied; it is not enough that a copy would fail
    // to compile when used.
    static_assert(!std::is_copy_constructible_v<kp::map<int, std::unique_ptr<int>>>);
    EXPECT_EQ(moved.size(), 49);
    EXPECT_EQ(*moved[7], 49);
    EXPECT_EQ(moved.find(10), moved.end());
}

// A failed copy of one value leaves the map that was assigned to as it was, and leaks nothing.
TEST(Map, FailedCopyLeavesTheTarget)
{
    kp::map<int, Fragile> source;
    for (int i = 0; i < 40; ++i)
        source.emplace(i, Fragile(i));
    // Each budget is below the 40 values in source, so the assignment has to throw, whether early
    // or at the last value.
    for (int budget : {0, 1, 17, 39}) {
        kp::map<int, Fragile> target;
        target.emplace(-1, Fragile(-1));
        Fragile::copiesLeft = budget;
        EXPECT_THROW(target = source, std::runtime_error);
        Fragile::copiesLeft = 1 << 30;
        ASSERT_EQ(target.size(), 1);
        EXPECT_EQ(target.begin()->second.value(), -1);
    }
    // Each target is destroyed at the end of its round, so once source is empty no value may be
    // left.
    source.clear();
    EXPECT_EQ(Fragile::live, 0);
}

} // namespace
