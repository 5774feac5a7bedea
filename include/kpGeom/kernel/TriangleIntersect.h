#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/Sphere.h>
#include <kpLinear/Point.h>

// Tests of a triangle against another triangle, a plane or a sphere, and the unit normal of a triangle. All are
// pure functions in double precision that take constant time: they allocate nothing and keep no state.

namespace kpGeom {

/// The unit normal of the triangle (a, b, c), (b − a) × (c − a) made unit: counter-clockwise corners give a normal
/// towards the viewer. (0, 0, 1) for a triangle without area (collinear or coincident corners).
KPGEOM_API kpLinear::Normal triNormal(const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c);

/// Whether the closed triangles (a0, a1, a2) and (b0, b1, b2) cross: whether they share a segment longer than
/// `kpLinear::epsilonTol`. Then p and q are the ends of that segment, p first along a's normal × b's normal;
/// otherwise they are not written.
///
/// The common part of triangles in crossing planes lies on the line where the planes meet; each triangle covers
/// an interval of that line, and the triangles cross where the intervals overlap. Triangles that only touch, in
/// one point, do not cross; two triangles hinged on a common edge cross along it. Triangles in parallel planes
/// (the squared sine of their angle below `kpLinear::perpendicular2Tol`), coplanar ones included, never cross,
/// and neither does a triangle without area. Which side a corner lies on is
/// decided on the unnormalised cross products, which is exact for coordinates on a coarse grid; the answer does
/// not depend on the order of either triangle's corners.
KPGEOM_API bool intersect(const kpLinear::Point& a0, const kpLinear::Point& a1, const kpLinear::Point& a2,
    const kpLinear::Point& b0, const kpLinear::Point& b1, const kpLinear::Point& b2, kpLinear::Point& p,
    kpLinear::Point& q);

/// The results of the triangle/plane `intersect`: how the triangle meets the plane.
struct TrianglePlaneContact {
    /// The triangle lies on one side.
    static constexpr int none = 0;
    /// One corner lies in the plane, the other two on one side of it.
    static constexpr int corner = 1;
    /// The plane cuts the triangle along a segment.
    static constexpr int segment = 2;
    /// The whole triangle lies in the plane.
    static constexpr int inPlane = 3;
};

/// Where the triangle (a, b, c) meets the plane of the four coefficients `plane`: the signed distance of x is
/// plane[0]·x.x + plane[1]·x.y + plane[2]·x.z + plane[3] (a unit normal is not required; `tolerance` is compared
/// with that value). A corner whose distance is less than `tolerance` in absolute value lies in the plane.
///
/// The result is a `TrianglePlaneContact`. Each point reported comes with an edge pair (i, j) of corners 0, 1, 2
/// (a, b, c) and a parameter t such that the point is t·corner i + (1 − t)·corner j; a corner k is reported as
/// (k, k) with t = 1.
/// - `corner`: p1 is the corner in the plane;
/// - `segment` with an edge in the plane: p1 and p2 are its two corners, in corner order;
/// - `segment` from a corner k in the plane: p1 is corner k, p2 the crossing of the opposite edge, walked from
///   corner k + 1 to corner k + 2;
/// - `segment` across two edges, corner l alone on its side: p1 the crossing of the edge from corner l − 1 to l, p2
///   that of the edge from l to l + 1 (indices modulo 3).
/// A crossing on the edge walked from corner i to corner j is (1 − t)·corner i + t·corner j with
/// t = d_i / (d_i − d_j), d being the signed distances, reported with the pair (j, i). Only the points of the contact
/// found are written. A corner whose distance is not a number gives `none`; for `inPlane` nothing is written.
KPGEOM_API int intersect(const double* plane, const kpLinear::Point& a, const kpLinear::Point& b,
    const kpLinear::Point& c, double tolerance, kpLinear::Point& p1, double& t1, int (&e1)[2], kpLinear::Point& p2,
    double& t2, int (&e2)[2]);

/// The triangle/plane `intersect` above, reporting the points alone.
KPGEOM_API int intersect(const double* plane, const kpLinear::Point& a, const kpLinear::Point& b,
    const kpLinear::Point& c, double tolerance, kpLinear::Point& p1, kpLinear::Point& p2);

/// Whether the closed triangle (a, b, c) comes nearer to the sphere's centre than its radius: a point of the
/// triangle at exactly the radius does not count. A triangle without area is taken as its edges. Squared
/// distances that are whole numbers come out exact, so that a sphere of whole radius that just touches a triangle
/// with whole-number corners is told apart from one that reaches into it.
KPGEOM_API bool sphereTriIntersect(
    const Sphere& sphere, const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c);

} // namespace kpGeom
