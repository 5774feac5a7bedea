#include <kpUtil/ThreadTeam.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using kpUtil::ThreadTeam;

// Every chunk of every pass runs once, and what a chunk wrote is seen by the caller when `run` returns: each
// pass reads the slots the pass before wrote. Chunk counts of none, one (the caller alone) and more than the
// threads; passes back to back and after the threads have fallen asleep.
TEST(ThreadTeam, RunsEveryChunkOnceAndTheCallerSeesItsWrites)
{
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        ThreadTeam team(threads);
        EXPECT_GE(team.numThreads(), 1);
        EXPECT_LE(team.numThreads(), threads);
        for (const int chunks : {0, 1, 2, 37}) {
            SCOPED_TRACE(chunks);
            std::vector<long> slots(static_cast<std::size_t>(chunks), 0);
            std::vector<std::atomic<int>> calls(static_cast<std::size_t>(chunks));
            constexpr int passes = 3000;
            for (int pass = 1; pass <= passes; ++pass) {
                auto chunk = [&](int c) {
                    ++calls[static_cast<std::size_t>(c)];
                    // The slot holds the sum of the passes so far only if the last pass's write is seen.
                    slots[static_cast<std::size_t>(c)] += pass;
                };
                team.run(chunks, chunk);
                if (pass % 1000 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            for (int c = 0; c < chunks; ++c) {
                EXPECT_EQ(calls[static_cast<std::size_t>(c)].load(), passes) << "chunk " << c;
                EXPECT_EQ(slots[static_cast<std::size_t>(c)], static_cast<long>(passes) * (passes + 1) / 2)
                    << "chunk " << c;
            }
        }
    }
}

// The chunks of one pass run on several threads at once when the team has them: two chunks that each wait for
// the other to start can only both finish then.
TEST(ThreadTeam, ChunksOfAPassRunConcurrently)
{
    ThreadTeam team(2);
    if (team.numThreads() < 2)
        GTEST_SKIP() << "the system gave no second thread";
    std::atomic<int> started {0};
    std::atomic<bool> bothStarted {true};
    auto chunk = [&](int) {
        ++started;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started.load() < 2) {
            if (std::chrono::steady_clock::now() > deadline) {
                bothStarted = false;
                return;
            }
            std::this_thread::yield();
        }
    };
    team.run(2, chunk);
    EXPECT_TRUE(bothStarted.load());
}

// A thread held up in a chunk of its own share does not hold up the rest of it: with two threads the caller has
// chunks 0 and 1 and the team's thread 2 and 3, and chunk 2 waits for chunk 3, which only another thread can run.
TEST(ThreadTeam, ChunksLeftInTheShareOfABusyThreadAreTakenByAnother)
{
    ThreadTeam team(2);
    if (team.numThreads() < 2)
        GTEST_SKIP() << "the system gave no second thread";
    std::atomic<bool> lastDone {false};
    std::atomic<bool> waitedInVain {false};
    auto chunk = [&](int c) {
        if (c == 3) {
            lastDone = true;
        } else if (c == 2) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!lastDone.load()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    waitedInVain = true;
                    return;
                }
                std::this_thread::yield();
            }
        }
    };
    for (int pass = 0; pass < 20; ++pass) {
        lastDone = false;
        team.run(4, chunk);
        ASSERT_FALSE(waitedInVain.load()) << "pass " << pass;
    }
}

} // namespace
