#include <kpUtil/Random.h>

#include <atomic>

namespace kpUtil {

namespace {

// A 48-bit linear congruential generator; 48 bits fill a double's 53-bit mantissa evenly enough for sampling.
constexpr std::uint64_t multiplier = 0x5DEECE66Dull;
constexpr std::uint64_t increment = 0xBull;
constexpr std::uint64_t mask48 = (1ull << 48) - 1;
constexpr std::uint64_t defaultState = 0x1234ABCD330Eull;

std::atomic<std::uint64_t> state {defaultState};

} // namespace

double drand48()
{
    std::uint64_t current = state.load(std::memory_order_relaxed);
    std::uint64_t next = 0;
    do {
        next = (multiplier * current + increment) & mask48;
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return static_cast<double>(next) / static_cast<double>(1ull << 48);
}

void srand48(std::uint64_t seed)
{
    state.store(((seed & 0xFFFFFFFFull) << 16 | 0x330Eull) & mask48);
}

} // namespace kpUtil
