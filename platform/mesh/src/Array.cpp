/*
 * Defines the allocator's destructor out of line, with its default behaviour.
 */
#include <kpMesh/Array.h>

namespace kpGeom {

ArrayAllocator::~ArrayAllocator() = default;

} // namespace kpGeom
