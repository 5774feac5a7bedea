#include <kpMesh/MeshModification.h>

namespace kpGeom {

MeshModification::MeshModification(PointMesh& mesh, int type) : EntityModification(mesh, type) { }

MeshModification::MeshModification(PointMesh& mesh, int type, const MeshRemap& remap)
    : EntityModification(mesh, type), remap_(remap), hasRemap_(true)
{
}

MeshModification::~MeshModification() = default;

PointMesh* MeshModification::getMesh() const
{
    return static_cast<PointMesh*>(getEntity());
}

MeshModification& MeshModification::vertexAttribsModified(const kpString::CString& name)
{
    modifiedAttributes_.insert(name);
    return *this;
}

} // namespace kpGeom
