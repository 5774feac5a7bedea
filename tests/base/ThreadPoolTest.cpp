/*
 * Checks how the thread pool divides work, runs loops on one or more threads, nests them, passes
 * exceptions on, reports progress and cancels. A loop gets initialize with the thread count, then
 * compute for the thread indices, then finalize; a chunked loop gets its chunks one by one
 * instead. The test loops record these calls in vectors with a slot per thread index, which
 * initialize has to size first and which the threads then fill without a lock. The tests set the
 * pool size before a run and read the records after it has returned.
 */
#include <kpUtil/Progress.h>
#include <kpUtil/ThreadPool.h>

#include <PoolSize.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kpTest::PoolSize;
using kpUtil::ThreadedAlgBase;
using kpUtil::ThreadPool;

const int poolSizes[] = {1, 2, 3, 8};

// Rises from offset in steps of 0.5: ramp(3, 1.0) gives 1.0, 1.5, 2.0. Different offsets give
// loops data that can be told apart.
std::vector<double> ramp(int n, double offset = 0.0)
{
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        values[static_cast<std::size_t>(k)] = offset + 0.5 * k;
    return values;
}

// Squares its input by parts, and records how the pool called it.
class SquareLoop : public kpUtil::ThreadedAlg {
public:
    // Keeps a reference, so the vector has to outlive the loop. output takes its size from the
    // member input, which must therefore stay declared before it.
    explicit SquareLoop(const std::vector<double>& values) : input(values), output(input.size(), 0.0) { }

    void initialize(int numThreads) override
    {
        ++initializeCalls;
        initializedWith = numThreads;
        computeCalls.assign(static_cast<std::size_t>(numThreads), 0);
        computeThreads.assign(static_cast<std::size_t>(numThreads), std::thread::id());
    }

    void compute(int thread, int numThreads) override
    {
        ++computeCalls[static_cast<std::size_t>(thread)];
        computeThreads[static_cast<std::size_t>(thread)] = std::this_thread::get_id();
        if (numThreads != initializedWith)
            wrongCount = true;
        const int n = static_cast<int>(input.size());
        // A part ends where the next begins, so the parts neither overlap nor leave a gap: with 10
        // items on 4 threads, thread 1 takes 3, 4 and 5.
        for (int k = getBeginIndex(thread, numThreads, n); k < getBeginIndex(thread + 1, numThreads, n); ++k)
            output[static_cast<std::size_t>(k)] =
                input[static_cast<std::size_t>(k)] * input[static_cast<std::size_t>(k)];
    }

    void finalize() override
    {
        ++finalizeCalls;
        // Judged here rather than after the run, so it also shows that the compute calls came
        // before finalize.
        everyIndexOnce = std::all_of(computeCalls.begin(), computeCalls.end(), [](int calls) { return calls == 1; });
    }

    // The counters are not reset, so a loop object can pass this check for a single run; the tests
    // make a new one each time.
    bool ranAsAWhole(int numThreads) const
    {
        return initializeCalls == 1 && initializedWith == numThreads && !wrongCount && finalizeCalls == 1 &&
            everyIndexOnce;
    }

    bool squared() const
    {
        // Exact comparison is right here, as the same product of the same doubles is formed again.
        for (std::size_t k = 0; k < input.size(); ++k)
            if (output[k] != input[k] * input[k])
                return false;
        return true;
    }

    const std::vector<double>& input;
    std::vector<double> output;
    int initializeCalls = 0;
    int initializedWith = 0;
    int finalizeCalls = 0;
    bool wrongCount = false;
    bool everyIndexOnce = false;
    std::vector<int> computeCalls;
    std::vector<std::thread::id> computeThreads;
};

// Lists the chunks each thread ran, in the order it ran them.
class ChunkLog : public kpUtil::ThreadedChunkAlg {
public:
    explicit ChunkLog(int numChunks) : ThreadedChunkAlg(numChunks) { }

    void initialize(int numThreads) override { chunksOfThread.assign(static_cast<std::size_t>(numThreads), {}); }

