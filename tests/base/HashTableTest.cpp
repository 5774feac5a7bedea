/*
 * Runs the kp hash containers beside simple models that keep their entries in a vector, and
 * compares both after each step or round. What is tested is more than lookup: iteration must
 * follow insertion order through erasing, rehashing, copying, moving and swapping. The random
 * tests use fixed seeds, so a failing step can be repeated. Smaller tests cover pointer keys, the
 * exact values of kp::hash and the subscript operator.
 */
#include "CountedElement.h"

#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int, int>>;

// The model of a hash map iterated in insertion order: its entries in that order.
class OrderModel {
public:
    bool contains(int key) const { return find(key) != entries_.end(); }

    // Adds the key at the end when it is new, and tells whether it was.
    bool insert(int key, int value)
    {
        // A key already present keeps both its old value and its place, as in insert, emplace and
        // try_emplace of the map.
        if (contains(key))
            return false;
        entries_.emplace_back(key, value);
        return true;
    }

    // Overwriting a value leaves the key where it is in the order; a new key goes to the end.
    void assign(int key, int value)
    {
        if (!insert(key, value))
            find(key)->second = value;
    }

    // Removes the key and returns the key that followed it, or `none`.
    int erase(int key, int none)
    {
        const auto it = find(key);
        if (it == entries_.end())
            return none;
        // The vector's erase returns the entry after the removed one, which is just what the map's
        // erase(iterator) has to return.
        const auto next = entries_.erase(it);
        return next == entries_.end() ? none : next->first;
    }

    const Entries& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    Entries::iterator find(int key)
    {
        return std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
    }
    Entries::const_iterator find(int key) const
    {
        return std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
    }

    Entries entries_;
};

template <class Map> Entries entries(const Map& map)
{
    Entries result;
    for (const auto& [key, value] : map)
        result.emplace_back(key, value.value());
    return result;
}

// Every key in one bucket: lookups must still be right, only slower.
struct OneBucketHash {
    std::uint64_t operator()(int) const { return 42; }
};

// Stands for "no next entry". The test keys stay between -819200 and 815104, so it can't be
// mistaken for one of them.
constexpr int noKey = 1 << 30;

template <class Hash> void matchInsertionOrderModel(unsigned seed)
{
    // Declared before the maps, so it is destroyed after them and after the Counted values they
    // hold.
    const CountedBalance balance;
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    kp::unordered_map<int, Counted, Hash> a, b;
    OrderModel modelA, modelB;
    for (int step = 0; step < 20000; ++step) {
        // Small integers, negative ones and multiples of 4096: keys whose low bits cluster.
        const int key = pick(3) == 0 ? (pick(400) - 200) * 4096 : pick(1600) - 800;
        const int value = pick(1000);
        switch (pick(12)) {
        case 0:
        case 1:
            EXPECT_EQ(a.insert({key, Counted(value)}).second, modelA.insert(key, value));
            break;
        case 2:
            EXPECT_EQ(a.emplace(key, value).second, modelA.insert(key, value));
            break;
        case 3:
            EXPECT_EQ(a.try_emplace(key, value).second, modelA.insert(key, value));
            break;
        case 4:
            a[key] = Counted(value);
            modelA.assign(key, value);
            break;
        case 5:
            // The model is asked before it is changed, because the expected count depends on the
            // key still being there.
            EXPECT_EQ(a.erase(key), modelA.contains(key) ? 1 : 0);
            modelA.erase(key, noKey);
            break;
        case 6: {
            const auto it = a.find(key);
            ASSERT_EQ(it != a.end(), modelA.contains(key));
            if (it != a.end()) {
                const auto next = a.erase(it);
                // An end iterator and the model's missing successor both turn into noKey, so
                // erasing the last entry is compared like any other.
                EXPECT_EQ(next == a.end() ? noKey : next->first, modelA.erase(key, noKey));
            }
            break;
        }
        case 7:
            EXPECT_EQ(a.contains(key), modelA.contains(key));
            EXPECT_EQ(a.count(key), modelA.contains(key) ? 1 : 0);
            break;
        case 8:
            // Has no counterpart in the model: reserving may rearrange the table but must not
            // change entries or order.
            a.reserve(pick(4000));
            break;
        case 9:
            if (pick(2)) {
                // From here on both maps are compared after every step, so a copy sharing storage
                // with its source would show up as soon as one changes.
                b = a;
                modelB = modelA;
            } else {
                a.swap(b);
                std::swap(modelA, modelB);
            }
            break;
        case 10:
            if (pick(4) == 0) {
                b = std::move(a);
                modelB = modelA;
                // Nothing is assumed about the moved-from map. It gets a fresh copy of b, which
                // makes it equal to modelA again.
                a = kp::unordered_map<int, Counted, Hash>(b);
            }
            break;
        case 11:
            // Happens about once in 2400 steps, so that the maps can grow large between two
            // clears.
            if (pick(200) == 0) {
                a.clear();
                modelA.clear();
            }
            break;
        }
        // Asserts rather than expects, since after the first difference map and model would
        // disagree at all later steps.
        ASSERT_EQ(entries(a), modelA.entries()) << "step " << step;
        ASSERT_EQ(entries(b), modelB.entries()) << "step " << step;
        ASSERT_EQ(a.size(), static_cast<int>(modelA.entries().size()));
    }
}

