#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Remap.h>
#include <kpUtil/Progress.h>

namespace kpGeom {

/// Decides whether two vertices that sort next to each other are one: `meshCompact` asks it with the vertex that
/// represents a run first and the candidate second, each as a pointer to its three coordinates.
class KPGEOM_API IMeshVertexEqualityChecker {
public:
    virtual ~IMeshVertexEqualityChecker();
    /// Whether `candidate` joins the run that `representative` starts. Called from the calling thread only.
    virtual bool equal(const float* representative, const float* candidate) = 0;
};

/// Exactly equal positions: x, y and z equal as floats, so 0 equals -0 and a NaN coordinate equals nothing.
class KPGEOM_API DefaultMeshVertexEqualityChecker : public IMeshVertexEqualityChecker {
public:
    bool equal(const float* representative, const float* candidate) override;
};

/// Merges the coincident vertices of `mesh` into one each, for a mesh written one vertex per face corner.
///
/// Vertices are sorted by position, then, when the mesh has normals that were given rather than computed, by
/// normal and UV; a vertex joins the run of the vertex before it in that order when `checker` finds the run's
/// first vertex equal to it and, with given normals, its normal and UV are exactly equal too (a NaN equals
/// nothing). Computed normals and, without given normals, the UVs play no part. The new vertices are numbered in
/// sorted order (a NaN coordinate sorts last); a merged vertex keeps, in every channel, the values of its highest
/// old vertex. Every index array is renumbered: triangles keep their order and orientation and stay, degenerate,
/// when their corners merge; lines, line strips, strips, fans and polygons follow their vertices. Then the mesh
/// sends a notice of type `structureChanged` with the vertex map. When nothing merges the mesh is left as it
/// was and sends nothing.
///
/// `remap` receives the map from the old vertices to the new: domain and range the old vertex count and the
/// identity when nothing merged. The progress is reported into, never asked for cancellation. `checker` is called
/// from the calling thread only. The sort runs on the shared pool; the result is the same on any pool size.
/// n log n in the vertices, linear in the rest.
KPGEOM_API void meshCompact(
    CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap, IMeshVertexEqualityChecker& checker);
/// `meshCompact` with exactly equal positions (`DefaultMeshVertexEqualityChecker`).
KPGEOM_API void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap);
/// `meshCompact` with exactly equal positions, the map discarded.
KPGEOM_API void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress);

} // namespace kpGeom
