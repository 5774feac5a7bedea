/*
 * Stores a named channel of floats, a fixed number per element, in one flat array, and records
 * which elements are invalid as a single half-open range. Resizing and invalidating keep that
 * range within the element count; equal ends mean that it is empty.
 */
#include <kpMesh/MeshAttributes.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

int floatCount(int components, int count)
{
    if (count < 0)
        throw std::invalid_argument("MeshAttributes: negative element count " + std::to_string(count));
    // The constructor has checked that there is at least one component, so the division is
    // defined. With 4 components the limit is 536870911 elements.
    if (count > INT_MAX / components)
        throw std::length_error("MeshAttributes: " + std::to_string(count) + " elements of " +
            std::to_string(components) + " floats do not fit one array");
    return count * components;
}

} // namespace

MeshAttributes::MeshAttributes(kpString::CString name, int components, int count)
    : name_(std::move(name)), components_(components)
{
    if (components < 1 || components > maxComponents)
        throw std::invalid_argument("MeshAttributes: channel \"" + name_.str() + "\" with " +
            std::to_string(components) + " components; 1 to 4 are allowed");
    resize(count);
    // The resize has just recorded all the new elements as invalid; a new channel starts with none
    // recorded.
    clearInvalidRange();
}

void MeshAttributes::resize(int n)
{
    const int floats = floatCount(components_, n);
    const int old = count_;
    // Resized before the count changes, so that a failed allocation leaves the two in agreement.
    values_.resize(floats);
    count_ = n;
    // A shrink may cut the recorded range.
    invalidEnd_ = std::min(invalidEnd_, count_);
    // The end is cut first and the begin then held to it: a range from 5 to 9 becomes 5 to 7 at 7
    // elements, and the empty 3 to 3 at 3.
    invalidBegin_ = std::min(invalidBegin_, invalidEnd_);
    if (n > old)
        invalidateRange(old, n - old);
}

void MeshAttributes::reserve(int n)
{
    values_.reserve(floatCount(components_, n));
}

void MeshAttributes::invalidateRange(int first, int count)
{
    // Added in 64 bits, since first + count may exceed an int. The range is then clipped: first −2
    // with count 5 covers elements 0 to 2.
    const std::int64_t last = static_cast<std::int64_t>(first) + std::max(count, 0);
    const int begin = std::clamp(first, 0, count_);
    const int end = static_cast<int>(std::clamp<std::int64_t>(last, 0, count_));
    if (begin >= end)
        return;
    if (invalidBegin_ == invalidEnd_) {
        invalidBegin_ = begin;
        invalidEnd_ = end;
    } else {
        // One range has to cover both, gap included: 0 to 2 joined with 8 to 9 becomes 0 to 9.
        invalidBegin_ = std::min(invalidBegin_, begin);
        invalidEnd_ = std::max(invalidEnd_, end);
    }
}

void MeshAttributes::swap(MeshAttributes& other) noexcept
{
    std::swap(name_, other.name_);
    std::swap(components_, other.components_);
    std::swap(count_, other.count_);
    values_.swap(other.values_);
    std::swap(storageRequired_, other.storageRequired_);
    std::swap(computed_, other.computed_);
    std::swap(invalidBegin_, other.invalidBegin_);
    std::swap(invalidEnd_, other.invalidEnd_);
}

} // namespace kpGeom
