#include <kpMesh/MeshAttributes.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

int floatCount(int components, int count)
{
    if (count < 0)
        throw std::invalid_argument("MeshAttributes: negative element count " + std::to_string(count));
    if (count > INT_MAX / components)
        throw std::length_error("MeshAttributes: " + std::to_string(count) + " elements of "
                                + std::to_string(components) + " floats do not fit one array");
    return count * components;
}

} // namespace

MeshAttributes::MeshAttributes(kpString::CString name, int components, int count) :
    name_(std::move(name)), components_(components)
{
    if (components < 1 || components > maxComponents)
        throw std::invalid_argument("MeshAttributes: channel \"" + name_.str() + "\" with "
                                    + std::to_string(components) + " components; 1 to 4 are allowed");
    resize(count);
    clearInvalidRange();
}

void MeshAttributes::resize(int n)
{
    const int floats = floatCount(components_, n);
    const int old = count_;
    values_.resize(floats);
    count_ = n;
    if (n > old)
        invalidateRange(old, n - old);
    else
        invalidateRange(0, 0);
}

void MeshAttributes::zero() { std::fill(values_.begin(), values_.end(), 0.0f); }

void MeshAttributes::invalidateRange(int first, int count)
{
    const int begin = std::clamp(first, 0, count_);
    const int end = std::clamp(count > 0 ? first + std::min(count, INT_MAX - std::max(first, 0)) : first, 0, count_);
    if (begin < end) {
        if (invalidBegin_ == invalidEnd_) {
            invalidBegin_ = begin;
            invalidEnd_ = end;
        } else {
            invalidBegin_ = std::min(invalidBegin_, begin);
            invalidEnd_ = std::max(invalidEnd_, end);
        }
    }
    // A shrink may have cut the recorded range.
    invalidEnd_ = std::min(invalidEnd_, count_);
    invalidBegin_ = std::min(invalidBegin_, invalidEnd_);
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
