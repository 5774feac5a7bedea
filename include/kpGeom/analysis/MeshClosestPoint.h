#pragma once

#include <kp/Export.h>
#include <kpLinear/Line.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <memory>

// The point of a triangle mesh nearest a query point, found by walking the leaves of the mesh's vertex octree
// nearest-first and stopping at the first leaf that cannot hold anything nearer.

namespace kpGeom {

class ClosestPointContext;

/// Answers many nearest-point queries against one mesh, through its vertex octree and the triangles that meet
/// each leaf (`computeOctreeTris`). The mesh, octree and leaf lists belong to the caller and must stay alive and
/// unchanged while the object is used; a mesh that gains triangles needs a new object.
///
/// `compute` keeps its working state (marks of the triangles it tested last and the leaf walk) from query to query,
/// so a query costs only what it visits. It passes over most of a leaf's triangles by their coarse boxes, which the
/// leaf lists keep for the mesh (`OctreeTris::triangleBoxes`): 22 bytes per listing. The first object made on a
/// mesh's lists while the shared pool is idle makes the boxes of every leaf on the pool (some 30 ms for a million
/// triangles on 15 threads); one made inside a pool task leaves each leaf to be filled in when a query first reaches
/// it. One object, and every copy of it, serves one thread at a time; parallel callers make one object per thread from
/// the same shared inputs.
class KPGEOM_API MeshClosestPoint {
public:
    MeshClosestPoint(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris);
    /// Shares `other`'s query state without owning it: `other` must outlive the copy, and the two must not run
    /// queries at the same time.
    MeshClosestPoint(const MeshClosestPoint& other);
    MeshClosestPoint& operator=(const MeshClosestPoint&) = delete;
    ~MeshClosestPoint();

    /// The distance from p to the nearest point of the mesh's triangles; `out`, when given, receives that point's
    /// coordinate (of equally near triangles, the first tested). With no triangle found, 1.3407807929942596e154
    /// (the root of the largest double) and `out` untouched. Triangles whose projection is not finite are
    /// skipped.
    double compute(const kpLinear::Point& p, MeshCoord* out);

private:
    const CompactMesh* mesh_;
    const Octree* octree_;
    const OctreeTris* octreeTris_;
    // Null when the lists keep boxes of another mesh.
    const OctreeTriBoxes* triangleBoxes_;
    std::unique_ptr<ClosestPointContext> ownContext_;
    ClosestPointContext* context_;
};

/// The distance from p to the nearest point of a triangle of `mesh` strictly nearer than √maxDist2, through the
/// vertex octree and the triangles around each vertex; otherwise √maxDist2, with `out` untouched. `out`, when
/// given, receives the coordinate of the nearest point (of equally near triangles, the first tested).
///
/// `octree` must keep its point lists. `length` must be at least the longest triangle side of the mesh
/// (`meshLongestEdge`): a leaf can hold a corner of a long triangle that passes close to p, so the walk goes on over
/// every leaf within √(best² + length²/2). `neighbourBoxes` is null or one neighbourhood box per vertex
/// (`meshComputeNeighbourBBoxes`); without it each visited vertex's box is built from its triangles.
///
/// Keeps its state in the call, so it may run concurrently on shared inputs. Each call allocates one mark per
/// triangle: many queries against one mesh use `MeshClosestPoint`.
/// @throws std::invalid_argument if `adjTris` does not have one set per vertex
KPGEOM_API double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
    const kpLinear::Point& p, double length, double maxDist2, const BoundingBox* neighbourBoxes, MeshCoord* out);

/// The full `meshClosestPoint` with the mesh's longest edge, no distance bound and no neighbourhood boxes.
KPGEOM_API double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
    const kpLinear::Point& p, MeshCoord* out);

/// The coordinate of the mesh point nearest the foot of p on `line`; triangle -1 when the mesh has none.
/// `length` as for `meshClosestPoint`.
KPGEOM_API MeshCoord meshRayClosestPt(const CompactMesh& mesh, double length, const Octree& octree,
    const MeshAdjTris& adjTris, const kpLinear::Line& line, const kpLinear::Point& p);

/// The smallest squared distance from p to a vertex of `mesh` held by its point octree `octree` (no root is
/// taken); the largest double when the octree holds no vertex. Allocates nothing of the mesh's size, and prints
/// one timing line on `debugChannel()`.
KPGEOM_API double meshClosestVertex2(const CompactMesh& mesh, const Octree& octree, const kpLinear::Point& p);

} // namespace kpGeom
