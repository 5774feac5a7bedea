#pragma once

#include <kp/Export.h>
#include <kpLinear/Matrix.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpUtil/Progress.h>

#include <memory>

// The signed distance of every vertex of one mesh to the surface of a reference mesh, both placed in the world.

namespace kpGeom {

class MeshDeviationImpl;

/// Measures other meshes against one reference mesh with its vertex octree and leaf triangle lists, which, like
/// the progress, must outlive the object. Matrices carry points multiplied from the left: a point p of a mesh
/// placed by M lies at p · M in the world.
class KPGEOM_API MeshDeviation {
public:
    /// `progress` (or null) receives the progress of every `calculate` and can cancel it.
    MeshDeviation(const CompactMesh& mesh, const kpLinear::AffineMatrix& placement, const Octree& octree,
        const OctreeTris& octreeTris, kpUtil::Progress* progress);
    MeshDeviation(const MeshDeviation&) = delete;
    MeshDeviation& operator=(const MeshDeviation&) = delete;
    ~MeshDeviation();

    /// Writes to out[i], for every vertex i of `other` placed by `otherPlacement`, its world distance to the
    /// nearest point of the reference surface, positive when the vertex lies on the side that its own placed
    /// normal points to, negative otherwise, and negated once more with `flipSign`. With `selectedOnly` and a
    /// vertex selection on `other`, unselected vertices get the largest float (never negated). With a reference
    /// without triangles, every measured vertex gets 1.3407807929942596e154 as a float (infinity), unsigned.
    ///
    /// Runs on the shared thread pool, the same on any thread count. When the progress is cancelled, entries
    /// not yet reached keep what `out` held. Prints timing lines on `debugChannel()`. One call at a time.
    /// @throws std::invalid_argument if `other` is null, or has vertices but no normals, or `out` is null while
    ///         it has vertices
    void calculate(const CompactMesh* other, const kpLinear::AffineMatrix& otherPlacement, float* out,
        bool selectedOnly, bool flipSign);

private:
    std::unique_ptr<MeshDeviationImpl> impl_;
};

} // namespace kpGeom
