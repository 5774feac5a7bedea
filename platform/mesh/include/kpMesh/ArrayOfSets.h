#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/Array.h>

#include <cassert>
#include <cstddef>
#include <span>
#include <utility>

namespace kpGeom {

/// A table of int sets in two flat arrays: the set starts (for each set the index of its first element) and
/// the elements, set after set. Set s holds the elements from its start up to the start of set s + 1; the last
/// set ends at the element count.
///
/// Builders that know the sizes construct the table with (set count, element count) and write both arrays
/// directly through `starts()` and `elements()`; others hand pairs to `assignFromPairs`. Reading a set is
/// inline and costs nothing.
class KPGEOM_API ArrayOfSets {
public:
    /// A table of no sets.
    ArrayOfSets() = default;
    /// `numSets` sets over `numElements` elements, starts and elements 0, for the caller to write.
    /// @throws std::invalid_argument if a count is negative
    ArrayOfSets(int numSets, int numElements);

    /// The number of sets, and of elements over all sets.
    int numSets() const { return starts_.size() > 0 ? starts_.size() - 1 : 0; }
    int numElements() const { return elements_.size(); }

    /// The number of elements of set s; requires 0 <= s < numSets().
    int count(int s) const
    {
        assert(0 <= s && s < numSets());
        return starts_[s + 1] - starts_[s];
    }
    /// The first element of set s, followed by the others; requires 0 <= s < numSets().
    const int* begin(int s) const
    {
        assert(0 <= s && s < numSets());
        return elements_.data() + starts_[s];
    }
    /// The elements of set s in their stored order; requires 0 <= s < numSets().
    std::span<const int> operator[](int s) const { return {begin(s), static_cast<std::size_t>(count(s))}; }

    /// The starts, one per set, for a builder to write; the end of the last set stays the element count.
    int* starts() { return starts_.data(); }
    const int* starts() const { return starts_.data(); }
    /// The elements, all sets one after another, for a builder to write.
    int* elements() { return elements_.data(); }
    const int* elements() const { return elements_.data(); }

    /// True when the starts ascend (not strictly) from 0 and stay within the elements: what a builder must
    /// leave. Linear in the set count.
    bool wellFormed() const;

    /// Replaces the table by `numSets` sets filled from `numPairs` (set, element) pairs, given as 2 × numPairs
    /// ints. Each set holds its elements in the order of their pairs. `pairs` may point into this table. Linear.
    /// @throws std::invalid_argument if a count is negative or a set index lies outside [0, numSets), before
    ///         anything is changed
    void assignFromPairs(int numSets, int numPairs, const int* pairs);

    /// Replaces the table by the inverse of `sets`, with `numSets` sets: set e holds, in ascending order, the
    /// sets of `sets` that list e (a set that lists e twice appears twice). `sets` may be this table. Linear.
    /// @throws std::invalid_argument if `numSets` is negative or an element of `sets` lies outside
    ///         [0, numSets), before anything is changed
    void assignInverse(const ArrayOfSets& sets, int numSets);

    void swap(ArrayOfSets& other)
    {
        starts_.swap(other.starts_);
        elements_.swap(other.elements_);
    }
    friend void swap(ArrayOfSets& a, ArrayOfSets& b) { a.swap(b); }

private:
    // numSets + 1 entries once there is a set; the last is the element count.
    Array<int> starts_;
    Array<int> elements_;
};

/// The same sets with the same elements in the same order.
KPGEOM_API bool operator==(const ArrayOfSets& a, const ArrayOfSets& b);

/// The triangles around each vertex of a triangle mesh: set v lists the triangles that have v as a corner, in
/// ascending triangle index, once per such corner. Filled by the adjacency builder of the mesh core.
class KPGEOM_API MeshAdjTris : public kp::ReferenceCount {
public:
    /// A table of no vertices.
    MeshAdjTris() = default;
    /// Takes over `sets`, one set per vertex, which must be well formed.
    explicit MeshAdjTris(ArrayOfSets sets);
    ~MeshAdjTris() override;

