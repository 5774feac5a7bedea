#include <kpMesh/OctreeLeafItems.h>

#include <cassert>
#include <utility>

namespace kpGeom {

OctreeTris::OctreeTris(ArrayOfSets sets) : sets_(std::move(sets))
{
    assert(sets_.wellFormed());
}

OctreeTris::~OctreeTris() = default;

OctreeLines::OctreeLines(ArrayOfSets sets) : sets_(std::move(sets))
{
    assert(sets_.wellFormed());
}

OctreeLines::~OctreeLines() = default;

} // namespace kpGeom
