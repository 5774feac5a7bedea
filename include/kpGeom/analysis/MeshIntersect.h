#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <deque>

namespace kpUtil {
class Progress;
}

namespace kpGeom {

/// One end pair of the segment along which two triangles cross, as coordinates on one of the two triangles. Both
/// ends name the same triangle; a default record has both coordinates empty.
struct KPGEOM_API MeshIntersectPair {
    /// The segment's first and second end.
    MeshCoord start;
    MeshCoord end;
};

class MeshIntersectImpl;

/// The pairs of triangles that cross, between this mesh and a second, placed mesh (`intersect`) or within this
/// mesh (`selfIntersect`), each reported by the segment the two triangles share (see the triangle/triangle
/// `intersect` of the kernel: triangles that only touch in a point, or lie in parallel planes, do not cross).
///
/// Candidates come from the mesh's triangle octree and are pruned by triangle boxes before the exact test; each
/// pair is tested once. Both searches are parallel loops on the shared pool with progress and cancellation; a
/// cancellation leaves the triangles that were not reached out of the result. Records come in the order of the
/// first triangle's index, the same on every run and every pool size.
///
/// The mesh, octree and triangle octree given to the constructor are kept by reference and must stay alive and
/// unchanged while this object is used; after a change of the mesh, build a new object. A copy is a view of its
/// source's state and must not outlive it. Used by one calling thread at a time.
class KPGEOM_API MeshIntersect {
public:
    /// `octree` and `octreeTris` must be the octree of this mesh's vertices and its triangles per leaf (as the
    /// mesh cache returns them). Computes the box of every triangle: linear.
    MeshIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris);
    MeshIntersect(const MeshIntersect& other);
    MeshIntersect& operator=(const MeshIntersect&) = delete;
    ~MeshIntersect();

    /// The crossings of this mesh, placed by `placement` (points multiply on the left) into the frame of `second`,
    /// with `second`, whose octree and triangles per leaf are `secondOctree` and `secondOctreeTris`. Replaces the
    /// contents of both outputs: entry k of `onFirst` is the k-th crossing's segment on this mesh's triangle, in
    /// this mesh's frame, and entry k of `onSecond` the same segment on the second mesh's triangle, in its frame.
    /// Prints one line when the placed root boxes do not overlap, one timing line otherwise.
    void intersect(const CompactMesh& second, const Octree& secondOctree, const OctreeTris& secondOctreeTris,
        const kpLinear::AffineMatrix& placement, kpUtil::Progress& progress, std::deque<MeshIntersectPair>& onFirst,
        std::deque<MeshIntersectPair>& onSecond);

    /// The crossings within this mesh: two consecutive records per crossing pair (i, j) with j < i, first the
    /// segment on triangle i, then the same segment on triangle j, in order of i. Triangles that share a vertex
    /// index are never tested against each other; triangles that meet through distinct vertices at one position
    /// are. Replaces the contents of `output` and prints one timing line.
    void selfIntersect(kpUtil::Progress& progress, std::deque<MeshIntersectPair>& output);

private:
    kp::ImplHolder<MeshIntersectImpl> impl_;
};

} // namespace kpGeom
