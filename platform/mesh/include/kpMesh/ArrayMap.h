#pragma once

#include <kpMesh/Array.h>

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <utility>

namespace kpGeom {

/// A map kept as an array of (key, value) pairs, filled once, sorted once and then searched by bisection: the
/// index maps between a mesh and its half-edge copy.
///
/// The usual life is `reserve`, `append` for every entry, one `sort`, then `find`. Keys are ordered by `<`:
/// ints numerically, half-edge mesh handles by creation order. Keys must be unique when the map is searched.
///
/// A pair whose value equals the map's default value counts as absent: `find` skips it, so an entry is removed
/// by hiding it (`hide`, or writing the default into the value that `find` returns), and `compact` drops the
/// hidden pairs. Iteration covers all pairs in use, hidden ones included, in their stored order.
template <class K, class V> class ArrayMap {
public:
    struct Pair {
        K key;
        V value;
    };
    using value_type = Pair;
    using iterator = Pair*;
    using const_iterator = const Pair*;

    /// An empty map whose default value is -1 for signed integer values and `V{}` (the null handle) otherwise.
    ArrayMap() : ArrayMap(initialDefault()) { }
    /// An empty map with the given default value.
    explicit ArrayMap(V defaultValue) : default_(std::move(defaultValue)) { }

    /// Removes every pair and releases the storage; an empty map counts as sorted.
    void clear()
    {
        pairs_.setSize(0);
        size_ = 0;
        sorted_ = true;
    }

    /// Makes room for exactly `n` pairs; pairs from n on are dropped.
    void reserve(int n)
    {
        pairs_.setSize(n);
        size_ = std::min(size_, pairs_.size());
    }

    /// Adds a pair after those in use. Grows the storage geometrically when the reserved room is used up, so
    /// appends cost amortised constant time either way.
    void append(const K& key, const V& value)
    {
        makeRoom(1);
        pairs_[size_++] = Pair {key, value};
        sorted_ = false;
    }

    /// Adds `n` pairs, in order, after those in use; `pairs` must not point into this map.
    void append(const Pair* pairs, int n)
    {
        assert(n >= 0);
        if (n <= 0)
            return;
        makeRoom(n);
        std::copy(pairs, pairs + n, pairs_.data() + size_);
        size_ += n;
        sorted_ = false;
    }

    /// Orders the pairs in use by ascending key. n log n.
    void sort()
    {
        // Maps filled in key order, as most are, cost one pass.
        const auto byKey = [](const Pair& a, const Pair& b) { return a.key < b.key; };
        if (!std::is_sorted(begin(), end(), byKey))
            std::sort(begin(), end(), byKey);
        sorted_ = true;
    }

    /// The pair of `key`, or `end()` when there is none or it is hidden. Requires sorted pairs. log n.
    Pair* find(const K& key) { return const_cast<Pair*>(std::as_const(*this).find(key)); }
    const Pair* find(const K& key) const
    {
        assert(sorted_);
        const Pair* found =
            std::lower_bound(begin(), end(), key, [](const Pair& pair, const K& wanted) { return pair.key < wanted; });
        if (found != end() && found->key == key && !(found->value == default_))
            return found;
        return end();
    }

    /// The value of `key`, or the default value when it has none. Requires sorted pairs.
    V lookup(const K& key) const
    {
        const Pair* found = find(key);
        return found != end() ? found->value : default_;
    }

    /// Hides the entry of `key`, if there is one; true when there was. Requires sorted pairs.
    bool hide(const K& key)
    {
        Pair* found = find(key);
        if (found == end())
            return false;
        found->value = default_;
        return true;
    }

    /// Drops the hidden pairs, keeping the order of the others. Linear.
    void compact()
    {
        Pair* kept = std::remove_if(begin(), end(), [this](const Pair& pair) { return pair.value == default_; });
        size_ = static_cast<int>(kept - begin());
    }

    /// The number of pairs in use, hidden ones included.
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The room reserved for pairs.
    int capacity() const { return pairs_.size(); }
    bool isSorted() const { return sorted_; }
    const V& defaultValue() const { return default_; }

    /// Pair i in stored order; requires 0 <= i < size().
    Pair& operator[](int i)
    {
        assert(i < size_);
        return pairs_[i];
    }
    const Pair& operator[](int i) const
    {
        assert(i < size_);
        return pairs_[i];
    }

    iterator begin() { return pairs_.data(); }
    iterator end() { return pairs_.data() + size_; }
    const_iterator begin() const { return pairs_.data(); }
    const_iterator end() const { return pairs_.data() + size_; }

    void swap(ArrayMap& other)
    {
        pairs_.swap(other.pairs_);
        std::swap(size_, other.size_);
        std::swap(default_, other.default_);
        std::swap(sorted_, other.sorted_);
    }
    friend void swap(ArrayMap& a, ArrayMap& b) { a.swap(b); }

private:
    static V initialDefault()
    {
        if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
            return V(-1);
        else
            return V {};
    }

    void makeRoom(int n)
    {
        if (pairs_.size() - size_ < n)
            pairs_.setSize(std::max(size_ + n, 2 * pairs_.size()));
    }

    // Room for the pairs: its count is the capacity; pairs 0 .. size_ - 1 are in use.
    Array<Pair> pairs_;
    int size_ = 0;
    V default_;
    bool sorted_ = true;
};

} // namespace kpGeom
