#pragma once

#include <kpGeom/io/MeshObjMaterial.h>

#include <kp/Export.h>
#include <kp/Map.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpString/CString.h>
#include <kpString/IString.h>
#include <kpUtil/Error.h>

#include <deque>

namespace kpGeom {

/// One corner of a face: 0-based indices into the file's vertices, texture coordinates and normals. The vertex
/// is always given; -1 stands for a texture coordinate or normal that the corner does not give.
struct ObjCorner {
    int vertex = -1;
    int texCoord = -1;
    int normal = -1;

    friend bool operator==(const ObjCorner&, const ObjCorner&) = default;
};

/// A group of faces of an OBJ file, with the material that "usemtl" gave it (null when none did). The corners
/// of all faces stand face after face in file order; face k has `cornerCounts[k]` corners (3 or more) starting
/// at `corners[firstCorners[k]]`. Shared through `kp::Reference`; copying shares the material.
class KPGEOM_API MeshObjGroup : public kp::ReferenceCount {
public:
    MeshObjGroup() = default;
    MeshObjGroup(const MeshObjGroup&) = default;
    MeshObjGroup& operator=(const MeshObjGroup&) = default;
    ~MeshObjGroup() override;

    /// The number of faces: the length of `cornerCounts` and of `firstCorners`.
    int faceCount() const { return cornerCounts.size(); }

    /// The material of the group's faces, and the name that "g" gave the group ("default" before any "g").
    kp::Reference<MeshObjMaterial> material;
    kpString::IString name;
    /// The corners of all faces, face after face; per face its corner count and the position of its first corner.
    kp::vector<ObjCorner> corners;
    kp::vector<int> cornerCounts;
    kp::vector<int> firstCorners;
    /// The faces with 3, with 4 and with more corners.
    int triangleCount = 0;
    int quadCount = 0;
    int polygonCount = 0;
};

/// An OBJ file taken apart: positions, texture coordinates and normals as the file lists them, the
/// groups that hold faces, and the materials of its material libraries by name. Shared through `kp::Reference`.
///
/// A copy shares the groups and materials and copies the lists. A move takes the three lists, leaving the source
/// with none, and copies everything else.
class KPGEOM_API MeshObjFile : public kp::ReferenceCount {
public:
    MeshObjFile() = default;
    MeshObjFile(const MeshObjFile&) = default;
    MeshObjFile(MeshObjFile&& other); // NOLINT(performance-noexcept-move-constructor): copies, so may throw
    MeshObjFile& operator=(const MeshObjFile&) = default;
    MeshObjFile& operator=(MeshObjFile&& other); // NOLINT(performance-noexcept-move-constructor)
    ~MeshObjFile() override;

    /// The name given to the last read.
    kpString::IString name;
    std::deque<kpLinear::PointFlt> vertices;
    std::deque<kpLinear::Point2Flt> texCoords;
    std::deque<kpLinear::VectorFlt> normals;
    /// Totals over all groups: faces with 3, with 4 and with more corners.
    int triangleCount = 0;
    int quadCount = 0;
    int polygonCount = 0;
    /// In the order the groups were finished. Only groups that hold faces are listed.
    kp::vector<kp::Reference<MeshObjGroup>> groups;
    /// Keyed by material name; a later definition of a name replaces an earlier one.
    kp::map<kpString::IString, kp::Reference<MeshObjMaterial>, kpString::less> materials;
};

/// Reads an OBJ file strictly into `file`, adding to what it holds: its lists grow, its groups and totals too,
/// and the indices of the new faces count the elements already there.
///
/// Statements: "v" (three numbers), "vt" (two), "vn" (three), "f" (three or more corners of the forms v, v/,
/// v//, v/vt, v/vt/, v/vt/vn and v//vn; a negative index counts back from the elements read so far), "g" (one
/// name: faces after it form a new group, which starts with the current material), "usemtl" (one name, before
/// the faces of its group: a change of material among the faces of one group is refused), "mtllib" (one file name
/// beside the OBJ file, read with `meshReadObjMaterial`), "o" (one name) and "s" (a number or "off"), these two read
/// and dropped. "#" starts a comment up to the line end; statements need no line end between them. Faces before any "g"
/// form the group "default", and a group that gets no face is not kept. An index refers only to elements that stand
/// before its face; an index too large for an int is invalid.
///
/// Keeps no state outside the call: reads into different `MeshObjFile`s may run at the same time. The file is read in
/// batches of lines, so memory follows the result, not the file; linear in the file.
///
/// @return code 0 on success; code 1 "Cannot open file: name", "Unrecognized input on line N" (a character that
///   starts no token) or a read failure; code 2 "Parse failed on line N: what\n" for the first statement that
///   does not read, the material reader's whole message standing for `what` when a material file fails. On
///   failure `file` keeps what was read before the fault except the faces of the group being read. The file is
///   scanned ahead by batches of whole lines of about 512 tokens, and unrecognized input fails its batch before
///   the reader sees it: when the file cannot be opened, or its first batch holds unrecognized input, `file` is
///   unchanged, its name too.
/// @throws std::invalid_argument if `file` is null
KPGEOM_API kpUtil::Error meshReadObj2(const kpString::IString& fileName, kp::Reference<MeshObjFile> file);

} // namespace kpGeom
