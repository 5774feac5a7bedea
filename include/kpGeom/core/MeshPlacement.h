#pragma once

#include <kpLinear/Matrix.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// A mesh placed in a scene: its points go through `transform` (rows of the linear part, then the translation
/// row; a point is a row on the left) before they are measured, merged or copied. The mesh is not owned and must
/// outlive every use of the placement; a null mesh is a placement of nothing.
struct MeshPlacement {
    kpLinear::AffineMatrixFlt transform;
    const CompactMesh* mesh = nullptr;
};

} // namespace kpGeom
