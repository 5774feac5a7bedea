/*
 * Deletes the selected triangles of a mesh, along with the selected vertices that no remaining
 * triangle needs. The call operator sizes the selection to the mesh and then chooses between
 * clearing the whole mesh and deleteSelection, which renumbers triangles and vertices through two
 * maps and reports both to the listeners. The overload that takes a triangle list turns it into a
 * selection first and then runs the same path.
 */
#include <kpGeom/core/MeshDeleteSelected.h>

#include "SelectionDeletion.h"

#include <kpGeom/core/MeshSelect.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// The vertices to delete: selected ones that no kept triangle uses.
BitVector verticesToDelete(const CompactMesh& mesh)
{
    // Starts from the selected vertices and strikes out each corner of a kept triangle. With
    // vertices 0, 1 and 2 selected, (0, 1, 2) deleted and (1, 2, 3) kept, only vertex 0 is doomed.
    // A selected vertex that no triangle uses stays doomed.
    BitVector doomed = mesh.getSelectedVertices();
    const BitVector& deletedTriangles = mesh.getSelectedTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        if (!deletedTriangles.test(t))
            for (int corner = 0; corner < 3; ++corner)
                doomed.clearBit(triangles[t][corner]);
    return doomed;
}

} // namespace

// No triangle that stays may use a doomed vertex, as its corner would have no new number;
// verticesToDelete ensures this. The caller receives the same vertex map that goes out with the
// notice.
void deleteSelection(CompactMesh& mesh, const BitVector& doomed, bool told, kp::Reference<Remap>& vertexMap)
{
    kpOS::StopWatch watch;
    const BitVector& selectedTriangles = mesh.getSelectedTriangles();
    if (told)
        debugChannel().print("meshDeleteSelected:  vertices %d(%d)  triangles %d(%d)\n",
            mesh.getSelectedVertices().count(), mesh.getNumVertices(), selectedTriangles.count(),
            mesh.getNumTriangles());
    auto vertices = kp::makeReference<Remap>();
    vertices->setDeleteMap(doomed);
    auto triangles = kp::makeReference<Remap>();
    // selectedTriangles refers to the mesh's own bits, so the map is made from them before the
    // mesh is changed.
    triangles->setDeleteMap(selectedTriangles);
    // Triangles first: the strips and fans of deleted triangles go with them, before their points are renumbered.
    renumberTriangles(mesh, *triangles);
    const double trianglesTime = watch.clear();
    renumberVertices(mesh, *vertices);
    if (told) {
        debugChannel().print("  delete vertices: %f s\n", watch.clear());
        debugChannel().print("  delete triangles: %f s\n", trianglesTime);
    }
    mesh.clearSelection();
    vertexMap = vertices;

    MeshModification notice(mesh, MeshModification::structureChanged, MeshRemap(vertices, triangles));
    if (mesh.getUVs())
        notice.uvsValid();
    mesh.modified(notice);
}

MeshDeleteSelected::MeshDeleteSelected(CompactMesh& mesh) : mesh_(&mesh) { }

void MeshDeleteSelected::operator()()
{
    CompactMesh& mesh = *mesh_;
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    BitVector& selectedTriangles = mesh.getSelectedTriangles();
    BitVector& selectedVertices = mesh.getSelectedVertices();
    selectedTriangles.resize(numTriangles);
    selectedVertices.resize(numVertices);
    // Selected vertices alone delete nothing: without a selected triangle the mesh stays as it is.
    if (!selectedTriangles.any())
        return;
    // Once all triangles go, the vertices go too, selected or not.
    if (selectedTriangles.count() == numTriangles) {
        deleteEverything();
        return;
    }

    deleteSelection(mesh, verticesToDelete(mesh), true, vertexMap_);
}

void MeshDeleteSelected::deleteEverything()
{
    CompactMesh& mesh = *mesh_;
    const int numVertices = mesh.getNumVertices();
    debugChannel().print(
        "meshDeleteSelected:  deleting all vertices(%d) and triangles(%d)\n", numVertices, mesh.getNumTriangles());
    const kp::vector<int> allDeleted(numVertices, Remap::deleted);
    renumberVertices(mesh, {allDeleted.data(), static_cast<std::size_t>(numVertices)}, 0);
    MeshModification notice(mesh, MeshModification::structureChanged);
    mesh.modified(notice);
}

void MeshDeleteSelected::operator()(const MeshAdjTris& adjTris, const kp::vector<int>& triangles)
{
    CompactMesh& mesh = *mesh_;
    const int numTriangles = mesh.getNumTriangles();
    // The whole list is checked before anything is selected, so a bad index throws with the
    // selection untouched. A triangle listed twice merely sets its bit twice.
    for (const int t : triangles)
        if (t < 0 || t >= numTriangles)
            throw std::invalid_argument("MeshDeleteSelected: triangle " + std::to_string(t) + " of a mesh of " +
                std::to_string(numTriangles) + " triangles");
    MeshSelect select(mesh, adjTris);
    BitVector& selected = select.getSelectedTriangles();
    for (const int t : triangles)
        selected.setBit(t);
    // The vertices must be selected as well, since only selected ones are candidates for deletion.
    select.selectVerticesFromTriangles();
    (*this)();
}

} // namespace kpGeom
