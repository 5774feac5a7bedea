#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>

#include <deque>

namespace kpGeom {

class MeshSilhouetteImpl;

/// The silhouette of a triangle mesh for an orthographic view direction or a perspective eye point: the curve on
/// the surface where the vertex normals turn from facing the viewer to facing away.
///
/// Each vertex gets the value of its normal plane, (n, −n·p), against the view vector in float: n·d for a view
/// direction d, n·(e − p) for an eye point e. A value within `threshold` of zero (inclusive) counts as zero. The
/// silhouette is traced triangle by triangle, in index order, as straight segments: between the zero crossings of
/// two edges whose ends have values of opposite sign (at t = f_w / (f_w − f_u) from w towards u), from a corner
/// whose value is zero to the crossing of the opposite edge, and along an edge whose two ends are zero while the
/// third corner is not. Every segment keeps the side of positive values on its left, seen against the triangle's
/// winding. A triangle whose three values are zero is outlined by its three edges, or listed instead (see
/// `setZeroCrossingTriangleList`).
///
/// An edge whose two ends are zero is drawn by every triangle on it whose third corner is not zero. With the
/// adjacency set (`setAdjacentTrianglesForDuplicateEdgeDetection`) it is drawn once, by the first such triangle,
/// and only where the surface turns across it: the third corners of the two triangles on opposite sides. A boundary
/// edge is then never drawn.
///
/// The normals are read once, when the object is made; positions and triangles at every computation, so the
/// mesh's vertices, normals and triangles must stay as they were. A mesh without vertex normals has no silhouette.
/// Each computation is linear in the triangles. One computation at a time per object and its copies.
class KPGEOM_API MeshSilhouette {
public:
    /// Takes the normal planes of the vertices of `mesh`, which must outlive the object.
    MeshSilhouette(const CompactMesh& mesh, float threshold);
    /// Shares the implementation of `other`; the copy must not outlive it.
    MeshSilhouette(const MeshSilhouette& other);
    MeshSilhouette& operator=(const MeshSilhouette&) = delete;
    virtual ~MeshSilhouette();

    /// The segments of the view along `direction` as a new line mesh: vertices 2j and 2j + 1 and a line strip of
    /// the two for segment j, points of neighbouring segments not merged. Empty without segments.
    /// @throws std::invalid_argument if the mesh's vertex count changed since the object was made
    kp::Reference<CompactMesh> computeOrtho(const kpLinear::VectorFlt& direction);
    /// The segments of the view from `eye`, as `computeOrtho` gives them.
    /// @throws std::invalid_argument as `computeOrtho`
    kp::Reference<CompactMesh> computePersp(const kpLinear::PointFlt& eye);

    /// Clears `coords`, then appends two surface coordinates (start, end) per segment of the view along
    /// `direction`, both on the triangle that made the segment.
    /// @throws std::invalid_argument as `computeOrtho`
    void computeOrthoOnMesh(const kpLinear::VectorFlt& direction, std::deque<MeshCoord>& coords);
    /// Clears `coords`, then appends the segments of the view from `eye` as `computeOrthoOnMesh` does.
    /// @throws std::invalid_argument as `computeOrtho`
    void computePerspOnMesh(const kpLinear::PointFlt& eye, std::deque<MeshCoord>& coords);

    /// Draws every edge whose ends are zero once at most, as the class says. `adjTris` must describe the mesh and
    /// stay alive while it is used.
    /// @throws std::invalid_argument, from the next computation, if `adjTris` has another vertex or corner count
    void setAdjacentTrianglesForDuplicateEdgeDetection(const MeshAdjTris& adjTris);
    /// Appends the index of every triangle whose three values are zero to `list` (never cleared by the object)
    /// instead of outlining it; null outlines such triangles again.
    void setZeroCrossingTriangleList(kp::list<int>* list);

private:
    kp::ImplHolder<MeshSilhouetteImpl> impl_;
};

} // namespace kpGeom
