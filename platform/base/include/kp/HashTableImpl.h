#pragma once

#include <kp/Export.h>
#include <kp/TypeUtil.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kp {

/// The untyped core of `kp::unordered_map` and `kp::unordered_set`: chained buckets over nodes that are also
/// linked in insertion order.
///
/// Iteration follows insertion order, which erasure keeps for the remaining elements and rehashing never changes,
/// so results repeat from run to run whatever the hash values are. The caller's hash is mixed (`mix`) and the
/// top bits of the result pick one of a power-of-two number of buckets, because addresses and small integers
/// cluster in their low bits. The bucket count is at least the element count. A node is four link words (the
/// bucket chain, the order links and the mixed hash) followed by one value at the record's value offset; nodes
/// never move.
class KPGEOM_API HashTableImpl {
public:
    using TypeUtil = NodeTypeUtil;

    struct Node {
        Node* bucketNext;
        Node* orderNext;
        Node* orderPrev;
        std::uint64_t hash;
    };

    /// The mix applied to every caller's hash: a multiplication by 2^64 / golden ratio, whose top bits depend on
    /// every bit of the hash. Consecutive integers land in evenly spread buckets (far fewer collisions than a
    /// random hash gives) and so do addresses, whose low bits are zero. One-to-one, so equal mixed hashes mean
    /// equal hashes.
    static constexpr std::uint64_t mix(std::uint64_t hash) noexcept { return hash * 0x9e3779b97f4a7c15ull; }

protected:
    explicit HashTableImpl(const TypeUtil* type) noexcept : type_(type) { }
    /// Copies `other`'s elements in its order, with its bucket count.
    HashTableImpl(const HashTableImpl& other);
    HashTableImpl(HashTableImpl&& other) noexcept;
    /// Destroys every element and releases the buckets.
    ~HashTableImpl();
    HashTableImpl& operator=(const HashTableImpl&) = delete;

    /// Replaces the elements by copies of `other`'s; a failed copy leaves them as they were.
    void copyFrom(const HashTableImpl& other);
    /// Takes `other`'s elements, leaving it empty, after destroying this table's.
    void moveFrom(HashTableImpl& other) noexcept;

    /// Destroys every element; the buckets stay.
    void clear() noexcept;
    void swap(HashTableImpl& other) noexcept;

    /// Makes room for `count` elements, so that inserting up to that many does not rehash.
    void reserve(int count);

    /// Makes room for one more element. Must precede `linkNode`.
    /// @throws std::length_error when the table holds as many elements as an int counts
    void reserveForOneMore()
    {
        if (static_cast<std::size_t>(size_) >= bucketCount_)
            growForOneMore();
    }

    /// Raw storage for one node; the caller constructs the value and links the node with `linkNode`.
    Node* allocateNode() const
    {
        return static_cast<Node*>(typeUtil::allocate(
            static_cast<std::size_t>(type_->nodeSize), static_cast<std::size_t>(type_->nodeAlignment)));
    }

    /// Releases a node whose value is not (or no longer) constructed.
    void freeNode(Node* node) const noexcept
    {
        typeUtil::deallocate(node, static_cast<std::size_t>(type_->nodeAlignment));
    }

    /// Links `node`, whose key has the mixed hash `hash`, into its bucket and after the last element.
    /// `reserveForOneMore` must have made room.
    void linkNode(Node* node, std::uint64_t hash) noexcept
    {
        assert(static_cast<std::size_t>(size_) < bucketCount_);
        node->hash = hash;
        Node*& head = buckets_[bucketOf(hash)];
        node->bucketNext = head;
        head = node;
        node->orderNext = nullptr;
        node->orderPrev = last_;
        if (last_)
            last_->orderNext = node;
        else
            first_ = node;
        last_ = node;
        ++size_;
    }

    /// The bucket of a mixed hash: its top bits. Requires buckets.
    std::size_t bucketOf(std::uint64_t hash) const
    {
        assert(bucketCount_ > 0);
        return static_cast<std::size_t>(hash >> bucketShift_);
    }

    /// The chain of nodes whose mixed hash picks the same bucket; requires buckets.
    Node* bucketHead(std::uint64_t hash) const { return buckets_[bucketOf(hash)]; }

    /// Unlinks and destroys one element and returns the element that followed it in order (null after the last).
    Node* eraseNode(Node* node) noexcept;

    std::unique_ptr<Node*[]> buckets_;
    std::size_t bucketCount_ = 0;
    // 64 minus the base-2 logarithm of the bucket count.
    int bucketShift_ = 64;
    int size_ = 0;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    const TypeUtil* type_;

private:
    void growForOneMore();
    void rehash(std::size_t bucketCount);
    void destroyNodes() noexcept;
    void releaseBuckets() noexcept;
};

/// A position in a hash container whose nodes hold `Value`; `Const` gives read-only access. Steps in insertion
/// order; stays valid until its element is erased. The end position has a null node.
template <class Value, bool Const> class HashIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Value*, Value*>;
    using reference = std::conditional_t<Const, const Value&, Value&>;

    HashIterator() = default;
    explicit HashIterator(HashTableImpl::Node* node) : node_(node) { }
    /// A mutable position converts to a read-only one.
    template <bool OtherConst>
    requires(Const && !OtherConst) HashIterator(const HashIterator<Value, OtherConst>& other) : node_(other.node()) { }

    reference operator*() const { return *typeUtil::valueOf<Value>(node_); }
    pointer operator->() const { return typeUtil::valueOf<Value>(node_); }

    HashIterator& operator++()
    {
        node_ = node_->orderNext;
        return *this;
    }
    HashIterator operator++(int)
    {
        HashIterator old = *this;
        node_ = node_->orderNext;
        return old;
    }

    friend bool operator==(const HashIterator& a, const HashIterator& b) { return a.node_ == b.node_; }

    HashTableImpl::Node* node() const { return node_; }

