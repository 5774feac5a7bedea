#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>

namespace kpUtil {
class Progress;
}

namespace kpGeom {

class BitVector;

/// Triangulates the closed polygon `polygon` (3D points in order, not necessarily planar; the closing edge runs
/// from the last point to the first) using only its vertices.
///
/// The triangulation sought first avoids folds, then has the least area: it maximises the smallest of 0 and the
/// cosines between the normals of the two triangles on each diagonal (only folds sharper than a right angle
/// count, and a triangle without area counts as the worst fold), then minimises the sum of the areas. It is found
/// by dynamic programming over the vertex pairs: each pair (i, j) keeps the best triangulation of the vertices
/// from i to j by that rule, judging each candidate triangle against the triangles already kept on its two lower
/// sides. That is the best of all triangulations for four points; for more it need not be. On an exact tie the
/// apex met first, in increasing order, stays.
///
/// `triangles` is cleared, then receives n − 2 triangles as three polygon indices each, every triangle in
/// increasing index order (which follows the polygon's orientation).
///
/// `blocked`, when given, holds n·n bits: bit n·a + b forbids the directed edge a → b in any triangle (i, k, j),
/// i < k < j, that runs i → k → j → i. Setting both bits of an edge forbids it in every triangle. Where no
/// triangulation avoids the forbidden edges, forbidden triangles are still used where they must be.
///
/// `progress`, when given, is polled every 1000 candidate triangles and raised towards 1.
///
/// Cubic in n in time and quadratic in memory.
///
/// @return true when the triangulation was written; false when `progress` was cancelled, the output then being
///         empty
/// @throws std::invalid_argument if the polygon has fewer than 3 points, or `blocked` holds fewer than n·n bits
KPGEOM_API bool triangulatePolygon(const kp::vector<kpLinear::Point>& polygon, kp::vector<int>& triangles,
    const BitVector* blocked, kpUtil::Progress* progress);

} // namespace kpGeom