    void computeChunk(int chunk, int thread) override
    {
        // Each thread appends to its own list, so no lock is needed and the order within a thread
        // is kept.
        chunksOfThread[static_cast<std::size_t>(thread)].push_back(chunk);
        if (chunk == cancelAtChunk)
            progress()->cancel();
    }

    // Appends the lists by thread index. The result is ascending if the chunks of a thread all
    // precede those of the next thread and ran in order.
    std::vector<int> joined() const
    {
        std::vector<int> all;
        for (const auto& chunks : chunksOfThread)
            all.insert(all.end(), chunks.begin(), chunks.end());
        return all;
    }

    std::vector<std::vector<int>> chunksOfThread;
    // -1 matches no chunk. With a real chunk number a Progress has to be set before the run, since
    // computeChunk calls cancel through that pointer.
    int cancelAtChunk = -1;
};

TEST(SplitRule, GivesTheFirstPartsOneItemMore)
{
    // Ten items over four parts make 3, 3, 2 and 2. The fifth entry is the end of the last part.
    const int starts[] = {0, 3, 6, 8, 10};
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(ThreadedAlgBase::getBeginIndex(i, 4, 10), starts[i]) << "part " << i;

    // Dealing the items to the parts one at a time, in turn, gives the same sizes.
    for (int n = 0; n <= 40; ++n) {
        for (int p = 1; p <= 9; ++p) {
            std::vector<int> dealt(static_cast<std::size_t>(p), 0);
            for (int k = 0; k < n; ++k)
                ++dealt[static_cast<std::size_t>(k % p)];
            // With the first start at 0 and the sizes checked below, all boundaries are fixed and
            // the last part ends at n. Where p exceeds n, the later parts are empty.
            EXPECT_EQ(ThreadedAlgBase::getBeginIndex(0, p, n), 0);
            for (int i = 0; i < p; ++i)
                EXPECT_EQ(ThreadedAlgBase::getBeginIndex(i + 1, p, n) - ThreadedAlgBase::getBeginIndex(i, p, n),
                    dealt[static_cast<std::size_t>(i)])
                    << n << " items, part " << i << " of " << p;
        }
    }
}

TEST(ThreadPool, ThreadCountIsTheHostsOrOnePerCore)
{
    // hardware_concurrency may return 0 when the number is unknown, and the pool still needs one
    // thread.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(ThreadPool::get().numThreads(), std::min(cores, ThreadPool::maxThreads));
    {
        PoolSize size(3);
        EXPECT_EQ(ThreadPool::get().numThreads(), 3);
    }
    {
        // A request above the limit is cut to maxThreads.
        PoolSize size(ThreadPool::maxThreads + 1);
        EXPECT_EQ(ThreadPool::get().numThreads(), ThreadPool::maxThreads);
    }
    EXPECT_EQ(ThreadPool::getSingleThreadedPool().numThreads(), 1);
}

TEST(ThreadPool, RunsEveryThreadIndexOnceOnEveryPoolSize)
{
    // 1001 is not divisible by 2, 3 or 8, so the parts differ in size on those pools.
    const auto input = ramp(1001);
    for (int size : poolSizes) {
        SCOPED_TRACE(size);
        PoolSize poolSize(size);
        // Faults in handing work to threads depend on timing, so one run would show little.
        for (int repeat = 0; repeat < 20; ++repeat) {
            SquareLoop loop(input);
            ThreadPool::get().run(loop);
            EXPECT_TRUE(loop.ranAsAWhole(size));
            EXPECT_TRUE(loop.squared());
        }
    }
}

TEST(ThreadPool, SingleThreadedPoolRunsOnTheCaller)
{
    PoolSize poolSize(4);
    const auto input = ramp(100);
    SquareLoop loop(input);
    ThreadPool::getSingleThreadedPool().run(loop);
    EXPECT_TRUE(loop.ranAsAWhole(1));
    EXPECT_TRUE(loop.squared());
    // The loop stays on the calling thread although the shared pool is set to four.
    EXPECT_EQ(loop.computeThreads[0], std::this_thread::get_id());
}

