#pragma once

// The shared pool's thread count for the span of a test.

#include <kpUtil/ThreadPool.h>

namespace kpTest {

/// Sets the shared pool's thread count while it lives and restores the default (one thread per core) after it,
/// also when an assertion leaves the test early.
class PoolSize {
public:
    explicit PoolSize(int count) { kpUtil::ThreadPool::setNumThreads(count); }
    ~PoolSize() { kpUtil::ThreadPool::setNumThreads(0); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
};

} // namespace kpTest
