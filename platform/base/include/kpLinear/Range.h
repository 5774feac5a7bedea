#pragma once

#include <kpLinear/Point.h>

#include <limits>

// Intervals, rectangles and boxes: closed ranges aligned with the axes.

namespace kpLinear {

/// A closed range of N dimensions in T, stored as its minimum, then its maximum (a Range2d is min x, min y,
/// max x, max y). A bound is a number for N = 1 and a point otherwise.
///
/// A range is empty when its minimum is above its maximum on some axis. The default range is empty, with the
/// largest value as minimum and the lowest as maximum (what `setUnbounded` leaves), so that `include` of a first
/// value makes the range that value alone. An empty range has size 0, contains nothing and meets nothing.
template <class T, int N> class RangeT {
    static_assert(std::is_floating_point_v<T> && (N >= 1 && N <= 3));

public:
    using Scalar = T;
    static constexpr int dimension = N;
    /// A number in 1D, a point in 2D and 3D.
    using Bound = std::conditional_t<N == 1, T, PointT<T, N>>;
    /// The type of `size`: a number in 1D, a vector in 2D and 3D.
    using Extent = std::conditional_t<N == 1, T, VectorT<T, N>>;

    constexpr RangeT() { setUnbounded(); }
    /// The range spanned by a and b, whichever is larger on each axis.
    constexpr RangeT(const Bound& a, const Bound& b) { set(a, b); }

    /// [0, 1] × [0, 1].
    static const RangeT unitSquare;

    constexpr const Bound& min() const { return min_; }
    constexpr const Bound& max() const { return max_; }

    constexpr bool isEmpty() const
    {
        for (int i = 0; i < N; ++i)
            if (!(at(min_, i) <= at(max_, i)))
                return true;
        return false;
    }

    /// The range of the single value v.
    constexpr void set(const Bound& v)
    {
        min_ = v;
        max_ = v;
    }
    /// The range spanned by a and b, whichever is larger on each axis.
    constexpr void set(const Bound& a, const Bound& b)
    {
        for (int i = 0; i < N; ++i) {
            at(min_, i) = std::min(at(a, i), at(b, i));
            at(max_, i) = std::max(at(a, i), at(b, i));
        }
    }
    /// Makes the range empty, ready to `include` values: the largest value as minimum, the lowest as maximum.
    constexpr void setUnbounded()
    {
        for (int i = 0; i < N; ++i) {
            at(min_, i) = std::numeric_limits<T>::max();
            at(max_, i) = std::numeric_limits<T>::lowest();
        }
    }

    /// Grows the range to hold v. A coordinate that is NaN is ignored.
    constexpr void include(const Bound& v)
    {
        for (int i = 0; i < N; ++i) {
            at(min_, i) = std::min(at(min_, i), at(v, i));
            at(max_, i) = std::max(at(max_, i), at(v, i));
        }
    }
    /// Grows the range to hold `other`; an empty `other` changes nothing.
    constexpr void include(const RangeT& other)
    {
        if (other.isEmpty())
            return;
        include(other.min_);
        include(other.max_);
    }

    /// The extent along each axis, 0 for an empty range: a Range2d gives (width, height).
    constexpr Extent size() const
    {
        Extent extent {};
        if (!isEmpty())
            for (int i = 0; i < N; ++i)
                at(extent, i) = at(max_, i) - at(min_, i);
        return extent;
    }

    /// Width times height, 0 for an empty range.
    constexpr T area() const requires(N == 2)
    {
        const Extent extent = size();
        return extent.x * extent.y;
    }

    /// The centre, (min + max) / 2 on each axis; meaningless for an empty range.
    constexpr Bound mid() const
    {
        Bound centre {};
        for (int i = 0; i < N; ++i)
            at(centre, i) = (at(min_, i) + at(max_, i)) / 2;
        return centre;
    }

    /// Whether v lies in the range grown by `tol` on every side.
    constexpr bool contains(const Bound& v, T tol = 0) const
    {
        if (isEmpty())
            return false;
        for (int i = 0; i < N; ++i)
            if (!(at(min_, i) - tol <= at(v, i) && at(v, i) <= at(max_, i) + tol))
                return false;
        return true;
    }

    /// Whether the two ranges overlap, or lie no farther apart than `tol`, on every axis. False when either is
    /// empty.
    constexpr bool intersects(const RangeT& other, T tol = 0) const
    {
        if (isEmpty() || other.isEmpty())
            return false;
        for (int i = 0; i < N; ++i)
            if (!(at(min_, i) <= at(other.max_, i) + tol && at(other.min_, i) <= at(max_, i) + tol))
                return false;
        return true;
    }

private:
    template <class V> static constexpr auto& at(V& v, int i)
    {
        if constexpr (N == 1)
            return v;
        else
            return v[i];
    }

    Bound min_ {};
    Bound max_ {};
};

using Range1d = RangeT<double, 1>;
using Range2d = RangeT<double, 2>;
using Range3d = RangeT<double, 3>;

template <class T, int N>
const RangeT<T, N> RangeT<T, N>::unitSquare = [] {
    static_assert(N == 2, "unitSquare is a 2D range");
    return RangeT<T, N>(PointT<T, N>(0, 0), PointT<T, N>(1, 1));
}();

/// The gap between two intervals: 0 when they overlap or touch, infinity when either is empty.
template <class T> T distance(const RangeT<T, 1>& a, const RangeT<T, 1>& b)
{
    if (a.isEmpty() || b.isEmpty())
        return std::numeric_limits<T>::infinity();
    return std::max({a.min() - b.max(), b.min() - a.max(), T(0)});
}

/// The common part of two intervals. Intervals that overlap give their overlap; intervals that lie apart by no
/// more than `tol` give the single value halfway across the gap; farther apart, or with an empty one, the result
/// is empty. Disjoint intervals therefore always give a result of size 0.
template <class T> RangeT<T, 1> intersect(const RangeT<T, 1>& a, const RangeT<T, 1>& b, std::type_identity_t<T> tol)
{
    RangeT<T, 1> common;
    if (a.isEmpty() || b.isEmpty())
        return common;
    const T low = std::max(a.min(), b.min());
    const T high = std::min(a.max(), b.max());
    if (low <= high)
        common.set(low, high);
    else if (low - high <= tol)
        common.set((low + high) / 2);
    return common;
}

} // namespace kpLinear
