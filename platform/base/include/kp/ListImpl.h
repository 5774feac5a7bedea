#pragma once

#include <kp/Export.h>
#include <kp/TypeUtil.h>

namespace kp {

/// The untyped core of `kp::list`: a circular doubly linked list whose sentinel is the list object itself.
///
/// Iteration starts at the first node and ends when it comes back to the sentinel. A node is the two links
/// followed by one value at the record's value offset. Nodes never move while they are in a list.
class KPGEOM_API ListImpl {
public:
    using TypeUtil = NodeTypeUtil;

    struct Node {
        Node* next;
        Node* prev;
    };

    /// Links `node` in before `pos`.
    static void linkBefore(Node* pos, Node* node) noexcept
    {
        node->next = pos;
        node->prev = pos->prev;
        pos->prev->next = node;
        pos->prev = node;
    }

    static void unlink(Node* node) noexcept
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }

    /// Moves the nodes [first, last) of one circle before `pos` of the same or another circle; `pos` must not
    /// lie in them. Counts are the caller's to keep.
    static void transfer(Node* pos, Node* first, Node* last) noexcept
    {
        if (first == last)
            return;
        Node* before = first->prev;
        Node* tail = last->prev;
        before->next = last;
        last->prev = before;
        Node* posPrev = pos->prev;
        posPrev->next = first;
        first->prev = posPrev;
        tail->next = pos;
        pos->prev = tail;
    }

    /// The typed half of a sort: merges the sorted list behind `from` into the sorted list behind `into`, both
    /// given by their sentinels, taking an element of `from` before one of `into` only when it is strictly less.
    using MergeStep = void (*)(void* context, Node* into, Node* from);

protected:
    explicit ListImpl(const TypeUtil* type) noexcept : head_ {&head_, &head_}, type_(type) { }
    /// Copies `other`'s elements in order.
    ListImpl(const ListImpl& other);
    ListImpl(ListImpl&& other) noexcept;
    /// Destroys every element.
    ~ListImpl();
    ListImpl& operator=(const ListImpl&) = delete;

    /// Replaces the elements by copies of `other`'s; a failed copy leaves them as they were.
    void copyFrom(const ListImpl& other);
    /// Takes `other`'s elements, leaving it empty, after destroying this list's.
    void moveFrom(ListImpl& other) noexcept;

    Node* sentinel() noexcept { return &head_; }
    const Node* sentinel() const noexcept { return &head_; }

    /// Raw storage for one node; the caller constructs the value and links the node with `linkNode`.
    /// @throws std::length_error when the list holds as many elements as an int counts
    Node* allocateNode() const
    {
        if (size_ == maxCount)
            throwTooLong();
        return static_cast<Node*>(typeUtil::allocate(
            static_cast<std::size_t>(type_->nodeSize), static_cast<std::size_t>(type_->nodeAlignment)));
    }

    /// Releases a node whose value is not (or no longer) constructed.
    void freeNode(Node* node) const noexcept
    {
        typeUtil::deallocate(node, static_cast<std::size_t>(type_->nodeAlignment));
    }

    void linkNode(Node* pos, Node* node) noexcept
    {
        linkBefore(pos, node);
        ++size_;
    }

    /// Unlinks and destroys one element and returns the node that followed it.
    Node* eraseNode(Node* node) noexcept;
    void clear() noexcept;

    /// Moves the nodes [first, last) of `other` (which may be this list) before `pos`, which must not lie in
    /// them. Linear in the number of nodes moved when `other` is another list, constant otherwise.
    void splice(Node* pos, ListImpl& other, Node* first, Node* last) noexcept;

    void reverse() noexcept;
    void swap(ListImpl& other) noexcept;

    /// Stable merge sort, n log n comparisons. If the merge step throws, every element is still in the list,
    /// in an unspecified order.
    void sort(void* context, MergeStep merge);

    Node head_;
    int size_ = 0;
    const TypeUtil* type_;

private:
    static constexpr int maxCount = 0x7fffffff;
    [[noreturn]] static void throwTooLong();
    void destroyNode(Node* node) const noexcept;
    // Makes the head point to itself when the list is empty and the end nodes point to the head otherwise.
    void relinkHead() noexcept;
};

} // namespace kp
