#pragma once

#include <kp/Functional.h>
#include <kp/HashTableImpl.h>

#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace kp {

template <class K> struct UnorderedSetTraits {
    using key_type = K;
    using value_type = K;
    using iterator = HashIterator<K, true>;
    using const_iterator = HashIterator<K, true>;
    static const K& keyOf(const K& key) { return key; }
};

/// A hash set of unique keys, used like `std::unordered_set` but counted in int, and iterated in insertion
/// order: erasing a key keeps the order of the rest, and rehashing never changes it, so results repeat from run
/// to run. `Hash` (default `kp::hash`) gives a 64-bit hash that the table mixes before use; `Equal` (default
/// `kp::equal_to`) compares keys. Elements are read-only.
///
/// Lookup, insertion and erasure take expected constant time. Nodes never move: iterators stay valid until
/// their element is erased.
template <class K, class Hash = kp::hash<K>, class Equal = kp::equal_to<K>>
class unordered_set : public HashTable<UnorderedSetTraits<K>, Hash, Equal> {
    using Table = HashTable<UnorderedSetTraits<K>, Hash, Equal>;
    using Node = typename Table::Node;

public:
    using key_type = K;
    using value_type = K;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    /// An empty set; allocates nothing.
    unordered_set() : Table(Hash(), Equal()) { }
    explicit unordered_set(const Hash& hash, const Equal& equal = Equal()) : Table(hash, equal) { }

    template <std::input_iterator It> unordered_set(It first, It last) : unordered_set() { insert(first, last); }

    unordered_set(std::initializer_list<K> keys) : unordered_set(keys.begin(), keys.end()) { }

    unordered_set(const unordered_set&) = default;
    unordered_set(unordered_set&&) noexcept = default;
    unordered_set& operator=(const unordered_set&) = default;
    unordered_set& operator=(unordered_set&&) noexcept = default;
    ~unordered_set() = default;

    /// Inserts `key` unless it is present; returns the element with the key and whether it is new.
    std::pair<iterator, bool> insert(const K& key)
    {
        return result(this->insertWith(key, [&](void* storage) { ::new (storage) K(key); }));
    }
    std::pair<iterator, bool> insert(K&& key)
    {
        return result(this->insertWith(key, [&](void* storage) { ::new (storage) K(std::move(key)); }));
    }

    template <std::input_iterator It> void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    void insert(std::initializer_list<K> keys) { insert(keys.begin(), keys.end()); }

    /// Builds a key from `args` and keeps it unless it is present.
    template <class... Args> std::pair<iterator, bool> emplace(Args&&... args)
    {
        return result(this->emplaceWith([&](void* storage) { ::new (storage) K(std::forward<Args>(args)...); }));
    }

    void swap(unordered_set& other) noexcept { this->swapTable(other); }
    friend void swap(unordered_set& a, unordered_set& b) noexcept { a.swap(b); }

private:
    static std::pair<iterator, bool> result(std::pair<Node*, bool> inserted)
    {
        return {iterator(inserted.first), inserted.second};
    }
};

} // namespace kp
