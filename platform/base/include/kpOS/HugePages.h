#pragma once

#include <kp/Export.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace kpOS {

/// The size of a huge page: the unit in which `HugePageMemory` is aligned and mapped.
inline constexpr std::size_t hugePageSize = std::size_t(2) << 20;

/// Memory for a large buffer that is filled soon after it is made, freed with the object.
///
/// The system hands out fresh memory a small page at a time, each on first touch: filling a buffer of 50 MB takes
/// some twelve thousand faults. On Linux this memory is a mapping of its own, aligned to a huge page and marked as
/// wanting huge pages, so that a fault maps a whole huge page instead. The mark goes with the mapping, not with the
/// heap: once the memory is freed, nothing else the process makes is of huge pages. Where the system declines the
/// mark, the mapping is ordinary memory. Elsewhere this is ordinary memory aligned to a huge page.
///
/// Worth it only for buffers of several huge pages, or for blocks of one huge page each: the span is a whole number
/// of huge pages. Its bytes are zero on Linux and unspecified elsewhere.
class KPGEOM_API HugePageMemory {
public:
    HugePageMemory() noexcept = default;
    /// @throws std::bad_alloc when the system has no such memory to give
    explicit HugePageMemory(std::size_t bytes);
    HugePageMemory(HugePageMemory&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), span_(std::exchange(other.span_, 0))
    {
    }
    HugePageMemory& operator=(HugePageMemory&& other) noexcept
    {
        HugePageMemory(std::move(other)).swap(*this);
        return *this;
    }
    HugePageMemory(const HugePageMemory&) = delete;
    HugePageMemory& operator=(const HugePageMemory&) = delete;
    ~HugePageMemory();

    void swap(HugePageMemory& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(span_, other.span_);
    }

    /// The memory, aligned to `hugePageSize`; null when empty.
    std::byte* data() const noexcept { return data_; }
    /// The bytes held: the size asked for, rounded up to a whole number of huge pages.
    std::size_t size() const noexcept { return span_; }

private:
    std::byte* data_ = nullptr;
    std::size_t span_ = 0;
};

/// An array of `n` elements left as they come, for scratch work such as a sort's: `HugePageMemory` when it spans
/// several huge pages, the ordinary heap when it is smaller, where freed memory is soon reused.
template <class T> class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        "elements are neither made nor destroyed");

public:
    /// The bytes from which an array takes huge pages.
    static constexpr std::size_t hugeFrom = 4 * hugePageSize;

    ScratchArray() noexcept = default;
    explicit ScratchArray(std::size_t n) : size_(n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (n > 0 && bytes / n != sizeof(T))
            throw std::bad_alloc();
        if (bytes >= hugeFrom) {
            huge_ = HugePageMemory(bytes);
            data_ = reinterpret_cast<T*>(huge_.data());
        } else if (n > 0) {
            data_ = static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        }
    }
    ScratchArray(ScratchArray&& other) noexcept
        : huge_(std::move(other.huge_)),
          data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0))
    {
    }
    ScratchArray& operator=(ScratchArray&& other) noexcept
    {
        ScratchArray moved(std::move(other));
        std::swap(huge_, moved.huge_);
        std::swap(data_, moved.data_);
        std::swap(size_, moved.size_);
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    ~ScratchArray()
    {
        if (data_ && !huge_.data())
            ::operator delete(data_, std::align_val_t(alignof(T)));
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    HugePageMemory huge_;
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace kpOS
