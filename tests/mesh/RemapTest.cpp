/*
 * Checks maps from old indices to new ones, in which a negative entry marks a deleted index. Maps
 * are built from a bit vector of deletions or entry by entry, then inverted into a table of sets
 * that lists the old indices behind each new one. Random cases use fixed seeds and compare against
 * a plain recomputation, and the last test covers how a pair of maps is shared by reference count.
 */
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Remap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kpGeom;

// Copies the entries alone, so two maps can be compared without regard to their ranges.
std::vector<int> entries(const Remap& map)
{
    return std::vector<int>(map.data(), map.data() + map.domain());
}

std::vector<std::vector<int>> setsOf(const ArrayOfSets& sets)
{
    std::vector<std::vector<int>> result;
    for (int s = 0; s < sets.numSets(); ++s)
        result.emplace_back(sets[s].begin(), sets[s].end());
    return result;
}

TEST(Remap, DeleteMapNumbersTheSurvivorsInOrder)
{
    for (const int size : {0, 1, 31, 32, 33, 257}) {
        // Draws are at least 0 and below 1, so share 0.0 deletes nothing and share 1.0 deletes
        // everything.
        for (const double share : {0.0, 0.3, 1.0}) {
            SCOPED_TRACE(std::to_string(size) + " bits, share " + std::to_string(share));
            std::mt19937 random(static_cast<unsigned>(size));
            BitVector deleted(size);
            for (int i = 0; i < size; ++i)
                if (std::uniform_real_distribution<double>(0.0, 1.0)(random) < share)
                    deleted.setBit(i);

            // The starting size of 3 differs from every tested size, so the call has to replace
            // both domain and range.
            Remap map(3, 3);
            map.setDeleteMap(deleted);
            EXPECT_EQ(map.domain(), size);
            EXPECT_EQ(map.range(), size - deleted.count());
            // The survivors in order are exactly the clear bits, ascending, numbered from 0.
            std::vector<int> survivors;
            for (int i = 0; i < size; ++i) {
                if (deleted.test(i)) {
                    EXPECT_LT(map(i), 0);
                } else {
                    // The count before the push is the new number: with only bit 1 of four set,
                    // indices 0, 2 and 3 become 0, 1 and 2.
                    EXPECT_EQ(map(i), static_cast<int>(survivors.size()));
                    survivors.push_back(i);
                }
            }
        }
    }
}

TEST(Remap, InvertRemapRoundTrips)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const int domain = static_cast<int>(random() % 300) + 1;
        const int range = static_cast<int>(random() % 40) + 1;
        Remap map(domain, range);
        // About one entry in (range + 3) / 3 deleted.
        for (int i = 0; i < domain; ++i) {
            // The cast to int comes before subtracting 3, since unsigned arithmetic would wrap
            // instead of going negative. With range 5 the values run from -3 to 4.
            const int value = static_cast<int>(random() % static_cast<unsigned>(range + 3)) - 3;
            map.set(i, value < 0 ? Remap::deleted : value);
        }
        // Stays -1 when every entry is deleted, the case in which the inversion must report false.
        int largest = -1;
        for (int i = 0; i < domain; ++i)
            largest = std::max(largest, map(i));

        ArrayOfSets inverse;
        if (largest < 0) {
            EXPECT_FALSE(invertRemap(map, inverse));
            continue;
        }
        ASSERT_TRUE(invertRemap(map, inverse));
        // The number of sets follows the largest value in use, not the range: a map of range 40
        // whose largest entry is 37 gives 38 sets.
        ASSERT_EQ(inverse.numSets(), largest + 1);
        // Set k is the ascending list of the old indices that map to k; taken back, the sets give the map.
        Remap back(domain, largest + 1);
        for (int k = 0; k < inverse.numSets(); ++k) {
            std::vector<int> expected;
            for (int i = 0; i < domain; ++i)
                if (map(i) == k)
                    expected.push_back(i);
            EXPECT_EQ(std::vector<int>(inverse[k].begin(), inverse[k].end()), expected);
            for (const int i : inverse[k])
                back.set(i, k);
        }
        // Indices found in no set keep the deleted value that a new map starts with. Only entries
        // are compared, because the range of back may be smaller.
        EXPECT_EQ(entries(back), entries(map));
    }
}

TEST(Remap, InvertRemapEdgeCases)
{
    ArrayOfSets result;
    const int pairs[] = {0, 9};
    // One set and one pair: set 0 holds 9, a content that would show any overwriting below.
    result.assignFromPairs(1, 1, pairs);

    // All deleted: false, and the result is left as it was.
    Remap allDeleted(4, 4);
    EXPECT_FALSE(invertRemap(allDeleted, result));
    EXPECT_EQ(setsOf(result), (std::vector<std::vector<int>> {{9}}));

    Remap map(4, 3);
    for (const auto& [i, v] : {std::pair {0, 2}, std::pair {1, -1}, std::pair {2, 0}, std::pair {3, 2}})
        map.set(i, v);
    ASSERT_TRUE(invertRemap(map, result));
    // Nothing maps to 1, so set 1 is present but empty; old index 1 is deleted and appears
    // nowhere.
    EXPECT_EQ(setsOf(result), (std::vector<std::vector<int>> {{2}, {}, {0, 3}}));

    // An empty map gives an empty table.
    EXPECT_TRUE(invertRemap(Remap(), result));
    EXPECT_EQ(result.numSets(), 0);
    EXPECT_EQ(result.numElements(), 0);

    // The identity inverts to singletons.
    Remap identity(5, 0);
    identity.setSequential();
    // The map was made with range 0, so setSequential raises the range to the domain.
    EXPECT_EQ(identity.range(), 5);
    ASSERT_TRUE(invertRemap(identity, result));
    EXPECT_EQ(setsOf(result), (std::vector<std::vector<int>> {{0}, {1}, {2}, {3}, {4}}));
}

TEST(Remap, ResizeDeletesEveryEntry)
{
    Remap map(3, 3);
    map.setSequential();
    map.resize(5, 2);
    // The first three entries are lost as well; resizing keeps none of the old numbering.
    EXPECT_EQ(entries(map), (std::vector<int> {-1, -1, -1, -1, -1}));
    EXPECT_EQ(map.range(), 2);
    EXPECT_THROW(map.resize(-1, 2), std::invalid_argument);
    EXPECT_THROW(Remap(2, -1), std::invalid_argument);
    // The refused resize leaves the domain at 5.
    EXPECT_EQ(map.domain(), 5);
}

TEST(MeshRemap, SharesItsMaps)
{
    const auto vertices = kp::makeReference<Remap>(4, 4);
    {
        const MeshRemap remap(vertices, nullptr);
        EXPECT_EQ(remap.vertexMap(), vertices.get());
        EXPECT_EQ(remap.triangleMap(), nullptr);
        const MeshRemap copy(remap);
        // The three references are the local one, remap and its copy; leaving the block releases
        // two.
        EXPECT_EQ(vertices->refCount(), 3);
    }
    EXPECT_EQ(vertices->refCount(), 1);
    EXPECT_EQ(MeshRemap().vertexMap(), nullptr);
    {
        Remap onTheStack(3, 3);
        onTheStack.setSequential();
        const MeshRemap copied = MeshRemap::copyOf(&onTheStack, nullptr);
        // An object on the stack cannot be handed over to reference counting, so copyOf has to
        // hold a separate map with equal content.
        ASSERT_NE(copied.vertexMap(), &onTheStack);
        EXPECT_TRUE(*copied.vertexMap() == onTheStack);
        EXPECT_EQ(copied.triangleMap(), nullptr);
    }
}

} // namespace
