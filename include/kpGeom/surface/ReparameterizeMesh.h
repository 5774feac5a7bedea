#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpGeom/core/MeshCache.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/Remap.h>
#include <kpOS/AppOutput.h>
#include <kpUtil/Progress.h>

// Texture coordinates by flattening a triangle mesh to the plane: the least-squares conformal map with two pinned
// boundary vertices.

namespace kpGeom {

class ConjugateGradient;
class NVector;

/// One edge of a boundary loop of the working copy: a loop vertex and the vertex after it along the loop.
struct boundaryEdge {
    int first = -1;
    int second = -1;
};

/// Gives a mesh texture coordinates by flattening it to the plane, angles kept as well as a map to the plane can.
///
/// The work is done on a private copy: coincident vertices are merged, vertices without triangles left out, the
/// topology counted, and a closed mesh or one of higher genus cut open to a disk (`cutSurface::makeDisk`) when
/// allowed. The boundary loop of largest extent is the outer boundary; its two extreme vertices along its longest
/// axis are pinned where they lie in a plane fitted to that loop, the other loops are closed with temporary
/// triangles, and the conformal energy is minimised by conjugate gradients, at most one step per unknown. The
/// result, scaled uniformly so that its longer side spans [0, 1], becomes the UVs of the caller's mesh; its
/// vertices and triangles are not changed. The map does not depend on the model's size.
///
/// A mesh that had to be cut keeps its vertices: the caller's vertex takes the UV of one side of the cut, so the
/// triangles along the cut stretch across the layout. `cutSurface` makes a mesh with a real seam. A vertex
/// without triangles keeps the UV it had (zero when the mesh had no UVs).
///
/// Flattening fails, and leaves the caller's mesh unchanged, for a triangle with two equal corners, a loop of
/// fewer than three vertices, a negative genus, a mesh of more than one piece, a genus that cutting cannot bring
/// to zero, no boundary of positive extent, a solve that finds the energy not positive definite or gives a UV
/// that is not finite, and cancellation. Messages go to `kpOS::AppOutput`.
///
/// The caller's mesh must keep its vertex count between construction and `flatten`, and must not change during
/// it. One object serves one flatten. Cost: one sparse system of 2(n - 2) unknowns for n vertices, each solver
/// step linear in the mesh; plus the hole triangulations, cubic in each hole's length.
class KPGEOM_API reparameterizeMesh {
public:
    /// Keeps `mesh` and copies it.
    explicit reparameterizeMesh(CompactMesh& mesh);
    ~reparameterizeMesh();
    reparameterizeMesh(const reparameterizeMesh&) = delete;
    reparameterizeMesh& operator=(const reparameterizeMesh&) = delete;

    /// Whether merging coincident vertices may change the number of boundary loops (true, the default); when
    /// not, a merge that does is undone.
    void enableMeshCompact(bool enable) { compact_ = enable; }
    /// Whether a closed mesh, or one of genus above zero, may be cut open to a disk (default true).
    void enableMeshCutSurface(bool enable) { cut_ = enable; }

    /// Flattens the mesh and writes its UVs, reporting into `progress` and stopping when it is cancelled.
    /// @return true when the UVs were written
    bool flatten(kpUtil::Progress& progress);
    bool flatten();

private:
    void prepareMesh(kpUtil::Progress& progress, Remap& remap);
    int getMeshGenus(kp::vector<kp::vector<boundaryEdge>>& loops);
    bool testDegenerate(int triangle, const MeshTriangle& corners);
    int getExtremeVerts(const kp::vector<kp::vector<boundaryEdge>>& loops, int pinned[2]);
    bool applyUvsToMesh(const kp::vector<kpLinear::Point2>& uvs, const Remap& remap);

    kpLinear::AffineMatrix determineRotMatrix(const kp::vector<boundaryEdge>& loop, const int pinned[2]);
    void rotateAndProject(
        const kp::vector<boundaryEdge>& loop, kp::vector<kpLinear::Point>& points, const int pinned[2]);
    void buildFreeIndex(kp::vector<int>& freeIndex, const int pinned[2]);
    void fillHoles(const kp::vector<kp::vector<boundaryEdge>>& loops, int outer, kp::vector<MeshTriangle>& holes);
    int doCG(kp::vector<kpLinear::Point2>& uvs, const kp::vector<kpLinear::Point>& points,
        const kp::vector<int>& freeIndex, const kp::vector<MeshTriangle>& holes, kpUtil::Progress& progress);
    void setupVertexCG(const MeshAdjTris& adjTris, ConjugateGradient& solver, NVector& b, int v,
        const kp::vector<int>& freeIndex, const kp::vector<kpLinear::Point>& points,
        const kp::vector<MeshTriangle>& holes, const ArrayOfSets& holesByVertex);
    struct RowPair;
    void setupTriangle(RowPair& rows, NVector& b, int fv, int fa, int fc, const kpLinear::Point& pv,
        const kpLinear::Point& pa, const kpLinear::Point& pc);

    CompactMesh* mesh_;
    CompactMesh copy_;
    SimpleMeshCache cache_;
    kpOS::AppOutput& output_;
    bool compact_ = true;
    bool cut_ = true;
};

} // namespace kpGeom
