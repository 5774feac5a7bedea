/*
 * Validates its input, then has the shared builder make the tree, splitting in x and y only, and
 * takes over the arrays.
 */
#include <kpMesh/Quadtree.h>

#include "PointTreeBuild.h"

#include <stdexcept>

namespace kpGeom {

Quadtree::Quadtree(int count, const MeshVertex* points, const BoundingBox& box, int leafSize) : leafSize_(leafSize)
{
    if (count < 0)
        throw std::invalid_argument("Quadtree: count is negative");
    if (count > 0 && !points)
        throw std::invalid_argument("Quadtree: points is null");
    // A leaf may still hold more points than this where maxDepth or a box too small to split stops
    // the build.
    if (leafSize < 1)
        throw std::invalid_argument("Quadtree: leafSize is not positive");

    detail::PointTreeParts parts =
        detail::PointTreeBuilder<QuadtreeIterator>(points, leafSize, maxDepth).build(count, box);
    root_ = parts.root;
    nodes_ = std::move(parts.nodes);
    leafStarts_ = std::move(parts.leafStarts);
    points_ = std::move(parts.points);
    depth_ = parts.depth;
}

} // namespace kpGeom
