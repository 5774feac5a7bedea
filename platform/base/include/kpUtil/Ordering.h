#pragma once

#include <kpUtil/SMPSort.h>

#include <cassert>
#include <cmath>
#include <concepts>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kpUtil {

/// A total order on floating-point numbers: the usual order, with -0 and +0 equal, and every NaN after every
/// number and equal to every other NaN. Unlike `<`, it is a strict weak order whatever the values, so a
/// sort by it never meets an inconsistent comparison.
template <std::floating_point F> bool totalLess(F a, F b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

/// The indices 0 .. n-1 of n elements, to be put in the order of the elements by the parallel sort.
class Ordering {
public:
    /// Compares two indices by their values in an array with `<`; floating-point values by `totalLess`.
    template <class T> class IndexedLessThan {
    public:
        explicit IndexedLessThan(const T* values) : values_(values) { }
        bool operator()(int a, int b) const
        {
            if constexpr (std::is_floating_point_v<T>)
                return totalLess(values_[a], values_[b]);
            else
                return values_[a] < values_[b];
        }

    private:
        const T* values_;
    };

    /// Compares two indices by a caller's predicate on their values in an array. The predicate must be a
    /// strict weak order (see `smpSort`).
    template <class T, class P> class IndexedBinaryPredicate {
    public:
        IndexedBinaryPredicate(const T* values, P predicate) : values_(values), predicate_(std::move(predicate)) { }
        bool operator()(int a, int b) const { return predicate_(values_[a], values_[b]); }

    private:
        const T* values_;
        P predicate_;
    };

    Ordering() = default;
    /// The indices 0 .. n-1 in order.
    /// @throws std::invalid_argument if `n` is negative
    explicit Ordering(int n) { resize(n); }

    /// Makes this the indices 0 .. n-1 in order, whatever it held.
    /// @throws std::invalid_argument if `n` is negative
    void resize(int n)
    {
        if (n < 0)
            throw std::invalid_argument("kpUtil::Ordering::resize: n is negative");
        indices_.resize(static_cast<std::size_t>(n));
        std::iota(indices_.begin(), indices_.end(), 0);
    }

    /// Sorts the indices by `compare` with `smpSort`: indices of equal elements keep their order.
    template <class C> void sort(C compare)
    {
        smpSort(indices_.data(), indices_.data() + indices_.size(), std::move(compare));
    }

    int size() const { return static_cast<int>(indices_.size()); }
    /// The index of the element in place `i` of the order.
    int operator[](int i) const
    {
        assert(i >= 0 && i < size());
        return indices_[static_cast<std::size_t>(i)];
    }
    const int* begin() const { return indices_.data(); }
    const int* end() const { return indices_.data() + indices_.size(); }

private:
    std::vector<int> indices_;
};

} // namespace kpUtil
