#pragma once

#include <kp/Vector.h>

#include <algorithm>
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
        __builtin_prefetch(&marks_[i]);
    }

private:
    static constexpr std::uint32_t exhausted = UINT32_MAX;

    kp::vector<std::uint32_t> marks_;
    std::uint32_t stamp_ = 1;
};

} // namespace kpGeom
