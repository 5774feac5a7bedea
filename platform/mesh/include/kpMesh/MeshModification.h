#pragma once

#include <kp/Export.h>
#include <kpMesh/Entity.h>
#include <kpMesh/PointMesh.h>
#include <kpMesh/Remap.h>
#include <kpString/CString.h>

#include <cstdint>

namespace kpGeom {

/// The change notice of an indexed mesh, passed to the mesh's `modified`, which hands it to the listeners of its
/// modification signal.
///
/// The type says what kind of change it was: `positionsMoved` (0) when only positions (and with them normals)
/// moved, `structureChanged` (1) when triangles or vertex arrays changed, and `dataChanged` (2) when only
/// per-vertex or per-triangle data such as normals, texture coordinates or strips changed. An edit that moved
/// indices may carry the maps from the old numbering to the new (`getRemap`).
///
/// Marks say more: an array marked modified was rewritten; an array marked valid still holds good values though
/// the change might suggest otherwise (texture coordinates after the winding was reversed, for example). A
/// listener treats an array as stale after a notice of type 0 or 1 unless it is marked valid, and after a
/// notice of type 2 when it is marked modified. The marks return the notice, so they chain:
///
///     MeshModification notice(mesh, MeshModification::dataChanged);
///     notice.normalsModified().triangleNormalsModified();
///     mesh.modified(notice);
class KPGEOM_API MeshModification : public EntityModification {
public:
    /// The notice types (see above).
    static constexpr int positionsMoved = 0;
    static constexpr int structureChanged = 1;
    static constexpr int dataChanged = 2;

    /// The arrays a notice marks.
    enum class MeshArray : std::uint32_t {
        normals = 1u << 0,
        triangleNormals = 1u << 1,
        uvs = 1u << 2,
        sts = 1u << 3,
        colours = 1u << 4,
        stripsAndFans = 1u << 5,
        polys = 1u << 6,
        lines = 1u << 7,
        lineStrips = 1u << 8,
    };

    /// A notice without index maps.
    MeshModification(PointMesh& mesh, int type);
    /// A notice carrying the maps of the edit.
    MeshModification(PointMesh& mesh, int type, const MeshRemap& remap);
    ~MeshModification() override;

    /// The mesh that changed.
    PointMesh* getMesh() const;
    /// The index maps of the edit; null when the notice carries none.
    const MeshRemap* getRemap() const { return hasRemap_ ? &remap_ : nullptr; }

    /// Mark one array as rewritten (`...Modified`) or as still good (`...Valid`); each returns the notice.
    MeshModification& normalsModified() { return markModified(MeshArray::normals); }
    MeshModification& normalsValid() { return markValid(MeshArray::normals); }
    MeshModification& triangleNormalsModified() { return markModified(MeshArray::triangleNormals); }
    MeshModification& triangleNormalsValid() { return markValid(MeshArray::triangleNormals); }
    MeshModification& uvsModified() { return markModified(MeshArray::uvs); }
    MeshModification& uvsValid() { return markValid(MeshArray::uvs); }
    MeshModification& stsModified() { return markModified(MeshArray::sts); }
    MeshModification& stsValid() { return markValid(MeshArray::sts); }
    MeshModification& coloursValid() { return markValid(MeshArray::colours); }
    MeshModification& stripsAndFansModified() { return markModified(MeshArray::stripsAndFans); }
    MeshModification& polysModified() { return markModified(MeshArray::polys); }
    MeshModification& linesModified() { return markModified(MeshArray::lines); }
    MeshModification& lineStripsModified() { return markModified(MeshArray::lineStrips); }
    /// Marks the named channel as rewritten.
    MeshModification& vertexAttribsModified(const kpString::CString& name);
    /// Marks every per-vertex channel of `mesh` but the positions as modified: normals, UVs, STs, colours and the
    /// named ones, as after a renumbering of the vertices.
    MeshModification& channelsModified(const PointMesh& mesh);

    /// The same for any array, and the tests of the marks.
    MeshModification& markModified(MeshArray array)
    {
        modified_ |= static_cast<std::uint32_t>(array);
        return *this;
    }
    MeshModification& markValid(MeshArray array)
    {
        valid_ |= static_cast<std::uint32_t>(array);
        return *this;
    }
    bool isModified(MeshArray array) const { return (modified_ & static_cast<std::uint32_t>(array)) != 0; }
    bool isValid(MeshArray array) const { return (valid_ & static_cast<std::uint32_t>(array)) != 0; }
    /// The channels marked with `vertexAttribsModified`.
    const MeshAttributeNames& getModifiedAttributes() const { return modifiedAttributes_; }

private:
    MeshRemap remap_;
    bool hasRemap_ = false;
    std::uint32_t modified_ = 0;
    std::uint32_t valid_ = 0;
    MeshAttributeNames modifiedAttributes_;
};

} // namespace kpGeom
