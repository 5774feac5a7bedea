/*
 * Compares flat tables of integer sets with plain nested vectors built from the same pairs. Seeded
 * generators make the pairs, the table takes them in one call, and setsOf turns it back into
 * vectors for comparison with the model. Other tests invert a table and invert it back, fill one
 * by hand through its raw arrays, and check that bad indices or records throw. Order within a set
 * and repeated elements matter throughout, since sequences are compared.
 */
#include <kpMesh/ArrayOfSets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;

using Sets = std::vector<std::vector<int>>;

// Copies each set out through operator[] and checks on the way that count and begin describe the
// same range, so a caller tests all three ways of reading.
Sets setsOf(const ArrayOfSets& table)
{
    Sets result;
    for (int s = 0; s < table.numSets(); ++s) {
        EXPECT_EQ(table.count(s), static_cast<int>(table[s].size()));
        EXPECT_EQ(table.begin(s), table[s].data());
        result.emplace_back(table[s].begin(), table[s].end());
    }
    return result;
}

// (set, element) pairs with repeated sets and elements, in an order that no sort would give.
std::vector<int> randomPairs(std::mt19937& random, int numSets, int numPairs)
{
    std::vector<int> pairs;
    for (int p = 0; p < numPairs; ++p) {
        pairs.push_back(static_cast<int>(random() % static_cast<unsigned>(numSets)));
        // The cast comes before the subtraction, so elements are signed and run from -5 to 44; a
        // table filled from pairs has to accept negative elements.
        pairs.push_back(static_cast<int>(random() % 50) - 5);
    }
    return pairs;
}

// Appends in pair order: (1, 7), (0, 3), (1, 7) give {{3}, {7, 7}}. Set numbers must lie in [0,
// numSets), as they index the model unchecked.
Sets modelFromPairs(int numSets, const std::vector<int>& pairs)
{
    Sets model(static_cast<std::size_t>(numSets));
    for (std::size_t p = 0; p + 1 < pairs.size(); p += 2)
        model[static_cast<std::size_t>(pairs[p])].push_back(pairs[p + 1]);
    return model;
}

struct Shape {
    int numSets;
    int numPairs;
};
// Covers no sets at all, sets that are all empty, many pairs per set, and 40 sets with 3 pairs,
// where at least 37 stay empty.
const Shape shapes[] = {{0, 0}, {1, 0}, {5, 0}, {1, 7}, {3, 40}, {40, 3}, {64, 500}};

TEST(ArrayOfSets, AssignFromPairsKeepsThePairOrderWithinASet)
{
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.numSets) + " sets, " + std::to_string(shape.numPairs) + " pairs");
        std::mt19937 random(static_cast<unsigned>(shape.numSets * 1000 + shape.numPairs));
        const std::vector<int> pairs =
            shape.numSets > 0 ? randomPairs(random, shape.numSets, shape.numPairs) : std::vector<int>();
        // Starts with 2 sets and 9 elements, so the call below has to replace contents of another
        // size.
        ArrayOfSets table(2, 9);
        table.assignFromPairs(shape.numSets, static_cast<int>(pairs.size() / 2), pairs.data());
        EXPECT_TRUE(table.wellFormed());
        EXPECT_EQ(table.numSets(), shape.numSets);
        EXPECT_EQ(table.numElements(), static_cast<int>(pairs.size() / 2));
        EXPECT_EQ(setsOf(table), modelFromPairs(shape.numSets, pairs));

        // Pairs read from the table's own elements.
        if (shape.numSets > 0) {
            // A single set serves as the pair buffer. The call reads from storage that it
            // replaces, so it must finish with the pairs before overwriting or freeing them.
            ArrayOfSets own(1, static_cast<int>(pairs.size()));
            std::copy(pairs.begin(), pairs.end(), own.elements());
            own.assignFromPairs(shape.numSets, static_cast<int>(pairs.size() / 2), own.elements());
            EXPECT_TRUE(own == table);
        }
    }
}

TEST(ArrayOfSets, InverseListsTheSetsOfEachElementAndRoundTrips)
{
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.numSets) + " sets, " + std::to_string(shape.numPairs) + " pairs");
        if (shape.numSets == 0)
            continue;
        std::mt19937 random(static_cast<unsigned>(shape.numPairs + 17));
        // Elements in [0, numElements) so that the table can be inverted; each set ascending for the round trip.
        const int numElements = 13;
        std::vector<int> pairs;
        for (int p = 0; p < shape.numPairs; ++p) {
            pairs.push_back(static_cast<int>(random() % static_cast<unsigned>(shape.numSets)));
            pairs.push_back(static_cast<int>(random() % numElements));
        }
        Sets model = modelFromPairs(shape.numSets, pairs);
        for (auto& set : model)
            std::sort(set.begin(), set.end());
        // An inverse lists sets in ascending order, so inverting twice yields ascending sets, and
        // an unsorted table could not come back equal. Duplicates survive: set 2 holding 4 twice
        // makes element 4 list set 2 twice.
        std::vector<int> sortedPairs;
        for (std::size_t s = 0; s < model.size(); ++s)
            for (const int e : model[s]) {
                sortedPairs.push_back(static_cast<int>(s));
                sortedPairs.push_back(e);
            }
        ArrayOfSets table;
        table.assignFromPairs(shape.numSets, static_cast<int>(sortedPairs.size() / 2), sortedPairs.data());

        ArrayOfSets inverse;
        inverse.assignInverse(table, numElements);
        Sets expected(numElements);
        for (std::size_t s = 0; s < model.size(); ++s)
            for (const int e : model[s])
                expected[static_cast<std::size_t>(e)].push_back(static_cast<int>(s));
        EXPECT_EQ(setsOf(inverse), expected);
        EXPECT_TRUE(inverse.wellFormed());

        ArrayOfSets back(inverse);
        back.assignInverse(back, shape.numSets);
        EXPECT_TRUE(back == table);
    }
}

