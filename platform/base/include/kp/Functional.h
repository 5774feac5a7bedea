#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

// The order, hash and equality of the kp containers' keys.

namespace kp {

/// K's own less-than: signed order for signed integers, address order for pointers, lexicographic for pairs.
template <class K> struct less {
    bool operator()(const K& a, const K& b) const { return a < b; }
};

/// Pointers are ordered by address, a total order even between unrelated objects.
template <class T> struct less<T*> {
    bool operator()(T* a, T* b) const { return std::less<T*>()(a, b); }
};

/// K's own equality.
template <class K> struct equal_to {
    bool operator()(const K& a, const K& b) const { return a == b; }
};

/// The hash of a key, before the hash containers mix it. An integer (or enumeration) hashes to its value as a
/// 64-bit integer, sign-extended for signed types (so -1 gives all 64 bits set). Other key types get a
/// specialisation from the header that defines them.
template <class K> struct hash {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>,
        "kp::hash<K> needs a specialisation, provided by the header that defines K");

    std::uint64_t operator()(K key) const
    {
        if constexpr (std::is_enum_v<K>)
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::underlying_type_t<K>>(key)));
        else
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(key));
    }
};

/// A pointer hashes to its address.
template <class T> struct hash<T*> {
    std::uint64_t operator()(T* pointer) const { return reinterpret_cast<std::uintptr_t>(pointer); }
};

} // namespace kp
