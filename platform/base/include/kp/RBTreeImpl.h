#pragma once

#include <kp/BlockAllocator.h>
#include <kp/Export.h>
#include <kp/TypeUtil.h>

#include <cassert>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace kp {

/// The untyped core of `kp::map`, `kp::set` and `kp::multimap`: a red-black tree whose nodes come from the
/// tree's own `BlockAllocator` (blocks of 10 nodes).
///
/// The header node inside the tree object is the end position: its left link is the leftmost node, its right
/// link the rightmost, its parent link the root. A node is the four link words followed by one value at the
/// record's value offset. The core links, unlinks, rebalances, copies and frees nodes; finding where a key
/// belongs is the typed layer's, with the key's own order. Nodes never move while they are in the tree.
class KPGEOM_API RBTreeImpl {
public:
    using TypeUtil = NodeTypeUtil;

    struct Node {
        Node* left;
        Node* right;
        Node* parent;
        bool red;

        /// The in-order successor; the header after the last node.
        static Node* next(Node* node) noexcept
        {
            if (node->right) {
                node = node->right;
                while (node->left)
                    node = node->left;
                return node;
            }
            Node* parent = node->parent;
            while (node == parent->right) {
                node = parent;
                parent = parent->parent;
            }
            // Climbing from the last node ends at the header, whose right link may be the root itself.
            return node->right != parent ? parent : node;
        }

        /// The in-order predecessor; the last node before the header.
        static Node* previous(Node* node) noexcept
        {
            // Only the header is red and its own grandparent.
            if (node->red && node->parent && node->parent->parent == node)
                return node->right;
            if (node->left) {
                node = node->left;
                while (node->right)
                    node = node->right;
                return node;
            }
            Node* parent = node->parent;
            while (node == parent->left) {
                node = parent;
                parent = parent->parent;
            }
            return parent;
        }
    };

    static constexpr int nodesPerBlock = 10;

protected:
    explicit RBTreeImpl(const TypeUtil* type) noexcept;
    /// Copies `other`'s nodes with their shape and colours: linear.
    RBTreeImpl(const RBTreeImpl& other);
    RBTreeImpl(RBTreeImpl&& other) noexcept;
    /// Destroys every value and releases the nodes.
    ~RBTreeImpl();
    RBTreeImpl& operator=(const RBTreeImpl&) = delete;

    /// Replaces the nodes by copies of `other`'s; a failed copy leaves them as they were.
    void copyFrom(const RBTreeImpl& other);
    /// Takes `other`'s nodes, leaving it empty, after destroying this tree's.
    void moveFrom(RBTreeImpl& other) noexcept;

    void clear() noexcept;
    void swap(RBTreeImpl& other) noexcept;

    Node* header() noexcept { return &header_; }
    const Node* header() const noexcept { return &header_; }
    Node* root() const noexcept { return header_.parent; }
    Node* leftmost() const noexcept { return header_.left; }
    Node* rightmost() const noexcept { return header_.right; }

    /// Raw storage for one node; the caller constructs the value and links the node with `insertAndRebalance`,
    /// or gives it back with `freeNode`.
    /// @throws std::length_error when the tree holds as many elements as an int counts
    Node* allocateNode()
    {
        if (size_ == maxCount)
            throwTooLong();
        return static_cast<Node*>(nodes_.allocate());
    }

    void freeNode(Node* node) noexcept { nodes_.deallocate(node); }

    /// Links `node` as the left (`left`) or right child of `parent`, whose child there must be null, or as the
    /// root when `parent` is the header of an empty tree, and rebalances. Logarithmic.
    void insertAndRebalance(Node* node, Node* parent, bool left) noexcept;

    /// Unlinks `node`, destroys its value, frees it and returns its successor. Logarithmic.
    Node* eraseNode(Node* node) noexcept;

    Node header_;
    int size_ = 0;
    BlockAllocator nodes_;
    const TypeUtil* type_;

private:
    static constexpr int maxCount = 0x7fffffff;
    [[noreturn]] static void throwTooLong();
    void resetHeader() noexcept;
    void relinkHeader() noexcept;
    void destroyValues(Node* subtree) noexcept;
    void cloneSubtree(const Node* source, Node* parent, Node** link);
    Node* cloneNode(const Node* source, Node* parent);
    void rotateLeft(Node* node) noexcept;
    void rotateRight(Node* node) noexcept;
    void replaceChild(Node* node, Node* replacement) noexcept;
    void rebalanceAfterErase(Node* child, Node* parent) noexcept;
};

