#include "FaceFan.h"
#include "MeshConvertRepImpl.h"
#include "VertexNumbering.h"
#include "edit/SelectionDeletion.h"

#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace kpGeom {

// The merge appends the copy to the mesh, then deletes the copied part. Appended first are the vertices of the
// copy that have no old index to keep, in its vertex-list order, and the copy's faces, in face-list order; the
// deletion then removes the copied triangles and the old slots of the editable vertices, so everything keeps its
// relative order.

void MeshModifyRep::ModifyImpl::merge(Array<int>* indices, ArrayMap<TopoMeshVertex, int>* vertexMap)
{
    checkMergeable();
    kpOS::StopWatch watch;
    const int oldVertices = editMesh->getNumVertices();
    VertexNumbering number(topoMesh);
    const kp::vector<int> sources = numberAppendedVertices(number);
    appendVertices(sources);
    appendTriangles(number);
    followSurvivors(sources, oldVertices);
    merged = true;
    const kp::Reference<Remap> deletion = deleteCopiedPart();

    if (indices) {
        indices->setSize(deletion->domain());
        for (int i = 0; i < deletion->domain(); ++i)
            (*indices)[i] = std::max((*deletion)(i), Remap::deleted);
        // An editable vertex that survived was deleted from its old slot and lives on in its appended one.
        for (int k = 0; k < sources.size(); ++k)
            if (sources[k] >= 0)
                (*indices)[sources[k]] = (*indices)[oldVertices + k];
        if (vertexMap) {
            *vertexMap = liveVertexToIndex;
            for (auto& pair : *vertexMap)
                pair.value = (*indices)[pair.value];
        }
    }
    debugChannel().print("MeshModifyRep::merge(): %f s\n", watch.stop());
}

void MeshModifyRep::ModifyImpl::checkMergeable() const
{
    if (!extracted)
        throw std::logic_error("MeshModifyRep::merge: nothing has been extracted");
    if (merged)
        throw std::logic_error("MeshModifyRep::merge: the copy has been merged already");
    if (editMesh->getNumVertices() != vertices.size() || editMesh->getNumTriangles() != triangles.size())
        throw std::invalid_argument("MeshModifyRep::merge: the mesh has changed since the object was made");
}

namespace {

using VertexPair = ArrayMap<TopoMeshVertex, int>::Pair;

// Adds `pairs` to the sorted map `map`, which stays sorted. The new pairs are sorted by themselves and merged in:
// linear in the map, where sorting it all again compares its keys, each a look into a vertex record, n log n
// times.
void mergeInto(ArrayMap<TopoMeshVertex, int>& map, kp::vector<VertexPair>& pairs)
{
    // Nothing to add leaves the map as sorted as it was, without a pass over its keys to tell so.
    if (pairs.empty())
        return;
    const auto byKey = [](const VertexPair& a, const VertexPair& b) { return a.key < b.key; };
    if (!std::is_sorted(pairs.begin(), pairs.end(), byKey))
        std::sort(pairs.begin(), pairs.end(), byKey);
    if (map.empty() || map[map.size() - 1].key < pairs[0].key) {
        map.append(pairs.data(), pairs.size());
    } else {
        kp::vector<VertexPair> merged(map.size() + pairs.size());
        std::merge(map.begin(), map.end(), pairs.begin(), pairs.end(), merged.begin(), byKey);
        ArrayMap<TopoMeshVertex, int> mergedMap(map.defaultValue());
        mergedMap.append(merged.data(), merged.size());
        map.swap(mergedMap);
    }
    map.sort();
}

} // namespace

