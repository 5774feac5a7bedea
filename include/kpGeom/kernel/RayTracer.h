#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/Ray.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpMesh/VisitStamps.h>

namespace kpGeom {

/// Shoots single rays at a triangle mesh through its octree: walks the leaves that the ray passes, front to back
/// (as `OctreeRayIntersectIt` reports them), and tests the triangles listed for them with `intersectRayTriangle`,
/// a triangle that several leaves on the ray list once as a rule (a second test gives the same hit). Only hits at t >
/// `kpLinear::epsilonTolFlt` count, so a triangle behind the origin, or through it, is not hit; back faces count from
/// the back-face cull distance on.
///
/// By default a ray stops at the first hit it finds, which is not always the nearest, and `intersectionDist`
/// stays at `Ray::noHit`. In find-nearest mode `intersectionDist` is the smallest t over the whole ray; leaves
/// that the ray enters only beyond the nearest hit found so far (with a margin for rounding) are passed over,
/// since the point of any nearer hit lies in a leaf entered before it.
///
/// The mesh's vertex and triangle arrays are read in place: the mesh, the octree (of the mesh's vertices) and its
/// triangle lists must outlive the tracer and stay unchanged. A ray costs the leaves it passes and the triangles
/// they list, and allocates nothing: the triangles of a leaf whose coarse boxes the ray misses are passed over
/// without loading their corners, from the boxes that the leaf lists keep for the mesh (`OctreeTris::triangleBoxes`,
/// about 22 bytes per listing, made for every leaf on the shared pool when the first tracer on the lists is built).
/// One thread uses a tracer at a time; parallel callers build one tracer each on the shared octree.
class KPGEOM_API RayTracer {
public:
    /// @throws std::invalid_argument if `mesh` is null or `octreeTris` does not list the leaves of `octree`
    RayTracer(const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh);

    /// Whether the ray from `origin` along `direction` (not normalised; t is in units of its length) hits a
    /// triangle.
    bool intersect(const kpLinear::PointFlt& origin, const kpLinear::Vector& direction);

    /// In find-nearest mode, the t of the nearest hit of the last `intersect` (`Ray::noHit` when it hit nothing);
    /// otherwise `Ray::noHit`.
    double intersectionDist() const { return distance_; }

    /// Whether `intersect` searches the whole ray for its nearest hit; false at construction.
    void setFindNearestHit(bool findNearest) { findNearestHit_ = findNearest; }

private:
    void prefetchCorners(const MeshTriangle& triangle) const;
    // Tests the triangles of `leaf` that the ray may hit; true at the first hit without find-nearest.
    bool searchLeaf(const OctreeIterator& leaf, const Ray& ray, const double* d, const float* o, double cullDistance,
        float& reach, bool& hit);

    const Octree* octree_;
    OctreeChildOrder order_;
    // A triangle that several leaves on the ray list is tested again only when another one took its slot in
    // between, and then gives the same t.
    RecentVisits<128> tested_;
    const OctreeTris* octreeTris_;
    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
    // Null when the lists keep boxes of another mesh.
    const OctreeTriBoxes* triangleBoxes_;
    // The slopes of the last ray whose leaves were searched, for the next leaf on the same ray. As made, they pass
    // every box, as those of a zero direction do.
    kpLinear::Vector slopesFor_ = kpLinear::Vector::zero;
    OctreeTriBoxes::RaySlopes slopes_;
    double distance_ = Ray::noHit;
    bool findNearestHit_ = false;
};

} // namespace kpGeom
