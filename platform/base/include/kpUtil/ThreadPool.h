#pragma once

#include <kp/Export.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <vector>

namespace kpUtil {

class Progress;

/// What every parallel loop has: the split of a range over threads, and progress and cancellation.
class KPGEOM_API ThreadedAlgBase {
public:
    ThreadedAlgBase(const ThreadedAlgBase&) = delete;
    ThreadedAlgBase& operator=(const ThreadedAlgBase&) = delete;

    /// The start of part `i` of `p` of a range of `n` items: with q = n / p and r = n % p, part i covers
    /// [i*q + min(i, r), (i+1)*q + min(i+1, r)), so the first r parts hold one item more. `i` may be `p`,
    /// which gives `n`.
    static int getBeginIndex(int i, int p, int n)
    {
        assert(p > 0 && i >= 0 && i <= p && n >= 0);
        return i * (n / p) + std::min(i, n % p);
    }

    /// Attaches the progress that the run reports into, or none. Set it before the run; the progress must
    /// outlive the run.
    void setProgress(Progress* progress) { progress_ = progress; }
    Progress* progress() const { return progress_; }

    /// True when the attached progress is cancelled, or when another thread of the run failed, so that a
    /// thread can stop early. Cheap enough to ask every few hundred items.
    bool cancelled(int thread) const;

    /// Reports that `thread` has done `fraction` of its part. The attached progress gets the mean over the
    /// run's threads, so it rises to 1 as every thread finishes; the pool sets 1 when the run ends without a
    /// cancellation. Lower fractions than a thread reported before change nothing. Thread-safe.
    void updateProgress(int thread, double fraction);

protected:
    ThreadedAlgBase();
    ~ThreadedAlgBase();

private:
    friend class ThreadPool;
    void beginRun(int numThreads);
    void abandonRun() { abandoned_.store(true, std::memory_order_release); }
    void completeProgress();

    Progress* progress_ = nullptr;
    std::atomic<bool> abandoned_ {false};
    std::mutex fractionsMutex_;
    std::vector<double> fractions_;
    double fractionSum_ = 0.0;
};

/// A data-parallel loop: `initialize` once with the thread count, `compute` for every thread index at once,
/// then `finalize`, all called by `ThreadPool::run`.
///
/// `compute(i, p)` should work on part i of p of the items (see `getBeginIndex`) and write only its own slot
/// or part of an output, so that the result depends on p alone, never on timing. The calls must not wait for
/// one another: a run may call them one after the other on one thread.
class KPGEOM_API ThreadedAlg : public ThreadedAlgBase {
public:
    virtual ~ThreadedAlg();
    /// Called once before the threads start, on the calling thread: a place to create one slot per thread.
    virtual void initialize(int numThreads);
    /// Called once for every thread index in [0, numThreads), concurrently.
    virtual void compute(int thread, int numThreads) = 0;
    /// Called once after every thread has finished, on the calling thread; skipped when a thread threw.
    virtual void finalize();
};

/// A parallel loop over a fixed number of chunks, with cancellation and progress between chunks.
///
/// Thread t of p runs the chunks [getBeginIndex(t, p, K), getBeginIndex(t + 1, p, K)) of the K chunks, in
/// order. Per-thread results joined in thread order therefore come in chunk order, the same on any pool
/// size, as long as the chunk count does not depend on the thread count. Before each chunk the loop asks
/// `cancelled` for its thread, and skips its remaining chunks when it is; after each it reports the
/// thread's share done with `updateProgress`. `computeChunk` need do neither.
class KPGEOM_API ThreadedChunkAlg : public ThreadedAlg {
public:
    /// Enough chunks for fine progress and prompt cancellation, few enough to cost nothing.
    static constexpr int defaultNumChunks = 64;

    /// A loop over `numChunks` chunks (none for 0).
    /// @throws std::invalid_argument if `numChunks` is negative
    explicit ThreadedChunkAlg(int numChunks = defaultNumChunks);
    int numChunks() const { return numChunks_; }

    /// Works on chunk `chunk`; `thread` names the slot to write.
    virtual void computeChunk(int chunk, int thread) = 0;

