#pragma once

// Sorting the handful of elements that most calls bring.

#include <algorithm>
#include <cstddef>

namespace kpUtil {

/// Sorts [first, last) by `less`: by insertion when it holds at most `few` elements, without the set-up of a general
/// sort, which orders a handful fastest; by `std::sort` otherwise. With a strict total order either way gives the
/// same sequence.
template <class Iterator, class Less> void sortFew(Iterator first, Iterator last, std::ptrdiff_t few, Less less)
{
    if (last - first > few) {
        std::sort(first, last, less);
        return;
    }
    for (Iterator next = first; next != last; ++next) {
        auto moving = std::move(*next);
        Iterator hole = next;
        for (; hole != first && less(moving, *(hole - 1)); --hole)
            *hole = std::move(*(hole - 1));
        *hole = std::move(moving);
    }
}

} // namespace kpUtil
