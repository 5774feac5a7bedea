#pragma once

#include <kp/VectorImpl.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kp {

/// A contiguous array of T, used like `std::vector` but counted in int.
///
/// Indexing, iteration and an append that fits are inline and call nothing; growth, insertion and erasure in the
/// middle, and copying go through the untyped core. Growth is geometric (amortised constant appends) and moves
/// elements rather than copying them; raw data (trivially copyable types) moves and copies as one block of bytes.
/// Appending or inserting an element of the same vector is safe, also when the storage grows.
/// `kp::vector<bool>` is an ordinary vector of one byte per element.
///
/// Adding elements invalidates iterators and references when the storage grows, and insertion or erasure
/// invalidates those at and after the position. A move that may throw is replaced by a copy; if such a copy
/// throws during an insertion or erasure in the middle, the vector keeps the elements before the failed one.
template <class T> class vector : private VectorImpl {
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
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    /// An empty vector; allocates nothing.
    vector() noexcept : VectorImpl(&vectorTypeUtil<T>) { }

    /// n value-initialised elements: zero for arithmetic types and pointers, the default constructor for classes.
    /// A negative n throws std::length_error, as in `resize`.
    explicit vector(int n) : vector() { resize(n); }
    vector(int n, const T& value) : vector() { resize(n, value); }

    template <std::input_iterator It> vector(It first, It last) : vector() { append(first, last); }

    vector(std::initializer_list<T> values) : vector(values.begin(), values.end()) { }

    vector(const vector& other) requires std::is_copy_constructible_v<T> : VectorImpl(other) { }

    vector(vector&& other) noexcept : vector() { takeStorage(other); }

    ~vector() { freeStorage(); }

    vector& operator=(const vector& other) requires std::is_copy_constructible_v<T>
    {
        copyFrom(other);
        return *this;
    }

    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            freeStorage();
            takeStorage(other);
        }
        return *this;
    }

    vector& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    /// Replaces the elements by n copies of `value`, which may be an element of this vector.
    /// @throws std::length_error for a negative n, leaving the vector as it was
    void assign(int n, const T& value)
    {
        if (n < 0)
            throwNegativeCount();
        const T copy(value); // NOLINT(performance-unnecessary-copy-initialization): clear() may destroy `value`
        clear();
        resize(n, copy);
    }

    template <std::input_iterator It> void assign(It first, It last) { *this = vector(first, last); }

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int capacity() const { return capacity_; }

    T* data() { return static_cast<T*>(data_); }
    const T* data() const { return static_cast<const T*>(data_); }

    /// Requires 0 <= i < size().
    T& operator[](int i)
    {
        assert(0 <= i && i < size_);
        return data()[i];
    }
    const T& operator[](int i) const
    {
        assert(0 <= i && i < size_);
        return data()[i];
    }

    /// Requires a non-empty vector.
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    /// Constructs a new last element from `args`, which may refer to elements of this vector.
    template <class... Args> T& emplace_back(Args&&... args)
    {
        if (size_ < capacity_) {
            T* slot = data() + size_;
            ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
            ++size_;
            return *slot;
        }
        return emplaceBackGrowing(std::forward<Args>(args)...);
    }

    /// Requires a non-empty vector.
    void pop_back()
    {
        assert(size_ > 0);
        --size_;
        std::destroy_at(data() + size_);
    }

    /// Inserts before `pos` and returns the new element. `value` may be an element of this vector.
    iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }

    /// Inserts copies of [first, last) before `pos`, in order, and returns the first of them (`pos` when the
    /// range is empty). The range may lie in this vector.
    template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last)
    {
        const int index = indexOf(pos);
        vector values(first, last);
        if (values.empty())
            return begin() + index;
        T* gap = static_cast<T*>(openGap(index, values.size()));
        fillGap(index, values.size(), [&] { std::uninitialized_move(values.begin(), values.end(), gap); });
        return gap;
    }

    iterator insert(const_iterator pos, std::initializer_list<T> values)
    {
        return insert(pos, values.begin(), values.end());
    }

    /// Constructs an element before `pos` from `args`, which may refer to elements of this vector.
    template <class... Args> iterator emplace(const_iterator pos, Args&&... args)
    {
        const int index = indexOf(pos);
        if (index == size_) {
            emplace_back(std::forward<Args>(args)...);
            return data() + index;
        }
        // Built first: the arguments may refer to elements that opening the gap moves.
        T value(std::forward<Args>(args)...);
        T* gap = static_cast<T*>(openGap(index, 1));
        fillGap(index, 1, [&] { ::new (static_cast<void*>(gap)) T(std::move(value)); });
        return gap;
    }

    /// Removes the element at `pos` and returns the position of the one that followed it.
    iterator erase(const_iterator pos)
    {
        assert(begin() <= pos && pos < end());
        return erase(pos, pos + 1);
    }

    /// Removes [first, last) and returns the position of the element that followed them.
    iterator erase(const_iterator first, const_iterator last)
    {
        const int index = indexOf(first);
        const int count = indexOf(last) - index;
        assert(count >= 0);
        if (count > 0) {
            std::destroy_n(data() + index, count);
            closeGap(index, count);
        }
        return data() + index;
    }

    /// Makes the count n: destroys the elements from n on, or appends value-initialised ones.
    /// @throws std::length_error for a negative n
    void resize(int n)
    {
        if (n < 0)
            throwNegativeCount();
        if (n <= size_) {
            truncate(n);
            return;
        }
        growFor(n);
        std::uninitialized_value_construct(data() + size_, data() + n);
        size_ = n;
    }

    /// Makes the count n, appending copies of `value` (which may be an element of this vector).
    /// @throws std::length_error for a negative n
    void resize(int n, const T& value)
    {
        if (n < 0)
            throwNegativeCount();
        if (n <= size_) {
            truncate(n);
            return;
        }
        if (n > capacity_) {
            const T copy(value); // NOLINT(performance-unnecessary-copy-initialization): growFor() may free `value`
            growFor(n);
            std::uninitialized_fill(data() + size_, data() + n, copy);
        } else {
            std::uninitialized_fill(data() + size_, data() + n, value);
        }
        size_ = n;
    }

    /// Makes the capacity at least n without changing the elements.
    void reserve(int n)
    {
        if (n > capacity_)
            reallocate(n);
    }

    /// Destroys every element; the storage stays.
    void clear() { truncate(0); }

    void swap(vector& other) noexcept { swapStorage(other); }
    friend void swap(vector& a, vector& b) noexcept { a.swap(b); }

    friend bool operator==(const vector& a, const vector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    int indexOf(const_iterator pos) const
    {
        assert(begin() <= pos && pos <= end());
        return static_cast<int>(pos - begin());
    }

    void truncate(int n)
    {
        std::destroy(data() + n, data() + size_);
        size_ = n;
    }

    template <class... Args> T& emplaceBackGrowing(Args&&... args)
    {
        // Built first: the arguments may refer to elements that growing moves.
        T value(std::forward<Args>(args)...);
        growFor(static_cast<std::int64_t>(size_) + 1);
        T* slot = data() + size_;
        ::new (static_cast<void*>(slot)) T(std::move(value));
        ++size_;
        return *slot;
    }

    template <class It> void append(It first, It last)
    {
        if constexpr (std::forward_iterator<It>) {
            const auto count = std::distance(first, last);
            growFor(size_ + static_cast<std::int64_t>(count));
            std::uninitialized_copy(first, last, data() + size_);
            size_ += static_cast<int>(count);
        } else {
            for (; first != last; ++first)
                emplace_back(*first);
        }
    }

    // Runs `construct`, which builds the elements of a gap that `openGap` made, and closes the gap if it throws.
    template <class Construct> void fillGap(int index, int count, Construct construct)
    {
        try {
            construct();
        } catch (...) {
            closeGap(index, count);
            throw;
        }
    }
};

} // namespace kp
