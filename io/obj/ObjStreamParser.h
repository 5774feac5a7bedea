#pragma once

#include <kp/Map.h>
#include <kp/Vector.h>
#include <kpGeom/io/ObjUnits.h>
#include <kpMesh/MeshTypes.h>
#include <kpOS/Filename.h>
#include <kpString/IString.h>

#include <chrono>
#include <span>
#include <string_view>

namespace kpGeom {

/// One corner of a face: 0-based indices of its vertex, texture coordinate and normal once the text is parsed,
/// -1 for one that the corner does not give (or gives out of range).
struct ObjCorner {
    int vertex = -1;
    int texture = -1;
    int normal = -1;
};

/// What the line-by-line OBJ reader takes from a text: the elements in file order, the faces as runs of corners,
/// and with materials the material of every face. Filled by `parseLine`, one line at a time, and settled by
/// `finish`, which drops invalid faces and makes the indices 0-based.
class ObjContent {
public:
    ObjContent(ObjFileUnitsType units, bool materials);

    /// One line, without its '\n'.
    void parseLine(std::string_view line);
    /// Gives the faces since the last "usemtl" their material, drops faces with a vertex index out of range and
    /// triangles with a repeated vertex, marks texture and normal indices out of range as absent, and makes every
    /// index 0-based.
    /// @return false when the text holds more elements than an int counts
    bool finish();

    /// Makes every face fit for a half-edge mesh (`halfEdgeLoop`): repeated consecutive corners become one, and
    /// a face that still visits a vertex twice or keeps fewer than three corners is dropped. After `finish`.
    void keepHalfEdgeFaces();

    int numFaces() const { return faceOffsets_.size() - 1; }
    std::span<const ObjCorner> face(int f) const
    {
        return {corners_.data() + faceOffsets_[f], static_cast<std::size_t>(faceOffsets_[f + 1] - faceOffsets_[f])};
    }
    std::span<ObjCorner> face(int f)
    {
        return {corners_.data() + faceOffsets_[f], static_cast<std::size_t>(faceOffsets_[f + 1] - faceOffsets_[f])};
    }
    int cornerCount(int f) const { return faceOffsets_[f + 1] - faceOffsets_[f]; }
    int maxCornerCount() const;

    /// Replaces every face of four corners (a, b, c, d) by the triangles (a, b, c) and (a, c, d), which keep its
    /// material. The other faces stay in front in their order; the triangles follow in the quads' order.
    /// @return false, changing nothing, when the corners would be more than an int counts
    bool splitQuads();

    /// The material of face f, an index into `materialNames`; -1 for none.
    int faceMaterial(int f) const { return faceMaterials_.empty() ? -1 : faceMaterials_[f]; }
    bool hasMaterialFaces() const;

    kp::vector<MeshVertex> vertices;
    kp::vector<MeshUV> textureCoords;
    int numNormals = 0;
    /// The names of the "usemtl" lines, in the order of their first appearance.
    kp::vector<kpString::IString> materialNames;
    /// The name of the last "mtllib" line, without enclosing quotes; empty without one.
    kpString::IString materialLibrary;
    /// Seconds spent on "v", "vn" and "vt" lines.
    double vertexSeconds = 0.0;
    double normalSeconds = 0.0;
    double textureSeconds = 0.0;

private:
    enum class LineKind { other, vertex, normal, texture };

    void parseVertex(std::string_view rest);
    void parseNormal(std::string_view rest);
    void parseTexture(std::string_view rest);
    void parseFace(std::string_view rest);
    void setMaterial(std::string_view rest);
    void flushMaterial();
    void setLibrary(std::string_view rest);
    double parseNumber(std::string_view& cursor) const;
    int resolve(int index, int count) const;
    void timeLine(LineKind kind);

    float unitScale_;
    bool materials_;
    bool decimalComma_ = false;
    bool firstComment_ = true;
    bool tooLarge_ = false;

    kp::vector<ObjCorner> corners_;
    kp::vector<int> faceOffsets_;

    // One entry per face while materials are read: the material index, -1 for none.
    kp::vector<int> faceMaterials_;
    kp::map<kpString::IString, int> materialIds_;
    int currentMaterial_ = -1;
    int firstMaterialFace_ = 0;

    // Element lines are timed in runs of one kind, so that a text of a million lines reads the clock a few times.
    LineKind timedKind_ = LineKind::other;
    std::chrono::steady_clock::time_point runStart_;
};

/// Parses a whole OBJ file or buffer and settles the content.
/// @return false when the file cannot be read or the text holds more elements than an int counts
bool parseObj(const kpOS::Filename& file, ObjContent& content);
bool parseObj(std::string_view text, ObjContent& content);

} // namespace kpGeom
