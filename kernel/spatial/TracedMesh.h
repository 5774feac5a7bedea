#pragma once

#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

/// The mesh a tracer is built on, once its arguments are found to belong together.
/// @throws std::invalid_argument naming `tracer` if `mesh` is null or `octreeTris` does not list the leaves of
///         `octree`
inline const CompactMesh& tracedMesh(
    const char* tracer, const Octree& octree, const OctreeTris& octreeTris, const CompactMesh* mesh)
{
    if (!mesh)
        throw std::invalid_argument(std::string(tracer) + ": mesh is null");
    if (octreeTris.getNumLeaves() != octree.getNumLeaves())
        throw std::invalid_argument(std::string(tracer) + ": octreeTris lists " +
            std::to_string(octreeTris.getNumLeaves()) + " leaves, the octree has " +
            std::to_string(octree.getNumLeaves()));
    return *mesh;
}

} // namespace kpGeom
