#pragma once

#include <kp/Sse2.h>

// Code with an AVX form beside its SSE2 one tests KPGEOM_AVX, marks its AVX functions KPGEOM_AVX_FUNCTION and calls
// them only where `kp::hasAvx()`: the processor is chosen at run time, since the build targets every x86-64. The AVX
// form takes only plain multiplications and additions, no fused ones, so both forms give the same bits. Not with GCC
// for Windows, which does not keep the stack aligned for the 256-bit values it may spill.
#if defined(KPGEOM_SSE2) && defined(__GNUC__) && !(defined(_WIN32) && !defined(__clang__))
#define KPGEOM_AVX 1
#include <immintrin.h>
#define KPGEOM_AVX_FUNCTION [[gnu::target("avx")]]
// Integer lanes 256 bits wide, for functions that run only where `kp::hasAvx2()`.
#define KPGEOM_AVX2_FUNCTION [[gnu::target("avx2")]]

namespace kp {

/// Whether the processor and the system run AVX code.
inline bool hasAvx()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

/// Whether the processor and the system run AVX2 code.
inline bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

} // namespace kp
#endif
