/*
 * Packs flags into 32-bit words, either a run of them sized at construction or a single one. The
 * first changes its counter together with its bits, so the number set is known without a scan.
 */
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace kpUtil {

/// A bit set of fixed size that keeps the number of its set bits.
class BitField {
public:
    BitField() = default;
    // Rounds up to whole words: 33 bits take (33 + 31) / 32 = 2 words.
    explicit BitField(int size) : words_(static_cast<std::size_t>((size + 31) / 32), 0u), size_(size) { }

    int size() const { return size_; }
    /// The number of set bits, kept as bits change.
    int count() const { return count_; }

    bool test(int i) const
    {
        assert(i >= 0 && i < size_);
        // Bit 37 is bit 5 of word 1.
        return (words_[static_cast<std::size_t>(i) / 32] >> (i % 32)) & 1u;
    }

    void set(int i)
    {
        // Only a change from 0 to 1 counts, so setting a bit twice leaves `count_` right.
        if (!test(i)) {
            words_[static_cast<std::size_t>(i) / 32] |= 1u << (i % 32);
            ++count_;
        }
    }

    void clear(int i)
    {
        if (test(i)) {
            words_[static_cast<std::size_t>(i) / 32] &= ~(1u << (i % 32));
            --count_;
        }
    }

    void clearAll()
    {
        for (auto& word : words_)
            word = 0u;
        count_ = 0;
    }

private:
    std::vector<std::uint32_t> words_;
    int size_ = 0;
    int count_ = 0;
};

/// One 32-bit word of flags.
class BitField32 {
public:
    BitField32() = default;
    explicit BitField32(std::uint32_t bits) : bits_(bits) { }

    // Requires `bit` in [0, 31], as do `set` and `clear`: a larger shift is undefined.
    bool test(int bit) const { return (bits_ >> bit) & 1u; }
    void set(int bit) { bits_ |= 1u << bit; }
    void clear(int bit) { bits_ &= ~(1u << bit); }
    void clearAll() { bits_ = 0u; }
    bool any() const { return bits_ != 0u; }
    std::uint32_t bits() const { return bits_; }
    void setBits(std::uint32_t bits) { bits_ = bits; }

    friend bool operator==(BitField32, BitField32) = default;

private:
    std::uint32_t bits_ = 0u;
};

} // namespace kpUtil
