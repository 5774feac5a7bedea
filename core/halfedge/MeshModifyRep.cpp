#include "MeshConvertRepImpl.h"

#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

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
    debugChannel().print("MeshModifyRep::extract: %f s\n", watch.stop());
    return topoMesh;
}

// A selected vertex is editable when every triangle around it is in the copy; one without any triangle is too.
void MeshModifyRep::ModifyImpl::findEditable()
{
    editable = BitVector(mesh->getNumVertices());
    for (const int i : vertices.indices()) {
        bool inside = true;
        for (const int t : adjacency->triangles(i))
            inside = inside && triangles.test(t);
        if (inside)
            editable.setBit(i);
    }
}

void MeshModifyRep::ModifyImpl::removeVertex(TopoMeshVertex v)
{
    if (merged)
        return;
    const auto found = liveVertexToIndex.find(v);
    if (found == liveVertexToIndex.end())
        return;
    const int index = found->value;
    editable.clearBit(index);
    found->value = liveVertexToIndex.defaultValue();
    indexToVertex.hide(index);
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

void MeshModifyRep::merge(Array<int>& indices, ArrayMap<TopoMeshVertex, int>* vertexMap)
{
    getModify().merge(&indices, vertexMap);
}

void MeshModifyRep::merge()
{
    getModify().merge(nullptr, nullptr);
}

} // namespace kpGeom
