#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kpGeom/io/ObjUnits.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/TopoMesh.h>
#include <kpOS/Filename.h>
#include <kpUtil/Color.h>

// Writing meshes as OBJ text. Positions are in centimetres in memory and are written in the chosen unit, which a
// header comment names; normals and texture coordinates are written unscaled. Coordinates have six digits after the
// point, in every locale, and positions more where six would not hold the mesh to 1e-5 of its size (the diagonal of
// its box in the unit), as for a part a few millimetres across written in kilometres; no more than the float step
// at the mesh's largest coordinate resolves. An existing file is replaced. Linear in the mesh.

namespace kpGeom {

/// Writes the vertices, the normals and texture coordinates when the mesh has them (one per vertex, so that a
/// corner names all three by the same number), and the triangles; a mesh without triangles writes its polygons.
/// @return false when the file cannot be made or written
KPGEOM_API bool meshWriteObj(const CompactMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units);

/// As above, the faces by subset: subset i in list order under "usemtl mat<i>", its triangles in its order (a
/// triangle in no subset is not written, one in two is written twice). A material file beside the OBJ file, named
/// after it with the extension ".mtl" and named by it in an "mtllib" line, gets one material "mat<i>" per colour
/// with that colour as its diffuse colour.
/// @return false when either file cannot be made or written, and, making neither file, when `subsets` holds a null
///         subset or names a triangle that is not in the mesh
KPGEOM_API bool meshWriteObj(const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets,
    const kp::list<kpUtil::Color>& colours, const kpOS::Filename& file, ObjFileUnitsType units);

/// Writes the vertices in list order and the faces in list order.
/// @return false when the file cannot be made or written, or a face has a corner that is not in the vertex list
///         (the file then holds what was written before it)
KPGEOM_API bool meshWriteObj(const TopoMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units);

/// Writes every mesh of the list into one file as above, each after a header of its own and numbering its
/// vertices on from the meshes before it. Stops at the first mesh that fails; an empty list leaves an empty file.
KPGEOM_API bool meshWriteObj(
    const kp::list<kp::Reference<TopoMesh>>& meshes, const kpOS::Filename& file, ObjFileUnitsType units);

} // namespace kpGeom
