#pragma once

#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <utility>
#include <vector>

namespace kpUtil {

/// The first stage of the parallel sort: the two halves of [first, last) are sorted apart, stably, by thread 0
/// (the first h = ceil(n / 2) elements) and thread 1 (the other n - h). Other threads do nothing; on a run of
/// one thread, thread 0 sorts both halves.
template <class T, class C> class SMPSortPiecewise : public ThreadedAlg {
public:
    SMPSortPiecewise(T* first, T* last, C compare) : first_(first), last_(last), compare_(std::move(compare))
    {
        assert(last - first <= INT_MAX);
    }

    void compute(int thread, int numThreads) override
    {
        T* const middle = first_ + ThreadedAlgBase::getBeginIndex(1, 2, static_cast<int>(last_ - first_));
        if (thread == 0)
            std::stable_sort(first_, middle, compare_);
        if (thread == 1 || (thread == 0 && numThreads == 1))
            std::stable_sort(middle, last_, compare_);
    }

private:
    T* first_;
    T* last_;
    C compare_;
};

/// The second stage of the parallel sort: merges the two sorted halves left by `SMPSortPiecewise`. Thread 0
/// fills the first h outputs from the smallest elements, thread 1 the other n - h from the largest, into a
/// scratch array of n elements that `finalize` copies back. On ties first-half elements come first, so the
/// two stages together sort stably.
///
/// The two merges meet exactly only under a strict weak order. Under an inconsistent comparison they could
/// take an element twice and lose another; `finalize` sees this and merges once more on one thread, so no
/// element is ever lost, whatever the comparison.
template <class T, class C> class SMPSortMerge : public ThreadedAlg {
public:
    SMPSortMerge(T* first, T* last, C compare)
        : first_(first), last_(last), scratch_(static_cast<std::size_t>(last - first)), compare_(std::move(compare))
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
            std::merge(first_, first_ + half(), first_ + half(), last_, scratch_.begin(), compare_);
        std::copy(scratch_.begin(), scratch_.end(), first_);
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
            if (b < n && compare_(first_[b], first_[a]))
                scratch_[static_cast<std::size_t>(out)] = first_[b++];
            else
                scratch_[static_cast<std::size_t>(out)] = first_[a++];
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
            if (b >= 0 && compare_(first_[a], first_[b]))
                scratch_[static_cast<std::size_t>(out)] = first_[b--];
            else
                scratch_[static_cast<std::size_t>(out)] = first_[a--];
        }
        backLeftOfFirst_ = b + 1;
    }

    T* first_;
    T* last_;
    std::vector<T> scratch_;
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
/// scratch array of n elements; never more than two threads. On a pool of one thread, one stable sort.
template <class T, class C> void smpSort(T* first, T* last, C compare)
{
    if (last - first < 2)
        return;
    ThreadPool& pool = ThreadPool::get();
    if (pool.numThreads() == 1) {
        std::stable_sort(first, last, compare);
        return;
    }
    SMPSortPiecewise<T, C> halves(first, last, compare);
    pool.run(halves);
    SMPSortMerge<T, C> merge(first, last, std::move(compare));
    pool.run(merge);
}

} // namespace kpUtil