    int numVertices() const { return sets_.numSets(); }
    /// The number of triangles around vertex v.
    int numTris(int v) const { return sets_.count(v); }
    /// The first of the `numTris(v)` triangles around vertex v.
    const int* triIndices(int v) const { return sets_.begin(v); }
    /// The triangles around vertex v, for range-for.
    std::span<const int> triangles(int v) const { return sets_[v]; }

    const ArrayOfSets& sets() const { return sets_; }

    void swap(MeshAdjTris& other) { sets_.swap(other.sets_); }

private:
    ArrayOfSets sets_;
};

/// The triangles next to each triangle: set t lists, for the edges (corner 0, 1), (1, 2), (2, 0) of t in this
/// order, the other triangles that have the same two vertices as an edge, in either direction, in ascending
/// index within each edge. Filled by the adjacency builder of the mesh core.
class KPGEOM_API MeshTriAdjTris : public kp::ReferenceCount {
public:
    /// A table of no triangles.
    MeshTriAdjTris() = default;
    /// Takes over `sets`, one set per triangle, which must be well formed.
    explicit MeshTriAdjTris(ArrayOfSets sets);
    ~MeshTriAdjTris() override;

    int numTriangles() const { return sets_.numSets(); }
    /// The number of neighbours of triangle t, counted once per shared edge.
    int numTris(int t) const { return sets_.count(t); }
    /// The first of the `numTris(t)` neighbours of triangle t.
    const int* triIndices(int t) const { return sets_.begin(t); }
    /// The neighbours of triangle t, for range-for.
    std::span<const int> triangles(int t) const { return sets_[t]; }

    const ArrayOfSets& sets() const { return sets_; }

    void swap(MeshTriAdjTris& other) { sets_.swap(other.sets_); }

private:
    ArrayOfSets sets_;
};

/// The neighbouring vertices of each vertex: the distinct other vertices that share a triangle with it, in
/// the order the adjacency builder of the mesh core found them.
///
/// Kept as one record per vertex in a flat table: the neighbour count, then the neighbours. Start v is the
/// position of vertex v's record, so reading a count or a neighbour list costs nothing.
class KPGEOM_API MeshAdjVertices : public kp::ReferenceCount {
public:
    /// A table of no vertices.
    MeshAdjVertices() = default;
    /// Takes over the record table and the start of each vertex's record in it.
    /// @throws std::invalid_argument if `starts` does not hold `numVertices` starts of records that lie inside
    ///         `records`, or a count is negative or above `maxNeighbours`, before anything is taken
    MeshAdjVertices(int numVertices, int maxNeighbours, Array<int> starts, Array<int> records);
    ~MeshAdjVertices() override;

    int numVertices() const { return starts_.size(); }
    /// The largest neighbour count of any vertex (at least it).
    int maxNeighbours() const { return maxNeighbours_; }
    /// The number of neighbours of vertex v: the count word of its record.
    int numNeighbours(int v) const { return records_[starts_[v]]; }
    /// The first of the `numNeighbours(v)` neighbours of vertex v.
    const int* neighbourIndices(int v) const { return records_.data() + starts_[v] + 1; }
    /// The neighbours of vertex v, for range-for.
    std::span<const int> neighbours(int v) const
    {
        return {neighbourIndices(v), static_cast<std::size_t>(numNeighbours(v))};
    }

    const Array<int>& starts() const { return starts_; }
    const Array<int>& records() const { return records_; }

    void swap(MeshAdjVertices& other)
    {
        std::swap(maxNeighbours_, other.maxNeighbours_);
        starts_.swap(other.starts_);
        records_.swap(other.records_);
    }

private:
    int maxNeighbours_ = 0;
    Array<int> starts_;
    Array<int> records_;
};

} // namespace kpGeom