TEST(ArrayOfSets, RejectsOutOfRangeIndicesBeforeChangingAnything)
{
    const int good[] = {0, 5, 1, 6};
    ArrayOfSets table;
    table.assignFromPairs(2, 2, good);
    const ArrayOfSets before(table);

    // The first pair is valid and the second names set 2 where only 0 and 1 exist, so checking
    // while writing would already have changed the table.
    const int badSet[] = {0, 1, 2, 3};
    const int negativeSet[] = {-1, 4};
    EXPECT_THROW(table.assignFromPairs(2, 2, badSet), std::invalid_argument);
    EXPECT_THROW(table.assignFromPairs(2, 1, negativeSet), std::invalid_argument);
    EXPECT_THROW(table.assignFromPairs(-1, 0, nullptr), std::invalid_argument);
    // The table holds 5 and 6, while 6 elements allow 0 to 5.
    EXPECT_THROW(table.assignInverse(before, 6), std::invalid_argument);
    EXPECT_TRUE(table == before);
}

TEST(ArrayOfSets, BuilderWritesBothTablesDirectly)
{
    // The triangles around each vertex of (0 1 2), (0 2 3), (3 3 1), counted and filled the way a builder does.
    const int triangles[][3] = {{0, 1, 2}, {0, 2, 3}, {3, 3, 1}};
    ArrayOfSets table(5, 9);
    int* starts = table.starts();
    for (const auto& t : triangles)
        for (const int v : t)
            ++starts[v];
    // Turns counts into starts: exchange stores the running total and returns the count it
    // replaces, so 2, 2, 2, 3, 0 become 0, 2, 4, 6, 9.
    for (int v = 0, next = 0; v < table.numSets(); ++v)
        next += std::exchange(starts[v], next);
    std::vector<int> fill(5);
    for (int t = 0; t < 3; ++t)
        for (const int v : triangles[t])
            table.elements()[starts[v] + fill[static_cast<std::size_t>(v)]++] = t;
    EXPECT_TRUE(table.wellFormed());

    const MeshAdjTris adjacency(table);
    EXPECT_EQ(adjacency.numVertices(), 5);
    // Triangle 2 uses vertex 3 twice and is listed twice there; vertex 4 has no triangle.
    const Sets expected {{0, 1}, {0, 2}, {0, 1}, {1, 2, 2}, {}};
    for (int v = 0; v < 5; ++v) {
        ASSERT_EQ(adjacency.numTris(v), static_cast<int>(expected[static_cast<std::size_t>(v)].size()));
        EXPECT_EQ(std::vector<int>(adjacency.triIndices(v), adjacency.triIndices(v) + adjacency.numTris(v)),
            expected[static_cast<std::size_t>(v)]);
    }

    // Set 2 would now begin at 7 and set 3 at 6, giving set 2 a length of -1.
    table.starts()[2] = 7;
    table.starts()[3] = 6;
    EXPECT_FALSE(table.wellFormed());
}

TEST(MeshAdjVertices, ReadsRecordsAndRefusesBrokenOnes)
{
    // Vertex 0: neighbours 1, 2; vertex 1: 0; vertex 2: none.
    const auto arrays = [](std::initializer_list<int> starts, std::initializer_list<int> records) {
        return std::pair {Array<int>(starts), Array<int>(records)};
    };
    {
        // A start is the index of a record, which is a count followed by that many neighbours.
        // Start 3 finds count 1 and neighbour 0; start 5 finds count 0.
        auto [starts, records] = arrays({0, 3, 5}, {2, 1, 2, 1, 0, 0});
        const MeshAdjVertices table(3, 2, starts, records);
        EXPECT_EQ(table.numVertices(), 3);
        EXPECT_EQ(table.maxNeighbours(), 2);
        const Sets expected {{1, 2}, {0}, {}};
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(table.numNeighbours(v), static_cast<int>(expected[static_cast<std::size_t>(v)].size()));
            EXPECT_EQ(std::vector<int>(table.neighbours(v).begin(), table.neighbours(v).end()),
                expected[static_cast<std::size_t>(v)]);
        }
    }
    struct Broken {
        const char* name;
        int numVertices, maxNeighbours;
        std::initializer_list<int> starts, records;
    };
    // Each case departs from the good table above in one place. Start 6 is just past the six
    // record entries, a count of 1 at index 5 would need a neighbour at index 6, and the last case
    // allows 1 neighbour where vertex 0 has 2.
    for (const Broken& broken : {
             Broken {"one start too few", 3, 2, {0, 3}, {2, 1, 2, 1, 0, 0}},
             Broken {"start past the records", 3, 2, {0, 3, 6}, {2, 1, 2, 1, 0, 0}},
             Broken {"negative start", 3, 2, {0, -1, 5}, {2, 1, 2, 1, 0, 0}},
             Broken {"count past the records", 3, 2, {0, 3, 5}, {2, 1, 2, 1, 0, 1}},
             Broken {"negative count", 3, 2, {0, 3, 5}, {2, 1, 2, -1, 0, 0}},
             Broken {"count above the largest", 3, 1, {0, 3, 5}, {2, 1, 2, 1, 0, 0}},
         }) {
        SCOPED_TRACE(broken.name);
        auto [starts, records] = arrays(broken.starts, broken.records);
        EXPECT_THROW(MeshAdjVertices(broken.numVertices, broken.maxNeighbours, starts, records), std::invalid_argument);
    }
}

} // namespace
