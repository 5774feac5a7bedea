/*
 * Fills one table with bit-reversed indices and another with digit-scrambled radical inverses in
 * base 3, 5 or 7, each calculate checking its arguments before it touches the stored entries.
 */
#include <kpGeom/kernel/HammersleySequence.h>

#include <array>
#include <span>
#include <stdexcept>

namespace kpGeom {

namespace {

// Scrambling the digits keeps the sequence stratified (each digit position still takes every value) while
// breaking the correlation between the sequences of different bases.
constexpr std::array<int, 3> base3Digits = {0, 1, 2};
// Digit 0 must map to 0, because the summing loop stops after the highest nonzero digit and leaves
// out the zeros beyond it.
constexpr std::array<int, 5> base5Digits = {0, 3, 2, 1, 4};
constexpr std::array<int, 7> base7Digits = {0, 2, 5, 3, 1, 4, 6};

// An empty span marks an unsupported base; the others view static tables, so they never dangle.
std::span<const int> digitPermutation(int base)
{
    switch (base) {
    case 3:
        return base3Digits;
    case 5:
        return base5Digits;
    case 7:
        return base7Digits;
    default:
        return {};
    }
}

// With 3 bits, 3 (011) becomes 6 (110); with 0 bits the result is 0.
int reverseLowBits(int i, int bits)
{
    int reversed = 0;
    for (int bit = 0; bit < bits; ++bit)
        reversed |= ((i >> bit) & 1) << (bits - 1 - bit);
    return reversed;
}

// The table's length is the base. In base 5, i = 7 has digits 2 then 1, mapped to 2 and 3, giving
// 2/5 + 3/25 = 0.52.
double scrambledRadicalInverse(int i, std::span<const int> digits)
{
    const int base = static_cast<int>(digits.size());
    double value = 0;
    double weight = 1.0 / base;
    for (int k = i; k != 0; k /= base) {
        value += digits[k % base] * weight;
        weight /= base;
    }
    return value;
}

} // namespace

void HammersleyPermutation2::calculate(int m)
{
    if (m < 0 || m > maxBits)
        throw std::invalid_argument("HammersleyPermutation2::calculate: m must lie in 0 .. 15");
    const int n = 1 << m;
    entries_.resize(n);
    for (int i = 0; i < n; ++i)
        entries_[i] = reverseLowBits(i, m);
}

void ScrambledHammersleySequence::calculate(int base, int count)
{
    const std::span<const int> digits = digitPermutation(base);
    if (digits.empty())
        throw std::invalid_argument("ScrambledHammersleySequence::calculate: base must be 3, 5 or 7");
    if (count < 0)
        throw std::invalid_argument("ScrambledHammersleySequence::calculate: count must not be negative");
    base_ = base;
    entries_.resize(count);
    for (int i = 0; i < count; ++i)
        entries_[i] = static_cast<float>(scrambledRadicalInverse(i, digits));
}

} // namespace kpGeom
