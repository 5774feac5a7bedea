#include <kpUtil/ThreadPool.h>

#include <kpUtil/Progress.h>

#include "System.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace kpUtil {

namespace {

// 0 while the host has not chosen a count: then one thread per core.
std::atomic<int> requestedThreads {0};

int coreCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, static_cast<unsigned>(ThreadPool::maxThreads)));
}

} // namespace

ThreadedAlgBase::ThreadedAlgBase() = default;

ThreadedAlgBase::~ThreadedAlgBase() = default;

bool ThreadedAlgBase::cancelled(int /*thread*/) const
{
    return abandoned_.load(std::memory_order_acquire) || (progress_ && progress_->cancelled());
}

void ThreadedAlgBase::updateProgress(int thread, double fraction)
{
    if (!progress_ || std::isnan(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    double mean = 0.0;
    {
        std::lock_guard lock(fractionsMutex_);
        if (thread < 0 || thread >= static_cast<int>(fractions_.size()))
            return;
        double& reported = fractions_[static_cast<std::size_t>(thread)];
        if (fraction <= reported)
            return;
        fractionSum_ += fraction - reported;
        reported = fraction;
        mean = fractionSum_ / static_cast<double>(fractions_.size());
    }
    // Outside the lock: the progress may call the host, and it keeps the highest value it was given.
    progress_->set(mean);
}

void ThreadedAlgBase::beginRun(int numThreads)
{
    abandoned_.store(false, std::memory_order_release);
    std::lock_guard lock(fractionsMutex_);
    fractions_.assign(static_cast<std::size_t>(numThreads), 0.0);
    fractionSum_ = 0.0;
}

void ThreadedAlgBase::completeProgress()
{
    if (progress_ && !cancelled(0))
        progress_->set(1.0);
}

ThreadedAlg::~ThreadedAlg() = default;

void ThreadedAlg::initialize(int /*numThreads*/) { }

void ThreadedAlg::finalize() { }

ThreadedChunkAlg::ThreadedChunkAlg(int numChunks) : numChunks_(numChunks)
{
    if (numChunks < 0)
        throw std::invalid_argument("kpUtil::ThreadedChunkAlg: numChunks is negative");
}

void ThreadedChunkAlg::compute(int thread, int numThreads)
{
    const int begin = getBeginIndex(thread, numThreads, numChunks_);
    const int end = getBeginIndex(thread + 1, numThreads, numChunks_);
    for (int chunk = begin; chunk < end; ++chunk) {
        if (cancelled(thread))
            return;
        computeChunk(chunk, thread);
        updateProgress(thread, static_cast<double>(chunk - begin + 1) / static_cast<double>(end - begin));
    }
}

// The parked threads of the shared pool and the run they are given. A run hands out the thread indices one by
// one to whichever thread asks first, the caller among them, so a missing worker only costs time.
struct ThreadPool::Workers {
    // Where the pool can't join its threads, how long one waits for work before it ends.
    static constexpr std::chrono::seconds idleLifetime {2};

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::condition_variable gone;
    std::vector<kpOS::PoolThread> threads;
    int alive = 0;
    std::uint64_t generation = 0;
    bool stopping = false;

    ThreadedAlg* alg = nullptr;
    int numThreads = 0;
    int nextIndex = 0;
    int running = 0;
    std::exception_ptr failure;

    bool finished() const { return nextIndex >= numThreads && running == 0; }

    // Computes thread indices of the current run until none is left. A failure stops the handing out.
    void take(std::unique_lock<std::mutex>& lock)
    {
        while (nextIndex < numThreads) {
            const int index = nextIndex++;
            ++running;
            ThreadedAlg& job = *alg;
            const int count = numThreads;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                job.compute(index, count);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            --running;
            if (thrown) {
                if (!failure)
                    failure = thrown;
                nextIndex = numThreads;
                job.abandonRun();
            }
        }
    }

    void serve(std::uint64_t seen)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            const auto called = [&] { return stopping || generation != seen; };
            if (kpOS::PoolThread::endsWhenIdle) {
                if (!wake.wait_for(lock, idleLifetime, called))
                    break;
            } else {
                wake.wait(lock, called);
            }
            if (stopping)
                break;
            seen = generation;
            take(lock);
            if (finished())
                done.notify_all();
        }
        --alive;
        gone.notify_all();
    }

    void start(int count)
    {
        {
            std::lock_guard lock(mutex);
            if (alive == count)
                return;
        }
        stop();
        std::lock_guard lock(mutex);
        const std::uint64_t current = generation;
        for (int i = 0; i < count; ++i) {
            try {
                threads.emplace_back([this, current] { serve(current); });
            } catch (const std::system_error&) {
                // The system has no thread to spare: the caller computes the indices that nobody takes.
                break;
            }
            ++alive;
        }
    }

    void stop()
    {
        std::unique_lock lock(mutex);
        stopping = true;
        wake.notify_all();
        lock.unlock();
        for (auto& thread : threads)
            thread.join();
        lock.lock();
        gone.wait(lock, [&] { return alive == 0; });
        threads.clear();
        stopping = false;
    }

    // Stops the threads for good; true when none is left, so that the workers may be destroyed. Threads that hold
    // the library never let it unload under them, so some are still counted only when the process is ending: the
    // system has then stopped them where they stood, perhaps holding the lock, and they are neither woken nor
    // waited for, and the workers are left to them.
    bool retire()
    {
        if (!kpOS::PoolThread::endsWhenIdle) {
            stop();
            return true;
        }
        const std::unique_lock lock(mutex, std::try_to_lock);
        return lock.owns_lock() && alive == 0;
    }
};

