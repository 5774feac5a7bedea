#pragma once

#include <kp/Vector.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

namespace kpGeom {

/// A visit mark per element that is never cleared between queries: each query has its own stamp, and an element
/// counts as visited in the current query when it carries that stamp. A query therefore starts in constant time
/// however many elements the last one visited.
///
/// The stamp runs from 1 to 4294967294; when it would reach 4294967295 every mark is cleared and it starts
/// again at 1, so a mark left by an earlier query never counts (a mark of 0 never does). That clearing, once in
/// 2^32 − 2 queries, is the only cost that depends on the element count. Used by one thread at a time.
class VisitStamps {
public:
    /// Marks for no element.
    VisitStamps() = default;
    /// Marks for `count` elements, none visited.
    explicit VisitStamps(int count) : marks_(count, 0u) { }

    int size() const { return marks_.size(); }

    /// Starts the next query: every element becomes unvisited.
    void nextQuery()
    {
        if (++stamp_ == exhausted) {
            std::fill(marks_.begin(), marks_.end(), 0u);
            stamp_ = 1;
        }
    }

    /// Whether element i was visited in the current query.
    bool visited(int i) const
    {
        assert(i >= 0 && i < size());
        return marks_[i] == stamp_;
    }

    /// Marks element i visited; true when it was not yet visited in the current query.
    bool visit(int i)
    {
        assert(i >= 0 && i < size());
        if (marks_[i] == stamp_)
            return false;
        marks_[i] = stamp_;
        return true;
    }

    /// Starts fetching the mark of element i into the cache: searches that know the elements they will visit
    /// next start their fetches together instead of waiting for each in turn.
    void prefetch(int i) const
    {
        assert(i >= 0 && i < size());
        kpUtil::prefetch(&marks_[i]);
    }

private:
    static constexpr std::uint32_t exhausted = UINT32_MAX;

    kp::vector<std::uint32_t> marks_;
    std::uint32_t stamp_ = 1;
};

/// Visit marks that remember only the recent elements of a query, in `Slots` slots (a power of two): element i
/// takes slot i mod Slots. `visit(i)` is false only for an element visited before in the current query, but may be
/// true again for one whose slot another element took in between. For queries that get the same answer when they
/// visit an element twice, and visit few elements with nearby indices: the marks stay in the first-level cache,
/// where a mark per element would cost a fetch from memory per visit. Clearing follows `VisitStamps`. Used by one
/// thread at a time.
template <int Slots> class RecentVisits {
    static_assert(Slots > 0 && (Slots & (Slots - 1)) == 0);

public:
    /// Starts the next query: every element becomes unvisited.
    void nextQuery()
    {
        if (++query_ == UINT32_MAX) {
            marks_.fill(0);
            query_ = 1;
        }
    }

    /// Marks element i visited; false only when it was visited in the current query.
    bool visit(int i)
    {
        assert(i >= 0);
        // The query in the upper half, so that no mark of this query is 0, the mark of an empty slot.
        const std::uint64_t mark = std::uint64_t(query_) << 32 | std::uint32_t(i);
        std::uint64_t& slot = marks_[std::uint32_t(i) & (Slots - 1)];
        if (slot == mark)
            return false;
        slot = mark;
        return true;
    }

private:
    std::array<std::uint64_t, Slots> marks_ {};
    std::uint32_t query_ = 1;
};

} // namespace kpGeom
