#pragma once

#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <future>
#include <system_error>
#include <type_traits>
#include <vector>

namespace kpUtil {

/// Items per task of the asynchronous chunk driver: with fewer, a task costs more than it saves.
inline constexpr int asyncChunkSize = 10000;

/// The number of tasks `runAsyncChunks` starts for `n` items on a pool of `numThreads` threads: one per
/// started block of `asyncChunkSize` items, at most one per thread. Below 2 no task is started.
inline int asyncTaskCount(int n, int numThreads)
{
    const long long blocks = (static_cast<long long>(std::max(n, 0)) + asyncChunkSize - 1) / asyncChunkSize;
    return static_cast<int>(std::min(blocks, static_cast<long long>(numThreads)));
}

/// Runs `range(b, e)` over parts of [0, n) on asynchronous tasks and hands each part's result to `combine`
/// on the calling thread, in part order, so that the result does not depend on timing.
///
/// k = `asyncTaskCount(n, p)` for the shared pool's p. Below 2 the calling thread runs `range(0, n)` alone;
/// otherwise k tasks, each on a thread of its own, run the parts of the split rule (`getBeginIndex`), and
/// the caller waits for them in order 0 .. k-1. When the system cannot start a thread, that part runs on the
/// calling thread. A range with no result (void) is run without `combine`.
///
/// `range` is called as a const object from several threads at once and must not change shared state.
///
/// @throws the exception of the first part (in part order) that failed, after every task has ended
template <class Range, class Combine> void runAsyncChunks(int n, Range range, Combine combine)
{
    using Result = std::invoke_result_t<const Range&, int, int>;
    const Range& task = range;
    const int k = asyncTaskCount(n, ThreadPool::get().numThreads());
    if (k < 2) {
        if constexpr (std::is_void_v<Result>)
            task(0, n);
        else
            combine(task(0, n));
        return;
    }

    // Futures of std::async wait for their task when destroyed, so no task outlives this call, also when a
    // part fails.
    std::vector<std::future<Result>> parts;
    parts.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        const int b = ThreadedAlgBase::getBeginIndex(i, k, n);
        const int e = ThreadedAlgBase::getBeginIndex(i + 1, k, n);
        auto work = [&task, b, e] { return task(b, e); };
        try {
            parts.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            parts.push_back(std::async(std::launch::deferred, work));
        }
    }
    for (auto& part : parts) {
        if constexpr (std::is_void_v<Result>)
            part.get();
        else
            combine(part.get());
    }
}

/// `runAsyncChunks` for a range that writes its part of the output in place and returns nothing.
template <class Range> void runAsyncChunks(int n, Range range)
{
    runAsyncChunks(n, std::move(range), [] {});
}

} // namespace kpUtil
