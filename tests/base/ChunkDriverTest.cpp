/*
 * Runs kpUtil::runAsyncChunks under chosen pool sizes and checks how it splits an item count into
 * half-open ranges, where the ranges run and what becomes of their results. The range function may
 * run on several threads at once, so state it shares is locked, atomic or split by index. The
 * combining function updates plain variables and relies on its calls not overlapping.
 */
#include <kpUtil/ChunkDriver.h>

#include <PoolSize.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kpTest::PoolSize;

using Part = std::pair<int, int>;

TEST(ChunkDriver, StartsOneTaskPerStartedBlockAtMostOnePerThread)
{
    struct Case {
        int items;
        int threads;
        std::vector<Part> parts;
    };
    // One part per started block of 10000 items, capped by the thread count. 10001 items start two
    // blocks and split into 5001 and 5000, while 100000 items would fill ten blocks but get only
    // four parts on four threads. No items still give one empty part.
    const Case cases[] = {
        {0, 8, {{0, 0}}},
        {9999, 8, {{0, 9999}}},
        {10000, 8, {{0, 10000}}},
        {10001, 8, {{0, 5001}, {5001, 10001}}},
        {100000, 4, {{0, 25000}, {25000, 50000}, {50000, 75000}, {75000, 100000}}},
        {100000, 1, {{0, 100000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.threads << " threads");
        PoolSize poolSize(c.threads);
        std::mutex mutex;
        std::vector<std::thread::id> runners;
        std::vector<Part> combined;
        kpUtil::runAsyncChunks(
            c.items,
            [&](int b, int e) {
                std::lock_guard lock(mutex);
                runners.push_back(std::this_thread::get_id());
                return Part {b, e};
            },
            [&](Part part) { combined.push_back(part); });

        EXPECT_EQ(combined, c.parts);
        // A single part must run on the calling thread itself; with more parts there are several
        // entries in runners.
        const bool onCaller = runners.size() == 1 && runners[0] == std::this_thread::get_id();
        EXPECT_EQ(onCaller, c.parts.size() == 1);
    }
}

TEST(ChunkDriver, CombinesInPartOrderWhateverTheTasksTake)
{
    PoolSize poolSize(4);
    std::vector<int> order;
    kpUtil::runAsyncChunks(
        40000,
        [](int b, int e) {
            // The first parts end last.
            std::this_thread::sleep_for(std::chrono::milliseconds((40000 - b) / 2000));
            return e - b;
        },
        [&](int size) { order.push_back(static_cast<int>(order.size()) * 100 + size / 1000); });
    // Each entry is 100 times the number of results combined before it plus the part's size in
    // thousands: the third is 2 * 100 + 10 = 210.
    EXPECT_EQ(order, (std::vector<int> {10, 110, 210, 310}));
}

TEST(ChunkDriver, RaisesATasksExceptionAfterEveryTaskEnded)
{
    PoolSize poolSize(4);
    std::atomic<int> ended {0};
    int combined = 0;
    try {
        kpUtil::runAsyncChunks(
            40000,
            [&](int b, int) {
                // The last part is still asleep when part 1 throws, so ended can reach 4 only if
                // the call waits for it before raising the exception.
                std::this_thread::sleep_for(std::chrono::milliseconds(b == 30000 ? 30 : 0));
                // Counted before the throw, so the failing part is included.
                ++ended;
                if (b == 10000)
                    throw std::runtime_error("part 1");
                return b;
            },
            [&](int) { ++combined; });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 1");
    }
    EXPECT_EQ(ended.load(), 4);
    // Only part 0 precedes the failing one; the results of parts 2 and 3 are dropped although both
    // finished.
    EXPECT_EQ(combined, 1);
}

TEST(ChunkDriver, RunsRangesThatWriteInPlace)
{
    PoolSize poolSize(3);
    // 30001 items start four blocks but get three threads, so the parts can't all be equal. They
    // don't overlap, and so the writes need no lock.
    std::vector<int> out(30001, 0);
    kpUtil::runAsyncChunks(static_cast<int>(out.size()), [&](int b, int e) {
        for (int k = b; k < e; ++k)
            out[static_cast<std::size_t>(k)] = 2 * k;
    });
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], static_cast<int>(2 * k));
}

} // namespace