TEST(ThreadPool, ChunksComeInChunkOrderOnEveryPoolSize)
{
    // 37 chunks do not divide evenly by 2, 3 or 8, so some threads get one more than others.
    std::vector<int> everyChunk(37);
    std::iota(everyChunk.begin(), everyChunk.end(), 0);
    for (int size : poolSizes) {
        SCOPED_TRACE(size);
        PoolSize poolSize(size);
        ChunkLog loop(37);
        ThreadPool::get().run(loop);
        EXPECT_EQ(loop.joined(), everyChunk);
    }
}

// Runs an inner loop on the shared pool from every thread of an outer loop.
class NestingLoop : public kpUtil::ThreadedAlg {
public:
    explicit NestingLoop(const std::vector<double>& values) : input(values) { }

    void initialize(int numThreads) override { innerRight.assign(static_cast<std::size_t>(numThreads), 0); }

    void compute(int thread, int numThreads) override
    {
        SquareLoop inner(input);
        ThreadPool::get().run(inner);
        const auto here = std::this_thread::get_id();
        // The inner run still makes a compute call for each index, but all of them on the thread
        // that started it.
        const bool onThisThread = std::all_of(inner.computeThreads.begin(), inner.computeThreads.end(),
            [here](std::thread::id id) { return id == here; });
        // The inner loop has to see the thread count of the outer one, even though a single thread
        // works through its indices.
        innerRight[static_cast<std::size_t>(thread)] = inner.ranAsAWhole(numThreads) && inner.squared() && onThisThread;
    }

    const std::vector<double>& input;
    // Holds char rather than bool: std::vector<bool> packs its elements into shared words, and
    // threads writing neighbours would race.
    std::vector<char> innerRight;
};

TEST(ThreadPool, NestedRunsRunOnTheirThreadWithTheSameCount)
{
    PoolSize poolSize(4);
    const auto input = ramp(500);
    for (int repeat = 0; repeat < 10; ++repeat) {
        NestingLoop outer(input);
        ThreadPool::get().run(outer);
        EXPECT_EQ(std::count(outer.innerRight.begin(), outer.innerRight.end(), 1), 4);
    }
}

TEST(ThreadPool, IsBusyWhileALoopRunsOnSeveralThreads)
{
    PoolSize poolSize(4);
    EXPECT_FALSE(ThreadPool::get().busy());
    std::vector<char> busy(4, 0);
    // Asks from inside the parts, while the run cannot have ended yet; the checks around it show
    // that the state is set and cleared.
    kpUtil::forEachPart(ThreadPool::get(), 4, [&](int part) { busy[std::size_t(part)] = ThreadPool::get().busy(); });
    EXPECT_EQ(std::count(busy.begin(), busy.end(), 1), 4);
    EXPECT_FALSE(ThreadPool::get().busy());
}

