#pragma once

// The decimation driver shared by the fraction and the tolerance variants: iterations of flatness, an
// independent set of flat interior vertices, and batches of vertex removals through a half-edge copy.

#include <kp/Vector.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpLinear/Point.h>
#include <kpMesh/Array.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>
#include <kpUtil/Progress.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace kpGeom::reduce {

/// A triangle handed to `canRemove`: its corners in winding order.
using Triangle = std::array<kpLinear::Point, 3>;

/// The corners of the two triangles of an interior half-edge a → b: a, b, the third corner of its face and the
/// third of its twin's.
struct EdgeCorners {
    TopoMeshVertex a, b, c, d;
    friend bool operator==(const EdgeCorners&, const EdgeCorners&) = default;
};

/// Removes interior vertices of a mesh in iterations, flattest neighbourhoods first, until the variant has
/// enough. Each iteration measures every vertex's flatness (its distance from the plane fitted to it and its
/// neighbours), queues flat interior vertices of which no two are neighbours, and removes the queue in batches:
/// each batch through one half-edge copy of two rings of triangles around it, merged back when at least two
/// thirds of its vertices could go. A removed vertex's hole is closed by flipping its spokes away until three
/// are left, deleting it, and relaxing the new edges; a result with a triangle that has no area or turns back on
/// a neighbour is refused, the variant may refuse it too, and the vertex then stays, with all its values.
/// Boundary vertices never go.
///
/// Iterations end when the variant wants no more, when nothing is queued, when an iteration removes less than
/// 1% of the vertices, or when the progress is cancelled; what was merged by then stays.
class MeshReduceBase {
public:
    explicit MeshReduceBase(CompactMesh& mesh);
    MeshReduceBase(const MeshReduceBase&) = delete;
    MeshReduceBase& operator=(const MeshReduceBase&) = delete;
    virtual ~MeshReduceBase();

    /// Runs the iterations. Prints "MeshReduce: reduced from %d vertices to %d vertices: %f s" at the end.
    void reduce(kpUtil::Progress& progress);

    /// Appends the positions of the removed vertices, in removal order, after what `out` holds.
    void appendRemovedPoints(kp::vector<kpLinear::Point>& out) const;

    /// The iterations that queued at least one vertex.
    int iterations() const { return iteration_; }

protected:
    /// After each removal; false ends the removals of the current attempt.
    virtual bool progressTick() { return true; }
    virtual void beginIteration(int iteration, int queued, kpUtil::Progress& progress);
    virtual void endIteration() { }
    virtual void beginBatch(int batchSize, int queued);
    virtual void endBatch() { }
    /// Whether a mesh of `vertexCount` vertices should lose more.
    virtual bool wantMore(int vertexCount) = 0;
    /// Whether `vertex` may be replaced by `triangles`, the faces around its closed hole.
    virtual bool canRemove(int vertex, const kp::vector<Triangle>& triangles);
    /// Whether `vertex`, an interior vertex of a closed fan, may be queued. Asked of every such vertex once per
    /// iteration, from the shared pool's threads: it must only read.
    virtual bool isCandidate(int vertex);
    /// Just before a batch is merged.
    virtual void saveTriangles() { }
    /// Just after a batch is merged, with the index of every vertex before the merge after it (negative: gone).
    virtual void prepare(const Array<int>& vertexRemap);

    CompactMesh& mesh() { return *mesh_; }
    MeshCache& cache() { return cache_; }
    int initialVertices() const { return initialVertices_; }
    double flatness(int vertex) const { return flatness_[static_cast<std::size_t>(vertex)]; }
    const std::deque<kpLinear::Point>& removedPoints() const { return removed_; }

private:
    void computeFlatness();
    /// Fills `queue` with the flattest candidates, no two of them neighbours.
    void queueCandidates(std::deque<int>& queue);
    /// Removes the queue batch by batch; returns the vertices removed and merged.
    int removeQueue(std::deque<int>& queue, kpUtil::Progress& progress);
    int removeBatch(const BitVector& batch, Array<int>& vertexRemap);
    void selectBatchRegion(const BitVector& work, BitVector& triangles, BitVector& vertices);
    /// Removes the vertices of `work` from `topo`, the copy of the vertices `copied`.
    int removeMarkedVertices(BitVector& work, TopoMesh& topo, const BitVector& copied);
    /// Notes the index of each vertex of `topo`, the copy of the vertices `copied`, and forgets every fan.
    void indexCopiedVertices(const TopoMesh& topo, const BitVector& copied);
    /// Whether `w`, a neighbour of a vertex to remove, had triangles outside the one fan of it that the copy
    /// walks (a second fan, or triangles the copy left out) when the copy was extracted.
    bool isSplitNeighbour(TopoMeshVertex w);
    bool tryRemoveVertex(TopoMesh& topo, TopoMeshVertex v, int index);
    bool checkRemoval(TopoMeshFace face, int index, const kp::vector<TopoMeshEdge>& spokeFlips);

    CompactMesh* mesh_;
    SimpleMeshCache cache_;
    int initialVertices_;
    std::vector<double> flatness_;
    std::deque<kpLinear::Point> removed_;
    int iteration_ = 0;
    std::unique_ptr<MeshModifyRep> rep_;
    /// The triangle counts around the vertices of the mesh that the current attempt was extracted from.
    kp::Reference<const MeshAdjTris> attemptAdjTris_;
    /// For the vertices of the attempt's copy, by creation order: the index of each, and whether its fan held
    /// all its triangles.
    enum class NeighbourFan : std::uint8_t { unknown, whole, split };
    std::vector<int> copiedIndex_;
    std::vector<NeighbourFan> neighbourFans_;
    std::uint32_t firstCopied_ = 0;
    /// Room for each removal's flips, hole faces and triangles, kept so that a removal allocates nothing.
    kp::vector<TopoMeshEdge> spokeFlips_;
    kp::vector<TopoMeshEdge> relaxFlips_;
    /// The neighbours of the vertex being removed, and the twins of its hole's rim, in fan order.
    kp::vector<TopoMeshVertex> neighbours_;
    kp::vector<TopoMeshEdge> rimTwins_;
    /// For each of the removal's new edges, the corners with which the relaxation last refused to flip it.
    kp::vector<EdgeCorners> refusedCorners_;
    kp::vector<TopoMeshFace> holeFaces_;
    kp::vector<Triangle> holeTriangles_;
    kp::vector<kpLinear::Vector> holeAreas_;
    kp::vector<double> holeAreaLengths_;
    /// Set when `progressTick` ended an attempt early.
    bool stopped_ = false;
};

} // namespace kpGeom::reduce
