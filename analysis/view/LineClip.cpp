/*
 * Tests line segments against the homogeneous clip volume, where x, y and z each lie between -w
 * and w, and can pass the clipped ends to a callback. The evaluate methods project their points
 * into vertices_, and evaluateAll settles what the projection result alone decides before it walks
 * the segments. evaluateSegment sorts both ends by outcode and resolves each to a point of the
 * volume, through resolveIntersection down to intersects. Without func_ only visibility matters,
 * so a walk stops at the first hit; with it, the walk continues to the last segment.
 */
#include <kpGeom/analysis/LineClip.h>

namespace kpGeom {

namespace Clip {

namespace {

constexpr int xBits = outsideXBelow | outsideXAbove;
constexpr int yBits = outsideYBelow | outsideYAbove;
constexpr int zBits = outsideZBelow | outsideZAbove;
constexpr int belowBits = outsideXBelow | outsideYBelow | outsideZBelow;

// The values equal the number of axes an end lies beyond, so regionOf can simply count up to them.
enum RegionKind { inside = 0, face = 1, edge = 2, corner = 3 };

// The part of the outside that an outcode names: how many axes it lies beyond, and their bits.
struct Region {
    int kind = inside;
    int mask = 0;
};

Region regionOf(int code)
{
    Region region;
    for (int axisBits : {xBits, yBits, zBits})
        if (code & axisBits) {
            ++region.kind;
            // Both bits of the axis go in, so the mask names the axis but not the side. An end
            // above x and below y gets kind 2 and the x and y bits; intersectsFace reads the side
            // from the outcode.
            region.mask |= axisBits;
        }
    if (region.kind == corner)
        region.mask = 0;
    return region;
}

double coordinate(const Vertex& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Slightly wider than w, so that a point computed on an edge of the volume is not lost to rounding.
constexpr float acceptScale = 1.00000095f;

} // namespace

template <class Walk> bool LineAlgorithm::evaluateAll(Result r, Walk walk)
{
    if (r == Rejected)
        return false;
    // A wholly visible result is final only without a callback, which otherwise still needs its
    // segments.
    if (func_ == nullptr && r == Visible)
        return true;
    return walk();
}

bool LineAlgorithm::evaluateMesh(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m)
{
    const Result r = projectVertices(mesh, m, vertices_, func_ == nullptr);
    return evaluateAll(r, [&] {
        bool visible = false;
        const MeshTriangle* triangles = mesh.getTriangles();
        for (int t = 0; t < mesh.getNumTriangles(); ++t) {
            const MeshTriangle& tri = triangles[t];
            for (int e = 0; e < 3; ++e) {
                // The call stands before the || so that it also runs once something is visible;
                // the other order would skip callbacks. An edge shared by two triangles is
                // evaluated for both.
                visible = evaluateSegment(tri[e], tri[(e + 1) % 3]) || visible;
                if (visible && func_ == nullptr)
                    return true;
            }
        }
        return visible;
    });
}

bool LineAlgorithm::evaluateSegments(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m)
{
    const Result r = projectVertices(xyz, count, m, vertices_, func_ == nullptr);
    return evaluateAll(r, [&] {
        bool visible = false;
        // The points are taken in pairs, and an odd last one is ignored: five points give the
        // segments 0-1 and 2-3.
        for (int i = 0; i + 1 < vertices_.size(); i += 2) {
            visible = evaluateSegment(i, i + 1) || visible;
            if (visible && func_ == nullptr)
                return true;
        }
        return visible;
    });
}

template <class T, class M>
bool LineAlgorithm::evaluateStripOf(const T* xyz, int count, const kpLinear::ProjMatrixT<M>& m)
{
    const Result r = projectVertices(xyz, count, m, vertices_, func_ == nullptr);
    return evaluateAll(r, [&] {
        bool visible = false;
        for (int i = 1; i < vertices_.size(); ++i) {
            // Set before the evaluation, so it is the current segment's index while func_ runs,
            // and the first visible one after an early return.
            segment_ = i - 1;
            visible = evaluateSegment(i - 1, i) || visible;
            if (visible && func_ == nullptr)
                return true;
        }
        return visible;
    });
}

bool LineAlgorithm::evaluateStrip(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m)
{
    return evaluateStripOf(xyz, count, m);
}
bool LineAlgorithm::evaluateStrip(const double* xyz, int count, const kpLinear::ProjMatrix& m)
{
    return evaluateStripOf(xyz, count, m);
}

bool LineAlgorithm::evaluateSegment(int i, int j)
{
    const Vertex& a = vertices_[i];
    const Vertex& b = vertices_[j];
    if ((a.outcode & b.outcode) != 0)
        return false;
    // The ends share no outcode bit from here on, so two face regions with equal masks lie on
    // opposite sides of their axis.
    const Region ra = regionOf(a.outcode);
    const Region rb = regionOf(b.outcode);
    // Ends beyond opposite sides of one slab and inside the other two: the segment crosses the volume.
    if (func_ == nullptr && ra.kind == face && rb.kind == face && ra.mask == rb.mask)
        return true;
    kpLinear::HPoint p0, p1;
    // The end to be moved comes first, hence the swapped arguments. An end inside stays as it is.
    if (!resolveIntersection(a, b, ra.mask, ra.kind, p0) || !resolveIntersection(b, a, rb.mask, rb.kind, p1))
        return false;
    if (func_ != nullptr)
        func_(data_, p0, p1);
    return true;
}

bool LineAlgorithm::resolveIntersection(
    const Vertex& a, const Vertex& b, int mask, int kind, kpLinear::HPoint& out) const
{
    switch (kind) {
    case inside:
        out = a.asHPoint();
        return true;
    case face:
        return intersectsFace(a, b, mask, out);
    case edge:
        return intersectsEdge(a, b, mask, out);
    default:
        return intersectsCorner(a, b, out);
    }
}

bool LineAlgorithm::intersectsFace(const Vertex& a, const Vertex& b, int faceMask, kpLinear::HPoint& out) const
{
    const int axis = faceMask == xBits ? 0 : (faceMask == yBits ? 1 : 2);
    const float sign = (a.outcode & faceMask & belowBits) != 0 ? -1.0f : 1.0f;
    return intersects(a, b, axis, sign, out);
}

bool LineAlgorithm::intersectsEdge(const Vertex& a, const Vertex& b, int mask, kpLinear::HPoint& out) const
{
    // The segment may cross one plane outside the limits of the other axes, so the planes are
    // tried in turn until a crossing lies on the volume.
    for (int faceMask : {xBits, yBits, zBits})
        if ((mask & faceMask) != 0 && intersectsFace(a, b, faceMask, out))
            return true;
    return false;
}

bool LineAlgorithm::intersectsCorner(const Vertex& a, const Vertex& b, kpLinear::HPoint& out) const
{
    for (int faceMask : {xBits, yBits, zBits})
        if (intersectsFace(a, b, faceMask, out))
            return true;
    return false;
}

bool LineAlgorithm::intersects(const Vertex& a, const Vertex& b, int axis, float sign, kpLinear::HPoint& out) const
{
    const float wa = float(a.w);
    const float wb = float(b.w);
    const float ca = float(coordinate(a, axis));
    const float cb = float(coordinate(b, axis));
    // Solves c = sign * w along the segment, with t running from 0 at a to 1 at b. For ca = 3, cb
    // = 0, both w = 1 and sign 1, den is 3 and t is 2/3, which puts c at 1. A zero den means the
    // segment runs parallel to the plane.
    const float den = (ca - cb) - sign * (wa - wb);
    if (den == 0)
        return false;
    const float t = (ca - sign * wa) / den;
    const float s = 1 - t;
    const float w = t * wb + s * wa;
    // Written as a negation so that a NaN is rejected along with zero and negative w.
    if (!(w > 0))
        return false;
    float c[3];
    // Set from w instead of interpolated, so the point lies on the plane without rounding error.
    c[axis] = sign * w;
    const float limit = w * acceptScale;
    for (int k = 0; k < 3; ++k) {
        if (k == axis)
            continue;
        c[k] = float(double(t) * coordinate(b, k) + double(s) * coordinate(a, k));
        if (!(-limit < c[k] && c[k] < limit))
            return false;
    }
    out = kpLinear::HPoint(c[0], c[1], c[2], w);
    return true;
}

} // namespace Clip

} // namespace kpGeom
