#pragma once

#include <kpMesh/MeshAttributes.h>
#include <kpMesh/PointMesh.h>

namespace kpGeom {

/// The channel of `mesh` named like `like`, made or replaced to have its component count, with its storage and
/// computed flags. The positions are the mesh's own and only take the flags.
inline MeshAttributes& allocChannelLike(PointMesh& mesh, const MeshAttributes& like)
{
    MeshAttributes& channel = like.getName() == PointMesh::VerticesName
        ? *mesh.getAttributes(0)
        : mesh.allocAttributes(like.getName(), like.getNumComponents());
    channel.setStorageRequired(like.needsStorage());
    channel.setComputed(like.isComputed());
    return channel;
}

} // namespace kpGeom
