#pragma once

#include <kp/Functional.h>
#include <kp/RBTreeImpl.h>

#include <initializer_list>
#include <iterator>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kp {

template <class K, class V, bool Unique> struct MapTraits {
    using key_type = K;
    using value_type = std::pair<const K, V>;
    using iterator = TreeIterator<value_type, false>;
    using const_iterator = TreeIterator<value_type, true>;
    static constexpr bool uniqueKeys = Unique;
    static const K& keyOf(const value_type& value) { return value.first; }
};

/// An ordered map from K to V, used like `std::map` but counted in int; the order is `Less` (default `kp::less`).
///
/// Elements are `std::pair<const K, V>` in key order, so `for (auto& [key, value] : map)` works. Lookup,
/// insertion and erasure are logarithmic; nodes come from the map's own blocks of 10 and never move, so
/// iterators and references stay valid until their element is erased.
template <class K, class V, class Less = kp::less<K>> class map : public OrderedTree<MapTraits<K, V, true>, Less> {
    using Tree = OrderedTree<MapTraits<K, V, true>, Less>;
    using Node = typename Tree::Node;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    /// An empty map; allocates nothing.
    map() : Tree() { }
    explicit map(const Less& less) : Tree(less) { }

    template <std::input_iterator It> map(It first, It last, const Less& less = Less()) : Tree(less)
    {
        insert(first, last);
    }

    map(std::initializer_list<value_type> values, const Less& less = Less()) : map(values.begin(), values.end(), less)
    {
    }

    map(const map&) = default;
    map(map&&) noexcept = default;
    map& operator=(const map&) = default;
    map& operator=(map&&) noexcept = default;
    ~map() = default;

    /// The value of `key`, inserted value-initialised (zero for arithmetic types) when the key is absent.
    V& operator[](const K& key) { return try_emplace(key).first->second; }
    V& operator[](K&& key) { return try_emplace(std::move(key)).first->second; }

    /// Inserts `value` unless its key is present; returns the element with the key and whether it is new.
    std::pair<iterator, bool> insert(const value_type& value)
    {
        return result(
            this->insertAt(this->findSlot(value.first), [&](void* storage) { ::new (storage) value_type(value); }));
    }
    std::pair<iterator, bool> insert(value_type&& value)
    {
        return result(this->insertAt(
            this->findSlot(value.first), [&](void* storage) { ::new (storage) value_type(std::move(value)); }));
    }

    /// As `insert(value)`, looking first next to `hint`: constant time when the key belongs just before it.
    iterator insert(const_iterator hint, const value_type& value)
    {
        const typename Tree::Slot slot = this->findSlotNear(hint.node(), value.first);
        return iterator(this->insertAt(slot, [&](void* storage) { ::new (storage) value_type(value); }).first);
    }

    template <std::input_iterator It> void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(this->end(), *first);
    }

    void insert(std::initializer_list<value_type> values) { insert(values.begin(), values.end()); }

    /// Builds an element from `args` and keeps it unless its key is present.
    template <class... Args> std::pair<iterator, bool> emplace(Args&&... args)
    {
        Node* node = this->makeNode([&](void* storage) { ::new (storage) value_type(std::forward<Args>(args)...); });
        return result(this->insertNode(node));
    }

    /// Inserts (key, V(args...)) unless the key is present; `args` are untouched when it is.
    template <class Key, class... Args> std::pair<iterator, bool> try_emplace(Key&& key, Args&&... args)
    {
        const typename Tree::Slot slot = this->findSlot(key);
        return result(this->insertAt(slot, [&](void* storage) {
            ::new (storage) value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                std::forward_as_tuple(std::forward<Args>(args)...));
        }));
    }

    void swap(map& other) noexcept { this->swapTree(other); }
    friend void swap(map& a, map& b) noexcept { a.swap(b); }

    friend bool operator==(const map& a, const map& b) { return a.equals(b); }

private:
    static std::pair<iterator, bool> result(std::pair<Node*, bool> inserted)
    {
        return {iterator(inserted.first), inserted.second};
    }
};

/// An ordered map that keeps equal keys, used like `std::multimap` but counted in int. A new element goes after
/// the elements with an equal key, so equal keys come back (from `equal_range` or iteration) in insertion order.
/// Logarithmic insertion, lookup and erasure.
template <class K, class V, class Less = kp::less<K>>
class multimap : public OrderedTree<MapTraits<K, V, false>, Less> {
    using Tree = OrderedTree<MapTraits<K, V, false>, Less>;
    using Node = typename Tree::Node;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    multimap() : Tree() { }
    explicit multimap(const Less& less) : Tree(less) { }

    template <std::input_iterator It> multimap(It first, It last, const Less& less = Less()) : Tree(less)
    {
        insert(first, last);
    }

    multimap(std::initializer_list<value_type> values, const Less& less = Less())
        : multimap(values.begin(), values.end(), less)
    {
    }

    multimap(const multimap&) = default;
    multimap(multimap&&) noexcept = default;
    multimap& operator=(const multimap&) = default;
    multimap& operator=(multimap&&) noexcept = default;
    ~multimap() = default;

    /// Inserts `value` after the elements with an equal key and returns it.
    iterator insert(const value_type& value) { return emplace(value); }
    iterator insert(value_type&& value) { return emplace(std::move(value)); }

    template <std::input_iterator It> void insert(It first, It last)
    {
        for (; first != last; ++first)
            emplace(*first);
    }

    void insert(std::initializer_list<value_type> values) { insert(values.begin(), values.end()); }

    template <class... Args> iterator emplace(Args&&... args)
    {
        Node* node = this->makeNode([&](void* storage) { ::new (storage) value_type(std::forward<Args>(args)...); });
        return iterator(this->insertNode(node).first);
    }

    void swap(multimap& other) noexcept { this->swapTree(other); }
    friend void swap(multimap& a, multimap& b) noexcept { a.swap(b); }

    friend bool operator==(const multimap& a, const multimap& b) { return a.equals(b); }
};

} // namespace kp