TEST(UnorderedMap, RandomOperationsKeepInsertionOrder)
{
    matchInsertionOrderModel<kp::hash<int>>(13);
    matchInsertionOrderModel<OneBucketHash>(14);
}

TEST(UnorderedSet, IterationFollowsInsertionOrderThroughRehashes)
{
    std::mt19937 random(17);
    kp::unordered_set<int> set;
    std::vector<int> order;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const int key = static_cast<int>(random() % 20000) - 10000;
            // Keys are drawn from 20000 values, so repeats are common; insert reports false for
            // them and the order stays as it was.
            if (set.insert(key).second)
                order.push_back(key);
        }
        for (int i = 0; i < 1000; ++i) {
            // The key comes from the model, so it is surely in the set and erase must report 1.
            const int key = order[random() % order.size()];
            EXPECT_EQ(set.erase(key), 1);
            order.erase(std::find(order.begin(), order.end(), key));
        }
        ASSERT_EQ(std::vector<int>(set.begin(), set.end()), order);
    }
    const kp::unordered_set<int> copy = set;
    EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), order);
}

TEST(UnorderedSet, PointerKeys)
{
    const auto objects = std::make_unique<int[]>(1000);
    kp::unordered_set<const int*> set;
    // Inserted from the highest address down, so a set ordered by address would fail the check of
    // begin() below.
    for (int i = 999; i >= 0; --i)
        set.insert(&objects[i]);
    EXPECT_EQ(set.size(), 1000);
    EXPECT_EQ(*set.begin(), &objects[999]);
    for (int i = 0; i < 1000; i += 2)
        set.erase(&objects[i]);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(set.contains(&objects[i]), i % 2 == 1);
}

TEST(Hash, IntegersSignExtendAndPointersGiveTheirAddress)
{
    // Widening -1 to 64 bits sets all of them, while the unsigned 0xffffffff below keeps its upper
    // half zero.
    EXPECT_EQ(kp::hash<int>()(-1), ~std::uint64_t(0));
    EXPECT_EQ(kp::hash<int>()(7), 7u);
    EXPECT_EQ(kp::hash<short>()(-2), ~std::uint64_t(1));
    EXPECT_EQ(kp::hash<long long>()(-3), ~std::uint64_t(2));
    EXPECT_EQ(kp::hash<unsigned>()(0xffffffffu), 0xffffffffu);
    int object = 0;
    EXPECT_EQ(kp::hash<int*>()(&object), reinterpret_cast<std::uintptr_t>(&object));
}

TEST(UnorderedMap, SubscriptInsertsOnce)
{
    kp::unordered_map<int, int> map;
    int& value = map[-5];
    EXPECT_EQ(value, 0);
    value = 3;
    // The second subscript must find the first entry, not add another one or move it, or the
    // reference would no longer match.
    EXPECT_EQ(&map[-5], &value);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.find(5), map.end());
}

} // namespace
