#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>

#include <cassert>

namespace kpGeom {

/// The base-2 bit-reversal permutation of 2^m entries, used to scatter the cells of a square tile that repeats
/// over the plane or over an image.
///
/// Entry i is i with its m low bits in reverse order (for m = 3: 0, 4, 2, 6, 1, 5, 3, 7). A default object has no
/// table; the lookups require a calculated one. Copies own their own table. A calculated table may be read by
/// several threads at once.
class KPGEOM_API HammersleyPermutation2 {
public:
    /// The largest m: above it a tile of count × count cells would number past the range of int.
    static constexpr int maxBits = 15;

    /// Replaces the table by the one of 2^m entries. Linear in 2^m.
    /// @throws std::invalid_argument if m is outside 0 .. `maxBits`
    void calculate(int m);

    /// The number of entries, 2^m; 0 before the first `calculate`.
    int count() const { return entries_.size(); }

    /// Entry (i mod count). Requires a calculated table and i >= 0.
    int operator[](int i) const
    {
        assert(count() > 0 && i >= 0);
        return entries_[i & mask()];
    }

    /// The number of cell (x, y) of the plane tiled by count × count squares: the column inside the tile times
    /// count, plus the bit-reversed row. Every cell of a tile gets a different number in 0 .. count² - 1; negative
    /// coordinates wrap like positive ones. Requires a calculated table.
    int map2d(int x, int y) const
    {
        assert(count() > 0);
        return (x & mask()) * count() + entries_[y & mask()];
    }

    /// `map2d` of pixel i of a row-major image `w` pixels wide (x = i mod w, y = i / w, truncated). Requires a
    /// calculated table and w != 0.
    int mapPeriodic(int i, int w) const
    {
        assert(w != 0);
        return map2d(i % w, i / w);
    }

private:
    // count is a power of two, so masking is the remainder, also of negative numbers.
    int mask() const { return count() - 1; }

    kp::vector<int> entries_;
};

/// The radical inverse of 0, 1, 2, ... in base 3, 5 or 7, with its digits scrambled by a fixed permutation of
/// each base: a low-discrepancy sequence in [0, 1).
///
/// The digit permutations are 0 1 2 (base 3), 0 3 2 1 4 (base 5) and 0 2 5 3 1 4 6 (base 7); entry 0 is 0, and
/// for base 5 the sequence starts 0, 0.6, 0.4, 0.2, 0.8, 0.12. The first base^k entries are the multiples of
/// base^-k in some order. A default object has no table; the lookup requires a calculated one. Copies own
/// their own table. A calculated table may be read by several threads at once.
class KPGEOM_API ScrambledHammersleySequence {
public:
    /// Replaces the table by the first `count` entries of the sequence of `base`, computed in double and
    /// rounded to float. O(count log count).
    /// @throws std::invalid_argument if `base` is not 3, 5 or 7, or `count` is negative
    void calculate(int base, int count);

    /// The base of the table; 0 before the first `calculate`.
    int base() const { return base_; }
    /// The number of entries; 0 before the first `calculate`.
    int count() const { return entries_.size(); }

    /// Entry (i mod count). Requires a table of at least one entry and i >= 0.
    float operator[](int i) const
    {
        assert(count() > 0 && i >= 0);
        return entries_[i % count()];
    }

private:
    kp::vector<float> entries_;
    int base_ = 0;
};

} // namespace kpGeom
