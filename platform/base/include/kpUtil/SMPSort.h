#pragma once

#include <kpOS/HugePages.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace kpUtil {

/// Sorts [first, last) stably into `out`, which holds as many elements, using [first, last) as scratch: short runs
/// sorted by insertion, then merged in pairs from one array into the other until one run is left. The runs start
/// in whichever array makes the last merge land in `out`.
template <class T, class C> void stableSortInto(T* first, T* last, T* out, C& compare)
{
    constexpr std::ptrdiff_t run = 16;
    const std::ptrdiff_t n = last - first;
    int passes = 0;
    for (std::ptrdiff_t width = run; width < n; width *= 2)
        ++passes;
    T* from = first;
    T* to = out;
    if (passes % 2 == 0) {
        std::move(first, last, out);
        std::swap(from, to);
    }
    for (std::ptrdiff_t start = 0; start < n; start += run) {
        T* const begin = from + start;
        T* const end = from + std::min(start + run, n);
        for (T* next = begin + 1; next < end; ++next) {
            T moving = std::move(*next);
            T* hole = next;
            for (; hole > begin && compare(moving, hole[-1]); --hole)
                *hole = std::move(hole[-1]);
            *hole = std::move(moving);
        }
    }
    for (std::ptrdiff_t width = run; width < n; width *= 2) {
        for (std::ptrdiff_t start = 0; start < n; start += 2 * width) {
            const std::ptrdiff_t middle = std::min(start + width, n);
            const std::ptrdiff_t end = std::min(start + 2 * width, n);
            std::merge(std::make_move_iterator(from + start), std::make_move_iterator(from + middle),
                std::make_move_iterator(from + middle), std::make_move_iterator(from + end), to + start, compare);
        }
        std::swap(from, to);
    }
}

/// The first stage of the parallel sort: the two halves of [first, last) are sorted apart, stably, into the
/// matching parts of `scratch`, which holds n elements, by thread 0 (the first h = ceil(n / 2) elements) and
/// thread 1 (the other n - h). Other threads do nothing; on a run of one thread, thread 0 sorts both halves.
template <class T, class C> class SMPSortPiecewise : public ThreadedAlg {
public:
    SMPSortPiecewise(T* first, T* last, T* scratch, C compare)
        : first_(first), last_(last), scratch_(scratch), compare_(std::move(compare))
    {
        assert(last - first <= INT_MAX);
    }

    void compute(int thread, int numThreads) override
    {
        const std::ptrdiff_t h = ThreadedAlgBase::getBeginIndex(1, 2, static_cast<int>(last_ - first_));
        T* const middle = first_ + h;
        // Each thread has its own copy of the comparison.
        C compare = compare_;
        if (thread == 0)
            stableSortInto(first_, middle, scratch_, compare);
        if (thread == 1 || (thread == 0 && numThreads == 1))
            stableSortInto(middle, last_, scratch_ + h, compare);
    }

private:
    T* first_;
    T* last_;
    T* scratch_;
    C compare_;
};

/// The second stage of the parallel sort: merges the two sorted halves that `SMPSortPiecewise` left in `scratch`
/// back into [first, last). Thread 0 fills the first h outputs from the smallest elements, thread 1 the other
/// n - h from the largest. On ties first-half elements come first, so the two stages together sort stably.
///
/// The two merges meet exactly only under a strict weak order. Under an inconsistent comparison they could
/// take an element twice and lose another; `finalize` sees this and merges once more on one thread, so no
/// element is ever lost, whatever the comparison (the merges only read the halves).
template <class T, class C> class SMPSortMerge : public ThreadedAlg {
public:
    SMPSortMerge(T* first, T* last, T* scratch, C compare)
        : first_(first), last_(last), scratch_(scratch), compare_(std::move(compare))
    {
        assert(last - first <= INT_MAX);
    }

    void compute(int thread, int numThreads) override
    {
        if (thread == 0)
            mergeFront();
        if (thread == 1 || (thread == 0 && numThreads == 1))
            mergeBack();
    }

    void finalize() override
    {
        if (frontTookFromFirst_ != backLeftOfFirst_)
            std::merge(scratch_, scratch_ + half(), scratch_ + half(), scratch_ + size(), first_, compare_);
    }

private:
    int size() const { return static_cast<int>(last_ - first_); }
    int half() const { return ThreadedAlgBase::getBeginIndex(1, 2, size()); }

    void mergeFront()
    {
        const int n = size();
        const int h = half();
        int a = 0;
        int b = h;
        // a cannot run out: it holds h elements and at most h are taken.
        for (int out = 0; out < h; ++out) {
            if (b < n && compare_(scratch_[b], scratch_[a]))
                first_[out] = scratch_[b++];
            else
                first_[out] = scratch_[a++];
        }
        frontTookFromFirst_ = a;
    }

    void mergeBack()
    {
        const int n = size();
        const int h = half();
        int a = n - 1;
        int b = h - 1;
        // a cannot run out: it holds n - h elements and at most n - h are taken.
        for (int out = n - 1; out >= h; --out) {
            if (b >= 0 && compare_(scratch_[a], scratch_[b]))
                first_[out] = scratch_[b--];
            else
                first_[out] = scratch_[a--];
        }
        backLeftOfFirst_ = b + 1;
    }

    T* first_;
    T* last_;
    T* scratch_;
    C compare_;
    // The front merge took the first-half elements [0, frontTookFromFirst_), the back merge left
    // [0, backLeftOfFirst_) to it: equal when the merges meet.
    int frontTookFromFirst_ = 0;
    int backLeftOfFirst_ = 0;
};

/// Sorts [first, last) by `compare` on the shared pool; equal elements keep their input order, so the result
/// is that of `std::stable_sort`, the same on every pool size.
///
/// `compare(a, b)` tells whether a sorts strictly before b. It must be a deterministic strict weak order;
/// for floating-point keys use `totalLess` (see Ordering.h), since `<` is no such order once NaN appears.
/// Under any other comparison no element is lost or repeated, but the order is unspecified. `compare` is
/// copied and called from two threads at once: it must not change shared state.
///
/// Two stable sorts of n/2 elements on two threads, then two merges of n/2 outputs on two threads, with one
/// scratch array of n elements, of huge pages when it is large and the elements are plain data; never more than
/// two threads. On a pool of one thread, one stable sort.
template <class T, class C> void smpSort(T* first, T* last, C compare)
{
    if (last - first < 2)
        return;
    ThreadPool& pool = ThreadPool::get();
    if (pool.numThreads() == 1) {
        std::stable_sort(first, last, compare);
        return;
    }
    const auto n = static_cast<std::size_t>(last - first);
    using Scratch = std::conditional_t<std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        kpOS::ScratchArray<T>, std::vector<T>>;
    Scratch scratch(n);
    SMPSortPiecewise<T, C> halves(first, last, scratch.data(), compare);
    pool.run(halves);
    SMPSortMerge<T, C> merge(first, last, scratch.data(), std::move(compare));
    pool.run(merge);
}

} // namespace kpUtil
