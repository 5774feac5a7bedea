/*
 * Collects what changed in a point mesh: named vertex attributes go into a set, the standard
 * channels to markers of their own. The marking methods return the object, so that calls can be
 * chained.
 */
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
    // The unchecked cast relies on both constructors taking a PointMesh.
    return static_cast<PointMesh*>(getEntity());
}

MeshModification& MeshModification::vertexAttribsModified(const kpString::CString& name)
{
    modifiedAttributes_.insert(name);
    return *this;
}

MeshModification& MeshModification::channelsModified(const PointMesh& mesh)
{
    // Counting starts at 1, so channel 0 is not reported here; the first null channel ends the
    // loop.
    for (int c = 1; const MeshAttributes* channel = mesh.getAttributes(c); ++c) {
        const kpString::CString& name = channel->getName();
        if (name == PointMesh::NormalsName)
            normalsModified();
        else if (name == PointMesh::UVsName)
            uvsModified();
        else if (name == PointMesh::STsName)
            stsModified();
        else if (name == PointMesh::ColoursName)
            markModified(MeshArray::colours);
        else
            vertexAttribsModified(name);
    }
    return *this;
}

} // namespace kpGeom
