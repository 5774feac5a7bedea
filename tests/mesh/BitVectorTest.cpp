/*
 * Runs a packed bit vector beside a std::vector<bool> that receives the same edits, and compares
 * the two completely after each step. Random edits mix sizes around the 32-bit word boundaries,
 * while fixed cases aim at the iterator. The last two tests cover visit marks: one kind remembers
 * all visits of a query, the other has a fixed number of slots and may forget a visit when another
 * element takes its slot.
 */
#include <kpMesh/BitVector.h>
#include <kpMesh/VisitStamps.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace kpGeom;

using Model = std::vector<bool>;

// The full contract against the model: size, count, every bit through `test` and through the raw words (with
// the tail of the last word clear), and the iterator's ascending order.
void expectAgrees(const BitVector& bits, const Model& model)
{
    // Sizes must match before the loops below index the model by the vector's size. A failed
    // ASSERT leaves only this helper, so the random test asks HasFatalFailure before going on.
    ASSERT_EQ(bits.size(), static_cast<int>(model.size()));
    // Rounds up to whole words: 32 bits need one, 33 need two, 0 need none.
    ASSERT_EQ(bits.numWords(), (bits.size() + 31) / 32);
    std::vector<int> expectedIndices;
    for (int i = 0; i < bits.size(); ++i)
        if (model[static_cast<std::size_t>(i)])
            expectedIndices.push_back(i);
    EXPECT_EQ(bits.count(), static_cast<int>(expectedIndices.size()));
    EXPECT_EQ(bits.any(), !expectedIndices.empty());
    for (int i = 0; i < bits.size(); ++i) {
        ASSERT_EQ(bits.test(i), model[static_cast<std::size_t>(i)]) << "bit " << i;
        // Bit 70, for example, is bit 6 of word 2.
        ASSERT_EQ(((bits.words()[i / 32] >> (i % 32)) & 1u) != 0, model[static_cast<std::size_t>(i)]) << "bit " << i;
    }
    // With 33 bits this covers 33 to 63. A stray bit there could turn up as set once the vector
    // grows, where the model expects false.
    for (int i = bits.size(); i < 32 * bits.numWords(); ++i)
        ASSERT_EQ((bits.words()[i / 32] >> (i % 32)) & 1u, 0u) << "tail bit " << i;

    std::vector<int> iterated;
    for (const int i : bits.indices())
        iterated.push_back(i);
    EXPECT_EQ(iterated, expectedIndices);
    std::vector<int> walked;
    for (BitIterator it(bits); it.valid(); ++it)
        walked.push_back(*it);
    EXPECT_EQ(walked, expectedIndices);
}

// Sizes at and around word boundaries.
const int sizes[] = {0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 128, 200};

// Returns a value in [0, n); n must be positive, as it is the divisor.
int pick(std::mt19937& random, int n)
{
    return static_cast<int>(random() % static_cast<unsigned>(n));
}

TEST(BitVector, AgreesWithVectorOfBoolUnderRandomEdits)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const int initial = sizes[pick(random, static_cast<int>(std::size(sizes)))];
        // Seeds 3, 6, 9 and so on start with all bits set, which also tests the tail of a filled
        // last word.
        const bool filled = seed % 3 == 0;
        BitVector bits(initial, filled);
        Model model(static_cast<std::size_t>(initial), filled);
        expectAgrees(bits, model);

        for (int step = 0; step < 300; ++step) {
            const int n = bits.size();
            // Three values in ten set a bit, two clear one, and the rest resize, combine, set
            // several or set all alike. On an empty vector 0 to 4 and 8 match no branch, so pick
            // is not called with 0.
            const int op = pick(random, 10);
            if (op <= 2 && n > 0) {
                const int i = pick(random, n);
                bits.setBit(i);
                model[static_cast<std::size_t>(i)] = true;
            } else if (op <= 4 && n > 0) {
                const int i = pick(random, n);
                bits.clearBit(i);
                model[static_cast<std::size_t>(i)] = false;
            } else if (op == 5) {
                const int size = sizes[pick(random, static_cast<int>(std::size(sizes)))];
                bits.resize(size);
                model.resize(static_cast<std::size_t>(size), false);
            } else if (op == 6 || op == 7) {
                const int size = sizes[pick(random, static_cast<int>(std::size(sizes)))];
                BitVector other(size);
                Model otherModel(static_cast<std::size_t>(size));
                // Sizes 0 and 1 give no rounds, which keeps pick away from a zero range. Repeated
                // picks are harmless.
                for (int k = 0; k < size / 2; ++k) {
                    const int i = pick(random, size);
                    other.setBit(i);
                    otherModel[static_cast<std::size_t>(i)] = true;
                }
                if (op == 6) {
                    // The union takes the larger size: 32 bits combined with 100 become 100, with
                    // the added ones starting clear.
                    bits |= other;
                    model.resize(std::max(model.size(), otherModel.size()), false);
                    for (std::size_t i = 0; i < otherModel.size(); ++i)
                        model[i] = model[i] || otherModel[i];
                } else {
                    // The intersection keeps its own size and treats bits missing from the other
                    // as clear: 100 bits combined with 32 stay 100, and 32 to 99 become clear.
                    bits &= other;
                    for (std::size_t i = 0; i < model.size(); ++i)
                        model[i] = model[i] && i < otherModel.size() && otherModel[i];
                }
            } else if (op == 8 && n > 0) {
                // Zero to five indices, possibly repeated, so the call must accept an empty list.
                std::vector<int> indices(static_cast<std::size_t>(pick(random, 6)));
                for (int& i : indices)
                    i = pick(random, n);
                bits.setBits(static_cast<int>(indices.size()), indices.data());
                for (const int i : indices)
                    model[static_cast<std::size_t>(i)] = true;
            } else if (op == 9) {
                const bool value = random() % 2 == 0;
                if (value)
                    bits.setAll();
                else
                    bits.clearAll();
                model.assign(model.size(), value);
            }
            expectAgrees(bits, model);
            if (HasFatalFailure())
                return;
        }
        const BitVector copy(bits);
        EXPECT_TRUE(copy == bits);
        BitVector grown(bits);
        // The extra bit is clear, so going from 31 to 32 bits leaves the single word unchanged and
        // equality has to compare sizes too.
        grown.resize(bits.size() + 1);
        EXPECT_FALSE(grown == bits);
    }
}

