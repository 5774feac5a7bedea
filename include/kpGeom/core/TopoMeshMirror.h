#pragma once

#include <kp/Export.h>
#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kpLinear/Plane.h>
#include <kpMesh/TopoMesh.h>

// Mirroring a half-edge mesh about a plane, for modelling one half of a symmetric shape.
//
// Each operation first cuts away the part below the plane: every face with a corner whose signed distance is below
// -`kpLinear::epsilonTol` goes, and then every vertex without a face, including any that had none before. What is
// left is mirrored, and each boundary loop of the kept part is joined to its image by a strip of quadrilaterals,
// one for each boundary edge (of zero width where the boundary lies on the plane). The images' faces are made in
// reversed corner order, so that after the twin linking at the end (`meshTwin`) the kept part, the strip and the
// image are consistently oriented, and a part whose only boundary is its cut becomes closed. Each sends a
// `TopoMeshModification` of type 1. Linear in the mesh, plus n log n for the twin linking.

namespace kpGeom {

/// Makes `mesh` symmetric about `plane`: cuts, mirrors all that is left and joins every boundary loop to its image.
/// @throws std::invalid_argument if `plane` is not valid; nothing is then changed
KPGEOM_API void makeSymmetric(TopoMesh& mesh, const kpLinear::Plane& plane);

/// As above, and replaces the contents of `map` by the mirror correspondence: each vertex and face that was
/// mirrored maps to its image (vertex entries first, in vertex-list order). The strip's quadrilaterals have no entry.
/// @throws std::invalid_argument if `plane` is not valid; nothing is then changed
KPGEOM_API void makeSymmetric(
    TopoMesh& mesh, const kpLinear::Plane& plane, kp::unordered_map<TopoMeshEntity, TopoMeshEntity>& map);

/// Makes a symmetric copy of `mesh`, which is not changed, as `makeSymmetric` does, with `map` relating the copy's
/// entities to their images. The caller owns the copy. Null, with `map` unchanged, when `plane` is not valid.
KPGEOM_API TopoMesh* computeSymmetricCopy(
    const TopoMesh& mesh, const kpLinear::Plane& plane, kp::unordered_map<TopoMeshEntity, TopoMeshEntity>& map);

/// Cuts `mesh` as `makeSymmetric` does, but mirrors only the band along the boundary: the faces with a boundary
/// edge and one ring of faces around them. Their images are joined to the kept part by the strip; the image band's
/// inner rim stays open.
/// @throws std::invalid_argument if `plane` is not valid; nothing is then changed
KPGEOM_API void makeSymmetricable(TopoMesh& mesh, const kpLinear::Plane& plane);

/// As above, inserting into `removed` every vertex that the cut deletes.
/// @throws std::invalid_argument if `plane` is not valid; nothing is then changed
KPGEOM_API void makeSymmetricable(
    TopoMesh& mesh, const kpLinear::Plane& plane, kp::unordered_set<TopoMeshVertex>& removed);

} // namespace kpGeom
