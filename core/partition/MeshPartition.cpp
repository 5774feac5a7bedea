#include <kpGeom/core/MeshPartition.h>

#include "edit/SubsetExtraction.h"

#include <kpGeom/core/Adjacency.h>
#include <kpMesh/Array.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

/// The flood state of a partition. The subset being built keeps its vertices in one list that is also its
/// breadth-first queue: a vertex enters both when a taken triangle first touches it, and the queue head walks
/// the list.
class MeshPartitionImpl : public kp::ImplBase {
public:
    MeshPartitionImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris, int size)
        : size_(size),
          budget_(size > 3 ? size - 3 : 0),
          numTriangles_(mesh.getNumTriangles()),
          triangles_(mesh.getTriangles()),
          adjTris_(adjTris),
          vertices_(mesh.getNumVertices()),
          triangleList_(numTriangles_),
          taken_(numTriangles_),
          inSubset_(mesh.getNumVertices()),
          remaining_(numTriangles_)
    {
    }

    kp::Reference<MeshSubset> nextSubMesh()
    {
        if (remaining_ == 0)
            return nullptr;
        while (numSubsetVertices_ < budget_) {
            const int triangle = pickTriangle();
            if (triangle < 0)
                break;
            addTriangle(triangle);
        }
        if (numSubsetVertices_ == 0)
            return nullptr;
        kp::Reference<MeshSubset> subset(
            new MeshSubset(numSubsetVertices_, vertices_.data(), numSubsetTriangles_, triangleList_.data()));
        startNextSubset();
        return subset;
    }

    int remaining() const { return remaining_; }
    int size() const { return size_; }

private:
    /// The first free triangle around the oldest queued vertex that still has one; else the lowest free
    /// triangle of the mesh; -1 when none is left.
    int pickTriangle()
    {
        while (queueHead_ < numSubsetVertices_) {
            // The triangles around the head before the cursor are taken, and taken triangles stay taken, so the
            // search resumes where it stopped: a vertex of high valence is scanned once, not once per triangle.
            const auto around = adjTris_.triangles(vertices_[queueHead_]);
            for (; headCursor_ < static_cast<int>(around.size()); ++headCursor_)
                if (!taken_.test(around[headCursor_]))
                    return around[headCursor_];
            ++queueHead_;
            headCursor_ = 0;
        }
        while (seed_ < numTriangles_ && taken_.test(seed_))
            ++seed_;
        return seed_ < numTriangles_ ? seed_ : -1;
    }

    void addTriangle(int triangle)
    {
        taken_.setBit(triangle);
        --remaining_;
        triangleList_[numSubsetTriangles_++] = triangle;
        for (int v : triangles_[triangle].v)
            if (!inSubset_.test(v)) {
                inSubset_.setBit(v);
                vertices_[numSubsetVertices_++] = v;
            }
    }

    void startNextSubset()
    {
        // Only the subset's own bits are set, so clearing them costs the subset, not the mesh.
        for (int i = 0; i < numSubsetVertices_; ++i)
            inSubset_.clearBit(vertices_[i]);
        numSubsetVertices_ = 0;
        numSubsetTriangles_ = 0;
        queueHead_ = 0;
        headCursor_ = 0;
    }

    const int size_;
    // Vertices that a subset reaches before it stops: at most two more follow with the last triangle.
    const int budget_;
    const int numTriangles_;
    const MeshTriangle* triangles_;
    const MeshAdjTris& adjTris_;
    // The lowest triangle that may still be free.
    int seed_ = 0;
    int numSubsetVertices_ = 0;
    int numSubsetTriangles_ = 0;
    // The subset's vertices in the order of first touch, which is also its queue.
    Array<int> vertices_;
    Array<int> triangleList_;
    int queueHead_ = 0;
    // The next triangle to look at around the vertex at the queue head.
    int headCursor_ = 0;
    BitVector taken_;
    BitVector inSubset_;
    int remaining_;
};

MeshPartition::MeshPartition(const CompactMesh& mesh, const MeshAdjTris& adjTris, int size)
{
    if (adjTris.numVertices() != mesh.getNumVertices() ||
        adjTris.sets().numElements() != 3 * static_cast<long long>(mesh.getNumTriangles()))
        throw std::invalid_argument("MeshPartition: the adjacency table (" + std::to_string(adjTris.numVertices()) +
            " vertices, " + std::to_string(adjTris.sets().numElements()) + " corners) does not describe the mesh (" +
            std::to_string(mesh.getNumVertices()) + " vertices, " + std::to_string(mesh.getNumTriangles()) +
            " triangles)");
    impl_.reset(new MeshPartitionImpl(mesh, adjTris, size));
}

MeshPartition::MeshPartition(const MeshPartition& other) = default;

MeshPartition::~MeshPartition() = default;

kp::Reference<MeshSubset> MeshPartition::nextSubMesh()
{
    return impl_->nextSubMesh();
}

kp::list<kp::Reference<MeshSubset>> MeshPartition::partition()
{
    kpOS::StopWatch watch;
    kp::list<kp::Reference<MeshSubset>> subsets;
    while (impl_->remaining() > 0) {
        kp::Reference<MeshSubset> subset = impl_->nextSubMesh();
        if (!subset)
            break;
        subsets.push_back(std::move(subset));
    }
    debugChannel().print(
        "MeshPartition: computed %d subsets of size %d in %f s\n", subsets.size(), impl_->size(), watch.stop());
    return subsets;
}

void meshSplit(const CompactMesh& mesh, int size, kp::vector<CompactMesh*>& pieces)
{
    pieces.clear();
    kpOS::StopWatch watch;
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    const kp::list<kp::Reference<MeshSubset>> subsets = MeshPartition(mesh, adjTris, size).partition();
    if (subsets.size() == 1)
        return;

    // Held until all are made, so that a failure part-way leaks nothing.
    kp::vector<std::unique_ptr<CompactMesh>> made;
    made.reserve(subsets.size());
    // One table for all pieces: each extraction enters its own vertices and takes them out again.
    kp::vector<int> numbers(mesh.getNumVertices(), -1);
    for (const auto& subset : subsets) {
        made.push_back(std::make_unique<CompactMesh>());
        meshExtract(*made.back(), mesh, *subset, numbers);
    }
    pieces.reserve(made.size());
    for (auto& piece : made)
        pieces.push_back(piece.release());
    debugChannel().print("meshSplit: %f s\n", watch.stop());
}

} // namespace kpGeom
