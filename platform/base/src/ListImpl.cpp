/*
 * Runs a doubly linked list whose nodes form a circle closed by the sentinel head_, which carries
 * no value; an empty list is a sentinel linked to itself. The end nodes point at the sentinel's
 * address, so whatever swaps sentinels must repair those links afterwards. Values are handled
 * through type_. The count in size_ is kept apart from the links, so code that adds or removes
 * nodes has to keep the two in step.
 */
#include <kp/ListImpl.h>

#include <cassert>
#include <stdexcept>
#include <utility>

namespace kp {

namespace {

using Node = ListImpl::Node;

// A sorted run of 2^i elements per level is enough for any int count.
constexpr int maxSortLevels = 64;

char* valueOf(Node* node, const NodeTypeUtil* type)
{
    return reinterpret_cast<char*>(node) + type->valueOffset;
}

void makeEmpty(Node& circle)
{
    circle.next = circle.prev = &circle;
}

bool isEmpty(const Node& circle)
{
    return circle.next == &circle;
}

// Exchanges the nodes of two circles given by their sentinels.
void swapCircles(Node& a, Node& b)
{
    // Asked before the swap: afterwards an empty circle's sentinel points at the other sentinel
    // and no longer looks empty.
    const bool aEmpty = isEmpty(a);
    const bool bEmpty = isEmpty(b);
    std::swap(a, b);
    for (auto [circle, empty] : {std::pair(&a, bEmpty), std::pair(&b, aEmpty)}) {
        if (empty) {
            makeEmpty(*circle);
        } else {
            circle->next->prev = circle;
            circle->prev->next = circle;
        }
    }
}

} // namespace

ListImpl::ListImpl(const ListImpl& other) : ListImpl(other.type_)
{
    try {
        for (const Node* node = other.head_.next; node != &other.head_; node = node->next) {
            Node* copy = allocateNode();
            try {
                type_->copyValue(valueOf(copy, type_), valueOf(const_cast<Node*>(node), type_));
            } catch (...) {
                freeNode(copy);
                throw;
            }
            linkNode(&head_, copy);
        }
    } catch (...) {
        clear();
        throw;
    }
}

ListImpl::ListImpl(ListImpl&& other) noexcept : ListImpl(other.type_)
{
    swap(other);
}

ListImpl::~ListImpl()
{
    clear();
}

void ListImpl::copyFrom(const ListImpl& other)
{
    if (this == &other)
        return;
    ListImpl copy(other);
    swap(copy);
}

void ListImpl::moveFrom(ListImpl& other) noexcept
{
    if (this == &other)
        return;
    // The old nodes must be destroyed while type_ still describes them; after the swap, other is
    // left empty.
    clear();
    swap(other);
}

ListImpl::Node* ListImpl::eraseNode(Node* node) noexcept
{
    assert(node != &head_);
    Node* next = node->next;
    unlink(node);
    --size_;
    destroyNode(node);
    return next;
}

void ListImpl::clear() noexcept
{
    for (Node* node = head_.next; node != &head_;) {
        Node* next = node->next;
        destroyNode(node);
        node = next;
    }
    makeEmpty(head_);
    size_ = 0;
}

void ListImpl::splice(Node* pos, ListImpl& other, Node* first, Node* last) noexcept
{
    // Moving a range before its own first node leaves it where it is.
    if (first == last || pos == first)
        return;
    // Within one list the count cannot change, so only a move between lists pays for walking the
    // range.
    if (&other != this) {
        int count = 0;
        for (const Node* node = first; node != last; node = node->next)
            ++count;
        assert(size_ <= maxCount - count);
        other.size_ -= count;
        size_ += count;
    }
    transfer(pos, first, last);
}

void ListImpl::reverse() noexcept
{
    // The sentinel is turned round too, which exchanges first and last. After the swap prev holds
    // the old next, so the loop runs through the old order.
    Node* node = &head_;
    do {
        std::swap(node->next, node->prev);
        node = node->prev;
    } while (node != &head_);
}

void ListImpl::swap(ListImpl& other) noexcept
{
    if (this == &other)
        return;
    std::swap(head_, other.head_);
    std::swap(size_, other.size_);
    std::swap(type_, other.type_);
    // Reads size_ to tell an empty list, so the sizes must be swapped first.
    relinkHead();
    other.relinkHead();
}

void ListImpl::sort(void* context, MergeStep merge)
{
    if (size_ < 2)
        return;
    // Bottom-up: runs[i] is empty or holds a sorted run of 2^i elements, and higher levels hold earlier elements,
    // so each merge takes the earlier run as `into` and ties keep their input order.
    Node carry;
    Node runs[maxSortLevels];
    makeEmpty(carry);
    for (Node& run : runs)
        makeEmpty(run);
    int levels = 0;
    try {
        // Works like adding one in binary: with a in runs[0], element b merges into it and the
        // pair moves to runs[1]; c then settles in runs[0].
        while (!isEmpty(head_)) {
            transfer(&carry, head_.next, head_.next->next);
            int level = 0;
            for (; level < levels && !isEmpty(runs[level]); ++level) {
                merge(context, &runs[level], &carry);
                // The merged run moves to carry, and the emptied carry takes its place in the
                // level.
                swapCircles(carry, runs[level]);
            }
            swapCircles(carry, runs[level]);
            if (level == levels)
                ++levels;
        }
        // Each level takes in the run below it, whose elements come later, until the highest run
        // holds them all.
        for (int level = 1; level < levels; ++level)
            merge(context, &runs[level], &runs[level - 1]);
        transfer(&head_, runs[levels - 1].next, &runs[levels - 1]);
    } catch (...) {
        // Every node is in one of the circles: gather them all back.
        transfer(&head_, carry.next, &carry);
        for (int level = 0; level < levels; ++level)
            transfer(&head_, runs[level].next, &runs[level]);
        // The sort never changes size_, so it still fits once all nodes are back.
        throw;
    }
}

[[noreturn]] void ListImpl::throwTooLong()
{
    throw std::length_error("kp::list: more elements than the list can count");
}

void ListImpl::destroyNode(Node* node) const noexcept
{
    if (type_->destroyValue)
        type_->destroyValue(valueOf(node, type_));
    freeNode(node);
}

void ListImpl::relinkHead() noexcept
{
    if (size_ == 0) {
        makeEmpty(head_);
    } else {
        head_.next->prev = &head_;
        head_.prev->next = &head_;
    }
}

} // namespace kp