ThreadPool::ThreadPool(bool shared) : shared_(shared), workers_(shared ? std::make_unique<Workers>() : nullptr) { }

ThreadPool::~ThreadPool()
{
    if (workers_ && !workers_->retire())
        static_cast<void>(workers_.release());
}

ThreadPool& ThreadPool::get()
{
    static ThreadPool pool(true);
    return pool;
}

ThreadPool& ThreadPool::getSingleThreadedPool()
{
    static ThreadPool pool(false);
    return pool;
}

void ThreadPool::setNumThreads(int count)
{
    requestedThreads.store(count < 1 ? 0 : std::min(count, maxThreads), std::memory_order_relaxed);
}

int ThreadPool::numThreads() const
{
    if (!shared_)
        return 1;
    const int requested = requestedThreads.load(std::memory_order_relaxed);
    return requested > 0 ? requested : coreCount();
}

void ThreadPool::run(ThreadedAlg& alg)
{
    const int p = numThreads();
    alg.beginRun(p);
    alg.initialize(p);
    if (p > 1 && !busy_.exchange(true, std::memory_order_acquire)) {
        struct Release {
            std::atomic<bool>& busy;
            ~Release() { busy.store(false, std::memory_order_release); }
        } release {busy_};
        runParallel(alg, p);
    } else {
        runInline(alg, p);
    }
    alg.completeProgress();
    alg.finalize();
}

void ThreadPool::runInline(ThreadedAlg& alg, int numThreads)
{
    for (int i = 0; i < numThreads; ++i)
        alg.compute(i, numThreads);
}

void ThreadPool::runParallel(ThreadedAlg& alg, int numThreads)
{
    Workers& workers = *workers_;
    // The caller is one of the p threads.
    workers.start(numThreads - 1);
    {
        std::lock_guard lock(workers.mutex);
        workers.alg = &alg;
        workers.numThreads = numThreads;
        workers.nextIndex = 0;
        workers.running = 0;
        workers.failure = nullptr;
        ++workers.generation;
    }
    workers.wake.notify_all();

    std::unique_lock lock(workers.mutex);
    workers.take(lock);
    workers.done.wait(lock, [&] { return workers.finished(); });
    workers.alg = nullptr;
    const std::exception_ptr failure = std::exchange(workers.failure, nullptr);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kpUtil
