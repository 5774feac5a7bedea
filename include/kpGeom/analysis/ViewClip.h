#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshTypes.h>
#include <kpMesh/PointMesh.h>

#include <cstdint>

// What of a mesh, a point list or a polygon is visible after a projective transform. A point (x, y, z) goes to
// clip space as the row (x, y, z, 1) times the projection matrix, in double precision, and is inside the view
// volume when -W <= X, Y, Z <= W (a point on a plane is inside).

namespace kpGeom {

namespace Clip {

/// Outcode bits of a clip-space point; at most one bit of each pair is set, 0 means inside.
inline constexpr int outsideXBelow = 1;
inline constexpr int outsideXAbove = 2;
inline constexpr int outsideYBelow = 4;
inline constexpr int outsideYAbove = 8;
inline constexpr int outsideZBelow = 16;
inline constexpr int outsideZAbove = 32;

/// The outcode of (x, y, z, w): strict comparisons, so a point on a plane is inside.
constexpr int outcode(double x, double y, double z, double w)
{
    int code = 0;
    if (x < -w)
        code |= outsideXBelow;
    else if (x > w)
        code |= outsideXAbove;
    if (y < -w)
        code |= outsideYBelow;
    else if (y > w)
        code |= outsideYAbove;
    if (z < -w)
        code |= outsideZBelow;
    else if (z > w)
        code |= outsideZAbove;
    return code;
}

/// A point in clip space and its outcode.
struct Vertex {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;
    int outcode = 0;

    kpLinear::HPoint asHPoint() const { return {x, y, z, w}; }
};

/// The classification of a vertex set.
enum Result {
    Rejected = 0, ///< no vertices, or all outside one common plane
    Straddling = 1, ///< no vertex inside, but no common outside plane
    Visible = 2, ///< at least one vertex inside
};

/// The classification of `count` points (xyz triples, or the mesh's vertices): Visible at the first point
/// inside, without projecting the rest. Linear.
KPGEOM_API Result clipVertices(const PointMesh& mesh, const kpLinear::ProjMatrixFlt& m);
KPGEOM_API Result clipVertices(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m);
KPGEOM_API Result clipVertices(const double* xyz, int count, const kpLinear::ProjMatrix& m);

/// Projects the points into `out`, one vertex per point, and classifies them. With `stopAtVisible`, the first
/// point inside ends the pass, `out` is emptied and the result is Visible; otherwise `out` stays filled. No
/// points: Rejected with an empty `out`. Linear.
KPGEOM_API Result projectVertices(
    const PointMesh& mesh, const kpLinear::ProjMatrixFlt& m, kp::vector<Vertex>& out, bool stopAtVisible);
KPGEOM_API Result projectVertices(
    const float* xyz, int count, const kpLinear::ProjMatrixFlt& m, kp::vector<Vertex>& out, bool stopAtVisible);
KPGEOM_API Result projectVertices(
    const double* xyz, int count, const kpLinear::ProjMatrix& m, kp::vector<Vertex>& out, bool stopAtVisible);

/// Whether the point lies in the view volume.
KPGEOM_API bool evaluatePoint(const float* xyz, const kpLinear::ProjMatrixFlt& m);
KPGEOM_API bool evaluatePoint(const double* xyz, const kpLinear::ProjMatrix& m);

/// Whether the point lies in the view volume; if it does, `out` gets its clip-space position (else `out` is
/// untouched).
KPGEOM_API bool projectPoint(const float* xyz, const kpLinear::ProjMatrixFlt& m, kpLinear::HPoint& out);
KPGEOM_API bool projectPoint(const double* xyz, const kpLinear::ProjMatrix& m, kpLinear::HPoint& out);

/// Receives a visible triangle in clip space; its result says whether to go on.
using TriangleFunc = bool (*)(
    void* data, const kpLinear::HPoint& p0, const kpLinear::HPoint& p1, const kpLinear::HPoint& p2);

} // namespace Clip

/// The six planes of a clip box, in units of w: the box is xMin·W <= X <= xMax·W and likewise for y and z.
struct ClipBox {
    double xMin = -1;
    double xMax = 1;
    double yMin = -1;
    double yMax = 1;
    double zMin = -1;
    double zMax = 1;
};

/// A polygon vertex: the clip-space position X, Y, Z, W in entries 0 to 3 and attributes in entries 4 to 15.
struct ClipVert {
    double v[16] = {};

    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
};

/// A polygon of at most `maxVertices` vertices. Bit i of `mask` marks entry i of every vertex as meaningful: it
/// is interpolated at new vertices.
struct ClipPolygon {
    static constexpr int maxVertices = 10;