private:
    HashTableImpl::Node* node_ = nullptr;
};

/// The typed face of the hash core shared by `kp::unordered_map` and `kp::unordered_set`.
///
/// `Traits` gives `key_type`, `value_type`, `keyOf(value)`, `iterator` and `const_iterator`. The typed layer
/// computes `Hash` of a key, the core mixes it; lookups are inline and expected constant time.
template <class Traits, class Hash, class Equal> class HashTable : protected HashTableImpl {
public:
    using key_type = typename Traits::key_type;
    using value_type = typename Traits::value_type;
    using hasher = Hash;
    using key_equal = Equal;
    using size_type = int;
    using difference_type = std::ptrdiff_t;
    using iterator = typename Traits::iterator;
    using const_iterator = typename Traits::const_iterator;

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

    /// Iteration is in insertion order.
    iterator begin() { return iterator(first_); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(first_); }
    const_iterator end() const { return const_iterator(nullptr); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    /// The element with `key`, or end() when there is none.
    iterator find(const key_type& key) { return iterator(findNode(key, hashOf(key))); }
    const_iterator find(const key_type& key) const { return const_iterator(findNode(key, hashOf(key))); }

    bool contains(const key_type& key) const { return findNode(key, hashOf(key)) != nullptr; }
    int count(const key_type& key) const { return contains(key) ? 1 : 0; }

    /// Removes the element at `pos` and returns the position of the one that followed it in order.
    iterator erase(const_iterator pos)
    {
        assert(pos != end());
        return iterator(eraseNode(pos.node()));
    }

    /// Removes the element with `key`; returns 1 when there was one, else 0.
    int erase(const key_type& key)
    {
        Node* node = findNode(key, hashOf(key));
        if (!node)
            return 0;
        eraseNode(node);
        return 1;
    }

    void clear() { HashTableImpl::clear(); }

    /// Makes room for `count` elements, so that inserting up to that many does not rehash.
    void reserve(int count) { HashTableImpl::reserve(count); }

protected:
    HashTable(const Hash& hash, const Equal& equal)
        : HashTableImpl(&nodeTypeUtil<Node, value_type>), hash_(hash), equal_(equal)
    {
    }
    HashTable(const HashTable& other) requires std::is_copy_constructible_v<value_type>
        : HashTableImpl(other), hash_(other.hash_), equal_(other.equal_)
    {
    }
    HashTable(HashTable&& other) noexcept
        : HashTableImpl(std::move(other)), hash_(other.hash_), equal_(other.equal_) { }
    ~HashTable() = default;

    HashTable& operator=(const HashTable& other) requires std::is_copy_constructible_v<value_type>
    {
        if (this != &other) {
            copyFrom(other);
            hash_ = other.hash_;
            equal_ = other.equal_;
        }
        return *this;
    }

    HashTable& operator=(HashTable&& other) noexcept
    {
        if (this != &other) {
            moveFrom(other);
            hash_ = other.hash_;
            equal_ = other.equal_;
        }
        return *this;
    }

    void swapTable(HashTable& other) noexcept
    {
        HashTableImpl::swap(other);
        std::swap(hash_, other.hash_);
        std::swap(equal_, other.equal_);
    }

    static const key_type& keyOf(const Node* node) { return Traits::keyOf(*typeUtil::valueOf<value_type>(node)); }

    std::uint64_t hashOf(const key_type& key) const { return mix(static_cast<std::uint64_t>(hash_(key))); }

    Node* findNode(const key_type& key, std::uint64_t hash) const
    {
        if (size_ == 0)
            return nullptr;
        for (Node* node = bucketHead(hash); node; node = node->bucketNext) {
            if (node->hash == hash && equal_(keyOf(node), key))
                return node;
        }
        return nullptr;
    }

    /// Inserts an element built by `construct(void* storage)` unless `key` is present; returns the element with
    /// the key and whether it is new.
    template <class Construct> std::pair<Node*, bool> insertWith(const key_type& key, Construct&& construct)
    {
        const std::uint64_t hash = hashOf(key);
        if (Node* existing = findNode(key, hash))
            return {existing, false};
        reserveForOneMore();
        Node* node = allocateNode();
        try {
            construct(static_cast<void*>(typeUtil::valueOf<value_type>(node)));
        } catch (...) {
            freeNode(node);
            throw;
        }
        linkNode(node, hash);
        return {node, true};
    }

    /// Builds an element with `construct` and keeps it unless its key is present.
    template <class Construct> std::pair<Node*, bool> emplaceWith(Construct&& construct)
    {
        Node* node = allocateNode();
        value_type* value = typeUtil::valueOf<value_type>(node);
        try {
            construct(static_cast<void*>(value));
        } catch (...) {
            freeNode(node);
            throw;
        }
        try {
            const std::uint64_t hash = hashOf(Traits::keyOf(*value));
            if (Node* existing = findNode(Traits::keyOf(*value), hash)) {
                destroyNode(node);
                return {existing, false};
            }
            reserveForOneMore();
            linkNode(node, hash);
        } catch (...) {
            destroyNode(node);
            throw;
        }
        return {node, true};
    }

private:
    void destroyNode(Node* node) noexcept
    {
        std::destroy_at(typeUtil::valueOf<value_type>(node));
        freeNode(node);
    }

    [[no_unique_address]] Hash hash_;
    [[no_unique_address]] Equal equal_;
};

} // namespace kp