// Numbers every vertex of the copy: one that still stands for a rim vertex keeps its index, and the others get the
// next indices after the mesh's vertices, in vertex-list order. Returns for each of those the mesh vertex it stands
// for: -1 for a vertex made by the edit.
kp::vector<int> MeshModifyRep::ModifyImpl::numberAppendedVertices(VertexNumbering& number)
{
    // The map is sorted, and only its values changed since.
    assert(liveVertexToIndex.isSorted());
    kp::vector<VertexPair> replacing;
    replacing.reserve(static_cast<int>(replacements.size()));
    for (const auto& [v, index] : replacements)
        replacing.push_back(VertexPair {v, index});
    replacements.clear();
    mergeInto(liveVertexToIndex, replacing);
    for (const auto& [v, index] : liveVertexToIndex)
        if (index >= 0 && v.alive())
            number.set(v, index);
    // The edit may have changed everything about an editable vertex, so it moves like a new one; only the rim
    // keeps its place, where triangles outside the copy hold on to it.
    for (auto& pair : liveVertexToIndex)
        if (pair.value >= 0 && editable.test(pair.value))
            pair.value = liveVertexToIndex.defaultValue();
    for (const int index : editable.indices())
        vertexOf[index] = TopoMeshVertex();
    liveVertexToIndex.compact();

    kp::vector<VertexPair> appended;
    kp::vector<int> sources;
    const int first = editMesh->getNumVertices();
    for (const TopoMeshVertex v : topoMesh.vertices()) {
        const int index = number(v);
        if (index >= 0 && !editable.test(index))
            continue;
        number.set(v, first + appended.size());
        appended.push_back(VertexPair {v, first + appended.size()});
        sources.push_back(index);
    }
    mergeInto(liveVertexToIndex, appended);
    return sources;
}

// New vertices start as zero in every channel; a survivor takes all of its old vertex's values. Then every vertex
// of the copy gets its position, the rim's included, so that an edit may move those too.
void MeshModifyRep::ModifyImpl::appendVertices(const kp::vector<int>& sources)
{
    const int first = editMesh->getNumVertices();
    editMesh->resizeVertexArray(first + sources.size());
    for (int k = 0; k < sources.size(); ++k)
        if (sources[k] >= 0)
            copyVertex(*editMesh, sources[k], first + k);
    MeshVertex* positions = editMesh->getVertices();
    for (const auto& [v, index] : liveVertexToIndex)
        positions[index].set(v.point());
}

namespace {

/// Below this many faces the copy's triangles are written on the calling thread alone.
constexpr int parallelFaces = 65536;

// The faces that the copy made at extraction, by creation order, written as triangles in chunks on the shared pool:
// each chunk walks its own faces into its own list, and the lists are joined in chunk order, so that the triangles
// are those of one walk over the face list whatever the thread count.
class FanChunks final : public kpUtil::ThreadedChunkAlg {
public:
    FanChunks(const kp::vector<TopoMeshFace>& faceOf, const kp::vector<int>& faceToIndex, const VertexNumbering& number,
        int numChunks)
        : ThreadedChunkAlg(numChunks),
          faceOf_(faceOf),
          faceToIndex_(faceToIndex),
          number_(number),
          fans_(static_cast<std::size_t>(numChunks))
    {
    }

    void computeChunk(int chunk, int) override
    {
        kp::vector<MeshTriangle>& fans = fans_[static_cast<std::size_t>(chunk)];
        const int n = faceToIndex_.size();
        const int end = getBeginIndex(chunk + 1, numChunks(), n);
        const int begin = getBeginIndex(chunk, numChunks(), n);
        fans.reserve(end - begin);
        for (int k = begin; k < end; ++k)
            if (const TopoMeshFace f = faceOf_[faceToIndex_[k]]; f.alive())
                emitFan(f, number_, [&fans](const MeshTriangle& t) { fans.push_back(t); });
    }

    const std::vector<kp::vector<MeshTriangle>>& fans() const { return fans_; }

private:
    const kp::vector<TopoMeshFace>& faceOf_;
    const kp::vector<int>& faceToIndex_;
    const VertexNumbering& number_;
    std::vector<kp::vector<MeshTriangle>> fans_;
};

} // namespace

