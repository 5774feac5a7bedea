/*
 * Holds the hash table work that does not depend on the element type: values are reached through a
 * byte offset in the node and copied or destroyed through the functions in type_. A node sits in
 * two structures at once, a singly linked bucket chain and a doubly linked order list. Copying,
 * rehashing and destroying walk the order list, so the buckets can be rebuilt or dropped without
 * losing a node.
 */
#include <kp/HashTableImpl.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kp {

namespace {

using Node = HashTableImpl::Node;

// The first bucket array: small tables do not rehash at every insertion.
constexpr std::size_t firstBucketCount = 8;

char* valueOf(const Node* node, const NodeTypeUtil* type)
{
    return reinterpret_cast<char*>(const_cast<Node*>(node)) + type->valueOffset;
}

// The smallest power of two that is at least `count` and `firstBucketCount`.
std::size_t bucketCountFor(std::size_t count)
{
    std::size_t buckets = firstBucketCount;
    while (buckets < count)
        buckets *= 2;
    return buckets;
}

} // namespace

HashTableImpl::HashTableImpl(const HashTableImpl& other) : type_(other.type_)
{
    if (other.size_ == 0)
        return;
    rehash(other.bucketCount_);
    // The destructor does not run for an object whose constructor throws, so the nodes and buckets
    // made so far are released here.
    try {
        for (const Node* node = other.first_; node; node = node->orderNext) {
            Node* copy = allocateNode();
            try {
                // The copy is not linked yet, so destroyNodes() would miss it if copying the value
                // throws; it is freed alone, with no value to destroy.
                type_->copyValue(valueOf(copy, type_), valueOf(node, type_));
            } catch (...) {
                freeNode(copy);
                throw;
            }
            linkNode(copy, node->hash);
        }
    } catch (...) {
        destroyNodes();
        releaseBuckets();
        throw;
    }
}

HashTableImpl::HashTableImpl(HashTableImpl&& other) noexcept : type_(other.type_)
{
    swap(other);
}

HashTableImpl::~HashTableImpl()
{
    destroyNodes();
    releaseBuckets();
}

void HashTableImpl::copyFrom(const HashTableImpl& other)
{
    if (this == &other)
        return;
    // The copy is finished before this table changes, so an exception leaves the old contents
    // whole.
    HashTableImpl copy(other);
    swap(copy);
}

void HashTableImpl::moveFrom(HashTableImpl& other) noexcept
{
    if (this == &other)
        return;
    // The old values must go before the swap, while type_ is still the one that describes them.
    destroyNodes();
    releaseBuckets();
    swap(other);
}

void HashTableImpl::clear() noexcept
{
    destroyNodes();
    std::fill_n(buckets_.get(), bucketCount_, nullptr);
}

void HashTableImpl::swap(HashTableImpl& other) noexcept
{
    std::swap(buckets_, other.buckets_);
    std::swap(bucketCount_, other.bucketCount_);
    std::swap(bucketShift_, other.bucketShift_);
    std::swap(size_, other.size_);
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
    std::swap(type_, other.type_);
}

void HashTableImpl::reserve(int count)
{
    if (count > 0 && static_cast<std::size_t>(count) > bucketCount_)
        rehash(bucketCountFor(static_cast<std::size_t>(count)));
}

HashTableImpl::Node* HashTableImpl::eraseNode(Node* node) noexcept
{
    assert(node && size_ > 0);
    // The chain has no back links, so the walk looks for the pointer that leads to the node; that
    // also covers the head of the bucket.
    Node** link = &buckets_[bucketOf(node->hash)];
    while (*link != node)
        link = &(*link)->bucketNext;
    *link = node->bucketNext;

    Node* next = node->orderNext;
    if (node->orderPrev)
        node->orderPrev->orderNext = next;
    else
        first_ = next;
    if (next)
        next->orderPrev = node->orderPrev;
    else
        last_ = node->orderPrev;
    --size_;

    if (type_->destroyValue)
        type_->destroyValue(valueOf(node, type_));
    freeNode(node);
    return next;
}

void HashTableImpl::growForOneMore()
{
    if (size_ == INT_MAX)
        throw std::length_error("kp::unordered_map: more elements than the table can count");
    // A table without buckets gets 8, and one with 8 gets 16.
    rehash(bucketCountFor(std::max<std::size_t>(2 * bucketCount_, static_cast<std::size_t>(size_) + 1)));
}

// Rebuilds the bucket chains; the order links, and so the iteration order, stay as they are.
void HashTableImpl::rehash(std::size_t bucketCount)
{
    assert((bucketCount & (bucketCount - 1)) == 0 && bucketCount >= static_cast<std::size_t>(size_));
    // Ends at 64 minus the base-two logarithm of the count: 8 buckets give 61.
    int shift = 64;
    for (std::size_t count = bucketCount; count > 1; count /= 2)
        --shift;
    // Allocated before any field changes, so a failure leaves the table as it was.
    buckets_ = std::make_unique<Node*[]>(bucketCount);
    bucketCount_ = bucketCount;
    bucketShift_ = shift;
    for (Node* node = first_; node; node = node->orderNext) {
        Node*& head = buckets_[bucketOf(node->hash)];
        node->bucketNext = head;
        head = node;
    }
}

void HashTableImpl::destroyNodes() noexcept
{
    for (Node* node = first_; node;) {
        Node* next = node->orderNext;
        if (type_->destroyValue)
            type_->destroyValue(valueOf(node, type_));
        freeNode(node);
        node = next;
    }
    first_ = nullptr;
    last_ = nullptr;
    size_ = 0;
}

void HashTableImpl::releaseBuckets() noexcept
{
    buckets_.reset();
    bucketCount_ = 0;
    bucketShift_ = 64;
}

} // namespace kp