/// A position in an ordered tree whose nodes hold `Value`; `Const` gives read-only access. Stays valid until its
/// element is erased. The end position is the tree's header.
template <class Value, bool Const> class TreeIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Value*, Value*>;
    using reference = std::conditional_t<Const, const Value&, Value&>;

    TreeIterator() = default;
    explicit TreeIterator(RBTreeImpl::Node* node) : node_(node) { }
    /// A mutable position converts to a read-only one.
    template <bool OtherConst>
    requires(Const && !OtherConst) TreeIterator(const TreeIterator<Value, OtherConst>& other) : node_(other.node()) { }

    reference operator*() const { return *typeUtil::valueOf<Value>(node_); }
    pointer operator->() const { return typeUtil::valueOf<Value>(node_); }

    TreeIterator& operator++()
    {
        node_ = RBTreeImpl::Node::next(node_);
        return *this;
    }
    TreeIterator operator++(int)
    {
        TreeIterator old = *this;
        ++*this;
        return old;
    }
    TreeIterator& operator--()
    {
        node_ = RBTreeImpl::Node::previous(node_);
        return *this;
    }
    TreeIterator operator--(int)
    {
        TreeIterator old = *this;
        --*this;
        return old;
    }

    friend bool operator==(const TreeIterator& a, const TreeIterator& b) { return a.node_ == b.node_; }

    RBTreeImpl::Node* node() const { return node_; }

private:
    RBTreeImpl::Node* node_ = nullptr;
};

