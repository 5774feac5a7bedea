/*
 * Packs one bit per index into words and keeps the number of set bits beside them. Operations on
 * whole words set that count directly or take it again from the words, which is right only while
 * the unused bits of the last word are clear.
 */
#include <kpMesh/BitVector.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void requireSize(int size, const char* operation)
{
    if (size < 0)
        throw std::invalid_argument(std::string(operation) + ": negative size");
}

} // namespace

BitVector::BitVector(int size, bool value)
{
    requireSize(size, "BitVector");
    words_.resize(wordsFor(size));
    size_ = size;
    if (value)
        setAll();
}

void BitVector::setBits(int n, const int* indices)
{
    for (int k = 0; k < n; ++k)
        setBit(indices[k]);
}

void BitVector::setAll()
{
    std::fill(words_.begin(), words_.end(), ~Word(0));
    clearTail();
    count_ = size_;
}

void BitVector::clearAll()
{
    std::fill(words_.begin(), words_.end(), Word(0));
    count_ = 0;
}

void BitVector::resize(int size)
{
    requireSize(size, "BitVector::resize");
    if (size == size_)
        return;
    const bool shrinking = size < size_;
    words_.resize(wordsFor(size));
    size_ = size;
    // Growing needs neither step: the bits past the old size were kept clear, so they read as 0
    // once they come into range.
    if (shrinking) {
        clearTail();
        recount();
    }
}

BitVector& BitVector::operator|=(const BitVector& other)
{
    if (other.size_ > size_)
        resize(other.size_);
    // After the resize above, the other vector has no more words than this one.
    for (int w = 0; w < other.numWords(); ++w)
        words_[w] |= other.words_[w];
    recount();
    return *this;
}

BitVector& BitVector::operator&=(const BitVector& other)
{
    const int common = std::min(numWords(), other.numWords());
    for (int w = 0; w < common; ++w)
        words_[w] &= other.words_[w];
    // Bits the other vector does not have count as 0, so the words beyond it are emptied; the size
    // stays.
    std::fill(words_.begin() + common, words_.end(), Word(0));
    recount();
    return *this;
}

// Keeps the invariant that the bits of the last word from size() on are clear.
void BitVector::clearTail()
{
    // A remainder of 0 means a full last word or no words at all, and then back() must not be
    // touched.
    const int used = size_ % bitsPerWord;
    if (used != 0)
        words_.back() &= (Word(1) << used) - 1;
}

void BitVector::recount()
{
    count_ = 0;
    for (const Word word : words_)
        count_ += std::popcount(word);
}

} // namespace kpGeom
