/*
 * Tests sequences of lists that are kept as one array of points plus one length per list, and the
 * boundary loops that sit on such a sequence. Nested std::vector lists state what a sequence
 * should hold, toKp turns them into the input type, and expectHolds reads the sequence in several
 * ways and compares. Since expectHolds asks for both tables itself, a second call on the same
 * sequence also tests that the tables followed whatever was changed in between.
 */
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/MeshSequence.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;

using Lists = std::vector<std::vector<int>>;

kp::vector<kp::vector<int>> toKp(const Lists& lists)
{
    kp::vector<kp::vector<int>> result;
    for (const auto& list : lists)
        result.push_back(kp::vector<int>(list.begin(), list.end()));
    return result;
}

std::string describe(const Lists& lists)
{
    std::string text;
    for (const auto& list : lists) {
        text += "(";
        for (const int i : list)
            text += std::to_string(i) + " ";
        text += ")";
    }
    return text;
}

// Checks a sequence against the lists it should hold, through the arrays, both tables, indexing and iteration.
template <class T, class L> void expectHolds(const MeshSequenceBase<T>& sequence, const L& lists)
{
    // A wrong count ends the helper here, because the loop below indexes lists and offsets by the
    // sequence's own size. The calling test still goes on.
    ASSERT_EQ(sequence.size(), static_cast<int>(lists.size()));
    EXPECT_TRUE(sequence.wellFormed());
    std::vector<T> points;
    std::vector<int> offsets;
    for (const auto& list : lists) {
        // The offset is the number of points before the list, so {4, 5, 6}, {}, {7} gives 0, 3, 3:
        // an empty list shares its offset with the one after it.
        offsets.push_back(static_cast<int>(points.size()));
        points.insert(points.end(), list.begin(), list.end());
    }
    EXPECT_EQ(std::vector<T>(sequence.points().begin(), sequence.points().end()), points);

    const auto& starts = sequence.getStarts();
    const auto& offsetTable = sequence.getOffsets();
    ASSERT_EQ(starts.size(), sequence.size());
    ASSERT_EQ(offsetTable.size(), sequence.size());
    std::size_t k = 0;
    for (int i = 0; i < sequence.size(); ++i) {
        EXPECT_EQ(sequence.length(i), static_cast<int>(lists[static_cast<std::size_t>(i)].size()));
        EXPECT_EQ(offsetTable[i], offsets[static_cast<std::size_t>(i)]);
        // Compares addresses, not values: a table that still points into another sequence's
        // storage fails even where the numbers agree.
        EXPECT_EQ(starts[i], sequence.points().data() + offsets[static_cast<std::size_t>(i)]);
        const auto span = sequence[i];
        EXPECT_EQ(std::vector<T>(span.begin(), span.end()),
            std::vector<T>(lists[static_cast<std::size_t>(i)].begin(), lists[static_cast<std::size_t>(i)].end()));
    }
    for (const auto span : sequence) {
        // Guards lists[k] in case the iteration yields more spans than there are lists.
        ASSERT_LT(k, lists.size());
        EXPECT_EQ(std::vector<T>(span.begin(), span.end()), std::vector<T>(lists[k].begin(), lists[k].end()));
        ++k;
    }
    EXPECT_EQ(k, lists.size());
}

