#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/MeshTypes.h>
#include <kpString/CString.h>

#include <utility>

namespace kpGeom {

/// A named channel of 1 to 4 floats per element: one per vertex when a mesh owns it (positions, normals, texture
/// coordinates, colours and the caller's own data), or any count when it stands alone, as an image of values does.
///
/// Element i occupies floats i × components to i × components + components - 1 of `asFloat`. Pointers into the
/// values stay valid until the channel is resized. Copying a channel copies its values and flags.
class KPGEOM_API MeshAttributes {
public:
    static constexpr int maxComponents = 4;

    /// A channel of `count` elements, all zero.
    /// @throws std::invalid_argument unless 1 <= components <= 4 and count >= 0
    /// @throws std::length_error if the values would not fit an int count of floats
    MeshAttributes(kpString::CString name, int components, int count = 0);

    /// The channel's name, its floats per element (1 to `maxComponents`) and its element count.
    const kpString::CString& getName() const { return name_; }
    int getNumComponents() const { return components_; }
    int getNumElements() const { return count_; }

    /// All values, element after element; null when the channel has no element.
    float* asFloat() { return count_ > 0 ? values_.data() : nullptr; }
    const float* asFloat() const { return count_ > 0 ? values_.data() : nullptr; }
    /// The values as texture coordinates; null unless the channel has two components and an element.
    MeshUV* asMeshUV() { return components_ == 2 ? reinterpret_cast<MeshUV*>(asFloat()) : nullptr; }
    const MeshUV* asMeshUV() const { return components_ == 2 ? reinterpret_cast<const MeshUV*>(asFloat()) : nullptr; }
    /// The values as pairs of floats (`asFloat2()[i][1]` is the second value of element i); null unless the channel
    /// has two components and an element.
    float (*asFloat2())[2] { return components_ == 2 ? reinterpret_cast<float(*)[2]>(asFloat()) : nullptr; }
    const float (*asFloat2() const)[2]
    {
        return components_ == 2 ? reinterpret_cast<const float(*)[2]>(asFloat()) : nullptr;
    }

    /// The first value of element i.
    float* element(int i)
    {
        assert(i >= 0 && i < count_);
        return values_.data() + static_cast<std::ptrdiff_t>(i) * components_;
    }
    const float* element(int i) const
    {
        assert(i >= 0 && i < count_);
        return values_.data() + static_cast<std::ptrdiff_t>(i) * components_;
    }

    /// Makes the element count n: the first min(old count, n) elements keep their values, new ones are zero and
    /// become part of the invalid range. Linear in n.
    /// @throws std::invalid_argument for a negative n
    /// @throws std::length_error if the values would not fit an int count of floats
    void resize(int n);
    /// Makes room for n elements without changing the count, so that growing to n cannot fail.
    void reserve(int n);

    /// Whether the host must keep the values (true) or can derive them again (false); only recorded. Starts true.
    void setStorageRequired(bool required) { storageRequired_ = required; }
    bool needsStorage() const { return storageRequired_; }
    /// Whether the values were computed from the mesh (normals from its triangles, for example); only recorded.
    /// Starts false.
    void setComputed(bool computed) { computed_ = computed; }
    bool isComputed() const { return computed_; }

    /// Records that elements first to first + count - 1 have new values, for a host that copies changed values on
    /// (to a graphics buffer, for example). The invalid range grows to cover them and is clipped to the channel.
    void invalidateRange(int first, int count);
    /// The elements changed since the range was last cleared, as [begin, end); empty when begin == end.
    std::pair<int, int> getInvalidRange() const { return {invalidBegin_, invalidEnd_}; }
    void clearInvalidRange() { invalidBegin_ = invalidEnd_ = 0; }

    void swap(MeshAttributes& other) noexcept;

private:
    kpString::CString name_;
    int components_;
    int count_ = 0;
    kp::vector<float> values_;
    bool storageRequired_ = true;
    bool computed_ = false;
    int invalidBegin_ = 0;
    int invalidEnd_ = 0;
};

} // namespace kpGeom
