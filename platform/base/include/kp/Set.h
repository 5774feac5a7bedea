#pragma once

#include <kp/Functional.h>
#include <kp/RBTreeImpl.h>

#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace kp {

template <class K> struct SetTraits {
    using key_type = K;
    using value_type = K;
    using iterator = TreeIterator<K, true>;
    using const_iterator = TreeIterator<K, true>;
    static constexpr bool uniqueKeys = true;
    static const K& keyOf(const K& key) { return key; }
};

/// An ordered set of unique keys, used like `std::set` but counted in int; the order is `Less` (default
/// `kp::less`). Elements are read-only. Lookup, insertion and erasure are logarithmic; nodes come from the set's
/// own blocks of 10 and never move, so iterators stay valid until their element is erased.
template <class K, class Less = kp::less<K>> class set : public OrderedTree<SetTraits<K>, Less> {
    using Tree = OrderedTree<SetTraits<K>, Less>;
    using Node = typename Tree::Node;

public:
    using key_type = K;
    using value_type = K;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    /// An empty set; allocates nothing.
    set() : Tree() { }
    explicit set(const Less& less) : Tree(less) { }

    template <std::input_iterator It> set(It first, It last, const Less& less = Less()) : Tree(less)
    {
        insert(first, last);
    }

    set(std::initializer_list<K> keys, const Less& less = Less()) : set(keys.begin(), keys.end(), less) { }

    set(const set&) = default;
    set(set&&) noexcept = default;
    set& operator=(const set&) = default;
    set& operator=(set&&) noexcept = default;
    ~set() = default;

    /// Inserts `key` unless it is present; returns the element with the key and whether it is new.
    std::pair<iterator, bool> insert(const K& key)
    {
        return result(this->insertAt(this->findSlot(key), [&](void* storage) { ::new (storage) K(key); }));
    }
    std::pair<iterator, bool> insert(K&& key)
    {
        return result(this->insertAt(this->findSlot(key), [&](void* storage) { ::new (storage) K(std::move(key)); }));
    }

    /// As `insert(key)`, looking first next to `hint`: constant time when the key belongs just before it.
    iterator insert(const_iterator hint, const K& key)
    {
        const typename Tree::Slot slot = this->findSlotNear(hint.node(), key);
        return iterator(this->insertAt(slot, [&](void* storage) { ::new (storage) K(key); }).first);
    }

    template <std::input_iterator It> void insert(It first, It last)
    {
        for (; first != last; ++first)
            insert(this->end(), *first);
    }

    void insert(std::initializer_list<K> keys) { insert(keys.begin(), keys.end()); }

    /// Builds a key from `args` and keeps it unless it is present.
    template <class... Args> std::pair<iterator, bool> emplace(Args&&... args)
    {
        Node* node = this->makeNode([&](void* storage) { ::new (storage) K(std::forward<Args>(args)...); });
        return result(this->insertNode(node));
    }

    void swap(set& other) noexcept { this->swapTree(other); }
    friend void swap(set& a, set& b) noexcept { a.swap(b); }

    friend bool operator==(const set& a, const set& b) { return a.equals(b); }

private:
    static std::pair<iterator, bool> result(std::pair<Node*, bool> inserted)
    {
        return {iterator(inserted.first), inserted.second};
    }
};

} // namespace kp
