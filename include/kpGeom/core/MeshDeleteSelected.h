#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Remap.h>

namespace kpGeom {

/// Deletes the selected triangles of a mesh, and with them the selected vertices that no remaining triangle uses,
/// and keeps the map of the vertices for the caller.
///
/// Survivors keep their order. Everything the mesh holds follows them (see `MeshRenumber.h`): every channel, the
/// triangle normals, lines and line strips (a line that loses an end goes, a line strip is cut there), and the
/// strips, fans and polygons that still stand for what is left; the others go. A vertex that is not selected
/// stays, even when only deleted triangles used it. Afterwards both selections are clear, at the new counts. The
/// mesh then sends a `structureChanged` notice carrying the vertex and triangle maps, marked `uvsValid` when it
/// has texture coordinates. Linear in the mesh, plus n log n in the triangles when it has strips or fans.
///
/// A copy edits the same mesh and shares the vertex map.
class KPGEOM_API MeshDeleteSelected {
public:
    /// Deletes from `mesh`, which must outlive the object; nothing is deleted yet.
    explicit MeshDeleteSelected(CompactMesh& mesh);

    /// Deletes what the mesh's own selections say. With no selected triangle nothing happens, and no notice is
    /// sent, even when vertices are selected. With every triangle selected the mesh is emptied, vertices that are
    /// not selected included; the notice then carries no maps and the vertex map is left as it was.
    void operator()();

    /// Selects the listed triangles in addition to those already selected, replaces the vertex selection by the
    /// corners of the selected triangles, and deletes: every selected triangle goes, with the vertices that only
    /// selected triangles use. `adjTris` is not read.
    /// @throws std::invalid_argument if a listed index is not a triangle of the mesh; nothing is then changed
    void operator()(const MeshAdjTris& adjTris, const kp::vector<int>& triangles);

    /// The vertex map of the last deletion that kept some triangle, from old vertex to new, negative for a deleted
    /// vertex; empty before there was one.
    kp::Reference<Remap> getVertexMap() const { return vertexMap_; }

private:
    void deleteEverything();

    CompactMesh* mesh_;
    kp::Reference<Remap> vertexMap_;
};

} // namespace kpGeom
