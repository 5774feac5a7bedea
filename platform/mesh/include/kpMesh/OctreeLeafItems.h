#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>

#include <span>

// The items listed per octree leaf, keyed by leaf index (`OctreeIterator::getLeafIndex`): set L lists the items
// that touch leaf L, an item being listed under every leaf it touches. The octree partitions of the mesh core fill
// them; reading a leaf's list is inline and costs nothing.

namespace kpGeom {

/// The triangles that touch each octree leaf, as triangle indices of the mesh.
class KPGEOM_API OctreeTris : public kp::ReferenceCount {
public:
    /// A table of no leaves.
    OctreeTris() = default;
    /// Takes over `sets`, one set per leaf, which must be well formed.
    explicit OctreeTris(ArrayOfSets sets);
    ~OctreeTris() override;

    int getNumLeaves() const { return sets_.numSets(); }
    /// The number of triangles of leaf `leaf`.
    int numTris(int leaf) const { return sets_.count(leaf); }
    /// The first of the `numTris(leaf)` triangles of leaf `leaf`.
    const int* firstTri(int leaf) const { return sets_.begin(leaf); }
    /// The triangles of leaf `leaf`, for range-for.
    std::span<const int> triangles(int leaf) const { return sets_[leaf]; }

    const ArrayOfSets& sets() const { return sets_; }

    void swap(OctreeTris& other) { sets_.swap(other.sets_); }

private:
    ArrayOfSets sets_;
};

/// The line segments that touch each octree leaf, as indices into the mesh's line array.
class KPGEOM_API OctreeLines : public kp::ReferenceCount {
public:
    /// A table of no leaves.
    OctreeLines() = default;
    /// Takes over `sets`, one set per leaf, which must be well formed.
    explicit OctreeLines(ArrayOfSets sets);
    ~OctreeLines() override;

    int getNumLeaves() const { return sets_.numSets(); }
    /// The number of lines of leaf `leaf`.
    int numLines(int leaf) const { return sets_.count(leaf); }
    /// The first of the `numLines(leaf)` lines of leaf `leaf`.
    const int* firstLine(int leaf) const { return sets_.begin(leaf); }
    /// The lines of leaf `leaf`, for range-for.
    std::span<const int> lines(int leaf) const { return sets_[leaf]; }

    const ArrayOfSets& sets() const { return sets_; }

    void swap(OctreeLines& other) { sets_.swap(other.sets_); }

private:
    ArrayOfSets sets_;
};

} // namespace kpGeom
