#pragma once

#include <kp/Export.h>
#include <kp/TypeUtil.h>

#include <cstdint>
#include <utility>

namespace kp {

/// The untyped core of `kp::vector`: a contiguous block of elements known only through their `VectorTypeUtil`.
///
/// The typed layer reads the element pointer, the count and the capacity directly (indexing, iteration and an
/// append that fits call nothing); everything that allocates, moves or copies elements goes through here.
/// An element pointer is null while nothing has been reserved.
class KPGEOM_API VectorImpl {
public:
    using TypeUtil = VectorTypeUtil;

protected:
    explicit VectorImpl(const TypeUtil* type) noexcept : type_(type) { }
    /// Copies `other`'s elements into storage of exactly their count.
    VectorImpl(const VectorImpl& other);
    /// The typed layer frees the elements (`freeStorage`) before the core goes.
    ~VectorImpl() = default;
    VectorImpl& operator=(const VectorImpl&) = delete;

    /// Replaces the elements by copies of `other`'s. Storage that is large enough is reused; when it is not,
    /// a failed copy leaves the elements as they were, and when it is, a failed copy leaves the vector empty.
    void copyFrom(const VectorImpl& other);

    /// Destroys the elements and releases the storage.
    void freeStorage() noexcept;

    /// Destroys the elements and keeps the storage.
    void destroyAll() noexcept;

    /// Makes room for at least `count` elements, growing geometrically so that repeated appends cost amortised
    /// constant time. Elements move (relocate) to the new storage; if that fails nothing has changed.
    /// @throws std::length_error when `count` is more than an int counts or memory can address
    void growFor(std::int64_t count);

    /// Moves the elements into storage for exactly `capacity` (at least the count) elements.
    void reallocate(int capacity);

    /// Makes `count` raw (unconstructed) slots before element `index`, moving the later elements up, and returns
    /// the first. The count includes the slots: the caller constructs them, or closes the gap again when that fails.
    /// If an element's move throws (only for types whose move may throw) the vector keeps the elements before
    /// the failed one and drops the rest.
    void* openGap(int index, int count);

    /// Removes `count` raw slots at `index` (elements the caller has destroyed), moving the later elements down.
    /// A move that throws is handled as in `openGap`.
    void closeGap(int index, int count);

    /// @throws std::length_error always: for a negative element count.
    [[noreturn]] static void throwNegativeCount();

    void swapStorage(VectorImpl& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    /// Takes `other`'s storage, leaving it empty; this vector must hold no storage.
    void takeStorage(VectorImpl& other) noexcept
    {
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }

    void* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
    const TypeUtil* type_;

private:
    char* slot(int index) const { return static_cast<char*>(data_) + index * type_->elementSize; }
    int maxSize() const noexcept;
    void* allocateElements(int capacity) const;
    void releaseElements(void* storage) const noexcept;
    void moveBytes(char* destination, char* source, int n) const;
};

} // namespace kp
