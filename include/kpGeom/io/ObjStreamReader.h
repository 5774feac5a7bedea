#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpGeom/io/ObjUnits.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/TopoMesh.h>
#include <kpOS/Filename.h>
#include <kpString/IString.h>

#include <cstdint>

// Reading OBJ text line by line into meshes.
//
// The reader takes what it understands and skips the rest: "v", "vt", "vn" and "f" statements (a keyword ends at
// a blank or a tab), and with materials "usemtl" and "mtllib". Missing numbers read as 0 and a fourth coordinate is
// ignored. A face corner is v, v/t, v//n, v/t/n or v/t/; a negative index counts back from the last element read so
// far, and a corner that gives no texture or normal index keeps the one of the corner before it on the same line.
// After the last line, faces with a vertex index out of range, and triangles with a repeated vertex, are dropped;
// texture and normal indices out of range become absent. Normals are counted and checked but not kept.
//
// Numbers read the same in every locale. When the first comment line of the text begins with
// "# CATIA OBJ File:" a ',' in a number stands for the decimal point. Lines of any length are read, and so is a
// last line without a line end. Each call keeps its state to itself, so reads may run on several threads at once.
// Linear in the text, except for the subset reader's sorts.
//
// A mesh that is read into ends whole: it holds the file's elements and nothing of what it held before, and its
// listeners are told with a `MeshModification` of type `structureChanged`. A read that fails leaves it untouched.

namespace kpGeom {

/// Reads an OBJ file into an indexed mesh: the positions, and the faces as triangles when none has more than three
/// corners, as polygons (3-point ones included) otherwise. With `uvs` each vertex gets the texture coordinate of
/// the first face corner that gives one for it; a vertex that no corner gives one takes the coordinate at its own
/// position in the file, or zero when the file has fewer.
///
/// @return false, leaving the mesh untouched, when the file cannot be read or yields no vertex or no face
KPGEOM_API bool meshReadObj(CompactMesh& mesh, const kpOS::Filename& file, bool uvs, ObjFileUnitsType units);

/// Adds the vertices and faces of an OBJ file to a half-edge mesh as a separate piece (faces of any corner count),
/// links twins over the whole mesh and sends a `TopoMeshModification` of type 1. A face loop visits each vertex
/// once: repeated consecutive corners, the last against the first too, become one ("f 1 2 2 3" is a triangle), and
/// a face that then still visits a vertex twice ("f 1 2 1 3") or has fewer than three corners is dropped.
///
/// @return false, leaving the mesh untouched, when the file cannot be read; true also for a file without faces
KPGEOM_API bool meshReadObj(TopoMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units);

/// As above; with `skipCheck` false the edges are made fit for a half-edge mesh too: an edge used a third time,
/// or twice in one direction, is moved by its later face onto copies of its end vertices.
///
/// @return false, leaving the mesh untouched, also when the edges cannot be made fit so
KPGEOM_API bool meshReadObj(TopoMesh& mesh, const kpOS::Filename& file, bool skipCheck, ObjFileUnitsType units);

/// Reads an OBJ file into an indexed mesh and its texture charts, with the material of each chart.
///
/// Quads are split into the triangles (a, b, c) and (a, c, d), which follow the file's triangles in the quads'
/// order and keep the quad's material and texture coordinates. The mesh gets the file's vertices and these
/// triangles, and no texture coordinate array. Then:
/// - With texture coordinates, `subsets` is replaced by the texture charts: the pieces that stay connected when
///   every vertex used with several texture coordinates is split into one vertex per coordinate. A chart that holds
///   two of the split vertices of one file vertex is cut further, into the fan around each but the highest one and
///   the rest. Each subset lists ascending file vertices and ascending triangles; `textures` is replaced by one list
///   per subset, entry i the texture coordinate of the subset's vertex i, empty when a corner of the chart gives
///   none. `materialNames` gets one name per subset: the material of the subset's first triangle, empty when that
///   has none. When more vertices would be split than the file has, and more than 100, the texture coordinates are
///   dropped and the outputs are left as they are.
/// - Without texture coordinates coincident vertices are merged and degenerate triangles deleted (duplicates stay);
///   the outputs are left as they are.
/// `materialFile` names the file of the last "mtllib" line, beside the OBJ file (quotes around the name are
/// dropped), and is empty without one. Phase timings are printed on `debugChannel()`.
///
/// @return false, leaving the mesh and outputs untouched, when the file cannot be read, yields no vertex or no face,
///         or has a face of more than four corners
KPGEOM_API bool meshReadObj(CompactMesh& mesh, kp::list<kp::Reference<MeshSubset>>& subsets,
    kp::vector<kp::vector<kpLinear::Point2Flt>>& textures, kp::vector<kpString::IString>& materialNames,
    kpOS::Filename& materialFile, const kpOS::Filename& file, ObjFileUnitsType units);

/// As above from the `size` characters at `buffer`, which are read during the call only, without materials.
KPGEOM_API bool meshReadObj(CompactMesh& mesh, kp::list<kp::Reference<MeshSubset>>& subsets,
    kp::vector<kp::vector<kpLinear::Point2Flt>>& textures, const char* buffer, std::uint32_t size,
    ObjFileUnitsType units);

} // namespace kpGeom