// The face list keeps creation order: first the live faces made at extraction, in the order of their triangles,
// then the faces that the edit made. The first part is read through the table of extracted faces, in chunks on the
// pool; the faces after the last live extracted one are the edit's.
void MeshModifyRep::ModifyImpl::appendTriangles(const VertexNumbering& number)
{
    const int extractedFaces = faceToIndex.size();
    const int numChunks = extractedFaces >= parallelFaces ? kpUtil::ThreadedChunkAlg::defaultNumChunks : 1;
    FanChunks chunks(faceOf, faceToIndex, number, numChunks);
    if (numChunks > 1)
        kpUtil::ThreadPool::get().run(chunks);
    else
        kpUtil::ThreadPool::getSingleThreadedPool().run(chunks);

    TopoMeshFace lastExtracted;
    for (int k = extractedFaces - 1; k >= 0 && !lastExtracted; --k)
        if (const TopoMeshFace f = faceOf[faceToIndex[k]]; f.alive())
            lastExtracted = f;
    kp::vector<MeshTriangle> made;
    for (TopoMeshFace f = lastExtracted ? lastExtracted.listNext() : topoMesh.firstFace(); f; f = f.listNext())
        emitFan(f, number, [&made](const MeshTriangle& t) { made.push_back(t); });

    int total = made.size();
    for (const kp::vector<MeshTriangle>& fans : chunks.fans())
        total += fans.size();
    const int first = editMesh->getNumTriangles();
    editMesh->resizeTriangleArray(first + total);
    MeshTriangle* out = editMesh->getTriangles() + first;
    for (const kp::vector<MeshTriangle>& fans : chunks.fans())
        out = std::copy(fans.begin(), fans.end(), out);
    std::copy(made.begin(), made.end(), out);
}

// Points the lines, line strips, strips, fans and polygons of the mesh at the new slots of the editable vertices
// that survived, so that the deletion of the old slots takes only what lost a vertex, or a triangle it stood for.
void MeshModifyRep::ModifyImpl::followSurvivors(const kp::vector<int>& sources, int first)
{
    const CompactMesh& m = *editMesh;
    if (m.getNumLines() == 0 && m.getLineStrips().empty() && m.getTriStrips().empty() && m.getTriFans().empty() &&
        m.getPolys().empty())
        return;
    kp::vector<int> slots(m.getNumVertices());
    std::iota(slots.begin(), slots.end(), 0);
    for (int k = 0; k < sources.size(); ++k)
        if (sources[k] >= 0)
            slots[sources[k]] = first + k;
    // The copied triangles follow as well, on their way out; no other triangle has an editable corner.
    renumberIndexArrays(*editMesh, {slots.data(), static_cast<std::size_t>(slots.size())}, slots.size());
}

// Deletes the copied triangles and the selected vertices that no other triangle uses, which are the old slots of
// the editable vertices, and returns the map of the vertices. Nothing else goes: the mesh's own selections are the
// user's, not the edit's.
//
// This is `MeshDeleteSelected`'s deletion of the copy as the selection, with its lines and notice, without its pass
// over every triangle for the vertices that none outside the selection uses: those were found at extraction, as the
// editable vertices. Where no triangle was copied, or every one, `MeshDeleteSelected` keeps or deletes the whole
// mesh, new and unselected vertices included; the merge still owes the same deletion as in any other case, and
// deletes silently by the same rule.
kp::Reference<Remap> MeshModifyRep::ModifyImpl::deleteCopiedPart()
{
    BitVector& selectedTriangles = editMesh->getSelectedTriangles();
    selectedTriangles = triangles;
    selectedTriangles.resize(editMesh->getNumTriangles());
    BitVector& selectedVertices = editMesh->getSelectedVertices();
    selectedVertices = vertices;
    selectedVertices.resize(editMesh->getNumVertices());
    BitVector doomed = extractedEditable;
    doomed.resize(editMesh->getNumVertices());

    const int copied = triangles.count();
    kp::Reference<Remap> vertexMap;
    deleteSelection(*editMesh, doomed, copied > 0 && copied < editMesh->getNumTriangles(), vertexMap);
    return vertexMap;
}

} // namespace kpGeom
