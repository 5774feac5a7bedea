#pragma once

// The state behind `MeshConvertRep` and `MeshModifyRep`: the selection, the half-edge copy and the index maps
// between the two. The maps are sorted arrays, filled once in key order and searched by bisection; a pair whose
// value is the map's default counts as absent, so an entry is removed by hiding it.

#include <kp/Reference.h>
#include <kp/UnorderedMap.h>
#include <kp/Vector.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpMesh/ArrayMap.h>
#include <kpMesh/Remap.h>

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
    ArrayMap<int, TopoMeshVertex> indexToVertex;
    ArrayMap<int, TopoMeshFace> indexToFace;
    ArrayMap<TopoMeshVertex, int> vertexToIndex;
    ArrayMap<TopoMeshFace, int> faceToIndex;
    TopoMesh topoMesh;
    bool extracted = false;

private:
    kp::vector<TopoMeshVertex> copyVertices();
    kp::vector<TopoMeshFace> copyTriangles(const kp::vector<TopoMeshVertex>& vertexOf);
    void linkTwinPairs(const kp::vector<TopoMeshFace>& faceOf);
    TopoMeshEdge onlyOpposite(int t, int a, int b, const kp::vector<TopoMeshFace>& faceOf) const;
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
    /// Vertices made by the edit that stand for a mesh vertex in place of a deleted one (`replaceVertex`). They
    /// join `liveVertexToIndex` at the merge, so that each replacement costs no re-sorting of that map.
    kp::unordered_map<TopoMeshVertex, int> replacements;
    bool merged = false;

private:
    void findEditable();
    void checkMergeable() const;
    kp::vector<int> numberAppendedVertices(VertexNumbering& number);
    void appendVertices(const kp::vector<int>& sources);
    void appendTriangles(const VertexNumbering& number);
    void followSurvivors(const kp::vector<int>& sources, int first);
    kp::Reference<Remap> deleteCopiedPart();
    kp::Reference<Remap> deleteCopiedPartDirectly();
};

} // namespace kpGeom
