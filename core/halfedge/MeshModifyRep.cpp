#include "MeshConvertRepImpl.h"

#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <cstdint>
#include <vector>

namespace kpGeom {

MeshModifyRep::ModifyImpl::ModifyImpl(CompactMesh& target, const BitVector& selectedTriangles,
    const BitVector& selectedVertices, const MeshAdjTris& adjacencyOfTarget)
    : ConvertImpl("MeshModifyRep", target, selectedTriangles, selectedVertices, adjacencyOfTarget), editMesh(&target)
{
}

MeshModifyRep::ModifyImpl::~ModifyImpl() = default;

TopoMesh& MeshModifyRep::ModifyImpl::extract()
{
    if (extracted)
        return topoMesh;
    kpOS::StopWatch watch;
    ConvertImpl::extract();
    // At first every vertex of the copy stands for its mesh vertex.
    liveVertexToIndex = vertexToIndex;
    findEditable();
    extractedEditable = editable;
    debugChannel().print("MeshModifyRep::extract: %f s\n", watch.stop());
    return topoMesh;
}

namespace {

/// Below this many vertices the editable ones are found on the calling thread alone.
constexpr int parallelVertices = 65536;

// The editable vertices of chunks of the index range, each chunk's in a list of its own, on the shared pool.
class EditableChunks final : public kpUtil::ThreadedChunkAlg {
public:
    EditableChunks(const BitVector& vertices, const BitVector& triangles, const MeshAdjTris& adjacency, int numChunks)
        : ThreadedChunkAlg(numChunks),
          vertices_(vertices),
          triangles_(triangles),
          adjacency_(adjacency),
          editable_(static_cast<std::size_t>(numChunks))
    {
    }

    void computeChunk(int chunk, int) override
    {
        kp::vector<int>& editable = editable_[static_cast<std::size_t>(chunk)];
        const int end = getBeginIndex(chunk + 1, numChunks(), vertices_.size());
        for (int i = getBeginIndex(chunk, numChunks(), vertices_.size()); i < end; ++i) {
            if (!vertices_.test(i))
                continue;
            bool inside = true;
            for (const int t : adjacency_.triangles(i))
                inside = inside && triangles_.test(t);
            if (inside)
                editable.push_back(i);
        }
    }

    const std::vector<kp::vector<int>>& editable() const { return editable_; }

private:
    const BitVector& vertices_;
    const BitVector& triangles_;
    const MeshAdjTris& adjacency_;
    std::vector<kp::vector<int>> editable_;
};

} // namespace

// A selected vertex is editable when every triangle around it is in the copy; one without any triangle is too.
void MeshModifyRep::ModifyImpl::findEditable()
{
    const int n = mesh->getNumVertices();
    editable = BitVector(n);
    const bool parallel = vertices.count() >= parallelVertices;
    EditableChunks chunks(vertices, triangles, *adjacency, parallel ? kpUtil::ThreadedChunkAlg::defaultNumChunks : 1);
    (parallel ? kpUtil::ThreadPool::get() : kpUtil::ThreadPool::getSingleThreadedPool()).run(chunks);
    for (const kp::vector<int>& indices : chunks.editable())
        editable.setBits(indices.size(), indices.data());
}

// Until the merge the map holds the copy's vertices, which were made one after the other, in creation order: the
// pair of a vertex of the copy sits at its creation order counted from the first, and is found without a search.
ArrayMap<TopoMeshVertex, int>::Pair* MeshModifyRep::ModifyImpl::findLive(TopoMeshVertex v)
{
    if (!liveVertexToIndex.empty() && v) {
        const std::uint32_t rank = v.id() - liveVertexToIndex[0].key.id();
        if (rank < static_cast<std::uint32_t>(liveVertexToIndex.size()) &&
            liveVertexToIndex[static_cast<int>(rank)].key == v) {
            auto& pair = liveVertexToIndex[static_cast<int>(rank)];
            return pair.value == liveVertexToIndex.defaultValue() ? liveVertexToIndex.end() : &pair;
        }
    }
    return liveVertexToIndex.find(v);
}

void MeshModifyRep::ModifyImpl::removeVertex(TopoMeshVertex v)
{
    if (merged)
        return;
    int index = -1;
    if (const auto found = findLive(v); found != liveVertexToIndex.end()) {
        index = found->value;
        found->value = liveVertexToIndex.defaultValue();
    } else if (const auto replacing = replacements.find(v); replacing != replacements.end()) {
        index = replacing->second;
        replacements.erase(replacing);
    } else {
        return;
    }
    editable.clearBit(index);
    vertexOf[index] = TopoMeshVertex();
}

void MeshModifyRep::ModifyImpl::replaceVertex(TopoMeshVertex original, TopoMeshVertex replacement)
{
    if (merged || !replacement || replacement == original)
        return;
    const auto found = findLive(original);
    if (found == liveVertexToIndex.end() || findLive(replacement) != liveVertexToIndex.end() ||
        replacements.find(replacement) != replacements.end())
        return;
    const int index = found->value;
    found->value = liveVertexToIndex.defaultValue();
    replacements.insert({replacement, index});
    if (vertexOf[index])
        vertexOf[index] = replacement;
}

MeshModifyRep::MeshModifyRep(
    CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency)
    : MeshConvertRep(std::make_unique<ModifyImpl>(mesh, triangles, vertices, adjacency))
{
}

MeshModifyRep::MeshModifyRep(CompactMesh& mesh, const MeshAdjTris& adjacency)
    : MeshModifyRep(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices(), adjacency)
{
}

MeshModifyRep::~MeshModifyRep() = default;

MeshModifyRep::ModifyImpl& MeshModifyRep::getModify() const
{
    return static_cast<ModifyImpl&>(getConvert());
}

void MeshModifyRep::removeVertex(TopoMeshVertex v)
{
    getModify().removeVertex(v);
}

void MeshModifyRep::replaceVertex(TopoMeshVertex original, TopoMeshVertex replacement)
{
    getModify().replaceVertex(original, replacement);
}

void MeshModifyRep::merge(Array<int>& indices, ArrayMap<TopoMeshVertex, int>* vertexMap)
{
    getModify().merge(&indices, vertexMap);
}

void MeshModifyRep::merge()
{
    getModify().merge(nullptr, nullptr);
}

} // namespace kpGeom
