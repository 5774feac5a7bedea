#pragma once

#include <kp/Export.h>
#include <kpGeom/kernel/PolylineBBoxCache.h>
#include <kpLinear/Range.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// Whether polylines A and B run alongside each other within `tol`, and where they do so longest.
///
/// Each segment of A is matched against the segments of B whose boxes come within `tol` of it: a pair matches over
/// the stretch of A's segment that lies within `tol` of B's segment's line and projects onto B's segment, provided
/// that both ends of the stretch lie nearer than 1.1·tol to their projections. Near the ends of either polyline a
/// matched end that falls short of a vertex lying within `tol` is taken to that vertex. The matches of consecutive
/// segments of A are strung into runs; a run breaks at a segment of A that matches nothing, where its next match
/// on B lies more than a tenth of B's domain away from the run, and, with `sameDirection`, where B's direction along
/// A turns. Of A's segment, the longest string of consecutive matching segments of B counts. A segment of either
/// polyline shorter than `kpLinear::epsilonTol`, such as one between a repeated vertex and itself, matches nothing
/// and breaks no run, and a polyline's ends are those of its first and last segments with length. The result is
/// the run that covers the most length of B.
///
/// A pair need not run parallel: at a corner of B sharper than a right angle, a segment of A along one leg also
/// matches a sliver of the other leg near the vertex, at a distance up to `tol`, and A crossing B at a shallow angle
/// matches where it passes within `tol`.
///
/// Finally an end of either range whose point lies nearer than `snapTol` to the polyline's end point is taken to
/// the end of the domain.
///
/// `boxesOfB` must be a cache of B; a caller that compares many polylines with the same B passes one cache to every
/// call. O(n · m) pair tests in the worst case for n and m segments, fewer where the boxes keep apart.
///
/// @param rangeA, rangeB receive the parameters that the run covers on A and on B
/// @param area receives the area between the two pieces, summed over the matched pairs
/// @param maxDistance receives the largest distance between the ends of a matched pair
/// @param length receives the length along B of the run, before the ends are taken to the domain
/// @param reversed receives whether B's parameter falls where A's rises; without `sameDirection`, over the larger
///        part of the run on B
/// @return whether some run covers a positive length of B, over at least 1e-6 of its parameter; the outputs are
///         written only then
/// @throws std::invalid_argument if `boxesOfB` is no cache of B
KPGEOM_API bool overlap(const Polyline& a, const Polyline& b, PolylineBBoxCache& boxesOfB, double tol, double snapTol,
    bool sameDirection, kpLinear::Range1d& rangeA, kpLinear::Range1d& rangeB, double& area, double& maxDistance,
    double& length, bool& reversed);

/// `overlap` with a box cache of B built for this call.
KPGEOM_API bool overlap(const Polyline& a, const Polyline& b, double tol, double snapTol, bool sameDirection,
    kpLinear::Range1d& rangeA, kpLinear::Range1d& rangeB, double& area, double& maxDistance, double& length,
    bool& reversed);

} // namespace kpGeom
