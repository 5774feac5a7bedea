#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The untyped container cores store raw bytes. What they know of an element type is one constant record of its
// operations, built at compile time by the rules below: creating a container allocates nothing to describe its
// elements. Raw data (any trivially copyable type) is copied and moved as one block of bytes and never destroyed;
// other types go through their constructors and destructors.

namespace kp {

/// The element operations of a `kp::vector` core, one constant record per element type (`vectorTypeUtil<T>`).
struct VectorTypeUtil {
    /// Copy-constructs n consecutive elements into raw storage. If a copy throws, the copies already made are
    /// destroyed. Null when the element type cannot be copied.
    void (*copyN)(void* destination, const void* source, int n);
    /// Destroys n consecutive elements. Null when destruction does nothing.
    void (*destroyN)(void* first, int n);
    /// Moves n elements from `source` into raw storage at `destination` (the two do not overlap) and ends the
    /// sources' lifetime. If it throws (only possible for a type whose move may throw, which is copied instead),
    /// the sources are intact and nothing is left at `destination`. Null when moving the bytes does it.
    void (*relocateN)(void* destination, void* source, int n);
    std::int64_t elementSize;
    std::int64_t elementAlignment;
};

/// The element operations of a node-based core (`kp::ListImpl`, `kp::RBTreeImpl`, `kp::HashTableImpl`): each
/// node is the core's link header followed, at `valueOffset`, by one value. One constant record per value type
/// and core kind (`nodeTypeUtil<Header, Value>`).
struct NodeTypeUtil {
    int nodeSize;
    int valueOffset;
    int nodeAlignment;
    /// Copy-constructs a value into raw storage. Null when the value type cannot be copied.
    void (*copyValue)(void* destination, const void* source);
    /// Destroys a value. Null when destruction does nothing.
    void (*destroyValue)(void* value);
};

namespace typeUtil {

/// Raw data is copied byte for byte and needs no destruction.
template <class T> inline constexpr bool isRawData = std::is_trivially_copyable_v<T>;

/// A move that may throw is replaced by a copy, so that a failed relocation leaves its source intact.
template <class T>
inline constexpr bool relocatesByMove = std::is_nothrow_move_constructible_v<T> || !std::is_copy_constructible_v<T>;

/// Storage for `bytes` bytes at the given alignment; released by `deallocate` with the same alignment.
inline void* allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        return ::operator new(bytes, std::align_val_t(alignment));
    return ::operator new(bytes);
}

/// Releases storage from `allocate`; null is allowed.
inline void deallocate(void* storage, std::size_t alignment) noexcept
{
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(storage, std::align_val_t(alignment));
    else
        ::operator delete(storage);
}

constexpr std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

template <class T> void copyN(void* destination, const void* source, int n)
{
    if constexpr (isRawData<T>) {
        if (n > 0) {
            // NOLINTNEXTLINE(bugprone-sizeof-expression): an element may be a pointer
            std::memcpy(destination, source, static_cast<std::size_t>(n) * sizeof(T));
        }
    } else {
        std::uninitialized_copy_n(static_cast<const T*>(source), n, static_cast<T*>(destination));
    }
}

template <class T> void destroyN(void* first, int n)
{
    std::destroy_n(static_cast<T*>(first), n);
}

template <class T> void relocateN(void* destination, void* source, int n)
{
    T* to = static_cast<T*>(destination);
    T* from = static_cast<T*>(source);
    if constexpr (relocatesByMove<T>) {
        for (int i = 0; i < n; ++i) {
            ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
            from[i].~T();
        }
    } else {
        std::uninitialized_copy_n(from, n, to);
        std::destroy_n(from, n);
    }
}

template <class T> void copyValue(void* destination, const void* source)
{
    ::new (destination) T(*static_cast<const T*>(source));
}

template <class T> void destroyValue(void* value)
{
    static_cast<T*>(value)->~T();
}

template <class T> constexpr VectorTypeUtil makeVectorTypeUtil()
{
    VectorTypeUtil record {};
    if constexpr (std::is_copy_constructible_v<T>)
        record.copyN = &copyN<T>;
    if constexpr (!std::is_trivially_destructible_v<T>)
        record.destroyN = &destroyN<T>;
    if constexpr (!isRawData<T>)
        record.relocateN = &relocateN<T>;
    record.elementSize = sizeof(T); // NOLINT(bugprone-sizeof-expression): an element may be a pointer
    record.elementAlignment = alignof(T);
    return record;
}

/// Where the value of a node lies: after the link header, at the value's alignment.
template <class Header, class Value> constexpr int valueOffset()
{
    return static_cast<int>(roundUp(sizeof(Header), alignof(Value)));
}

template <class Header, class Value> constexpr int nodeAlignment()
{
    return static_cast<int>(alignof(Header) > alignof(Value) ? alignof(Header) : alignof(Value));
}

template <class Header, class Value> constexpr int nodeSize()
{
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a value may be a pointer
    return static_cast<int>(roundUp(valueOffset<Header, Value>() + sizeof(Value), nodeAlignment<Header, Value>()));
}

template <class Header, class Value> constexpr NodeTypeUtil makeNodeTypeUtil()
{
    NodeTypeUtil record {};
    record.nodeSize = nodeSize<Header, Value>();
    record.valueOffset = valueOffset<Header, Value>();
    record.nodeAlignment = nodeAlignment<Header, Value>();
    if constexpr (std::is_copy_constructible_v<Value>)
        record.copyValue = &copyValue<Value>;
    if constexpr (!std::is_trivially_destructible_v<Value>)
        record.destroyValue = &destroyValue<Value>;
    return record;
}

/// The value stored in a node whose layout follows `nodeTypeUtil<Header, Value>`.
template <class Value, class Header> Value* valueOf(Header* node)
{
    return std::launder(reinterpret_cast<Value*>(reinterpret_cast<char*>(node) + valueOffset<Header, Value>()));
}

template <class Value, class Header> const Value* valueOf(const Header* node)
{
    return valueOf<Value>(const_cast<Header*>(node));
}

} // namespace typeUtil

/// The record of a vector of T.
template <class T> inline constexpr VectorTypeUtil vectorTypeUtil = typeUtil::makeVectorTypeUtil<T>();

/// The record of nodes with the link header `Header` holding a `Value`.
template <class Header, class Value>
inline constexpr NodeTypeUtil nodeTypeUtil = typeUtil::makeNodeTypeUtil<Header, Value>();

} // namespace kp
