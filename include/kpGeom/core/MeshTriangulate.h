#pragma once

#include <kp/Export.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Remap.h>

namespace kpGeom {

/// Gives a mesh that has polygons and no triangles the triangles of its polygons: polygon (c0, ..., c(L-1))
/// becomes the fan (c0, ck, c(k+1)), k = 1 ... L - 2, polygons in order; a polygon of fewer than three corners
/// gives none. The polygons stay. Then the mesh sends a `structureChanged` notice. A mesh that has triangles, or
/// no polygon, is left as it is and sends nothing. Linear.
///
/// @throws std::invalid_argument if a polygon names a vertex the mesh does not have; nothing is then changed
KPGEOM_API void meshTriangulate(CompactMesh& mesh);

/// `meshTriangulate`, and `polygonOfTriangle` becomes the map from each new triangle to its polygon: domain the
/// new triangle count, range the polygon count. Left as it is when the mesh is left as it is.
KPGEOM_API void meshTriangulate(CompactMesh& mesh, Remap& polygonOfTriangle);

} // namespace kpGeom
