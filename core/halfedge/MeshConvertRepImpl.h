#pragma once

// The state behind `MeshConvertRep` and `MeshModifyRep`: the selection, the half-edge copy and the index maps
// between the two. From the mesh to the copy the maps are tables by index, which the copy is made through anyway;
// from the copy to the mesh they are a table by creation order for faces and a sorted array, searched by
// bisection, for vertices, whose map the edit changes and the merge hands out.

#include <kp/Reference.h>
#include <kp/UnorderedMap.h>
#include <kp/Vector.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpMesh/ArrayMap.h>
#include <kpMesh/Remap.h>

#include <cstdint>

namespace kpGeom {

class VertexNumbering;

class MeshConvertRep::ConvertImpl {
public:
    /// Copies the selections, sized to the mesh's counts; `operation` names the caller in the error messages.
    /// @throws std::invalid_argument if a selection is longer than its count, or the adjacency is of another mesh
    ConvertImpl(const char* operation, const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
        const MeshAdjTris& adjacency);
    ConvertImpl(const ConvertImpl&) = delete;
    ConvertImpl& operator=(const ConvertImpl&) = delete;
    virtual ~ConvertImpl();

    virtual TopoMesh& extract();

    const CompactMesh* mesh;
    /// The triangles of the copy: the selection given, less the triangles that could make no face.
    BitVector triangles;
    BitVector vertices;
    const MeshAdjTris* adjacency;
    /// The vertex of the copy for each mesh vertex; null where there is none, or no longer one that stands for it.
    kp::vector<TopoMeshVertex> vertexOf;
    /// The face of the copy for each triangle; null for a triangle outside the copy.
    kp::vector<TopoMeshFace> faceOf;
    ArrayMap<TopoMeshVertex, int> vertexToIndex;
    /// The triangle of each face of the extraction, by creation order: the copy numbers its faces from 1 on.
    kp::vector<int> faceToIndex;
    TopoMesh topoMesh;
    bool extracted = false;

    TopoMeshVertex vertexAt(int index) const
    {
        return index >= 0 && index < vertexOf.size() ? vertexOf[index] : TopoMeshVertex();
    }
    TopoMeshFace faceAt(int index) const
    {
        return index >= 0 && index < faceOf.size() ? faceOf[index] : TopoMeshFace();
    }
    /// The triangle that `f` stands for, or -1. A face of another mesh may have the creation order of a face of
    /// the copy: the triangle's face must be `f` itself.
    int indexOf(TopoMeshFace f) const
    {
        const std::uint32_t id = f.id();
        if (id < 1 || id > static_cast<std::uint32_t>(faceToIndex.size()))
            return -1;
        const int t = faceToIndex[static_cast<int>(id - 1)];
        return faceAt(t) == f ? t : -1;
    }

private:
    /// The selected vertices, ascending: the i-th vertex of the copy stands for `copiedVertices[i]`.
    kp::vector<int> copiedVertices;

    void copyVertices();
    void copyTriangles();
    void linkTwinPairs();
};

class MeshModifyRep::ModifyImpl : public MeshConvertRep::ConvertImpl {
public:
    ModifyImpl(CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency);
    ~ModifyImpl() override;

    TopoMesh& extract() override;
    void removeVertex(TopoMeshVertex v);
    void replaceVertex(TopoMeshVertex original, TopoMeshVertex replacement);
    void merge(Array<int>* indices, ArrayMap<TopoMeshVertex, int>* vertexMap);

    CompactMesh* editMesh;
    /// The vertices of the copy that still stand for a mesh vertex, with its index.
    ArrayMap<TopoMeshVertex, int> liveVertexToIndex;
    /// The mesh vertices that the edit may change or delete, less those reported removed.
    BitVector editable;
    /// The mesh vertices that were editable at extraction: the old slots that the merge deletes, which no triangle
    /// outside the copy uses.
    BitVector extractedEditable;
    /// Vertices made by the edit that stand for a mesh vertex in place of a deleted one (`replaceVertex`). They
    /// join `liveVertexToIndex` at the merge, so that each replacement costs no re-sorting of that map.
    kp::unordered_map<TopoMeshVertex, int> replacements;
    bool merged = false;

private:
    /// The pair of `v` in `liveVertexToIndex`, or its end when there is none or it is hidden.
    ArrayMap<TopoMeshVertex, int>::Pair* findLive(TopoMeshVertex v);
    void findEditable();
    void checkMergeable() const;
    kp::vector<int> numberAppendedVertices(VertexNumbering& number);
    void appendVertices(const kp::vector<int>& sources);
    void appendTriangles(const VertexNumbering& number);
    void followSurvivors(const kp::vector<int>& sources, int first);
    kp::Reference<Remap> deleteCopiedPart();
};

} // namespace kpGeom