    int count = 0;
    std::uint32_t mask = 15;
    ClipVert vertices[maxVertices];
};

/// The result of `clipTriangle`.
enum IntersectionResult {
    IntersectionOutside = 0, ///< the polygon was emptied
    IntersectionClipped = 1, ///< the polygon was replaced by its clipped part
    IntersectionInside = 2, ///< the polygon lies inside and is untouched
};

/// Clips the polygon in place against the six planes of `box` (x min, x max, y min, y max, z min, z max), skipping
/// the planes that no vertex lies outside. A vertex on a plane is inside, and a vertex where the polygon leaves
/// through a plane's corner may be listed twice. Each plane adds at most one vertex to a convex polygon, so a
/// convex polygon of at most 4 vertices is clipped exactly; for other input the result never holds more than
/// `ClipPolygon::maxVertices` vertices (the vertices that would not fit are dropped).
/// @throws std::invalid_argument for a count above `ClipPolygon::maxVertices`
KPGEOM_API IntersectionResult clipTriangle(ClipPolygon& polygon, const ClipBox& box);

namespace Clip {

/// Walks the triangles of a mesh or a convex polygon, clips each against the view volume and hands the
/// visible pieces, as fans of clip-space triangles, to a `TriangleFunc`. Without a callback an evaluation only
/// answers whether anything is visible and stops at the first sign of it. One object is used by one thread at
/// a time; it only reads the mesh.
class KPGEOM_API TriangleAlgorithm {
public:
    TriangleAlgorithm() = default;

    /// The receiver of visible triangles (null for none) and its data.
    void setTriangleFunc(TriangleFunc func, void* data)
    {
        func_ = func;
        data_ = data;
    }
    /// `evaluateMesh` then visits only the mesh's selected triangles.
    void setSelectedTrianglesOnly(bool selectedOnly) { selectedOnly_ = selectedOnly; }
    /// Triangles clockwise on screen count as front-facing when set.
    void setClockwiseFront(bool clockwiseFront) { clockwiseFront_ = clockwiseFront; }
    /// Which faces `cullFace` culls.
    void setCullFaces(bool cullFront, bool cullBack)
    {
        cullFront_ = cullFront;
        cullBack_ = cullBack;
    }

    /// Whether the triangle of three screen-space points (x and y used) is culled; records whether it faces
    /// the front and whether it is culled. (0, 0), (1, 0), (0, 1) with y up is counter-clockwise. Meant to be
    /// called from the callback: the evaluation reports the triangle as visible only when not culled.
    bool cullFace(const kpLinear::PointFlt& a, const kpLinear::PointFlt& b, const kpLinear::PointFlt& c);
    /// The front-facing flag of the last `cullFace`.
    bool isFrontFacing() const { return frontFacing_; }
    /// The index of the mesh triangle being evaluated.
    int getTriangleNum() const { return triangle_; }
    /// The UVs of the three corners of the triangle being reported (when the mesh has UVs).
    void getUVs(MeshUV& uv0, MeshUV& uv1, MeshUV& uv2) const
    {
        uv0 = uvs_[0];
        uv1 = uvs_[1];
        uv2 = uvs_[2];
    }

    /// Whether some (selected, when so set) triangle of the mesh is visible and not culled. Linear in the
    /// vertices and triangles.
    bool evaluateMesh(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m);
    /// Whether some triangle of the fan (0, 1, 2), (0, 2, 3), ... of the `count` points is visible.
    bool evaluateConvexPolygon(const double* xyz, int count, const kpLinear::ProjMatrix& m);

private:
    bool evaluateTriangle(int i, int j, int k);
    void reportFan(const ClipPolygon& polygon);

    kp::vector<Vertex> vertices_;
    TriangleFunc func_ = nullptr;
    void* data_ = nullptr;
    std::uint32_t mask_ = 15;
    const MeshUV* meshUVs_ = nullptr;
    MeshUV uvs_[3] = {};
    int triangle_ = 0;
    bool selectedOnly_ = false;
    bool clockwiseFront_ = false;
    bool cullFront_ = false;
    bool cullBack_ = false;
    bool frontFacing_ = false;
    bool culled_ = false;
    bool goOn_ = true;
};

} // namespace Clip

} // namespace kpGeom
