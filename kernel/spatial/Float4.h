#pragma once

#include <bit>
#include <cstdint>

#include <kp/Sse2.h>

#ifndef KPGEOM_SSE2
#include <cmath>
#endif

namespace kpGeom {

/// A set of the four lanes of `Float4`: bit i stands for lane i.
using LaneSet = unsigned;
inline constexpr LaneSet allLanes = 0xfu;

/// Four floats computed on together, one per lane: an SSE register where the processor has SSE2, four plain floats
/// elsewhere. Both give the same results bit for bit: every operation is the IEEE single-precision one, `min` and
/// `max` keep SSE's rule (the second operand when either is not a number), and comparisons give the lanes where
/// they hold, false for not-a-number.
class Float4 {
public:
    /// Four lanes from 16-byte aligned memory.
    static Float4 load(const float* lanes)
    {
#ifdef KPGEOM_SSE2
        return Float4(_mm_load_ps(lanes));
#else
        return Float4(lanes[0], lanes[1], lanes[2], lanes[3]);
#endif
    }

    /// Every lane x.
    static Float4 broadcast(float x)
    {
#ifdef KPGEOM_SSE2
        return Float4(_mm_set1_ps(x));
#else
        return Float4(x, x, x, x);
#endif
    }

    /// Stores the four lanes to 16-byte aligned memory.
    void store(float* lanes) const
    {
#ifdef KPGEOM_SSE2
        _mm_store_ps(lanes, v_);
#else
        for (int i = 0; i < 4; ++i)
            lanes[i] = v_[i];
#endif
    }

#ifdef KPGEOM_SSE2
    friend Float4 operator+(Float4 a, Float4 b)
    {
        return Float4(_mm_add_ps(a.v_, b.v_));
    }
    friend Float4 operator-(Float4 a, Float4 b)
    {
        return Float4(_mm_sub_ps(a.v_, b.v_));
    }
    friend Float4 operator*(Float4 a, Float4 b)
    {
        return Float4(_mm_mul_ps(a.v_, b.v_));
    }
    friend Float4 operator/(Float4 a, Float4 b)
    {
        return Float4(_mm_div_ps(a.v_, b.v_));
    }
    friend Float4 min(Float4 a, Float4 b)
    {
        return Float4(_mm_min_ps(a.v_, b.v_));
    }
    friend Float4 max(Float4 a, Float4 b)
    {
        return Float4(_mm_max_ps(a.v_, b.v_));
    }

    friend LaneSet operator<(Float4 a, Float4 b)
    {
        return lanesOf(_mm_cmplt_ps(a.v_, b.v_));
    }
    friend LaneSet operator<=(Float4 a, Float4 b)
    {
        return lanesOf(_mm_cmple_ps(a.v_, b.v_));
    }
    friend LaneSet operator>(Float4 a, Float4 b)
    {
        return lanesOf(_mm_cmpgt_ps(a.v_, b.v_));
    }
    friend LaneSet operator>=(Float4 a, Float4 b)
    {
        return lanesOf(_mm_cmpge_ps(a.v_, b.v_));
    }
    /// The lanes where a or b is not a number.
    friend LaneSet unordered(Float4 a, Float4 b)
    {
        return lanesOf(_mm_cmpunord_ps(a.v_, b.v_));
    }
    /// The lanes whose sign bit is set (-0 among them).
    LaneSet negativeSign() const
    {
        return static_cast<LaneSet>(_mm_movemask_ps(v_));
    }

    /// The lanes with the sign bit cleared.
    Float4 abs() const
    {
        return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), v_));
    }
    /// Each lane with its sign flipped where the lane of `sign` has its sign bit set.
    Float4 flipSignBy(Float4 sign) const
    {
        return Float4(_mm_xor_ps(v_, _mm_and_ps(sign.v_, _mm_set1_ps(-0.0f))));
    }

    /// Lane i of `whereSet` where bit i of `lanes` is set, lane i of `otherwise` elsewhere.
    friend Float4 select(LaneSet lanes, Float4 whereSet, Float4 otherwise)
    {
        const __m128 mask = _mm_castsi128_ps(
            _mm_set_epi32(-int((lanes >> 3) & 1), -int((lanes >> 2) & 1), -int((lanes >> 1) & 1), -int(lanes & 1)));
        return Float4(_mm_or_ps(_mm_and_ps(mask, whereSet.v_), _mm_andnot_ps(mask, otherwise.v_)));
    }
#else
    friend Float4 operator+(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x + y; });
    }
    friend Float4 operator-(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x - y; });
    }
    friend Float4 operator*(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x * y; });
    }
    friend Float4 operator/(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x / y; });
    }
    friend Float4 min(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x < y ? x : y; });
    }
    friend Float4 max(Float4 a, Float4 b)
    {
        return lanewise(a, b, [](float x, float y) { return x > y ? x : y; });
    }

    friend LaneSet operator<(Float4 a, Float4 b)
    {
        return where(a, b, [](float x, float y) { return x < y; });
    }
    friend LaneSet operator<=(Float4 a, Float4 b)
    {
        return where(a, b, [](float x, float y) { return x <= y; });
    }
    friend LaneSet operator>(Float4 a, Float4 b)
    {
        return where(a, b, [](float x, float y) { return x > y; });
    }
    friend LaneSet operator>=(Float4 a, Float4 b)
    {
        return where(a, b, [](float x, float y) { return x >= y; });
    }
    friend LaneSet unordered(Float4 a, Float4 b)
    {
        return where(a, b, [](float x, float y) { return std::isnan(x) || std::isnan(y); });
    }
    LaneSet negativeSign() const
    {
        LaneSet lanes = 0;
        for (int i = 0; i < 4; ++i)
            lanes |= LaneSet(std::bit_cast<std::uint32_t>(v_[i]) >> 31) << i;
        return lanes;
    }

    Float4 abs() const
    {
        Float4 result;
        for (int i = 0; i < 4; ++i)
            result.v_[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(v_[i]) & 0x7fffffffu);
        return result;
    }
    Float4 flipSignBy(Float4 sign) const
    {
        Float4 result;
        for (int i = 0; i < 4; ++i)
            result.v_[i] = std::bit_cast<float>(
                std::bit_cast<std::uint32_t>(v_[i]) ^ (std::bit_cast<std::uint32_t>(sign.v_[i]) & 0x80000000u));
        return result;
    }

    friend Float4 select(LaneSet lanes, Float4 whereSet, Float4 otherwise)
    {
        Float4 result;
        for (int i = 0; i < 4; ++i)
            result.v_[i] = ((lanes >> i) & 1) ? whereSet.v_[i] : otherwise.v_[i];
        return result;
    }
#endif

private:
#ifdef KPGEOM_SSE2
    explicit Float4(__m128 v) : v_(v) { }
    static LaneSet lanesOf(__m128 mask)
    {
        return static_cast<LaneSet>(_mm_movemask_ps(mask));
    }

    __m128 v_;
#else
    Float4() = default;
    Float4(float a, float b, float c, float d) : v_ {a, b, c, d} { }

    template <class Op> static Float4 lanewise(Float4 a, Float4 b, Op op)
    {
        Float4 result;
        for (int i = 0; i < 4; ++i)
            result.v_[i] = op(a.v_[i], b.v_[i]);
        return result;
    }
    template <class Test> static LaneSet where(Float4 a, Float4 b, Test test)
    {
        LaneSet lanes = 0;
        for (int i = 0; i < 4; ++i)
            lanes |= LaneSet(test(a.v_[i], b.v_[i])) << i;
        return lanes;
    }

    float v_[4];
#endif
};

} // namespace kpGeom
