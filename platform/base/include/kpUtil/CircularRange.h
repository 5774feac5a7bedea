#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>

namespace kpUtil {

/// A stretch of indices on a circle of n indices (the points of a closed line strip): it runs forward from
/// `first` to `last` and may wrap past n - 1 to 0.
///
/// A range that covers its whole circle is always stored as (0, n - 1), so that a closed loop is recognised by
/// `isWhole`. A range that is not set is (-1, -1, 0); an intersection that is empty leaves (-1, -1, n). Both are
/// empty: they have size 0 and contain nothing.
class KPGEOM_API CircularRange {
public:
    CircularRange() = default;
    /// Requires 0 <= first, last < n.
    CircularRange(int first, int last, int n);

    /// The first and last index, from `first` forward with the wrap (-1 for an empty range), and the size of
    /// the circle.
    int first() const { return first_; }
    int last() const { return last_; }
    int n() const { return n_; }

    /// Whether the range holds no index, and whether it holds the whole circle.
    bool empty() const { return first_ < 0; }
    bool isWhole() const { return !empty() && first_ == 0 && last_ == n_ - 1; }
    /// The number of indices, wrapping included.
    int size() const { return empty() ? 0 : (last_ >= first_ ? last_ - first_ + 1 : last_ + n_ - first_ + 1); }

    /// Whether `index` lies in the range, the wrap included; false for an empty range.
    bool contains(int index) const;
    /// True when every index of `other` is in this range; an empty `other` is contained in any range.
    bool contains(const CircularRange& other) const;

    /// Joins `other` to this range when the two overlap or touch end to end, and returns true; otherwise
    /// leaves this range as it is and returns false. Both must lie on the same circle.
    bool merge(const CircularRange& other);

    /// Replaces this range by its intersection with `other` and returns whether that is not empty. Where the two
    /// overlap at both ends the intersection has two pieces; the larger is kept (the one that starts at this
    /// range's first index when they are equal).
    bool intersect(const CircularRange& other);

    /// The first ceil(size / 2) indices, and the last ceil(size / 2) indices: a range of odd size gives halves that
    /// share its middle index, one of size 1 gives itself twice.
    CircularRange firstHalf() const;
    CircularRange secondHalf() const;

    friend bool operator==(const CircularRange&, const CircularRange&) = default;

private:
    // Offset of `index` from first_ going forward, in [0, n).
    int offset(int index) const { return index >= first_ ? index - first_ : index + n_ - first_; }

    int first_ = -1;
    int last_ = -1;
    int n_ = 0;
};

/// Adds `range` to a set of disjoint ranges of one circle, joining it with every range it overlaps or touches,
/// also across the wrap. The set stays ordered by first index.
KPGEOM_API void merge(kp::vector<CircularRange>& set, const CircularRange& range);

/// Removes the indices of `range` from every range of the set; a range may split in two. The set stays ordered
/// by first index.
KPGEOM_API void subtract(kp::vector<CircularRange>& set, const CircularRange& range);

} // namespace kpUtil