TEST(ThreadPool, TwoHostThreadsRunLoopsAtOnce)
{
    PoolSize poolSize(4);
    std::atomic<int> wrong {0};
    // The two hosts use different offsets, so data mixed up between their loops would give wrong
    // squares.
    auto host = [&wrong](double offset) {
        const auto input = ramp(2000, offset);
        for (int repeat = 0; repeat < 100; ++repeat) {
            SquareLoop loop(input);
            ThreadPool::get().run(loop);
            // Four indices are expected even while the other host is running its own loop.
            if (!loop.ranAsAWhole(4) || !loop.squared())
                ++wrong;
        }
    };
    std::thread first(host, 1.0);
    std::thread second(host, 7.0);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Throws from one thread index; the others wait until they see the run cancelled.
class ThrowingLoop : public kpUtil::ThreadedAlg {
public:
    explicit ThrowingLoop(int index) : throwingIndex(index) { }

    void initialize(int numThreads) override
    {
        started.assign(static_cast<std::size_t>(numThreads), 0);
        sawCancel.assign(static_cast<std::size_t>(numThreads), 0);
    }

    void compute(int thread, int /*numThreads*/) override
    {
        started[static_cast<std::size_t>(thread)] = 1;
        if (thread == throwingIndex)
            throw std::runtime_error("compute " + std::to_string(thread));
        // The limit keeps the test from hanging if the cancellation never arrives; sawCancel then
        // stays 0 and the test fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cancelled(thread) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        sawCancel[static_cast<std::size_t>(thread)] = cancelled(thread);
    }

    void finalize() override { finalized = true; }

    int throwingIndex;
    std::vector<char> started;
    std::vector<char> sawCancel;
    bool finalized = false;
};

TEST(ThreadPool, RethrowsAThreadsExceptionOnTheCallerAndStaysUsable)
{
    PoolSize poolSize(4);
    const auto input = ramp(300);
    for (ThreadPool* pool : {&ThreadPool::get(), &ThreadPool::getSingleThreadedPool()}) {
        // Takes the first and the last index. On the single-threaded pool both are 0, so that case
        // runs twice.
        for (int throwing : {0, pool->numThreads() - 1}) {
            SCOPED_TRACE(testing::Message() << pool->numThreads() << " threads, index " << throwing << " throws");
            ThrowingLoop loop(throwing);
            try {
                pool->run(loop);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                // The text carries the index, so this checks that the very exception thrown
                // arrives, not just one of its type.
                EXPECT_EQ(std::string(error.what()), "compute " + std::to_string(throwing));
            }
            EXPECT_FALSE(loop.finalized);
            for (std::size_t i = 0; i < loop.started.size(); ++i) {
                // An index whose compute was never called is left out, since it had no chance to
                // see the cancellation.
                if (loop.started[i] && static_cast<int>(i) != throwing) {
                    EXPECT_TRUE(loop.sawCancel[i]) << "index " << i;
                }
            }

            // A full loop on the same pool shows that the failed one left no cancelled or busy
            // state behind.
            SquareLoop after(input);
            pool->run(after);
            EXPECT_TRUE(after.ranAsAWhole(pool->numThreads()));
            EXPECT_TRUE(after.squared());
        }
    }
}

TEST(ThreadPool, ChunkedLoopReportsProgressUpToOne)
{
    PoolSize poolSize(4);
    kpUtil::Progress progress;
    std::mutex mutex;
    std::vector<double> told;
    progress.setCallback([&](double fraction, const char*) {
        // The callback may come from several threads of the loop, and they share one vector.
        std::lock_guard lock(mutex);
        told.push_back(fraction);
    });
    ChunkLog loop(64);
    loop.setProgress(&progress);
    ThreadPool::get().run(loop);

    EXPECT_EQ(progress.fraction(), 1.0);
    ASSERT_FALSE(told.empty());
    // A first report below 1 shows that progress was told during the loop and not just at its end.
    EXPECT_LT(told.front(), 1.0);
    EXPECT_EQ(told.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
}

TEST(ThreadPool, CancelledChunkedLoopSkipsTheRemainingChunks)
{
    PoolSize poolSize(4);
    {
        kpUtil::Progress progress;
        // Cancelled before the run, so not even the first chunk of a thread may start.
        progress.cancel();
        ChunkLog loop(64);
        loop.setProgress(&progress);
        ThreadPool::get().run(loop);
        EXPECT_TRUE(loop.joined().empty());
    }
    {
        kpUtil::Progress progress;
        ChunkLog loop(64);
        loop.setProgress(&progress);
        // Thread 0 runs chunks 0 to 15: it cancels at its first and runs none after it.
        loop.cancelAtChunk = 0;
        ThreadPool::get().run(loop);
        EXPECT_EQ(loop.chunksOfThread[0], std::vector<int> {0});
        // Thread 0 skips 15 chunks for certain, so at most 49 of the 64 ran. How far the other
        // three threads got depends on timing, so no exact number is checked.
        EXPECT_LT(loop.joined().size(), 64u);
        EXPECT_LT(progress.fraction(), 1.0);
    }
}

} // namespace
