#pragma once

#include <kpGeom/analysis/ViewClip.h>

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

namespace Clip {

/// Receives a visible piece of a segment in clip space (X, Y, Z, W); its result is not used.
using LineFunc = bool (*)(void* data, const kpLinear::HPoint& p0, const kpLinear::HPoint& p1);

/// Clips segments against the view volume -W <= X, Y, Z <= W after a projective transform (see `ViewClip.h`)
/// and hands every visible piece to a `LineFunc`. Each end point outside is intersected only with the planes
/// of the region its outcode names (a face, an edge or a corner of the volume). Without a callback an
/// evaluation answers whether anything is visible and stops at the first evidence. Linear in the input; one
/// object is used by one thread at a time.
class KPGEOM_API LineAlgorithm {
public:
    LineAlgorithm() = default;

    /// The receiver of visible pieces (null for none) and its data; resets the segment number to -1.
    void setLineFunc(LineFunc func, void* data)
    {
        func_ = func;
        data_ = data;
        segment_ = -1;
    }
    /// During `evaluateStrip`, the index of the first point of the segment being evaluated; else -1 after
    /// `setLineFunc`.
    int getLineSegmentNum() const { return segment_; }

    /// Whether some edge of the mesh's triangles is visible; the edges a-b, b-c, c-a of each triangle in
    /// order, each on its own (a shared edge is reported twice). The mesh's indices must be valid.
    bool evaluateMesh(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m);
    /// Whether one of the segments (0, 1), (2, 3), ... of the `count` points is visible (an odd last point is
    /// ignored).
    bool evaluateSegments(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m);
    /// Whether some segment of the line strip through the `count` points is visible.
    bool evaluateStrip(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m);
    bool evaluateStrip(const double* xyz, int count, const kpLinear::ProjMatrix& m);

private:
    template <class Walk> bool evaluateAll(Result r, Walk walk);
    bool evaluateSegment(int i, int j);
    bool resolveIntersection(const Vertex& a, const Vertex& b, int mask, int kind, kpLinear::HPoint& out) const;
    bool intersectsFace(const Vertex& a, const Vertex& b, int faceMask, kpLinear::HPoint& out) const;
    bool intersectsEdge(const Vertex& a, const Vertex& b, int mask, kpLinear::HPoint& out) const;
    bool intersectsCorner(const Vertex& a, const Vertex& b, kpLinear::HPoint& out) const;
    bool intersects(const Vertex& a, const Vertex& b, int axis, float sign, kpLinear::HPoint& out) const;
    template <class T, class M> bool evaluateStripOf(const T* xyz, int count, const kpLinear::ProjMatrixT<M>& m);

    kp::vector<Vertex> vertices_;
    LineFunc func_ = nullptr;
    void* data_ = nullptr;
    int segment_ = -1;
};

} // namespace Clip

} // namespace kpGeom