    /// Runs the thread's chunks in order, as the class says.
    void compute(int thread, int numThreads) final;

private:
    int numChunks_;
};

/// Runs parallel loops on persistent threads.
///
/// `get` is the shared pool: p threads, one per core unless the host sets another count, with the calling
/// thread taking part as one of them. `getSingleThreadedPool` runs every loop on the calling thread.
///
/// A run that finds the pool busy, because it was started from a `compute` of a running loop or from a
/// second host thread while another run is under way, runs all `compute(i, p)` in order on the calling
/// thread with the same p: it neither waits for the other run nor deadlocks, and gives the same result.
class KPGEOM_API ThreadPool {
public:
    /// The most threads a pool starts, whatever count is asked for.
    static constexpr int maxThreads = 1024;

    /// The shared pool. Its worker threads start with the first run and end with the process or when the
    /// library is unloaded, leaving no thread behind. On Windows a worker holds the library while it lives and
    /// ends after 2 s without work, so the library leaves the process that long after its last unload.
    static ThreadPool& get();
    /// A pool of one thread: the calling one.
    static ThreadPool& getSingleThreadedPool();

    /// Sets the thread count of the shared pool; a count below 1 restores one thread per core, and counts
    /// above `maxThreads` are cut. Runs that start afterwards use it; a run under way keeps its count.
    static void setNumThreads(int count);

    /// The thread count that the next run uses: the p of `initialize` and `compute`.
    int numThreads() const;

    /// Whether a run shared among threads is under way: a run started now, from any thread, would then keep to
    /// its calling thread. Work that pays only when shared can be left for an idle moment.
    bool busy() const { return busy_.load(std::memory_order_relaxed); }

    /// Calls `alg.initialize(p)`, `alg.compute(i, p)` for every i in [0, p) concurrently, then
    /// `alg.finalize()`, and returns when all have finished. Safe from any thread, also from inside a run.
    ///
    /// @throws whatever `initialize` or a `compute` threw; a thread's exception is raised here after every
    /// thread has stopped (threads still running see `cancelled` turn true), and `finalize` is skipped. The
    /// pool stays usable.
    void run(ThreadedAlg& alg);

    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

private:
    explicit ThreadPool(bool shared);
    void runInline(ThreadedAlg& alg, int numThreads);
    void runParallel(ThreadedAlg& alg, int numThreads);

    struct Workers;
    const bool shared_;
    std::atomic<bool> busy_ {false};
    std::unique_ptr<Workers> workers_;
};

/// Calls `work(part)` for every part in [0, count) on `pool`, thread t of p taking the parts
/// [getBeginIndex(t, p, count), getBeginIndex(t + 1, p, count)) in order. What the work writes for a part must
/// depend on the part alone, so that the result is the same on every pool size.
template <class Work> void forEachPart(ThreadPool& pool, int count, Work&& work)
{
    struct Parts final : ThreadedAlg {
        Parts(int n, Work& w) : count(n), work(w) { }
        void compute(int thread, int numThreads) override
        {
            const int end = getBeginIndex(thread + 1, numThreads, count);
            for (int part = getBeginIndex(thread, numThreads, count); part < end; ++part)
                work(part);
        }
        int count;
        Work& work;
    } parts(count, work);
    pool.run(parts);
}

/// Calls `body(begin, end)` over consecutive ranges of [0, n) on the shared pool, one range per thread, or once
/// as `body(0, n)` on the calling thread when n is below `fewest`, where starting the threads would cost more than
/// they save. Each item lies in one range alone; what the body writes for an item must depend on the item alone.
template <class Body> void forEachRange(int n, int fewest, const Body& body)
{
    if (n < fewest) {
        body(0, n);
        return;
    }
    struct Ranges final : ThreadedAlg {
        Ranges(const Body& b, int count) : body(b), n(count) { }
        void compute(int thread, int numThreads) override
        {
            body(getBeginIndex(thread, numThreads, n), getBeginIndex(thread + 1, numThreads, n));
        }
        const Body& body;
        int n;
    } ranges(body, n);
    ThreadPool::get().run(ranges);
}

} // namespace kpUtil
