/*
 * Tests that threads which ask one const sequence for its tables at the same moment all get the
 * same, correct table. Each round uses a fresh sequence, so the tables are built anew under
 * contention.
 */
#include <kpMesh/MeshSequence.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace kpGeom;

// Readers that share a sequence may all ask for its tables first: the first request builds them once.
TEST(MeshSequence, TablesBuiltOnceForConcurrentReaders)
{
    constexpr int numThreads = 8;
    kp::vector<kp::vector<int>> lists;
    // List i holds i % 7 copies of i, so lengths run from 0 to 6. The last one, 19999 % 7 = 0, is
    // empty, and its offset equals the total number of points.
    for (int i = 0; i < 20000; ++i)
        lists.push_back(kp::vector<int>(i % 7, i));
    for (int round = 0; round < 4; ++round) {
        const MeshSequence sequence(lists);
        std::atomic<int> ready {0};
        std::vector<const Array<const int*>*> starts(numThreads);
        std::vector<int> lastOffsets(numThreads);
        std::vector<std::thread> readers;
        for (int t = 0; t < numThreads; ++t)
            readers.emplace_back([&, t] {
                // Holds the threads back until all eight have started, so that their first
                // requests overlap.
                ++ready;
                while (ready.load() < numThreads)
                    std::this_thread::yield();
                const auto& table = (t % 2 == 0) ? sequence.getStarts() : (sequence.getOffsets(), sequence.getStarts());
                starts[static_cast<std::size_t>(t)] = &table;
                lastOffsets[static_cast<std::size_t>(t)] = sequence.getOffsets().back();
            });
        for (auto& reader : readers)
            reader.join();

        const int* next = sequence.points().data();
        for (int i = 0; i < sequence.size(); ++i) {
            ASSERT_EQ(sequence.getStarts()[i], next);
            next += sequence.length(i);
        }
        for (int t = 0; t < numThreads; ++t) {
            // Equal addresses show that no reader was given a table that was later replaced.
            EXPECT_EQ(starts[static_cast<std::size_t>(t)], &sequence.getStarts());
            EXPECT_EQ(lastOffsets[static_cast<std::size_t>(t)],
                sequence.points().size() - sequence.length(sequence.size() - 1));
        }
    }
}

} // namespace
