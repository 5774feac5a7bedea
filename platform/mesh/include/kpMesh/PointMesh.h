#pragma once

#include <kp/Export.h>
#include <kp/Set.h>
#include <kp/Vector.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Entity.h>
#include <kpMesh/MeshAttributes.h>
#include <kpMesh/MeshTypes.h>
#include <kpString/CString.h>

#include <memory>
#include <span>

namespace kpGeom {

/// The names of a mesh's channels, in byte-wise order.
using MeshAttributeNames = kp::set<kpString::CString, kpString::less>;

/// A set of vertices, each with its named per-vertex channels, and a vertex selection.
///
/// Every per-vertex array is a channel (`MeshAttributes`) with one element per vertex: the positions (always
/// present, channel 0, `VerticesName`), the normals (`NormalsName`), the two texture coordinate sets (`UVsName`,
/// `STsName`), the colours (`ColoursName`, four floats: red, green, blue, opacity) and any channel the caller adds.
/// The vertex selection is a bit vector of the vertex count. `resizeVertexArray` resizes them all together, so the
/// mesh never holds a channel of another length.
///
/// Raw arrays (`getVertices`, `getNormals`, ...) stay valid until the next resize, or until their channel is
/// deleted or replaced. Edits that renumber vertices keep the channels in step through the helpers of `MeshRenumber.h`,
/// then tell listeners with a `MeshModification` through `modified`; a point mesh is an `Entity` of its own so that an
/// edit of vertices alone can send its notice. Copying a mesh copies its data, not its listeners or its reference
/// count.
class KPGEOM_API PointMesh : public Entity {
public:
    /// The names of the reserved channels.
    static constexpr const char* VerticesName = "vertices";
    static constexpr const char* NormalsName = "normals";
    static constexpr const char* UVsName = "uvs";
    static constexpr const char* STsName = "sts";
    static constexpr const char* ColoursName = "colours";

    /// A mesh of `numVertices` vertices with only positions, copied from `vertices` (three floats per vertex) or
    /// zero when it is null.
    /// @throws std::invalid_argument for a negative count
    explicit PointMesh(int numVertices = 0, const float* vertices = nullptr);
    PointMesh(const PointMesh& other);
    PointMesh& operator=(const PointMesh& other);
    ~PointMesh() override;

    /// The number of vertices, which every channel and the vertex selection have.
    int getNumVertices() const { return numVertices_; }

    /// Makes the vertex count n. Every channel and the vertex selection keep their first min(old count, n)
    /// entries; the entries of new vertices are zero. Index arrays are not touched: a shrinking edit renumbers them
    /// (`MeshRenumber.h`). Amortised constant per added vertex and channel.
    /// @throws std::invalid_argument for a negative n
    void resizeVertexArray(int n);
    /// Makes the vertex count `count` (as `resizeVertexArray`) and copies the positions from `vertices`.
    /// @throws std::invalid_argument for a negative count, or a null array for a positive one
    void copyVertices(int count, const MeshVertex* vertices);

    /// The positions; null when there is no vertex.
    MeshVertex* getVertices() { return reinterpret_cast<MeshVertex*>(positions().asFloat()); }
    const MeshVertex* getVertices() const { return reinterpret_cast<const MeshVertex*>(positions().asFloat()); }

    /// The vertex normals; null when the mesh has none (or no vertex).
    MeshNormal* getNormals() { return reinterpret_cast<MeshNormal*>(floatsOf(NormalsName)); }
    const MeshNormal* getNormals() const { return reinterpret_cast<const MeshNormal*>(floatsOf(NormalsName)); }
    /// Gives the mesh vertex normals, zero, unless it has them; returns them.
    MeshNormal* allocNormalArray();
    void deleteNormals() { deleteAttributes(NormalsName); }
    /// Whether the normals were computed from the triangles (and can be computed again) rather than given.
    bool getNormalsComputed() const;
    /// Records whether the normals were computed; nothing without normals.
    void setNormalsComputed(bool computed);

    /// The texture coordinates; null when the mesh has none.
    MeshUV* getUVs() { return reinterpret_cast<MeshUV*>(floatsOf(UVsName)); }
    const MeshUV* getUVs() const { return reinterpret_cast<const MeshUV*>(floatsOf(UVsName)); }
    MeshUV* allocUVArray();
    void deleteUVs() { deleteAttributes(UVsName); }

    /// The second set of texture coordinates; null when the mesh has none.
    MeshUV* getSTs() { return reinterpret_cast<MeshUV*>(floatsOf(STsName)); }
    const MeshUV* getSTs() const { return reinterpret_cast<const MeshUV*>(floatsOf(STsName)); }
    MeshUV* allocSTArray();

    /// Gives the mesh vertex colours, four floats per vertex, zero, unless it has them; returns them.
    float* allocColourArray();

    /// The number of channels, positions included.
    int getNumAttributes() const { return static_cast<int>(channels_.size()); }
    /// Channel `index` in the order of creation, the positions first; null when `index` is out of range, so that a
    /// walk by index ends at the first null.
    MeshAttributes* getAttributes(int index);
    const MeshAttributes* getAttributes(int index) const;
    /// The channel of that name; null when the mesh has none.
    MeshAttributes* getAttributes(const kpString::CString& name);
    const MeshAttributes* getAttributes(const kpString::CString& name) const;
    MeshAttributeNames getAttributeNames() const;

    /// The channel of that name with `components` floats per vertex, made (zero) when absent. A channel of that
    /// name with another component count is replaced by a zero one. The reserved names have fixed widths:
    /// positions and normals 3, texture coordinates 2, colours 4.
    /// @throws std::invalid_argument for components outside 1 to 4, or a reserved name with another width
    MeshAttributes& allocAttributes(const kpString::CString& name, int components);
    /// Removes the channel of that name; nothing when the mesh has none.
    /// @throws std::invalid_argument for the positions
    void deleteAttributes(const kpString::CString& name);

    /// One bit per vertex.
    BitVector& getSelectedVertices() { return selectedVertices_; }
    const BitVector& getSelectedVertices() const { return selectedVertices_; }

    /// The positions as three floats per vertex, for a host reading the result.
    std::span<const float> vertexCoordinates() const;

protected:
    /// Exchanges vertices, channels and vertex selections; the listeners stay with their meshes.
    void swapPoints(PointMesh& other) noexcept;

private:
    MeshAttributes& positions() { return *channels_[0]; }
    const MeshAttributes& positions() const { return *channels_[0]; }
    float* floatsOf(const char* name);
    const float* floatsOf(const char* name) const;

    int numVertices_ = 0;
    // Owned one by one, so that a channel stays where it is when others come and go.
    kp::vector<std::unique_ptr<MeshAttributes>> channels_;
    BitVector selectedVertices_;
};

} // namespace kpGeom
