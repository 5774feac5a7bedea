/*
 * Follows an `ArrayMap` through its life beside a `std::map` that serves as the model: pairs are
 * appended in any order, sorted, searched, hidden, compacted, copied and cleared. A pair whose
 * value equals the map's default counts as hidden: searches pass over it, but it keeps its place
 * and is counted until `compact` drops it. The second test uses mesh vertices as keys and as
 * values, with the null handle as the default value.
 */
#include <kpMesh/ArrayMap.h>
#include <kpMesh/TopoMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace kpGeom;

// Checks every key of `keys` against the model: present keys give their value, hidden and missing keys `end()`.
template <class K, class V>
void expectAgrees(const ArrayMap<K, V>& map, const std::map<K, V>& model, const std::vector<K>& keys)
{
    for (const K& key : keys) {
        const auto found = map.find(key);
        const auto expected = model.find(key);
        if (expected == model.end()) {
            EXPECT_EQ(found, map.end());
            EXPECT_EQ(map.lookup(key), map.defaultValue());
        } else {
            // Fatal, because the next lines dereference `found`.
            ASSERT_NE(found, map.end());
            EXPECT_EQ(found->key, key);
            EXPECT_EQ(found->value, expected->second);
        }
    }
}

TEST(ArrayMap, AgreesWithStdMapThroughFindHideAndCompact)
{
    struct Case {
        const char* name;
        int entries;
        int reserved; // fewer than the entries: appending must grow
    };
    for (const Case& c : {Case {"empty", 0, 0}, Case {"one", 1, 1}, Case {"reserved exactly", 200, 200},
             Case {"reserved too little", 300, 17}, Case {"nothing reserved", 50, 0}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(static_cast<unsigned>(c.entries));
        // Unique even keys, so that odd keys are known to be missing.
        std::vector<int> keys(static_cast<std::size_t>(c.entries));
        std::iota(keys.begin(), keys.end(), 0);
        for (int& key : keys)
            key *= 2;
        std::shuffle(keys.begin(), keys.end(), random);

        ArrayMap<int, int> map;
        EXPECT_EQ(map.defaultValue(), -1);
        // A search must also work on a map that has not been filled or sorted yet.
        EXPECT_EQ(map.find(4), map.end());
        map.reserve(c.reserved);
        std::map<int, int> model;
        for (const int key : keys) {
            // Values run from 0 to 999 and so cannot equal the default of -1, which would hide a
            // pair from the start.
            const int value = static_cast<int>(random() % 1000);
            map.append(key, value);
            model[key] = value;
        }
        ASSERT_EQ(map.size(), c.entries);
        map.sort();
        EXPECT_TRUE(std::is_sorted(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.key < b.key; }));

        std::vector<int> probes;
        // Covers each key, the odd gaps between them and a few numbers beyond either end; for one
        // entry, whose key is 0, that is -3 to 4.
        for (int k = -3; k < 2 * c.entries + 3; ++k)
            probes.push_back(k);
        expectAgrees(map, model, probes);

        // Hide every third key, one of them by writing the default through `find`.
        int hidden = 0;
        // The keys are still in shuffled order here, so the hidden pairs end up scattered over the
        // sorted array.
        for (std::size_t i = 0; i < keys.size(); i += 3, ++hidden) {
            if (hidden % 2 == 0) {
                EXPECT_TRUE(map.hide(keys[i]));
            } else {
                map.find(keys[i])->value = map.defaultValue();
            }
            model.erase(keys[i]);
        }
        EXPECT_FALSE(map.hide(-2));
        // Hiding only overwrites the value, so the size stays the same.
        EXPECT_EQ(map.size(), c.entries);
        expectAgrees(map, model, probes);

        // Iterating still visits hidden pairs, so they are filtered out here. The list taken after
        // `compact` is not filtered, and a hidden pair left behind would make the two differ.
        std::vector<std::pair<int, int>> before;
        for (const auto& pair : map)
            if (pair.value != map.defaultValue())
                before.emplace_back(pair.key, pair.value);
        map.compact();
        std::vector<std::pair<int, int>> after;
        for (const auto& pair : map)
            after.emplace_back(pair.key, pair.value);
        EXPECT_EQ(after, before);
        EXPECT_EQ(map.size(), static_cast<int>(model.size()));
        // Compacting must keep the order, since the map is searched next without another sort.
        EXPECT_TRUE(map.isSorted());
        expectAgrees(map, model, probes);

        // A copy searches alike and does not share its pairs.
        ArrayMap<int, int> copy;
        copy = map;
        expectAgrees(copy, model, probes);
        if (!copy.empty()) {
            // Outside the range of the values appended, so the original cannot hold it by chance.
            copy[0].value = 12345;
            EXPECT_NE(map[0].value, 12345);
        }

        map.clear();
        EXPECT_EQ(map.size(), 0);
        // Clearing must also give up the reserved storage, not just the pairs.
        EXPECT_EQ(map.capacity(), 0);
        EXPECT_TRUE(map.isSorted());
        expectAgrees(map, {}, probes);
    }
}

TEST(ArrayMap, HalfEdgeHandlesSortByCreationOrder)
{
    TopoMesh mesh;
    std::vector<TopoMeshVertex> created;
    for (int i = 0; i < 40; ++i)
        created.push_back(mesh.allocVertex(kpLinear::Point(i, 0, 0)));

    std::vector<int> order(created.size());
    std::iota(order.begin(), order.end(), 0);
    // Appending in shuffled order makes the sort do the work; otherwise the pairs would already
    // lie in creation order.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    ArrayMap<TopoMeshVertex, int> toIndex;
    ArrayMap<int, TopoMeshVertex> toVertex;
    EXPECT_EQ(toIndex.defaultValue(), -1);
    EXPECT_TRUE(toVertex.defaultValue().isNull());
    toIndex.reserve(static_cast<int>(order.size()));
    toVertex.reserve(static_cast<int>(order.size()));
    for (const int i : order) {
        toIndex.append(created[static_cast<std::size_t>(i)], i);
        toVertex.append(i, created[static_cast<std::size_t>(i)]);
    }
    toIndex.sort();
    toVertex.sort();

    // Position i must hold the i-th vertex created, so the handles' order has to follow creation.
    for (int i = 0; i < toIndex.size(); ++i)
        EXPECT_EQ(toIndex[i].key, created[static_cast<std::size_t>(i)]);
    for (int i = 0; i < static_cast<int>(created.size()); ++i) {
        EXPECT_EQ(toIndex.lookup(created[static_cast<std::size_t>(i)]), i);
        EXPECT_EQ(toVertex.lookup(i), created[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(toIndex.find(TopoMeshVertex()), toIndex.end());

    // Hiding writes the default value, here a null handle, so the lookup below returns null just
    // as for a missing key.
    EXPECT_TRUE(toVertex.hide(5));
    EXPECT_EQ(toVertex.find(5), toVertex.end());
    EXPECT_TRUE(toVertex.lookup(5).isNull());
    toVertex.compact();
    EXPECT_EQ(toVertex.size(), static_cast<int>(created.size()) - 1);
    // The pair after the removed one has moved forward and must still be found under its own key.
    EXPECT_EQ(toVertex.lookup(6), created[6]);
}

} // namespace