TEST(BitVector, IteratorVisitsSetBitsAscending)
{
    struct Case {
        const char* name;
        int size;
        std::vector<int> set;
    };
    // The 65-bit case has an empty word between its two set bits, which the iterator must skip.
    // The last case lists 1 after 63, so ascending order cannot come from the order of setting.
    const Case cases[] = {
        {"empty", 0, {}},
        {"none set", 70, {}},
        {"first and last", 65, {0, 64}},
        {"word edges", 96, {31, 32, 63, 64, 95}},
        {"only the last of a full word", 32, {31}},
        {"a whole word and one", 64,
            {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                59, 60, 61, 62, 63, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitVector bits(c.size);
        Model model(static_cast<std::size_t>(c.size));
        bits.setBits(static_cast<int>(c.set.size()), c.set.data());
        for (const int i : c.set)
            model[static_cast<std::size_t>(i)] = true;
        expectAgrees(bits, model);
    }
}

TEST(BitVector, RejectsNegativeSizes)
{
    EXPECT_FALSE(BitIterator().valid());
    EXPECT_THROW(BitVector(-1), std::invalid_argument);
    BitVector bits(10, true);
    EXPECT_THROW(bits.resize(-3), std::invalid_argument);
    // Still 10, so the failed resize changed nothing.
    EXPECT_EQ(bits.count(), 10);
}

} // namespace

TEST(VisitStamps, EachQueryStartsUnvisited)
{
    kpGeom::VisitStamps stamps(5);
    EXPECT_EQ(stamps.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(stamps.visited(i)) << "a new mark is never a visit";
    for (int query = 0; query < 3; ++query) {
        SCOPED_TRACE(query);
        for (const int i : {1, 3}) {
            EXPECT_TRUE(stamps.visit(i));
            EXPECT_FALSE(stamps.visit(i)) << "second visit of " << i;
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(stamps.visited(i), i == 1 || i == 3);
        // Moving on must forget 1 and 3 without any per-element reset by the caller.
        stamps.nextQuery();
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(stamps.visited(i));
    }
    EXPECT_EQ(kpGeom::VisitStamps().size(), 0);
}

TEST(RecentVisits, ForgetOnlyWhatAnotherElementDisplaced)
{
    // With 8 slots, 5 and 13 are 8 apart and share one, while 0 has its own and is still
    // remembered after both.
    kpGeom::RecentVisits<8> recent;
    for (int query = 0; query < 3; ++query) {
        SCOPED_TRACE(query);
        // Element 0 leaves a mark that is not the empty slot's.
        for (const int i : {0, 5, 13})
            EXPECT_TRUE(recent.visit(i)) << "first visit of " << i;
        EXPECT_FALSE(recent.visit(0));
        EXPECT_FALSE(recent.visit(13));
        // 13 took the slot of 5: visiting 5 again is a first visit, and then 13's is.
        EXPECT_TRUE(recent.visit(5));
        EXPECT_TRUE(recent.visit(13));
        // 0 and 13 are still marked here, so the next round's first visits succeed only if this
        // call makes those marks stale.
        recent.nextQuery();
    }
}
