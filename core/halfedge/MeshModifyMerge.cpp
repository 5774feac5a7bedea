#include "FaceFan.h"
#include "MeshConvertRepImpl.h"
#include "VertexNumbering.h"

#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <cassert>
#include <numeric>
#include <stdexcept>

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
    const auto byKey = [](const VertexPair& a, const VertexPair& b) { return a.key < b.key; };
    if (!std::is_sorted(pairs.begin(), pairs.end(), byKey))
        std::sort(pairs.begin(), pairs.end(), byKey);
    if (map.empty() || pairs.empty() || map[map.size() - 1].key < pairs[0].key) {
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

// One walk over the faces: counting their fans first would read every face's records twice, and on a large copy
// they are out of the cache by the second time.
void MeshModifyRep::ModifyImpl::appendTriangles(const VertexNumbering& number)
{
    kp::vector<MeshTriangle> fans;
    fans.reserve(topoMesh.numFaces());
    for (const TopoMeshFace f : topoMesh.faces())
        emitFan(f, number, [&fans](const MeshTriangle& t) { fans.push_back(t); });
    const int first = editMesh->getNumTriangles();
    editMesh->resizeTriangleArray(first + fans.size());
    std::copy(fans.begin(), fans.end(), editMesh->getTriangles() + first);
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
kp::Reference<Remap> MeshModifyRep::ModifyImpl::deleteCopiedPart()
{
    BitVector& selectedTriangles = editMesh->getSelectedTriangles();
    selectedTriangles = triangles;
    selectedTriangles.resize(editMesh->getNumTriangles());
    BitVector& selectedVertices = editMesh->getSelectedVertices();
    selectedVertices = vertices;
    selectedVertices.resize(editMesh->getNumVertices());

    const int copied = triangles.count();
    if (copied == 0 || copied == editMesh->getNumTriangles())
        return deleteCopiedPartDirectly();
    MeshDeleteSelected deletion(*editMesh);
    deletion();
    return deletion.getVertexMap();
}

// `MeshDeleteSelected` does nothing without a selected triangle and empties the whole mesh when every triangle is
// selected, new and unselected vertices included. In both cases the merge still owes the same deletion as in any
// other, so it deletes by the same rule itself.
kp::Reference<Remap> MeshModifyRep::ModifyImpl::deleteCopiedPartDirectly()
{
    const BitVector& copiedTriangles = editMesh->getSelectedTriangles();
    BitVector doomed = editMesh->getSelectedVertices();
    const MeshTriangle* corners = editMesh->getTriangles();
    for (int t = 0; t < editMesh->getNumTriangles(); ++t)
        if (!copiedTriangles.test(t))
            for (const int corner : corners[t].v)
                doomed.clearBit(corner);
    auto vertexMap = kp::makeReference<Remap>();
    vertexMap->setDeleteMap(doomed);
    auto triangleMap = kp::makeReference<Remap>();
    triangleMap->setDeleteMap(copiedTriangles);

    renumberTriangles(*editMesh, *triangleMap);
    renumberVertices(*editMesh, *vertexMap);
    editMesh->clearSelection();
    MeshModification notice(*editMesh, MeshModification::structureChanged, MeshRemap(vertexMap, triangleMap));
    if (editMesh->getUVs())
        notice.uvsValid();
    editMesh->modified(notice);
    return vertexMap;
}

} // namespace kpGeom