/// The typed face of the tree core shared by `kp::map`, `kp::set` and `kp::multimap`.
///
/// `Traits` gives `key_type`, `value_type`, `keyOf(value)`, `iterator`, `const_iterator` and whether keys are
/// unique. Lookups walk from the root with `Less` only, inline: logarithmic. A new key goes after the keys equal
/// to it, so equal keys keep their insertion order.
template <class Traits, class Less> class OrderedTree : protected RBTreeImpl {
public:
    using key_type = typename Traits::key_type;
    using value_type = typename Traits::value_type;
    using key_compare = Less;
    using size_type = int;
    using difference_type = std::ptrdiff_t;
    using iterator = typename Traits::iterator;
    using const_iterator = typename Traits::const_iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator begin() { return iterator(leftmost()); }
    iterator end() { return iterator(header()); }
    const_iterator begin() const { return const_iterator(leftmost()); }
    const_iterator end() const { return const_iterator(mutableHeader()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    /// The element with `key` (the first of them in a multimap), or end() when there is none.
    iterator find(const key_type& key) { return iterator(findNode(key)); }
    const_iterator find(const key_type& key) const { return const_iterator(findNode(key)); }

    bool contains(const key_type& key) const { return findNode(key) != header(); }

    int count(const key_type& key) const
    {
        if constexpr (Traits::uniqueKeys) {
            return contains(key) ? 1 : 0;
        } else {
            const auto [first, last] = equal_range(key);
            return static_cast<int>(std::distance(first, last));
        }
    }

    /// The first element whose key is not less than `key`.
    iterator lower_bound(const key_type& key) { return iterator(lowerBoundNode(key)); }
    const_iterator lower_bound(const key_type& key) const { return const_iterator(lowerBoundNode(key)); }
    /// The first element whose key is greater than `key`.
    iterator upper_bound(const key_type& key) { return iterator(upperBoundNode(key)); }
    const_iterator upper_bound(const key_type& key) const { return const_iterator(upperBoundNode(key)); }

    std::pair<iterator, iterator> equal_range(const key_type& key) { return {lower_bound(key), upper_bound(key)}; }
    std::pair<const_iterator, const_iterator> equal_range(const key_type& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }

    /// Removes the element at `pos` and returns the position of the one that followed it.
    iterator erase(const_iterator pos)
    {
        assert(pos != end());
        return iterator(eraseNode(pos.node()));
    }

    iterator erase(const_iterator first, const_iterator last)
    {
        Node* node = first.node();
        while (node != last.node())
            node = eraseNode(node);
        return iterator(node);
    }

    /// Removes every element with `key` and returns how many there were.
    int erase(const key_type& key)
    {
        const auto [first, last] = equal_range(key);
        int removed = 0;
        for (Node* node = first.node(); node != last.node(); ++removed)
            node = eraseNode(node);
        return removed;
    }

    void clear() { RBTreeImpl::clear(); }

protected:
    explicit OrderedTree(const Less& less = Less()) : RBTreeImpl(&nodeTypeUtil<Node, value_type>), less_(less) { }
    OrderedTree(const OrderedTree& other) requires std::is_copy_constructible_v<value_type> : RBTreeImpl(other),
                                                                                              less_(other.less_)
    {
    }
    OrderedTree(OrderedTree&& other) noexcept : RBTreeImpl(std::move(other)), less_(other.less_) { }
    ~OrderedTree() = default;

    OrderedTree& operator=(const OrderedTree& other) requires std::is_copy_constructible_v<value_type>
    {
        if (this != &other) {
            copyFrom(other);
            less_ = other.less_;
        }
        return *this;
    }

    OrderedTree& operator=(OrderedTree&& other) noexcept
    {
        if (this != &other) {
            moveFrom(other);
            less_ = other.less_;
        }
        return *this;
    }

    void swapTree(OrderedTree& other) noexcept
    {
        RBTreeImpl::swap(other);
        std::swap(less_, other.less_);
    }

    static const key_type& keyOf(const Node* node) { return Traits::keyOf(*typeUtil::valueOf<value_type>(node)); }

    Node* lowerBoundNode(const key_type& key) const
    {
        Node* candidate = mutableHeader();
        for (Node* node = root(); node;) {
            if (!less_(keyOf(node), key)) {
                candidate = node;
                node = node->left;
            } else {
                node = node->right;
            }
        }
        return candidate;
    }

    Node* upperBoundNode(const key_type& key) const
    {
        Node* candidate = mutableHeader();
        for (Node* node = root(); node;) {
            if (less_(key, keyOf(node))) {
                candidate = node;
                node = node->left;
            } else {
                node = node->right;
            }
        }
        return candidate;
    }

    Node* findNode(const key_type& key) const
    {
        Node* node = lowerBoundNode(key);
        return node == header() || less_(key, keyOf(node)) ? mutableHeader() : node;
    }

    /// Where a new node with `key` is linked: its parent and side, or in `existing` the node that already has
    /// the key when keys are unique.
    struct Slot {
        Node* parent;
        bool left;
        Node* existing;
    };

    Slot findSlot(const key_type& key) const
    {
        Node* parent = mutableHeader();
        bool left = true;
        for (Node* node = root(); node;) {
            parent = node;
            left = less_(key, keyOf(node));
            node = left ? node->left : node->right;
        }
        if constexpr (Traits::uniqueKeys) {
            // The key is new unless its would-be predecessor has it.
            Node* predecessor = parent;
            if (left) {
                if (parent == leftmost())
                    return {parent, left, nullptr};
                predecessor = Node::previous(parent);
            }
            if (!less_(keyOf(predecessor), key))
                return {parent, left, predecessor};
        }
        return {parent, left, nullptr};
    }

    /// The slot next to `hint` when `key` belongs there, else the slot a search from the root finds.
    Slot findSlotNear(Node* hint, const key_type& key) const
    {
        if (hint == header()) {
            if (size_ > 0 && less_(keyOf(rightmost()), key))
                return {rightmost(), false, nullptr};
        } else if (less_(key, keyOf(hint))) {
            if (hint == leftmost())
                return {hint, true, nullptr};
            Node* before = Node::previous(hint);
            if (less_(keyOf(before), key))
                return before->right ? Slot {hint, true, nullptr} : Slot {before, false, nullptr};
        }
        return findSlot(key);
    }

    /// Allocates a node and builds its value with `construct(void* storage)`.
    template <class Construct> Node* makeNode(Construct&& construct)
    {
        Node* node = allocateNode();
        try {
            construct(static_cast<void*>(typeUtil::valueOf<value_type>(node)));
        } catch (...) {
            freeNode(node);
            throw;
        }
        return node;
    }

    void destroyNode(Node* node) noexcept
    {
        std::destroy_at(typeUtil::valueOf<value_type>(node));
        freeNode(node);
    }

    /// Inserts a node built by `construct` into `slot` unless the slot names an existing node.
    template <class Construct> std::pair<Node*, bool> insertAt(const Slot& slot, Construct&& construct)
    {
        if (slot.existing)
            return {slot.existing, false};
        Node* node = makeNode(std::forward<Construct>(construct));
        insertAndRebalance(node, slot.parent, slot.left);
        return {node, true};
    }

    /// Inserts a node already built, unless its key is present (when keys are unique), in which case the node
    /// is destroyed.
    std::pair<Node*, bool> insertNode(Node* node)
    {
        const Slot slot = findSlot(keyOf(node));
        if (slot.existing) {
            destroyNode(node);
            return {slot.existing, false};
        }
        insertAndRebalance(node, slot.parent, slot.left);
        return {node, true};
    }

    bool equals(const OrderedTree& other) const
    {
        if (size_ != other.size_)
            return false;
        for (auto a = begin(), b = other.begin(); a != end(); ++a, ++b) {
            if (!(*a == *b))
                return false;
        }
        return true;
    }

private:
    Node* mutableHeader() const { return const_cast<Node*>(&header_); }

    [[no_unique_address]] Less less_;
};

} // namespace kp
