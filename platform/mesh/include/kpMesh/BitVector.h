#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace kpGeom {

class BitIterator;

/// A set of indices below a fixed size, as bits: the vertex and triangle selections of a mesh, visited marks.
///
/// Bit i lives in 32-bit word i / 32 at position i % 32, and the words may be read directly (`words`); the bits
/// of the last word from `size()` on are always clear. The vector keeps the number of its set bits as bits
/// change, so `count` costs nothing. Testing, setting and clearing one bit are inline; they require an index
/// below `size()`.
class KPGEOM_API BitVector {
public:
    using Word = std::uint32_t;
    static constexpr int bitsPerWord = 32;

    /// An empty vector of 0 bits.
    BitVector() = default;
    /// `size` bits, all set when `value` is true and clear otherwise.
    /// @throws std::invalid_argument if `size` is negative
    explicit BitVector(int size, bool value = false);

    /// The number of bits.
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The number of set bits.
    int count() const { return count_; }
    bool any() const { return count_ > 0; }

    /// Bit i. Setting and clearing keep `count` in step.
    bool test(int i) const
    {
        assert(0 <= i && i < size_);
        return (words_[i / bitsPerWord] >> (i % bitsPerWord)) & 1u;
    }
    bool operator[](int i) const { return test(i); }

    void setBit(int i)
    {
        assert(0 <= i && i < size_);
        Word& word = words_[i / bitsPerWord];
        const Word mask = Word(1) << (i % bitsPerWord);
        count_ += (word & mask) ? 0 : 1;
        word |= mask;
    }

    void clearBit(int i)
    {
        assert(0 <= i && i < size_);
        Word& word = words_[i / bitsPerWord];
        const Word mask = Word(1) << (i % bitsPerWord);
        count_ -= (word & mask) ? 1 : 0;
        word &= ~mask;
    }

    /// Sets bit i when `value` is true and clears it otherwise.
    void assignBit(int i, bool value)
    {
        if (value)
            setBit(i);
        else
            clearBit(i);
    }

    /// Sets the bits of the `n` listed indices, each below `size()`.
    void setBits(int n, const int* indices);

    /// Sets, or clears, every bit; the size stays. Linear in the words.
    void setAll();
    void clearAll();

    /// Makes the size `size`: the bits below the old size are kept, new bits are clear. Linear in the words.
    /// @throws std::invalid_argument if `size` is negative
    void resize(int size);

    /// Adds the set bits of `other`; the size grows to `other`'s when that is larger.
    BitVector& operator|=(const BitVector& other);
    /// Keeps the bits that are set in `other` too; the size stays, and bits from `other.size()` on are cleared.
    BitVector& operator&=(const BitVector& other);
    friend BitVector operator|(BitVector a, const BitVector& b) { return a |= b; }
    friend BitVector operator&(BitVector a, const BitVector& b) { return a &= b; }

    /// The words, (size() + 31) / 32 of them, bit i in word i / 32 at position i % 32.
    const Word* words() const { return words_.data(); }
    int numWords() const { return words_.size(); }

    /// The indices of the set bits, ascending, for range-for.
    class Indices {
    public:
        explicit Indices(const BitVector& bits) : bits_(&bits) { }
        inline BitIterator begin() const;
        std::default_sentinel_t end() const { return {}; }

    private:
        const BitVector* bits_;
    };
    Indices indices() const { return Indices(*this); }

    void swap(BitVector& other) noexcept
    {
        words_.swap(other.words_);
        std::swap(size_, other.size_);
        std::swap(count_, other.count_);
    }
    friend void swap(BitVector& a, BitVector& b) noexcept { a.swap(b); }

    /// Same size and the same set bits.
    friend bool operator==(const BitVector& a, const BitVector& b)
    {
        return a.size_ == b.size_ && a.count_ == b.count_ && a.words_ == b.words_;
    }

private:
    static int wordsFor(int size) { return (size + bitsPerWord - 1) / bitsPerWord; }
    void clearTail();
    void recount();

    kp::vector<Word> words_;
    int size_ = 0;
    int count_ = 0;
};

/// Walks the set bits of a `BitVector` in ascending order, a word at a time. The vector must not change while
/// the iterator is used.
///
///     for (BitIterator it(selection); it.valid(); ++it)
///         use(*it);
class BitIterator {
public:
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    /// An iterator that is not valid.
    BitIterator() = default;
    /// At the lowest set bit of `bits`, or not valid when none is set.
    explicit BitIterator(const BitVector& bits) : words_(bits.words()), numWords_(bits.numWords())
    {
        if (numWords_ > 0) {
            remaining_ = words_[0];
            advance();
        }
    }

    /// True while the iterator stands on a set bit.
    bool valid() const { return index_ >= 0; }
    /// The index of the current set bit; requires `valid()`.
    int operator*() const
    {
        assert(valid());
        return index_;
    }

    BitIterator& operator++()
    {
        assert(valid());
        remaining_ &= remaining_ - 1;
        advance();
        return *this;
    }
    BitIterator operator++(int)
    {
        BitIterator old = *this;
        ++*this;
        return old;
    }

    friend bool operator==(const BitIterator& a, const BitIterator& b) { return a.index_ == b.index_; }
    friend bool operator==(const BitIterator& it, std::default_sentinel_t) { return !it.valid(); }

private:
    // Moves to the lowest bit left in the current word, or on to the next word that has one.
    void advance()
    {
        while (remaining_ == 0) {
            if (++word_ >= numWords_) {
                index_ = -1;
                return;
            }
            remaining_ = words_[word_];
        }
        index_ = word_ * BitVector::bitsPerWord + std::countr_zero(remaining_);
    }

    const BitVector::Word* words_ = nullptr;
    int numWords_ = 0;
    int word_ = 0;
    BitVector::Word remaining_ = 0;
    int index_ = -1;
};

BitIterator BitVector::Indices::begin() const
{
    return BitIterator(*bits_);
}

} // namespace kpGeom
