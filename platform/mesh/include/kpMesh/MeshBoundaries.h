#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/MeshSequence.h>

#include <span>
#include <utility>

namespace kpGeom {

/// The boundary loops of a triangle mesh, one index sequence per loop: the vertices of a chain of edges that
/// only one triangle uses, in that triangle's winding, the first vertex not repeated at the end. Filled by the
/// boundary walk of the mesh core, which exchanges its loops into `sequence()`.
///
/// Loop k spans [getStart(k), getEnd(k)), getLength(k) vertices. Reading a loop is constant time once the
/// sequence's start table is built (on the first read, linear).
class KPGEOM_API MeshBoundaries : public kp::ReferenceCount {
public:
    /// No loops.
    MeshBoundaries() = default;
    /// Takes over `loops`.
    explicit MeshBoundaries(MeshSequence loops) : loops_(std::move(loops)) { }
    ~MeshBoundaries() override;

    /// The number of loops.
    int size() const { return loops_.size(); }
    bool empty() const { return loops_.empty(); }

    /// The number of vertices of loop k; requires 0 <= k < size().
    int getLength(int k) const { return loops_.length(k); }
    /// The first vertex of loop k; requires 0 <= k < size().
    const int* getStart(int k) const { return loops_.getStarts()[k]; }
    /// One past the last vertex of loop k; requires 0 <= k < size().
    const int* getEnd(int k) const { return getStart(k) + getLength(k); }
    /// The vertices of loop k, for range-for; requires 0 <= k < size().
    std::span<const int> operator[](int k) const { return loops_[k]; }

    /// The loops as a sequence, for reading, and for writing by the boundary walk.
    const MeshSequence& sequence() const { return loops_; }
    MeshSequence& sequence() { return loops_; }

    void swap(MeshBoundaries& other) { loops_.swap(other.loops_); }

private:
    MeshSequence loops_;
};

} // namespace kpGeom
