#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

namespace kpGeom {

/// Supplies and owns the storage of the arrays that refer to it, so that a host can keep mesh arrays in memory
/// of its own.
///
/// Each array is known to its allocator by its address, which stays the same for the array's whole life. The
/// allocator's storage for one array holds its elements one after another, element 0 first, aligned as the
/// global `operator new` aligns. The library never
/// creates an allocator; an array gets one from its constructor, or shares its source's when it is
/// copy-constructed.
class KPGEOM_API ArrayAllocator : public kp::ReferenceCount {
public:
    ~ArrayAllocator() override;

    /// The storage of `array`: null while it holds no bytes. It stays where it is until the next `resize` for
    /// the same array.
    virtual void* data(const void* array) = 0;
    /// Makes the storage of `array` hold `bytes` bytes, keeping the leading bytes that still fit. A failure
    /// throws and leaves the storage as it was.
    virtual void resize(const void* array, std::size_t bytes) = 0;
    /// Told when `array` is destroyed; the storage is the allocator's to reuse.
    virtual void release(const void* array) = 0;
};

/// A counted array of plain values (numbers, pointers, mesh handles, small records): the per-vertex and
/// per-triangle outputs of the library, and the storage of the index tables.
///
/// Elements are `T`s one after another; `data()` is null when the array is empty. New elements, from a
/// constructor or from growing, are value-initialised: zero for numbers and pointers, the null handle for mesh
/// handles. With an `ArrayAllocator` the storage is the allocator's; without one it is the array's own.
///
/// `T` must be trivially copyable, because an allocator moves elements as bytes. Indexing and iteration are
/// inline and call nothing; pointers to elements stay valid until the next `setSize`, assignment or `swap`.
template <class T> class Array {
    static_assert(std::is_trivially_copyable_v<T>, "kpGeom::Array holds trivially copyable values only");

public:
    using value_type = T;
    using size_type = int;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    /// An empty array without allocator; allocates nothing.
    Array() noexcept = default;

    /// `count` value-initialised elements; a count below 1 gives an empty array.
    explicit Array(int count) { setSize(count); }

    Array(std::initializer_list<T> values)
    {
        setSize(static_cast<int>(values.size()));
        std::copy(values.begin(), values.end(), begin());
    }

    /// An empty array whose storage will come from `allocator` (which may be null for own storage).
    explicit Array(kp::Reference<ArrayAllocator> allocator) noexcept : allocator_(std::move(allocator)) { }

    /// The same elements; shares the source's allocator, which then supplies this array's storage as well.
    Array(const Array& other) : allocator_(other.allocator_)
    {
        setSize(other.count_);
        copyElements(other);
    }

    /// Takes the source's storage when it has no allocator; otherwise copies as the copy constructor does and
    /// empties the source, which keeps its allocator. The copy allocates, so moving may throw.
    Array(Array&& other) // NOLINT(performance-noexcept-move-constructor)
    {
        if (!other.allocator_) {
            count_ = std::exchange(other.count_, 0);
            storage_ = std::exchange(other.storage_, nullptr);
        } else {
            allocator_ = other.allocator_;
            setSize(other.count_);
            copyElements(other);
            other.setSize(0);
        }
    }

    /// The source's elements; the target keeps its own allocator. On an allocation failure the target is left
    /// empty.
    Array& operator=(const Array& other)
    {
        if (this != &other) {
            if (count_ != other.count_) {
                // Emptied first, so that growing copies nothing that is about to be overwritten.
                setSize(0);
                setSize(other.count_);
            }
            copyElements(other);
        }
        return *this;
    }

    /// The source's elements; the source is left empty. Storage moves when neither array has an allocator;
    /// otherwise the elements are copied, which may throw.
    Array& operator=(Array&& other) // NOLINT(performance-noexcept-move-constructor)
    {
        if (this != &other) {
            if (!allocator_ && !other.allocator_) {
                setSize(0);
                count_ = std::exchange(other.count_, 0);
                storage_ = std::exchange(other.storage_, nullptr);
            } else {
                *this = static_cast<const Array&>(other);
                other.setSize(0);
            }
        }
        return *this;
    }

    /// Releases the own storage, or tells the allocator that this array is gone.
    ~Array()
    {
        if (allocator_)
            allocator_->release(this);
        else
            freeStorage(storage_, count_);
    }

    /// Makes the count exactly `n`: the first min(old count, n) elements are kept, new ones are value-initialised.
    /// A count below 1 empties the array and releases its own storage. Costs one allocation and a copy of the
    /// kept elements when the count changes; on a failure the array is unchanged.
    void setSize(int n)
    {
        if (n < 1)
            n = 0;
        if (n == count_)
            return;
        if (allocator_) {
            allocator_->resize(this, static_cast<std::size_t>(n) * sizeof(T));
            storage_ = n > 0 ? static_cast<T*>(allocator_->data(this)) : nullptr;
        } else if (n == 0) {
            freeStorage(std::exchange(storage_, nullptr), count_);
        } else {
            T* grown = std::allocator<T>().allocate(static_cast<std::size_t>(n));
            if (count_ > 0)
                std::memcpy(static_cast<void*>(grown), storage_, sizeof(T) * std::min(n, count_));
            freeStorage(std::exchange(storage_, grown), count_);
        }
        if (n > count_)
            std::uninitialized_value_construct(storage_ + count_, storage_ + n);
        count_ = n;
    }

    int size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    /// The first element, or null when the array is empty.
    T* data() noexcept { return storage_; }
    const T* data() const noexcept { return storage_; }

    /// Requires 0 <= i < size().
    T& operator[](int i) noexcept
    {
        assert(0 <= i && i < count_);
        return storage_[i];
    }
    const T& operator[](int i) const noexcept
    {
        assert(0 <= i && i < count_);
        return storage_[i];
    }

    /// Requires a non-empty array.
    T& front() noexcept { return (*this)[0]; }
    const T& front() const noexcept { return (*this)[0]; }
    T& back() noexcept { return (*this)[count_ - 1]; }
    const T& back() const noexcept { return (*this)[count_ - 1]; }

    iterator begin() noexcept { return storage_; }
    iterator end() noexcept { return storage_ + count_; }
    const_iterator begin() const noexcept { return storage_; }
    const_iterator end() const noexcept { return storage_ + count_; }

    /// The allocator that supplies the storage, or null for own storage.
    ArrayAllocator* allocator() const noexcept { return allocator_.get(); }

    /// Exchanges the elements. Without allocators this exchanges the storage and costs nothing; otherwise the
    /// elements are copied across and each array keeps its allocator.
    void swap(Array& other)
    {
        if (this == &other)
            return;
        if (!allocator_ && !other.allocator_) {
            std::swap(count_, other.count_);
            std::swap(storage_, other.storage_);
            return;
        }
        Array saved;
        saved = other;
        other = *this;
        *this = saved;
    }
    friend void swap(Array& a, Array& b) { a.swap(b); }

    /// Same count and equal elements.
    friend bool operator==(const Array& a, const Array& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void copyElements(const Array& other) noexcept
    {
        assert(count_ == other.count_);
        if (count_ > 0)
            std::memcpy(static_cast<void*>(storage_), other.storage_, sizeof(T) * count_);
    }

    static void freeStorage(T* storage, int count) noexcept
    {
        if (storage)
            std::allocator<T>().deallocate(storage, static_cast<std::size_t>(count));
    }

    int count_ = 0;
    // Element 0: the array's own storage, or the allocator's storage for this array.
    T* storage_ = nullptr;
    kp::Reference<ArrayAllocator> allocator_;
};

} // namespace kpGeom
