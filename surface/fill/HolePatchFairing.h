#pragma once

#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>

namespace kpUtil {
class Progress;
}

namespace kpGeom {

/// Moves the `free` vertices of a hole patch so that the bi-Laplacian of the umbrella operator vanishes at each
/// of them, every other vertex held where it is: one sparse system of three interleaved copies (x, y, z) of a
/// scalar system, solved by conjugate gradients with the diagonal preconditioner.
///
/// The umbrella operator at u sums its interior neighbours (the far ends of its spokes that are not on the
/// mesh's boundary) and subtracts their count times u. The solve runs to the same relative residual at every size
/// of the model. At most three solver steps per unknown; the last iterate
/// is applied also when it has not converged. `progress` is polled every 100 steps: when it is cancelled, nothing
/// moves. Nothing is solved without free vertices.
void fairHolePatch(TopoMesh& topo, const kp::vector<TopoMeshVertex>& free, kpUtil::Progress& progress);

} // namespace kpGeom
