#include "FoundTriangleDeletion.h"

#include <kpGeom/core/MeshDeleteSelected.h>

#include <cassert>
#include <utility>

namespace kpGeom {

void deleteFoundTriangles(CompactMesh& mesh, const MeshAdjTris& adjTris, const BitVector& found)
{
    assert(found.size() == mesh.getNumTriangles());
    if (!found.any())
        return;

    BitVector userTriangles = mesh.getSelectedTriangles();
    BitVector userVertices = mesh.getSelectedVertices();
    userTriangles.resize(mesh.getNumTriangles());
    userVertices.resize(mesh.getNumVertices());
    mesh.clearSelection();

    kp::vector<int> doomed;
    doomed.reserve(found.count());
    for (const int t : found.indices())
        doomed.push_back(t);
    MeshDeleteSelected deletion(mesh);
    deletion(adjTris, doomed);
    if (mesh.getNumTriangles() == 0)
        return; // everything went, and the vertex map is not renewed then

    // Survivors keep their order, so the triangle map is the count of survivors before each one.
    BitVector& triangles = mesh.getSelectedTriangles();
    triangles.resize(mesh.getNumTriangles());
    int next = 0;
    for (int t = 0; t < found.size(); ++t) {
        if (found.test(t))
            continue;
        if (userTriangles.test(t))
            triangles.setBit(next);
        ++next;
    }
    const auto vertexMap = deletion.getVertexMap();
    BitVector& vertices = mesh.getSelectedVertices();
    vertices.resize(mesh.getNumVertices());
    for (const int v : userVertices.indices()) {
        const int to = (*vertexMap)(v);
        if (to >= 0)
            vertices.setBit(to);
    }
}

} // namespace kpGeom
