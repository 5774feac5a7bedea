#pragma once

#include <kpLinear/Point.h>

namespace kpGeom {

/// Which faces a ray/triangle test accepts: `front` rejects back faces and rays nearly parallel to the plane.
enum class RayFaces { both, front };

/// The ray/triangle test behind `intersectRayTriangle`, `intersectRayTriangleCull`, `Ray` and the tracer, inline so
/// that the tracer's inner loop keeps it. The edges are formed in float, the rest is double. A back face is
/// accepted only from `cullDistance` on. Not-a-number anywhere gives no hit.
inline bool rayTriangleTest(const double* direction, const float* origin, const float* c0, const float* c1,
    const float* c2, double cullDistance, RayFaces faces, double& t, double& u, double& v)
{
    using kpLinear::Vector;
    // The fixed determinant bound (see Ray.h for the triangle size it implies).
    constexpr double detBound = 1e-6;

    const Vector d(direction[0], direction[1], direction[2]);
    const Vector e1(c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]);
    const Vector e2(c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]);
    const Vector p = cross(d, e2);
    const double det = dot(e1, p);
    const bool front = faces == RayFaces::front ? det >= detBound : det > detBound;
    if (!front && (faces == RayFaces::front || !(det < -detBound)))
        return false;

    // On a back face det is negative; with its sign taken out the barycentric bounds read the same.
    const double sign = front ? 1.0 : -1.0;
    const double absDet = sign * det;
    const Vector s(origin[0] - c0[0], origin[1] - c0[1], origin[2] - c0[2]);
    const double uScaled = dot(s, p);
    if (!(sign * uScaled >= 0 && sign * uScaled <= absDet))
        return false;
    const Vector q = cross(s, e1);
    const double vScaled = dot(d, q);
    if (!(sign * vScaled >= 0 && sign * (uScaled + vScaled) <= absDet))
        return false;

    const double inverse = 1 / det;
    const double along = dot(e2, q) * inverse;
    if (!front && !(along >= cullDistance))
        return false;
    t = along;
    u = uScaled * inverse;
    v = vScaled * inverse;
    return true;
}

} // namespace kpGeom
