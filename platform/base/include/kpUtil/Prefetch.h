#pragma once

// Asking for memory before it is read.

namespace kpUtil {

/// Starts bringing the cache line at `address` in for reading and returns at once; an address that is not mapped
/// is no fault. A walk whose next records lie apart in memory asks for them a few steps ahead, so that their cache
/// misses overlap instead of holding up each step in turn.
inline void prefetch(const void* address) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

} // namespace kpUtil
