#pragma once

// Models for the tests of the octree walks and tracers: the octree of a mesh with its triangle lists filled by
// brute force (every triangle against every leaf box), and the depth-first walk as a plain recursion.

#include <kpGeom/kernel/BoxIntersect.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpMesh/Quadtree.h>

#include <MeshShapes.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kpTest {

/// The leaves of the subtree of `node` that pass `test` with all their ancestors, depth first with the children
/// in `order`: what every walk must report.
template <class Cursor, std::size_t N>
void collectLeaves(const Cursor& node, const std::array<int, N>& order,
    const std::function<bool(const kpGeom::BoundingBox&)>& test, std::vector<Cursor>& leaves)
{
    if (!test(node.getBox()))
        return;
    if (node.isLeaf()) {
        leaves.push_back(node);
        return;
    }
    for (const int child : order) {
        Cursor cursor = node;
        if (cursor.descend(child))
            collectLeaves(cursor, order, test, leaves);
    }
}

/// Every leaf of the tree, children in index order.
template <class Cursor> std::vector<Cursor> allLeaves(const Cursor& root)
{
    std::array<int, Cursor::numChildren> order;
    for (int k = 0; k < Cursor::numChildren; ++k)
        order[k] = k;
    std::vector<Cursor> leaves;
    collectLeaves(
        root, order, [](const kpGeom::BoundingBox&) { return true; }, leaves);
    return leaves;
}

/// The leaf indices of a sequence of cursors.
template <class Cursor> std::vector<int> leafIndices(const std::vector<Cursor>& leaves)
{
    std::vector<int> indices;
    for (const Cursor& leaf : leaves)
        indices.push_back(leaf.getLeafIndex());
    return indices;
}

/// The leaf indices that an iterator reports, in its order.
template <class Iterator> std::vector<int> walkedLeaves(Iterator& it)
{
    std::vector<int> indices;
    for (; it.valid(); it.next())
        indices.push_back(it.get().getLeafIndex());
    return indices;
}

/// A mesh with the octree of its vertices and, for every leaf, the triangles that meet the leaf's box.
struct MeshOctree {
    MeshRef mesh;
    std::unique_ptr<kpGeom::Octree> octree;
    std::unique_ptr<kpGeom::OctreeTris> tris;
};

inline MeshOctree meshOctree(MeshRef mesh, int leafSize)
{
    MeshOctree result {mesh, nullptr, nullptr};
    result.octree = std::make_unique<kpGeom::Octree>(
        mesh->getNumVertices(), mesh->getVertices(), kpGeom::BoundingBox(), false, leafSize);
    std::vector<int> pairs;
    const kpGeom::MeshVertex* vertices = mesh->getVertices();
    for (const auto& leaf : allLeaves(result.octree->getRoot())) {
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const kpGeom::MeshTriangle& triangle = mesh->getTriangles()[t];
            if (kpGeom::intersects(
                    leaf.getBox(), &vertices[triangle[0]].x, &vertices[triangle[1]].x, &vertices[triangle[2]].x)) {
                pairs.push_back(leaf.getLeafIndex());
                pairs.push_back(t);
            }
        }
    }
    kpGeom::ArrayOfSets sets;
    sets.assignFromPairs(result.octree->getNumLeaves(), int(pairs.size() / 2), pairs.data());
    result.tris = std::make_unique<kpGeom::OctreeTris>(std::move(sets));
    return result;
}

/// The unit cube in 4 × 4 cells per face, scaled to whole-numbered corners from 0 to 4.
inline MeshRef integerCube()
{
    MeshRef mesh = cube(4);
    kpGeom::MeshVertex* v = mesh->getVertices();
    for (int i = 0; i < mesh->getNumVertices(); ++i)
        v[i].set(4 * v[i].x, 4 * v[i].y, 4 * v[i].z);
    return mesh;
}

/// A mesh of the given positions (three floats each) and triangles.
inline MeshRef meshOf(const std::vector<float>& positions, const std::vector<int>& triangles)
{
    return MeshRef(new kpGeom::CompactMesh(positions, triangles));
}

} // namespace kpTest
