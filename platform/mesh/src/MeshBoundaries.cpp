/*
 * Defines the destructor out of line, with its default behaviour.
 */
#include <kpMesh/MeshBoundaries.h>

namespace kpGeom {

MeshBoundaries::~MeshBoundaries() = default;

} // namespace kpGeom
