#pragma once

#include <kp/Export.h>
#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpLinear/Line.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Frustum.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

// Whether a point lies inside a closed mesh, and which triangle the central ray of a view frustum hits.

namespace kpGeom {

/// Classifies points against a closed mesh whose per-vertex normals point out of the enclosed volume: from the
/// nearest surface point and the normal interpolated there. The mesh, its vertex octree and its leaf triangle
/// lists belong to the caller and must outlive the object unchanged.
///
/// `evaluate` reuses one query state: an object and its copies serve one thread at a time; parallel callers
/// make one object per thread from the same inputs.
class KPGEOM_API MeshPtInside {
public:
    enum Result { Inside = 0, Outside = 1, OnSurface = 2 };

    /// `tolerance`: a point strictly nearer the surface than this is `OnSurface`. Computes the vertex box once.
    /// @throws std::invalid_argument if the mesh has triangles and no vertex normals
    MeshPtInside(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris, double tolerance);
    /// Both share the source's query state without owning it: the source must outlive the new object, and the
    /// two must not be evaluated at the same time.
    MeshPtInside(const MeshPtInside& other) noexcept;
    MeshPtInside(MeshPtInside&& other) noexcept;
    MeshPtInside& operator=(const MeshPtInside&) = delete;
    ~MeshPtInside();

    /// `Outside` for a point outside the vertex box (faces included in the box), whatever its distance to the
    /// surface; `OnSurface` within the tolerance; otherwise `Outside` when the outward normal at the nearest
    /// surface point faces p, else `Inside` (also when that test is not a number). A mesh without triangles
    /// encloses nothing: `Outside`.
    Result evaluate(const kpLinear::Point& p);

private:
    const CompactMesh* mesh_;
    MeshClosestPoint closest_;
    BoundingBox box_;
    double tolerance_;
};

/// Tests the triangles of the vertices in the octree leaves that `frustum` meets, in the order those leaves come
/// front to back, with the frustum's central ray (`meshRayTriIntersect`), and stops at the first hit: `hit`
/// receives the point and `*triangle` (when given) the index. This is the first hit in that order, not
/// necessarily the nearest along the ray. False, writing neither, when nothing is hit. Prints one line on
/// `debugChannel()`. Keeps its state in the call; one mark per triangle.
KPGEOM_API bool meshRayIntersect(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
    const Frustum& frustum, kpLinear::PointFlt& hit, int* triangle);

/// Whether `line` crosses triangle t of `mesh` (`intersectRayTriangle` from the line's origin in floats, at any
/// parameter); on a hit `hit` is the line's point at that parameter, otherwise it is not written.
KPGEOM_API bool meshRayTriIntersect(
    const CompactMesh& mesh, int t, const kpLinear::Line& line, kpLinear::PointFlt& hit);
/// The same, widened to doubles.
KPGEOM_API bool meshRayTriIntersect(const CompactMesh& mesh, int t, const kpLinear::Line& line, kpLinear::Point& hit);

} // namespace kpGeom
