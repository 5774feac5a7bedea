/*
 * Manages the raw storage of a vector whose element type is known only at run time, through the
 * sizes and function pointers in `type_`. Growth runs from `growFor` through `reallocate`, while
 * `openGap` and `closeGap` shift the tail for insertion and removal. A null `relocateN` means
 * elements move as plain bytes, and a null `destroyN` means they need no destruction. Slots from
 * `size_` up to `capacity_` hold no live elements.
 */
#include <kp/VectorImpl.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kp {

namespace {

// The first allocation of a growing vector, so that a few appends do not reallocate at every step.
constexpr std::int64_t firstGrownCapacity = 4;

} // namespace

VectorImpl::VectorImpl(const VectorImpl& other) : type_(other.type_)
{
    if (other.size_ == 0)
        return;
    // The members are set only after the copy succeeds; a throwing constructor gets no destructor
    // call, so the storage must be released here.
    void* storage = allocateElements(other.size_);
    try {
        type_->copyN(storage, other.data_, other.size_);
    } catch (...) {
        releaseElements(storage);
        throw;
    }
    data_ = storage;
    size_ = other.size_;
    capacity_ = other.size_;
}

void VectorImpl::copyFrom(const VectorImpl& other)
{
    if (this == &other)
        return;
    // Copying into new storage first leaves the old elements untouched if the allocation or a copy
    // throws.
    if (other.size_ > capacity_) {
        void* storage = allocateElements(other.size_);
        try {
            type_->copyN(storage, other.data_, other.size_);
        } catch (...) {
            releaseElements(storage);
            throw;
        }
        freeStorage();
        data_ = storage;
        capacity_ = other.size_;
        size_ = other.size_;
        return;
    }
    // Reusing the storage gives up the old elements first: if a copy throws, `size_` is already 0
    // and the vector stays empty with its capacity.
    destroyAll();
    if (other.size_ > 0) {
        type_->copyN(data_, other.data_, other.size_);
        size_ = other.size_;
    }
}

void VectorImpl::freeStorage() noexcept
{
    destroyAll();
    releaseElements(data_);
    data_ = nullptr;
    capacity_ = 0;
}

void VectorImpl::destroyAll() noexcept
{
    if (type_->destroyN && size_ > 0)
        type_->destroyN(data_, size_);
    size_ = 0;
}

void VectorImpl::growFor(std::int64_t count)
{
    if (count <= capacity_)
        return;
    const std::int64_t limit = maxSize();
    if (count > limit)
        throw std::length_error("kp::vector: more elements than the vector can count");
    // Doubling is done in 64 bits because twice an `int` capacity can overflow. From capacity 4, a
    // request for 5 gives 8; from 0, a request for 1 gives 4.
    const std::int64_t grown = std::max({count, 2 * static_cast<std::int64_t>(capacity_), firstGrownCapacity});
    reallocate(static_cast<int>(std::min(grown, limit)));
}

void VectorImpl::reallocate(int capacity)
{
    assert(capacity >= size_);
    void* storage = capacity > 0 ? allocateElements(capacity) : nullptr;
    try {
        moveBytes(static_cast<char*>(storage), static_cast<char*>(data_), size_);
    } catch (...) {
        releaseElements(storage);
        throw;
    }
    // The relocated elements no longer live in the old block, so it is released without destroying
    // them.
    releaseElements(data_);
    data_ = storage;
    capacity_ = capacity;
}

void* VectorImpl::openGap(int index, int count)
{
    assert(0 <= index && index <= size_ && count >= 0);
    growFor(static_cast<std::int64_t>(size_) + count);
    if (count > 0 && index < size_) {
        if (!type_->relocateN) {
            std::memmove(
                slot(index + count), slot(index), static_cast<std::size_t>(size_ - index) * type_->elementSize);
        } else {
            // Chunks of at most `count` elements, last first, so that each lands on slots already vacated.
            for (int end = size_; end > index;) {
                // With size 5, index 1 and count 2, slots 3-4 move to 5-6, then 1-2 to 3-4. Source
                // and destination never overlap, as `memcpy` and `relocateN` callers need.
                const int chunk = std::min(count, end - index);
                try {
                    moveBytes(slot(end - chunk + count), slot(end - chunk), chunk);
                } catch (...) {
                    // Elements [0, end) are intact; those already moved up lie beyond a hole and are dropped.
                    if (type_->destroyN && size_ > end)
                        type_->destroyN(slot(end + count), size_ - end);
                    size_ = end;
                    throw;
                }
                end -= chunk;
            }
        }
    }
    // The size already counts the gap, whose slots the caller must fill with constructed elements.
    size_ += count;
    return slot(index);
}

// The `count` elements at `index` must already be destroyed or moved out, since their slots are
// overwritten without destruction.
void VectorImpl::closeGap(int index, int count)
{
    assert(0 <= index && count >= 0 && index + count <= size_);
    if (count == 0)
        return;
    if (!type_->relocateN) {
        std::memmove(
            slot(index), slot(index + count), static_cast<std::size_t>(size_ - index - count) * type_->elementSize);
        size_ -= count;
        return;
    }
    // Chunks of at most `count` elements, first first, so that each lands on slots already vacated.
    for (int to = index; to + count < size_;) {
        const int chunk = std::min(count, size_ - (to + count));
        try {
            moveBytes(slot(to), slot(to + count), chunk);
        } catch (...) {
            // Elements [0, to) are intact; those after the hole are dropped.
            if (type_->destroyN)
                type_->destroyN(slot(to + count), size_ - (to + count));
            size_ = to;
            throw;
        }
        to += chunk;
    }
    size_ -= count;
}

[[noreturn]] void VectorImpl::throwNegativeCount()
{
    throw std::length_error("kp::vector: negative element count");
}

int VectorImpl::maxSize() const noexcept
{
    // With a 32-bit `ptrdiff_t` and 16-byte elements the byte limit wins, at 134217727 elements.
    return static_cast<int>(std::min<std::int64_t>(INT_MAX, PTRDIFF_MAX / type_->elementSize));
}

void* VectorImpl::allocateElements(int capacity) const
{
    return typeUtil::allocate(
        static_cast<std::size_t>(capacity) * type_->elementSize, static_cast<std::size_t>(type_->elementAlignment));
}

void VectorImpl::releaseElements(void* storage) const noexcept
{
    typeUtil::deallocate(storage, static_cast<std::size_t>(type_->elementAlignment));
}

void VectorImpl::moveBytes(char* destination, char* source, int n) const
{
    // An empty vector may pass null pointers here, which `memcpy` does not allow even for zero
    // bytes.
    if (n <= 0)
        return;
    if (type_->relocateN)
        type_->relocateN(destination, source, n);
    else
        std::memcpy(destination, source, static_cast<std::size_t>(n) * type_->elementSize);
}

} // namespace kp
