#include <kpMesh/Octree.h>

#include "PointTreeBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kpGeom {

Octree::Octree(int count, const MeshVertex* points, const BoundingBox& box, bool keepPoints, int leafSize)
    : leafSize_(leafSize)
{
    if (count < 0)
        throw std::invalid_argument("Octree: count is negative");
    if (count > 0 && !points)
        throw std::invalid_argument("Octree: points is null");
    if (leafSize < 1)
        throw std::invalid_argument("Octree: leafSize is not positive");

    detail::PointTreeParts parts =
        detail::PointTreeBuilder<OctreeIterator>(points, leafSize, maxDepth).build(count, box);
    root_ = parts.root;
    placeNodes(parts.nodes);
    depth_ = parts.depth;
    numLeaves_ = parts.leafStarts.size() - 1;
    if (keepPoints) {
        leafStarts_ = std::move(parts.leafStarts);
        points_ = std::move(parts.points);
    }
}

void Octree::placeNodes(const kp::vector<PointTreeNode>& nodes)
{
    // A walk opens a node by reading its eight children, which the build places together after the root: groups
    // begin one node after each multiple of eight. Children are found by offsets, so moving every node by the
    // same few places keeps the tree; a group that straddles two cache lines costs a second miss.
    constexpr int groupSize = 8;
    constexpr std::uintptr_t lineSize = groupSize * sizeof(PointTreeNode);
    nodes_.assign(nodes.size() + groupSize - 1, PointTreeNode(true, 0));
    rootAt_ = 0;
    for (int at = 0; at < groupSize; ++at)
        if (reinterpret_cast<std::uintptr_t>(nodes_.data() + at + 1) % lineSize == 0)
            rootAt_ = at;
    std::copy(nodes.begin(), nodes.end(), nodes_.begin() + rootAt_);
}

std::array<int, 8> Octree::getNodeOrdering(const kpLinear::Vector& direction)
{
    const bool usable = std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
    const kpLinear::Vector d = usable ? direction : kpLinear::Vector::zero;
    // How far along the direction the centre of child k lies, in units of half the node's side.
    std::array<double, 8> along;
    for (int k = 0; k < 8; ++k)
        along[k] = ((k & 1) ? d.x : -d.x) + ((k & 2) ? d.y : -d.y) + ((k & 4) ? d.z : -d.z);
    // A line along d that passes through two children moves, on every axis where they differ, towards the side
    // that d points to; so the one it meets later lies strictly farther along d, and this order is front to back.
    // A stable insertion sort: ties keep their index order, and eight entries need no buffer (a ray tracer asks
    // for an order per ray).
    std::array<int, 8> order;
    for (int k = 0; k < 8; ++k) {
        int i = k;
        for (; i > 0 && along[k] < along[order[i - 1]]; --i)
            order[i] = order[i - 1];
        order[i] = k;
    }
    return order;
}

} // namespace kpGeom
