#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kp/UnorderedMap.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/Remap.h>
#include <kpMesh/TopoMesh.h>

// One subset of an indexed mesh for each face of a half-edge mesh that its polygons came from.

namespace kpGeom {

class FaceMapMeshPartitionImpl;

/// Gathers the triangles of the polygons that a map sends to one face of a `TopoMesh` into one subset per face.
///
/// Built from the mesh, the caller's map from polygon index to face, which it holds by reference and empties
/// (`partition`), and the map from each triangle of the mesh to its polygon. The mesh's triangles are read
/// through a pointer and must stay unchanged while the partition is used. A copy shares the state of the
/// partition it was made from and must not outlive it.
class KPGEOM_API FaceMapMeshPartition {
public:
    /// @throws std::invalid_argument if `polygonOfTriangle` is not sized to the triangles of `mesh`
    FaceMapMeshPartition(
        const CompactMesh& mesh, kp::unordered_map<int, TopoMeshFace>& faceOfPolygon, const Remap& polygonOfTriangle);
    FaceMapMeshPartition(const FaceMapMeshPartition& other);
    FaceMapMeshPartition& operator=(const FaceMapMeshPartition&) = delete;
    ~FaceMapMeshPartition();

    /// One subset for each face that the polygon map names, in the order of the face's first entry in the map's
    /// iteration. A subset lists the triangles of the face's polygons, polygon after polygon in the map's order
    /// and each polygon's triangles ascending, and the corners of those triangles in ascending order, each once.
    /// A polygon that has no triangle adds none.
    ///
    /// `subsetOfFace` is cleared and then sends each face to its subset. Afterwards every face of the polygon map
    /// is null, so a second call gives nothing. `capacityHint` (the expected number of polygons of one face) only
    /// sizes working lists. Prints one timing line. Linear in the map and the triangles, plus n log n in the
    /// corners of each subset.
    kp::list<kp::Reference<MeshSubset>> partition(
        kp::unordered_map<TopoMeshFace, kp::Reference<MeshSubset>>& subsetOfFace, int capacityHint);

private:
    kp::ImplHolder<FaceMapMeshPartitionImpl> impl_;
};

} // namespace kpGeom
