/*
 * Removes a marked set of triangles from a mesh while keeping the user's selection on whatever
 * survives. A partial set goes through MeshDeleteSelected, with the selection saved before and
 * mapped to the new numbering after; a full set takes a separate route that builds the renumbering
 * maps itself.
 */
#include "FoundTriangleDeletion.h"

#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>

#include <cassert>
#include <utility>

namespace kpGeom {

namespace {

// With every triangle selected, `MeshDeleteSelected` empties the mesh. A vertex that no triangle used was not
// found, though: it stays, with its values and its selection.
void deleteEveryTriangle(CompactMesh& mesh)
{
    // Both counts are read before the renumbering below changes them; they size the maps and the
    // selections.
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    BitVector used(numVertices);
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < numTriangles; ++t)
        for (int corner = 0; corner < 3; ++corner)
            used.setBit(triangles[t][corner]);
    auto vertexMap = kp::makeReference<Remap>();
    // The marked vertices are the ones to delete, so those outside every triangle remain.
    vertexMap->setDeleteMap(used);
    auto triangleMap = kp::makeReference<Remap>();
    triangleMap->setDeleteMap(BitVector(numTriangles, true));

    mesh.getSelectedTriangles().resize(numTriangles);
    mesh.getSelectedVertices().resize(numVertices);
    renumberTriangles(mesh, *triangleMap);
    renumberVertices(mesh, *vertexMap);
    MeshModification notice(mesh, MeshModification::structureChanged, MeshRemap(vertexMap, triangleMap));
    if (mesh.getUVs())
        notice.uvsValid();
    mesh.modified(notice);
}

} // namespace

void deleteFoundTriangles(CompactMesh& mesh, const MeshAdjTris& adjTris, const BitVector& found)
{
    // The bits are indexed by current triangle number, so the vector must be sized for the mesh as
    // it is before the deletion.
    assert(found.size() == mesh.getNumTriangles());
    if (!found.any())
        return;
    if (found.count() == mesh.getNumTriangles()) {
        deleteEveryTriangle(mesh);
        return;
    }

    // These must be copies, since clearSelection empties the mesh's own vectors. Resizing them to
    // the old counts gives each old index a bit to test.
    BitVector userTriangles = mesh.getSelectedTriangles();
    BitVector userVertices = mesh.getSelectedVertices();
    userTriangles.resize(mesh.getNumTriangles());
    userVertices.resize(mesh.getNumVertices());
    mesh.clearSelection();

    kp::vector<int> doomed;
    doomed.reserve(found.count());
    for (const int t : found.indices())
        doomed.push_back(t);
    // Named rather than temporary because its vertex map is read after the deletion.
    MeshDeleteSelected deletion(mesh);
    deletion(adjTris, doomed);

    // Survivors keep their order, so the triangle map is the count of survivors before each one.
    BitVector& triangles = mesh.getSelectedTriangles();
    triangles.resize(mesh.getNumTriangles());
    // The new index of the current survivor. With 5 triangles and 1 and 3 found, survivors 0, 2
    // and 4 get 0, 1 and 2, so a selection on 4 moves to bit 2. The loop runs over the old count,
    // while the target vector has the new one.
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
        // A negative entry means the vertex went with its triangles, and its selection is dropped.
        const int to = (*vertexMap)(v);
        if (to >= 0)
            vertices.setBit(to);
    }
}

} // namespace kpGeom
