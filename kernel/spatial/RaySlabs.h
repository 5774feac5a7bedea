#pragma once

#include <kp/Sse2.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>

#include <array>
#include <cmath>
#include <limits>

#ifdef KPGEOM_SSE2

namespace kpGeom {

/// A ray's origin, reciprocal direction and slab order in the lanes of SSE2 registers, made once, for judging the
/// children of many nodes: what `Ray::childrenWithin` computes, inline where a walk opens its nodes.
class RaySlabs {
public:
    /// The slabs of the ray from `origin` along `direction`, with the reciprocal rounded as `Ray` rounds it.
    RaySlabs(const kpLinear::PointFlt& origin, const kpLinear::Vector& direction)
    {
        kpLinear::VectorFlt inverse;
        bool descending[3];
        bool finite = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
        for (int axis = 0; axis < 3; ++axis) {
            finite = finite && std::isfinite(direction[axis]);
            inverse[axis] = static_cast<float>(1.0 / direction[axis]);
            descending[axis] = inverse[axis] < 0;
        }
        set(origin, inverse, descending, finite);
    }

    /// The slabs of a ray whose reciprocal direction and slab order are known.
    RaySlabs(const kpLinear::PointFlt& origin, const kpLinear::VectorFlt& inverse, const bool* descending, bool finite)
    {
        set(origin, inverse, descending, finite);
    }

    /// `Ray::childrenWithin` of the ray.
    unsigned childrenWithin(const BoundingBox& box, float t0, float t1, std::array<float, 8>& entries) const
    {
        if (!finite_)
            return 0;
        // Where the ray enters and leaves each half along each axis, the three axes in the lanes of one register,
        // then the children four at a time.
        const __m128 low = _mm_setr_ps(box.min.x, box.min.y, box.min.z, 0.0f);
        const __m128 high = _mm_setr_ps(box.max.x, box.max.y, box.max.z, 0.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        // BoundingBox::center: 0.5 min + 0.5 max.
        const __m128 middle = _mm_add_ps(_mm_mul_ps(half, low), _mm_mul_ps(half, high));
        const __m128 atLow = _mm_mul_ps(_mm_sub_ps(low, origin_), inverse_);
        const __m128 atMiddle = _mm_mul_ps(_mm_sub_ps(middle, origin_), inverse_);
        const __m128 atHigh = _mm_mul_ps(_mm_sub_ps(high, origin_), inverse_);
        const auto pick = [this](__m128 whereDescending, __m128 otherwise) {
            return _mm_or_ps(_mm_and_ps(descending_, whereDescending), _mm_andnot_ps(descending_, otherwise));
        };
        const __m128 lowerEntry = pick(atMiddle, atLow);
        const __m128 lowerExit = pick(atLow, atMiddle);
        const __m128 upperEntry = pick(atHigh, atMiddle);
        const __m128 upperExit = pick(atMiddle, atHigh);
        // Lane i of a group of four children holds the child with x half i & 1 and y half i >> 1. The slabs narrow
        // the interval in axis order, as `Ray::interval` does: max and min keep their second operand when the first
        // is not a number.
        const __m128 entryXY = _mm_unpacklo_ps(lowerEntry, upperEntry);
        const __m128 exitXY = _mm_unpacklo_ps(lowerExit, upperExit);
        const __m128 startEntry = _mm_max_ps(_mm_shuffle_ps(entryXY, entryXY, _MM_SHUFFLE(3, 3, 2, 2)),
            _mm_max_ps(_mm_movelh_ps(entryXY, entryXY), _mm_set1_ps(-std::numeric_limits<float>::infinity())));
        const __m128 startExit = _mm_min_ps(_mm_shuffle_ps(exitXY, exitXY, _MM_SHUFFLE(3, 3, 2, 2)),
            _mm_min_ps(_mm_movelh_ps(exitXY, exitXY), _mm_set1_ps(std::numeric_limits<float>::infinity())));
        const __m128 from = _mm_set1_ps(t0);
        const __m128 to = _mm_set1_ps(t1);
        unsigned passing = 0;
        for (int upper = 0; upper < 2; ++upper) {
            const __m128 entryZ = upper ? upperEntry : lowerEntry;
            const __m128 exitZ = upper ? upperExit : lowerExit;
            const __m128 entry = _mm_max_ps(_mm_shuffle_ps(entryZ, entryZ, _MM_SHUFFLE(2, 2, 2, 2)), startEntry);
            const __m128 exit = _mm_min_ps(_mm_shuffle_ps(exitZ, exitZ, _MM_SHUFFLE(2, 2, 2, 2)), startExit);
            _mm_storeu_ps(entries.data() + 4 * upper, entry);
            const __m128 lanes =
                _mm_and_ps(_mm_cmple_ps(entry, exit), _mm_and_ps(_mm_cmplt_ps(entry, to), _mm_cmpgt_ps(exit, from)));
            passing |= unsigned(_mm_movemask_ps(lanes)) << (4 * upper);
        }
        return passing;
    }

private:
    void set(const kpLinear::PointFlt& origin, const kpLinear::VectorFlt& inverse, const bool* descending, bool finite)
    {
        origin_ = _mm_setr_ps(origin.x, origin.y, origin.z, 0.0f);
        inverse_ = _mm_setr_ps(inverse.x, inverse.y, inverse.z, 0.0f);
        descending_ =
            _mm_castsi128_ps(_mm_setr_epi32(-int(descending[0]), -int(descending[1]), -int(descending[2]), 0));
        finite_ = finite;
    }

    __m128 origin_;
    __m128 inverse_;
    __m128 descending_;
    bool finite_;
};

} // namespace kpGeom

#endif
