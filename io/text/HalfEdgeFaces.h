#pragma once

#include <kpMesh/VisitStamps.h>

#include <cstddef>
#include <span>

namespace kpGeom {

/// Makes the corners of a face fit for the loop of a half-edge mesh: a run of corners on one vertex, the last
/// corners against the first too, becomes one corner ("1 2 2 3" and "1 2 3 1" are the triangle 1 2 3). A loop
/// cannot hold a face that then still visits a vertex twice ("1 2 1 3"), whose half-edges would twin among
/// themselves, nor one of fewer than three corners.
///
/// The corners that stay are moved to the front of `corners`, in their order. `vertexOf(corner)` gives a corner's
/// vertex, below `stamps.size()`. Linear in the corners.
///
/// @return the number of corners that stay; 0 when the face cannot be a loop
template <class Corner, class VertexOf>
std::size_t halfEdgeLoop(std::span<Corner> corners, VertexOf vertexOf, VisitStamps& stamps)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (kept == 0 || vertexOf(corners[i]) != vertexOf(corners[kept - 1]))
            corners[kept++] = corners[i];
    while (kept > 1 && vertexOf(corners[kept - 1]) == vertexOf(corners[0]))
        --kept;
    if (kept < 3)
        return 0;
    stamps.nextQuery();
    for (std::size_t i = 0; i < kept; ++i)
        if (!stamps.visit(vertexOf(corners[i])))
            return 0;
    return kept;
}

} // namespace kpGeom
