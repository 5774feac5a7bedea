#pragma once

// Asking for memory before it is read.

#include <cstdint>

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

/// Starts bringing in every cache line that holds a byte of [begin, end), as `prefetch` does one.
inline void prefetchLines(const void* begin, const void* end) noexcept
{
    constexpr std::uintptr_t lineSize = 64;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end);
    for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(begin) & ~(lineSize - 1); line < last; line += lineSize)
        prefetch(reinterpret_cast<const void*>(line));
}

} // namespace kpUtil
