#pragma once

#include <kp/Functional.h>
#include <kp/HashTableImpl.h>

#include <initializer_list>
#include <iterator>
#include <new>
#include <tuple>
#include <utility>

namespace kp {

template <class K, class V> struct UnorderedMapTraits {
    using key_type = K;
    using value_type = std::pair<const K, V>;
    using iterator = HashIterator<value_type, false>;
    using const_iterator = HashIterator<value_type, true>;
    static const K& keyOf(const value_type& value) { return value.first; }
};

/// A hash map from K to V, used like `std::unordered_map` but counted in int, and iterated in insertion order:
/// erasing an element keeps the order of the rest, and rehashing never changes it, so results repeat from run to
/// run. `Hash` (default `kp::hash`) gives a 64-bit hash that the table mixes before use; `Equal` (default
/// `kp::equal_to`) compares keys.
///
/// Lookup, insertion and erasure take expected constant time. Nodes never move: iterators and references stay
/// valid until their element is erased.
template <class K, class V, class Hash = kp::hash<K>, class Equal = kp::equal_to<K>>
class unordered_map : public HashTable<UnorderedMapTraits<K, V>, Hash, Equal> {
    using Table = HashTable<UnorderedMapTraits<K, V>, Hash, Equal>;
    using Node = typename Table::Node;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    /// An empty map; allocates nothing.
    unordered_map() : Table(Hash(), Equal()) { }
    explicit unordered_map(const Hash& hash, const Equal& equal = Equal()) : Table(hash, equal) { }

    template <std::input_iterator It> unordered_map(It first, It last) : unordered_map() { insert(first, last); }

    unordered_map(std::initializer_list<value_type> values) : unordered_map(values.begin(), values.end()) { }

    unordered_map(const unordered_map&) = default;
    unordered_map(unordered_map&&) noexcept = default;
    unordered_map& operator=(const unordered_map&) = default;
    unordered_map& operator=(unordered_map&&) noexcept = default;
    ~unordered_map() = default;

    /// The value of `key`, inserted value-initialised (zero for arithmetic types) when the key is absent.
    V& operator[](const K& key) { return try_emplace(key).first->second; }
    V& operator[](K&& key) { return try_emplace(std::move(key)).first->second; }

    /// Inserts `value` unless its key is present; returns the element with the key and whether it is new.
    std::pair<iterator, bool> insert(const value_type& value)
    {
        return result(this->insertWith(value.first, [&](void* storage) { ::new (storage) value_type(value); }));
    }
    std::pair<iterator, bool> insert(value_type&& value)
    {
        return result(
            this->insertWith(value.first, [&](void* storage) { ::new (storage) value_type(std::move(value)); }));
    }

    template <std::input_iterator It> void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    void insert(std::initializer_list<value_type> values) { insert(values.begin(), values.end()); }

    /// Builds an element from `args` and keeps it unless its key is present.
    template <class... Args> std::pair<iterator, bool> emplace(Args&&... args)
    {
        return result(
            this->emplaceWith([&](void* storage) { ::new (storage) value_type(std::forward<Args>(args)...); }));
    }

    /// Inserts (key, V(args...)) unless the key is present; `args` are untouched when it is.
    template <class Key, class... Args> std::pair<iterator, bool> try_emplace(Key&& key, Args&&... args)
    {
        const K& lookup = key;
        return result(this->insertWith(lookup, [&](void* storage) {
            ::new (storage) value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                std::forward_as_tuple(std::forward<Args>(args)...));
        }));
    }

    void swap(unordered_map& other) noexcept { this->swapTable(other); }
    friend void swap(unordered_map& a, unordered_map& b) noexcept { a.swap(b); }

private:
    static std::pair<iterator, bool> result(std::pair<Node*, bool> inserted)
    {
        return {iterator(inserted.first), inserted.second};
    }
};

} // namespace kp
