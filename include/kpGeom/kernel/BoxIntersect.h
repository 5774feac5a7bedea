#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/Sphere.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>

// Tests of the float boxes of the octrees against points, planes, spheres, triangles and segments, and the
// projection of a box onto a direction. Boxes are closed: touching counts as meeting. All are pure functions that
// take constant time.

namespace kpGeom {

/// Whether p lies in the closed box: minimum <= p <= maximum on every axis.
inline bool contains(const BoundingBox& box, const kpLinear::PointFlt& p)
{
    return box.contains(p);
}

/// Which side of the plane the box lies on: 1 wholly above it (on the side its normal points to), -1 wholly
/// below, 0 when it straddles or touches the plane. Decided on the box's centre and half diagonal in double. An
/// invalid plane gives 0.
KPGEOM_API int intersects(const BoundingBox& box, const kpLinear::Plane& plane);

/// Whether the box comes within the radius of the sphere's centre (rounded to floats): a box at exactly the
/// radius counts.
KPGEOM_API bool intersects(const BoundingBox& box, const Sphere& sphere);

/// Whether the closed triangle (c0, c1, c2), three floats each, and the closed box share a point, by separating
/// axes in float: the nine edge × axis directions, the box's axes and the triangle's normal. Every comparison
/// is strict, so a triangle that only touches the box meets it; for coordinates on a coarse grid the answer is
/// exact. A triangle without area is taken as its edges. A corner that is not finite meets no box.
KPGEOM_API bool intersects(const BoundingBox& box, const float* c0, const float* c1, const float* c2);

/// The last of the separating axes of `intersects` for a triangle, its normal, alone: whether the box reaches the
/// triangle's plane as that test judges it, bit for bit. For a triangle with corners that are finite.
class KPGEOM_API TrianglePlaneTest {
public:
    /// The triangle (c0, c1, c2), three floats each.
    TrianglePlaneTest(const float* c0, const float* c1, const float* c2);

    bool meets(const BoundingBox& box) const;

private:
    // The first corner, from which the box is measured, and the normal (c1 − c0) × (c2 − c1).
    float origin_[3];
    float normal_[3];
};

/// A triangle made ready to be tested against many boxes: `meets(box)` is `intersects(box, c0, c1, c2)`, bit for
/// bit, with what depends on the triangle alone worked out once, by the constructor.
class KPGEOM_API TriangleBoxTest {
public:
    /// The closed triangle (c0, c1, c2), three floats each.
    TriangleBoxTest(const float* c0, const float* c1, const float* c2);

    /// Whether the triangle and the closed box share a point.
    bool meets(const BoundingBox& box) const;

private:
    // Four lanes each, one per edge e0 = c1 − c0, e1 = c2 − c1 and e2 = c2 − c0; the fourth is not used.
    struct alignas(16) Lanes {
        float lane[4];
    };

    // The edges' x, y and z, and the same negated.
    Lanes edges_[3];
    Lanes minusEdges_[3];
    // The triangle's interval on the axis of each edge and pair k of the pairs (i, j) = (z, y), (x, z), (y, x):
    // the projection of a point q on it is edge[i] q[j] − edge[j] q[i].
    Lanes low_[3];
    Lanes high_[3];
    // The first corner, from which the box is measured.
    float origin_[3];
    float boxLow_[3];
    float boxHigh_[3];
    TrianglePlaneTest plane_;
    bool finite_;
};

/// Whether the closed segment from p0 to p1, three floats each, and the closed box share a point, by separating
/// axes in float as for the triangle. A segment along a box edge meets the box. An end that is not finite meets
/// no box.
KPGEOM_API bool intersects(const BoundingBox& box, const float* p0, const float* p1);

/// The interval [low, high] of direction · x over the points x of the box, summed axis by axis from x. Unit
/// length is not required.
KPGEOM_API void project(const BoundingBox& box, const kpLinear::VectorFlt& direction, float& low, float& high);

} // namespace kpGeom
