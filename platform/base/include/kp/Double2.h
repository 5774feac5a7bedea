#pragma once

#include <kp/Sse2.h>

#ifndef KPGEOM_SSE2
#include <cmath>
#endif

namespace kp {

/// Two doubles computed on together, lane 0 and lane 1: an SSE2 register where the target has one, two plain doubles
/// elsewhere. Both give the same results bit for bit: every operation is the IEEE double one on each lane; `min(a, b)`
/// is a < b ? a : b on each lane (b where either is not a number, and b of two zeros); a comparison holds on no lane
/// that is not a number. Code written once for `Double2` and `kp::Double4` (kp/Double4.h) reads
/// `V::width`.
class Double2 {
public:
    static constexpr int width = 2;

    /// The lanes where a comparison holds.
    class Mask {
    public:
#ifdef KPGEOM_SSE2
        friend Mask operator|(Mask a, Mask b)
        {
            return Mask(_mm_or_pd(a.m_, b.m_));
        }
        friend Mask operator&(Mask a, Mask b)
        {
            return Mask(_mm_and_pd(a.m_, b.m_));
        }
        /// Bit i set for lane i.
        int bits() const
        {
            return _mm_movemask_pd(m_);
        }
#else
        friend Mask operator|(Mask a, Mask b)
        {
            return Mask(a.bits_ | b.bits_);
        }
        friend Mask operator&(Mask a, Mask b)
        {
            return Mask(a.bits_ & b.bits_);
        }
        int bits() const
        {
            return bits_;
        }
#endif
        bool any() const
        {
            return bits() != 0;
        }
        bool all() const
        {
            return bits() == 3;
        }

    private:
        friend class Double2;
#ifdef KPGEOM_SSE2
        explicit Mask(__m128d m) : m_(m) { }
        __m128d m_;
#else
        explicit Mask(int bits) : bits_(bits) { }
        int bits_;
#endif
    };

    /// at[0] in lane 0, at[1] in lane 1; no alignment needed.
    static Double2 load(const double* at)
    {
#ifdef KPGEOM_SSE2
        return Double2(_mm_loadu_pd(at));
#else
        return Double2(at[0], at[1]);
#endif
    }
    /// `lane0` in lane 0, `lane1` in lane 1.
    static Double2 lanes(double lane0, double lane1)
    {
#ifdef KPGEOM_SSE2
        return Double2(_mm_setr_pd(lane0, lane1));
#else
        return Double2(lane0, lane1);
#endif
    }
    /// Both lanes x.
    static Double2 broadcast(double x)
    {
#ifdef KPGEOM_SSE2
        return Double2(_mm_set1_pd(x));
#else
        return Double2(x, x);
#endif
    }
    /// Lane 0 to at[0], lane 1 to at[1]; no alignment needed.
    void store(double* at) const
    {
#ifdef KPGEOM_SSE2
        _mm_storeu_pd(at, v_);
#else
        at[0] = low_;
        at[1] = high_;
#endif
    }

#ifdef KPGEOM_SSE2
    /// Lane 0.
    double low() const
    {
        return _mm_cvtsd_f64(v_);
    }
    /// Lane 1.
    double high() const
    {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(v_, v_));
    }

    friend Double2 operator+(Double2 a, Double2 b)
    {
        return Double2(_mm_add_pd(a.v_, b.v_));
    }
    friend Double2 operator-(Double2 a, Double2 b)
    {
        return Double2(_mm_sub_pd(a.v_, b.v_));
    }
    friend Double2 operator*(Double2 a, Double2 b)
    {
        return Double2(_mm_mul_pd(a.v_, b.v_));
    }
    friend Double2 operator/(Double2 a, Double2 b)
    {
        return Double2(_mm_div_pd(a.v_, b.v_));
    }
    friend Double2 min(Double2 a, Double2 b)
    {
        return Double2(_mm_min_pd(a.v_, b.v_));
    }
    friend Double2 sqrt(Double2 a)
    {
        return Double2(_mm_sqrt_pd(a.v_));
    }

