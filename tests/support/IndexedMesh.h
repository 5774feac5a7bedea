#pragma once

// A mesh with the search structures that queries take: its vertex octree, the triangles of each leaf and the
// triangle adjacency, built once for a test.

#include <kp/Reference.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/core/OctreePartition.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <memory>
#include <utility>

namespace kpTest {

/// The triangle adjacency of `mesh`.
inline kpGeom::MeshAdjTris adjacencyOf(const kpGeom::CompactMesh& mesh)
{
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    return adjTris;
}

/// `mesh` with its octree (leaves of at most `leafSize` points), the triangles of each leaf and its adjacency.
struct IndexedMesh {
    explicit IndexedMesh(kp::Reference<kpGeom::CompactMesh> m, int leafSize = 8)
        : mesh(std::move(m)), adjTris(adjacencyOf(*mesh))
    {
        kpGeom::BoundingBox box;
        kpGeom::meshBoundingBox(*mesh, box);
        octree = std::make_unique<kpGeom::Octree>(mesh->getNumVertices(), mesh->getVertices(), box, true, leafSize);
        kpGeom::computeOctreeTris(*mesh, *octree, octreeTris);
    }

    kp::Reference<kpGeom::CompactMesh> mesh;
    std::unique_ptr<kpGeom::Octree> octree;
    kpGeom::OctreeTris octreeTris;
    kpGeom::MeshAdjTris adjTris;
};

} // namespace kpTest
