#pragma once

#include <kp/Vector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>

namespace kpGeom {

/// `meshExtract` for a caller that extracts many subsets of one mesh: `numbers`, one entry per source vertex, is
/// the table from source vertices to extracted ones. It holds -1 everywhere on entry and is left so, also when the
/// call throws, so that the extraction is linear in the subset alone.
void meshExtract(
    CompactMesh& destination, const CompactMesh& source, const MeshSubset& subset, kp::vector<int>& numbers);

} // namespace kpGeom