// Other tests pick entries 0, 1 and 4 by index, so new cases belong at the end. No list at all and
// one empty list are different cases, of size 0 and size 1.
const Lists sequenceCases[] = {
    {{4, 5, 6}, {}, {7}},
    {},
    {{}},
    {{}, {}, {}},
    {{1}, {2, 3}, {}, {4, 5, 6, 7}, {8}},
    {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
};

TEST(MeshSequence, BuildsPointsLengthsAndTables)
{
    for (const Lists& lists : sequenceCases) {
        SCOPED_TRACE(describe(lists));
        const MeshSequence sequence(toKp(lists));
        expectHolds(sequence, lists);
        // With no lists the loops in expectHolds compare nothing, so the empty table and the null
        // point array are checked here.
        if (lists.empty()) {
            EXPECT_TRUE(sequence.getStarts().empty());
            EXPECT_EQ(sequence.points().data(), nullptr);
        }
    }
}

TEST(MeshSequence, CopiesAndSwapsKeepTablesInTheirOwnPoints)
{
    for (const Lists& first : sequenceCases)
        for (const Lists& second : {sequenceCases[0], sequenceCases[4], sequenceCases[1]}) {
            SCOPED_TRACE(describe(first) + " / " + describe(second));
            MeshSequence a(toKp(first));
            MeshSequence b(toKp(second));
            // Requests tables before the copy, the assignment and the swap, so that those have
            // tables to deal with.
            a.getStarts();
            b.getOffsets();

            const MeshSequence copy(a);
            expectHolds(copy, first);
            MeshSequence assigned(toKp(second));
            assigned.getStarts();
            // The target already had tables for its old lists; they must give way to ones for the
            // new points.
            assigned = a;
            expectHolds(assigned, first);

            a.swap(b);
            expectHolds(a, second);
            expectHolds(b, first);

            MeshSequence moved(std::move(a));
            expectHolds(moved, second);
            // The moved-from sequence must be a usable empty one, which is more than C++ asks of
            // moved-from objects in general.
            expectHolds(a, Lists {});
        }
}

TEST(MeshSequence, WritersDropTheTables)
{
    MeshSequence sequence(toKp({{1, 2}, {3}}));
    expectHolds(sequence, Lists {{1, 2}, {3}});

    // The points 1, 2, 3 stay as they are; changing the lengths from 2, 1 to 1, 2 alone regroups
    // them.
    Array<int>& lengths = sequence.writeLengths();
    lengths[0] = 1;
    lengths[1] = 2;
    expectHolds(sequence, Lists {{1}, {2, 3}});

    // The way a reader fills a sequence of its own: lengths first, then points.
    sequence.writeLengths().setSize(3);
    sequence.writeLengths()[2] = 2;
    // The lengths now add up to 1 + 2 + 2 = 5 while there are still 3 points.
    EXPECT_FALSE(sequence.wellFormed());
    Array<int>& points = sequence.writePoints();
    points.setSize(5);
    points[3] = 4;
    points[4] = 5;
    expectHolds(sequence, Lists {{1}, {2, 3}, {4, 5}});

    // New point storage of the same size: the start table must follow it.
    Array<int> replacement {6, 7, 8, 9, 10};
    sequence.writePoints().swap(replacement);
    expectHolds(sequence, Lists {{6}, {7, 8}, {9, 10}});

    sequence.invalidate();
    expectHolds(sequence, Lists {{6}, {7, 8}, {9, 10}});
    // Both sides have the points 6 to 10 and differ just in their lengths, so equality must look
    // at the grouping too.
    EXPECT_FALSE(sequence == MeshSequence(toKp({{6, 7}, {8, 9, 10}})));
    EXPECT_TRUE(sequence == MeshSequence(toKp({{6}, {7, 8}, {9, 10}})));
}

TEST(MeshSequenceShort, KeepsSixteenBitPointsAndStripOffsets)
{
    using ShortLists = std::vector<std::vector<std::uint16_t>>;
    for (const ShortLists& lists :
        {ShortLists {{0, 1, 2, 3}, {4, 5, 6}}, ShortLists {}, ShortLists {{65535, 0, 65534}, {}, {7, 8, 9}}}) {
        kp::vector<kp::vector<std::uint16_t>> input;
        for (const auto& list : lists)
            input.push_back(kp::vector<std::uint16_t>(list.begin(), list.end()));
        const MeshSequenceShort strips(input);
        expectHolds(strips, lists);
    }
}

TEST(MeshBoundaries, ReadsLoopsExchangedIntoItsSequence)
{
    for (const Lists& loops : sequenceCases) {
        SCOPED_TRACE(describe(loops));
        MeshBoundaries boundaries(MeshSequence(toKp({{0, 1, 2}})));
        // As the boundary walk hands its loops over: the previous loops leave with the temporary.
        MeshSequence found(toKp(loops));
        boundaries.sequence().swap(found);
        expectHolds(found, Lists {{0, 1, 2}});

        ASSERT_EQ(boundaries.size(), static_cast<int>(loops.size()));
        for (int k = 0; k < boundaries.size(); ++k) {
            const auto& loop = loops[static_cast<std::size_t>(k)];
            EXPECT_EQ(boundaries.getLength(k), static_cast<int>(loop.size()));
            // For an empty loop the start and the end must be equal, or this range would not be
            // empty.
            EXPECT_EQ(std::vector<int>(boundaries.getStart(k), boundaries.getEnd(k)), loop);
            EXPECT_EQ(std::vector<int>(boundaries[k].begin(), boundaries[k].end()), loop);
        }
        const MeshBoundaries copy(boundaries);
        expectHolds(copy.sequence(), loops);
    }
}

} // namespace
