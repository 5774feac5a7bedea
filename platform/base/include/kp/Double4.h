#pragma once

#include <kp/Avx.h>
#include <kp/Double2.h>

#ifdef KPGEOM_AVX
namespace kp {

/// Four doubles computed on together, lanes 0 to 3, in one AVX register: `kp::Double2` twice as wide, with the same
/// operations and the same results lane by lane. Every member is compiled for AVX, so only code that is itself
/// compiled for it (`KPGEOM_AVX_FUNCTION`) and runs where `kp::hasAvx()` may use one.
class Double4 {
public:
    static constexpr int width = 4;

    /// The lanes where a comparison holds.
    class Mask {
    public:
        KPGEOM_AVX_FUNCTION friend Mask operator|(Mask a, Mask b) { return Mask(_mm256_or_pd(a.m_, b.m_)); }
        KPGEOM_AVX_FUNCTION friend Mask operator&(Mask a, Mask b) { return Mask(_mm256_and_pd(a.m_, b.m_)); }
        /// Bit i set for lane i.
        KPGEOM_AVX_FUNCTION int bits() const { return _mm256_movemask_pd(m_); }
        KPGEOM_AVX_FUNCTION bool any() const { return bits() != 0; }
        KPGEOM_AVX_FUNCTION bool all() const { return bits() == 15; }

    private:
        friend class Double4;
        KPGEOM_AVX_FUNCTION explicit Mask(__m256d m) : m_(m) { }
        __m256d m_;
    };

    /// at[0] to at[3] in lanes 0 to 3; no alignment needed.
    KPGEOM_AVX_FUNCTION static Double4 load(const double* at) { return Double4(_mm256_loadu_pd(at)); }
    /// at[0] to at[Count − 1] in the first lanes, zero in the others; reads nothing past at[Count − 1].
    template <int Count> KPGEOM_AVX_FUNCTION static Double4 loadFirst(const double* at)
    {
        static_assert(Count >= 1 && Count <= 4);
        if constexpr (Count == 4)
            return load(at);
        const __m256i first = _mm256_set_epi64x(0, Count > 2 ? -1 : 0, Count > 1 ? -1 : 0, -1);
        return Double4(_mm256_maskload_pd(at, first));
    }
    /// Every lane x.
    KPGEOM_AVX_FUNCTION static Double4 broadcast(double x) { return Double4(_mm256_set1_pd(x)); }
    /// Lanes 0 to 3 to at[0] to at[3]; no alignment needed.
    KPGEOM_AVX_FUNCTION void store(double* at) const { _mm256_storeu_pd(at, v_); }
    /// The first `Count` lanes to at[0] to at[Count − 1]; writes nothing past at[Count − 1].
    template <int Count> KPGEOM_AVX_FUNCTION void storeFirst(double* at) const
    {
        static_assert(Count >= 1 && Count <= 4);
        if constexpr (Count == 4) {
            store(at);
            return;
        }
        const __m128d low = _mm256_castpd256_pd128(v_);
        if constexpr (Count == 1)
            _mm_store_sd(at, low);
        else
            _mm_storeu_pd(at, low);
        if constexpr (Count == 3)
            _mm_store_sd(at + 2, _mm256_extractf128_pd(v_, 1));
    }

    KPGEOM_AVX_FUNCTION friend Double4 operator+(Double4 a, Double4 b) { return Double4(_mm256_add_pd(a.v_, b.v_)); }
    KPGEOM_AVX_FUNCTION friend Double4 operator-(Double4 a, Double4 b) { return Double4(_mm256_sub_pd(a.v_, b.v_)); }
    KPGEOM_AVX_FUNCTION friend Double4 operator*(Double4 a, Double4 b) { return Double4(_mm256_mul_pd(a.v_, b.v_)); }
    KPGEOM_AVX_FUNCTION friend Double4 operator/(Double4 a, Double4 b) { return Double4(_mm256_div_pd(a.v_, b.v_)); }
    KPGEOM_AVX_FUNCTION friend Double4 min(Double4 a, Double4 b) { return Double4(_mm256_min_pd(a.v_, b.v_)); }
    KPGEOM_AVX_FUNCTION friend Double4 sqrt(Double4 a) { return Double4(_mm256_sqrt_pd(a.v_)); }

    // The predicates of SSE2's comparisons: signalling for the order, quiet for equality.
    KPGEOM_AVX_FUNCTION friend Mask operator<(Double4 a, Double4 b)
    {
        return maskOf(_mm256_cmp_pd(a.v_, b.v_, _CMP_LT_OS));
    }
    KPGEOM_AVX_FUNCTION friend Mask operator<=(Double4 a, Double4 b)
    {
        return maskOf(_mm256_cmp_pd(a.v_, b.v_, _CMP_LE_OS));
    }
    KPGEOM_AVX_FUNCTION friend Mask operator>(Double4 a, Double4 b)
    {
        return maskOf(_mm256_cmp_pd(a.v_, b.v_, _CMP_GT_OS));
    }
    KPGEOM_AVX_FUNCTION friend Mask operator>=(Double4 a, Double4 b)
    {
        return maskOf(_mm256_cmp_pd(a.v_, b.v_, _CMP_GE_OS));
    }
    KPGEOM_AVX_FUNCTION friend Mask operator==(Double4 a, Double4 b)
    {
        return maskOf(_mm256_cmp_pd(a.v_, b.v_, _CMP_EQ_OQ));
    }

    /// Lane i of `whereSet` where the mask holds on lane i, of `otherwise` elsewhere.
    KPGEOM_AVX_FUNCTION friend Double4 select(Mask mask, Double4 whereSet, Double4 otherwise)
    {
        return Double4(_mm256_blendv_pd(otherwise.v_, whereSet.v_, registerOf(mask)));
    }

private:
    KPGEOM_AVX_FUNCTION explicit Double4(__m256d v) : v_(v) { }
    KPGEOM_AVX_FUNCTION static Mask maskOf(__m256d m) { return Mask(m); }
    KPGEOM_AVX_FUNCTION static __m256d registerOf(Mask mask) { return mask.m_; }
    __m256d v_;
};

} // namespace kp
#endif
