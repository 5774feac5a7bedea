#pragma once

#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshModification.h>

namespace kpGeom {

/// Makes `target` hold what `built` holds, so that nothing of the old contents stays on the new vertices, and
/// tells its listeners with a notice of type `structureChanged`. `built` is left with the old contents.
inline void replaceMesh(CompactMesh& target, CompactMesh& built)
{
    target.swap(built);
    MeshModification notice(target, MeshModification::structureChanged);
    notice.channelsModified(target).polysModified();
    target.modified(notice);
}

} // namespace kpGeom
