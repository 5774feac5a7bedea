#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// The direction on the unit sphere of the parameters (u, v): azimuth 2π·u about +z and polar angle
/// acos(2v - 1) from +z. Uniform u and v in [0, 1) give directions uniform over the sphere, since the height
/// 2v - 1 is then uniform (equal heights cut equal areas). Computed in float. Requires v in [0, 1].
KPGEOM_API void mapSphericalToUniformCartesian(float u, float v, kpLinear::VectorFlt& out);

/// The direction in the cap z >= 1 - h about +z of the parameters (u, v): azimuth 2π·u and height 1 - v·h.
/// Uniform u and v in [0, 1) give directions uniform over the cap; h = 1 is the upper hemisphere, h = 2 the
/// whole sphere. v = 0 gives +z for every u. Computed in float. Requires v·h in [0, 2].
KPGEOM_API void mapSphericalCapToUniformCartesian(float u, float v, float h, kpLinear::VectorFlt& out);

/// The parameters (u, v) that `mapSphericalToUniformCartesian` maps to the unit `direction`: u in [0, 1],
/// v in [0, 1]. Within 0.001 of a pole the azimuth is lost and u is 0. A z a little beyond ±1, as normalising
/// in float can give, is read as the pole. Computed in float.
KPGEOM_API void mapUniformCartesianToSpherical(const kpLinear::VectorFlt& direction, float& u, float& v);

/// A random direction, uniform over the unit sphere.
///
/// Draws triples from `kpUtil::drand48` and keeps the first that, taken as a point of the cube [-1, 1)³ with
/// the first draw as z, the second as y and the third as x, lies in the shell between radii 0.1 and 1; that
/// point is scaled to unit length. Every attempt takes three draws, so the result depends on all other draws
/// from the process-wide sequence: do not call it while another thread draws from it.
KPGEOM_API void randomUnitVector(kpLinear::Vector& out);

/// Makes every element of `out`, in index order, a `randomUnitVector` reversed when it points away from `n`
/// (a dot product of exactly 0 keeps it). The size of `out` is not changed; an empty `out` draws nothing.
/// Draws from `kpUtil::drand48` as `randomUnitVector` does.
KPGEOM_API void computeHemisphereVectors(const kpLinear::Vector& n, kp::vector<kpLinear::Vector>& out);

} // namespace kpGeom
