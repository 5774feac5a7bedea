#pragma once

#include <kp/Export.h>

#include <cstdint>

namespace kpUtil {

/// The library's process-wide uniform generator: doubles in [0, 1), the same sequence in every run from the
/// same seed. It is separate from the C library's generator, which it leaves alone. Draws from several threads
/// are safe, but their order, and so each thread's numbers, then depend on timing.
KPGEOM_API double drand48();

/// Restarts the sequence of `drand48` from a seed.
KPGEOM_API void srand48(std::uint64_t seed);

} // namespace kpUtil
