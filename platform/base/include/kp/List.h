#pragma once

#include <kp/ListImpl.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kp {

template <class T> class list;

/// A bidirectional position in a `kp::list`; `Const` gives read-only access. Stays valid until its element is
/// erased.
template <class T, bool Const> class ListIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    ListIterator() = default;
    /// A mutable position converts to a read-only one.
    template <bool OtherConst>
    requires(Const && !OtherConst) ListIterator(const ListIterator<T, OtherConst>& other) : node_(other.node_) { }

    reference operator*() const { return *typeUtil::valueOf<T>(node_); }
    pointer operator->() const { return typeUtil::valueOf<T>(node_); }

    ListIterator& operator++()
    {
        node_ = node_->next;
        return *this;
    }
    ListIterator operator++(int)
    {
        ListIterator old = *this;
        node_ = node_->next;
        return old;
    }
    ListIterator& operator--()
    {
        node_ = node_->prev;
        return *this;
    }
    ListIterator operator--(int)
    {
        ListIterator old = *this;
        node_ = node_->prev;
        return old;
    }

    friend bool operator==(const ListIterator& a, const ListIterator& b) { return a.node_ == b.node_; }

private:
    friend class list<T>;
    friend class ListIterator<T, !Const>;
    explicit ListIterator(ListImpl::Node* node) : node_(node) { }

    ListImpl::Node* node_ = nullptr;
};

/// A doubly linked list of T, used like `std::list` but counted in int.
///
/// Insertion and erasure anywhere are constant time and never move other elements; `splice` moves nodes
/// between lists without copying. `sort` is a stable merge sort: elements that compare equal keep their order.
template <class T> class list : private ListImpl {
public:
    using value_type = T;
    using size_type = int;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = ListIterator<T, false>;
    using const_iterator = ListIterator<T, true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    /// An empty list; allocates nothing.
    list() noexcept : ListImpl(&nodeTypeUtil<Node, T>) { }

    template <std::input_iterator It> list(It first, It last) : list() { insert(end(), first, last); }

    list(std::initializer_list<T> values) : list(values.begin(), values.end()) { }

    list(const list& other) requires std::is_copy_constructible_v<T> : ListImpl(other) { }

    list(list&& other) noexcept : ListImpl(std::move(other)) { }

    ~list() = default;

    list& operator=(const list& other) requires std::is_copy_constructible_v<T>
    {
        copyFrom(other);
        return *this;
    }

    list& operator=(list&& other) noexcept
    {
        moveFrom(other);
        return *this;
    }

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

    /// Requires a non-empty list.
    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return *std::prev(end()); }
    const T& back() const { return *std::prev(end()); }

    iterator begin() { return iterator(head_.next); }
    iterator end() { return iterator(sentinel()); }
    const_iterator begin() const { return const_iterator(head_.next); }
    const_iterator end() const { return const_iterator(const_cast<Node*>(sentinel())); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(const T& value) { emplace(end(), value); }
    void push_back(T&& value) { emplace(end(), std::move(value)); }
    void push_front(const T& value) { emplace(begin(), value); }
    void push_front(T&& value) { emplace(begin(), std::move(value)); }

    template <class... Args> T& emplace_back(Args&&... args) { return *emplace(end(), std::forward<Args>(args)...); }

    /// Requires a non-empty list.
    void pop_back()
    {
        assert(!empty());
        eraseNode(head_.prev);
    }
    void pop_front()
    {
        assert(!empty());
        eraseNode(head_.next);
    }

    /// Inserts before `pos` and returns the new element's position.
    iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }

    /// Inserts copies of [first, last) before `pos`, in order, and returns the first of them (`pos` when the
    /// range is empty).
    template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last)
    {
        list values;
        for (; first != last; ++first)
            values.emplace_back(*first);
        iterator inserted = values.begin();
        if (values.empty())
            return iterator(pos.node_);
        splice(pos, values);
        return inserted;
    }

    template <class... Args> iterator emplace(const_iterator pos, Args&&... args)
    {
        Node* node = allocateNode();
        try {
            ::new (static_cast<void*>(typeUtil::valueOf<T>(node))) T(std::forward<Args>(args)...);
        } catch (...) {
            freeNode(node);
            throw;
        }
        linkNode(pos.node_, node);
        return iterator(node);
    }

    /// Removes the element at `pos` and returns the position of the one that followed it.
    iterator erase(const_iterator pos)
    {
        assert(pos != end());
        return iterator(eraseNode(pos.node_));
    }

    iterator erase(const_iterator first, const_iterator last)
    {
        Node* node = first.node_;
        while (node != last.node_)
            node = eraseNode(node);
        return iterator(node);
    }

    void clear() { ListImpl::clear(); }

    /// Moves all of `other`'s elements before `pos`; `other` must be another list.
    void splice(const_iterator pos, list& other)
    {
        assert(&other != this);
        ListImpl::splice(pos.node_, other, other.head_.next, other.sentinel());
    }
    void splice(const_iterator pos, list&& other) { splice(pos, other); }

    /// Moves the element at `it` of `other` (which may be this list) before `pos`.
    void splice(const_iterator pos, list& other, const_iterator it)
    {
        if (pos == it || pos.node_ == it.node_->next)
            return;
        ListImpl::splice(pos.node_, other, it.node_, it.node_->next);
    }

    /// Moves [first, last) of `other` (which may be this list, with `pos` outside the range) before `pos`.
    void splice(const_iterator pos, list& other, const_iterator first, const_iterator last)
    {
        ListImpl::splice(pos.node_, other, first.node_, last.node_);
    }

    void reverse() { ListImpl::reverse(); }

    /// Sorts by `<`, stably.
    void sort() { sort(std::less<>()); }

    /// Sorts by the strict weak order `less`, stably: n log n comparisons, no element is copied or moved.
    template <class Less> void sort(Less less) { ListImpl::sort(&less, &mergeStep<Less>); }

    void swap(list& other) noexcept { ListImpl::swap(other); }
    friend void swap(list& a, list& b) noexcept { a.swap(b); }

    friend bool operator==(const list& a, const list& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    template <class Less> static void mergeStep(void* context, Node* into, Node* from)
    {
        Less& less = *static_cast<Less*>(context);
        Node* node = into->next;
        while (node != into && from->next != from) {
            Node* candidate = from->next;
            // Only a strictly smaller element goes first: equal ones keep their order.
            if (less(*typeUtil::valueOf<T>(candidate), *typeUtil::valueOf<T>(node))) {
                unlink(candidate);
                linkBefore(node, candidate);
            } else {
                node = node->next;
            }
        }
        transfer(into, from->next, from);
    }
};

} // namespace kp