    friend Mask operator<(Double2 a, Double2 b)
    {
        return maskOf(_mm_cmplt_pd(a.v_, b.v_));
    }
    friend Mask operator<=(Double2 a, Double2 b)
    {
        return maskOf(_mm_cmple_pd(a.v_, b.v_));
    }
    friend Mask operator>(Double2 a, Double2 b)
    {
        return maskOf(_mm_cmpgt_pd(a.v_, b.v_));
    }
    friend Mask operator>=(Double2 a, Double2 b)
    {
        return maskOf(_mm_cmpge_pd(a.v_, b.v_));
    }
    friend Mask operator==(Double2 a, Double2 b)
    {
        return maskOf(_mm_cmpeq_pd(a.v_, b.v_));
    }

    /// Lane i of `whereSet` where the mask holds on lane i, of `otherwise` elsewhere.
    friend Double2 select(Mask mask, Double2 whereSet, Double2 otherwise)
    {
        return Double2(
            _mm_or_pd(_mm_and_pd(registerOf(mask), whereSet.v_), _mm_andnot_pd(registerOf(mask), otherwise.v_)));
    }
#else
    double low() const
    {
        return low_;
    }
    double high() const
    {
        return high_;
    }

    friend Double2 operator+(Double2 a, Double2 b)
    {
        return Double2(a.low_ + b.low_, a.high_ + b.high_);
    }
    friend Double2 operator-(Double2 a, Double2 b)
    {
        return Double2(a.low_ - b.low_, a.high_ - b.high_);
    }
    friend Double2 operator*(Double2 a, Double2 b)
    {
        return Double2(a.low_ * b.low_, a.high_ * b.high_);
    }
    friend Double2 operator/(Double2 a, Double2 b)
    {
        return Double2(a.low_ / b.low_, a.high_ / b.high_);
    }
    friend Double2 min(Double2 a, Double2 b)
    {
        return Double2(a.low_ < b.low_ ? a.low_ : b.low_, a.high_ < b.high_ ? a.high_ : b.high_);
    }
    friend Double2 sqrt(Double2 a)
    {
        return Double2(std::sqrt(a.low_), std::sqrt(a.high_));
    }

    friend Mask operator<(Double2 a, Double2 b)
    {
        return maskOf(int(a.low_ < b.low_) | int(a.high_ < b.high_) << 1);
    }
    friend Mask operator<=(Double2 a, Double2 b)
    {
        return maskOf(int(a.low_ <= b.low_) | int(a.high_ <= b.high_) << 1);
    }
    friend Mask operator>(Double2 a, Double2 b)
    {
        return maskOf(int(a.low_ > b.low_) | int(a.high_ > b.high_) << 1);
    }
    friend Mask operator>=(Double2 a, Double2 b)
    {
        return maskOf(int(a.low_ >= b.low_) | int(a.high_ >= b.high_) << 1);
    }
    friend Mask operator==(Double2 a, Double2 b)
    {
        return maskOf(int(a.low_ == b.low_) | int(a.high_ == b.high_) << 1);
    }

    friend Double2 select(Mask mask, Double2 whereSet, Double2 otherwise)
    {
        return Double2(
            mask.bits() & 1 ? whereSet.low_ : otherwise.low_, mask.bits() & 2 ? whereSet.high_ : otherwise.high_);
    }
#endif

private:
#ifdef KPGEOM_SSE2
    explicit Double2(__m128d v) : v_(v) { }
    static Mask maskOf(__m128d m)
    {
        return Mask(m);
    }
    static __m128d registerOf(Mask mask)
    {
        return mask.m_;
    }
    __m128d v_;
#else
    Double2(double low, double high) : low_(low), high_(high) { }
    static Mask maskOf(int bits)
    {
        return Mask(bits);
    }
    double low_;
    double high_;
#endif
};

} // namespace kp
