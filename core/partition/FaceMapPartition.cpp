/*
 * Builds one triangle subset for each face named in a map from polygons to faces. The constructor
 * inverts the triangle-to-polygon map, so that each polygon knows its triangles. `partition` then
 * groups the polygons by face, gathers their triangles and hands each subset out both in a list
 * and under its face. It uses up the caller's map: the entries stay but their faces become null,
 * so a second call finds nothing until the map is filled again.
 */
#include <kpGeom/core/FaceMapPartition.h>

#include "SubsetOfTriangles.h"

#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kpGeom {

// Holds the caller's map by reference and the mesh's triangles by pointer, so both have to outlive
// this object.
class FaceMapMeshPartitionImpl : public kp::ImplBase {
public:
    FaceMapMeshPartitionImpl(
        const CompactMesh& mesh, kp::unordered_map<int, TopoMeshFace>& faceOfPolygon, const Remap& polygonOfTriangle)
        : faceOfPolygon_(faceOfPolygon), triangles_(mesh.getTriangles()), numTriangles_(mesh.getNumTriangles())
    {
        // If triangles 0, 1 and 2 belong to polygons 0, 0 and 1, polygon 0 gets triangles 0 and 1,
        // and polygon 1 gets triangle 2.
        invertRemap(polygonOfTriangle, trianglesOfPolygon_);
    }

    kp::list<kp::Reference<MeshSubset>> partition(
        kp::unordered_map<TopoMeshFace, kp::Reference<MeshSubset>>& subsetOfFace, int capacityHint)
    {
        kpOS::StopWatch watch;
        kp::list<kp::Reference<MeshSubset>> subsets;
        subsetOfFace.clear();

        const kp::unordered_map<TopoMeshFace, kp::vector<int>> polygonsOfFace = takePolygonsOfFaces();
        kp::vector<int> triangles;
        // The hint affects only the reserved room, not the result. It is doubled in long long so
        // that a large value cannot overflow, then clamped: with 600 triangles, a hint of 500
        // reserves 600 and a negative one reserves nothing.
        triangles.reserve(
            std::clamp(2 * static_cast<long long>(capacityHint), 0ll, static_cast<long long>(numTriangles_)));
        kp::vector<int> corners;
        for (const auto& [face, polygons] : polygonsOfFace) {
            triangles.clear();
            // Polygon numbers without a set are skipped. A face left with no triangles still gets
            // its entries, made from an empty list.
            for (int polygon : polygons)
                if (polygon >= 0 && polygon < trianglesOfPolygon_.numSets()) {
                    const auto ofPolygon = trianglesOfPolygon_[polygon];
                    triangles.insert(triangles.end(), ofPolygon.begin(), ofPolygon.end());
                }
            kp::Reference<MeshSubset> subset = subsetOfTriangles(triangles_, triangles, corners);
            // Stored here before the move below empties `subset`; the map and the list refer to
            // the same object.
            subsetOfFace[face] = subset;
            subsets.push_back(std::move(subset));
        }
        debugChannel().print("FaceMapMeshPartition: computed %d subsets in %f s\n", subsets.size(), watch.stop());
        return subsets;
    }

private:
    /// The polygons of every face that the map names, the faces in the order of their first entry and each
    /// face's polygons in the map's order, and clears every face of the map. One pass over the map.
    kp::unordered_map<TopoMeshFace, kp::vector<int>> takePolygonsOfFaces()
    {
        kp::unordered_map<TopoMeshFace, kp::vector<int>> polygonsOfFace;
        // Bound by reference, because clearing `face` has to write into the caller's map.
        for (auto& [polygon, face] : faceOfPolygon_) {
            if (face.isNull())
                continue;
            // The face is used as the key before the next line clears it.
            polygonsOfFace[face].push_back(polygon);
            face = TopoMeshFace();
        }
        return polygonsOfFace;
    }

    kp::unordered_map<int, TopoMeshFace>& faceOfPolygon_;
    const MeshTriangle* triangles_;
    int numTriangles_;
    ArrayOfSets trianglesOfPolygon_;
};

FaceMapMeshPartition::FaceMapMeshPartition(
    const CompactMesh& mesh, kp::unordered_map<int, TopoMeshFace>& faceOfPolygon, const Remap& polygonOfTriangle)
{
    // The inverted map yields triangle numbers up to the domain, and these index the mesh's
    // triangle array, so the two counts have to agree.
    if (polygonOfTriangle.domain() != mesh.getNumTriangles())
        throw std::invalid_argument("FaceMapMeshPartition: the polygon map covers " +
            std::to_string(polygonOfTriangle.domain()) + " triangles, the mesh has " +
            std::to_string(mesh.getNumTriangles()));
    impl_.reset(new FaceMapMeshPartitionImpl(mesh, faceOfPolygon, polygonOfTriangle));
}

FaceMapMeshPartition::FaceMapMeshPartition(const FaceMapMeshPartition& other) = default;

FaceMapMeshPartition::~FaceMapMeshPartition() = default;

kp::list<kp::Reference<MeshSubset>> FaceMapMeshPartition::partition(
    kp::unordered_map<TopoMeshFace, kp::Reference<MeshSubset>>& subsetOfFace, int capacityHint)
{
    return impl_->partition(subsetOfFace, capacityHint);
}

} // namespace kpGeom
