#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <memory>

// Where circles in space cross the triangles of a mesh.

namespace kpGeom {

class CircleIntersectImpl;

/// Finds the points where circles cross the triangles of one mesh, through its vertex octree and the triangles
/// listed per leaf (`computeOctreeTris`). The mesh, octree and leaf lists belong to the caller and must outlive
/// the object unchanged; a mesh that gains triangles needs a new object.
///
/// A query covers the circle with twelve boxes, one per twelfth of it, and cuts each triangle that a leaf meeting
/// a box lists once. It keeps one visit mark per triangle between queries: an object and its copies serve one
/// thread at a time.
class KPGEOM_API MeshCircleIntersect {
public:
    /// `tolerance`: the largest distance from a triangle at which a point where the circle meets the triangle's
    /// plane still counts as a crossing.
    MeshCircleIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris, double tolerance);
    /// Shares `other`'s state without owning it: `other` must outlive the copy, and the two must not run at the
    /// same time.
    MeshCircleIntersect(const MeshCircleIntersect& other);
    MeshCircleIntersect& operator=(const MeshCircleIntersect&) = delete;
    ~MeshCircleIntersect();

    /// Appends to `points` (without clearing it) the points of the circle about `circle`'s point in its plane,
    /// with the given radius, that lie on a triangle within the tolerance: for each triangle, the points where the
    /// circle meets its plane (`circlePlaneIntersect`). A crossing on an edge of two triangles comes once from
    /// each triangle that accepts it. A triangle parallel to the circle gives nothing, and so does a circle
    /// without an axis.
    void operator()(const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points);

private:
    std::unique_ptr<CircleIntersectImpl> ownImpl_;
    CircleIntersectImpl* impl_;
};

} // namespace kpGeom
