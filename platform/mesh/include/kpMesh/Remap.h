#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>

#include <cassert>
#include <utility>

namespace kpGeom {

class ArrayOfSets;
class BitVector;

/// A map from an old numbering to a new one: entry i is the new index of old index i, or negative when i was
/// deleted. The domain is the number of old indices, the range the number of new ones; every entry is below the
/// range.
///
/// Shared through `kp::Reference` by the edits that renumber a mesh and the change notices they send.
class KPGEOM_API Remap : public kp::ReferenceCount {
public:
    /// The value of a deleted index.
    static constexpr int deleted = -1;

    /// An empty map: domain 0, range 0.
    Remap() = default;
    /// A map of `domain` entries, all deleted, into `range` new indices.
    /// @throws std::invalid_argument if `domain` or `range` is negative
    Remap(int domain, int range);
    ~Remap() override;

    /// The old count (the number of entries) and the new count (every entry lies below it).
    int domain() const { return entries_.size(); }
    int range() const { return range_; }

    /// The new index of old index i, negative when i was deleted; requires 0 <= i < domain().
    int operator()(int i) const { return entries_[i]; }

    /// Maps old index i to `value`, which is below the range (negative for deleted); requires 0 <= i < domain().
    void set(int i, int value)
    {
        assert(value < range_);
        entries_[i] = value;
    }

    /// Makes the map `domain` entries, all deleted, into `range` new indices. Linear.
    /// @throws std::invalid_argument if `domain` or `range` is negative
    void resize(int domain, int range);

    /// Changes the number of new indices without touching the entries, which must stay below it.
    /// @throws std::invalid_argument if `range` is negative
    void setRange(int range);

    /// Makes every old index map to itself; the range becomes the domain.
    void setSequential();

    /// Makes the map of a deletion: the domain is the size of `deletedBits`, every set bit is deleted, and the clear
    /// bits are numbered 0, 1, 2, ... in ascending order, so survivors keep their order; the range is the number
    /// of clear bits. Linear.
    void setDeleteMap(const BitVector& deletedBits);

    /// The entries, one per old index.
    const int* data() const { return entries_.data(); }

    /// Same domain, range and entries.
    friend bool operator==(const Remap& a, const Remap& b) { return a.range_ == b.range_ && a.entries_ == b.entries_; }

private:
    kp::vector<int> entries_;
    int range_ = 0;
};

/// The index maps of one mesh edit, as a change notice carries them: a vertex map and a triangle map, either of
/// which may be absent. A copy shares the maps.
class MeshRemap {
public:
    /// Neither map.
    MeshRemap() = default;
    /// The given maps, each of which may be null.
    MeshRemap(kp::Reference<const Remap> vertexMap, kp::Reference<const Remap> triangleMap)
        : vertexMap_(std::move(vertexMap)), triangleMap_(std::move(triangleMap))
    {
    }

    /// Copies of the given maps, either of which may be null: for maps that the caller owns, on the stack say.
    static MeshRemap copyOf(const Remap* vertexMap, const Remap* triangleMap)
    {
        return MeshRemap(vertexMap ? kp::Reference<const Remap>(new Remap(*vertexMap)) : nullptr,
            triangleMap ? kp::Reference<const Remap>(new Remap(*triangleMap)) : nullptr);
    }

    /// The map of the vertex indices, or null when the edit did not renumber vertices.
    const Remap* vertexMap() const { return vertexMap_.get(); }
    /// The map of the triangle indices, or null when the edit did not renumber triangles.
    const Remap* triangleMap() const { return triangleMap_.get(); }

private:
    kp::Reference<const Remap> vertexMap_;
    kp::Reference<const Remap> triangleMap_;
};

/// Inverts an index map into a table of sets: set k of `result` holds, in ascending order, the old indices that
/// `map` sends to k, for k from 0 to the largest new index. An empty map gives an empty table. Linear in the
/// domain.
///
/// @return false, leaving `result` unchanged, when the map has entries but all of them are deleted
KPGEOM_API bool invertRemap(const Remap& map, ArrayOfSets& result);

} // namespace kpGeom
