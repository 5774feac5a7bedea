#pragma once

#include <kp/Export.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Rebuilds the triangle strips of a mesh from its triangles, for drawing. Every triangle is covered exactly once,
/// with its own winding (a strip triangle at an odd position is read with its first two corners swapped). Strips
/// grow greedily in one direction across edges shared with a consistently oriented neighbour; a neighbour wound
/// the other way is never joined.
///
/// The choice among strip candidates is deliberately simple: from each start triangle (the first unused one in
/// index order) up to three candidates are grown, one from each edge, and the strictly longest wins; on a tie the
/// candidate of edge 2 is taken (a candidate not grown, because an earlier one reached the maximum length, counts
/// as empty). Same input, same strips.
///
/// The mesh and its adjacency are read at `computeStrips` and must stay unchanged from construction until then.
class KPGEOM_API MeshTriStrip {
public:
    /// `adjTris` is the mesh's vertex-to-triangle adjacency (`meshAdjTris`); both are kept by reference.
    MeshTriStrip(CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(&mesh), adjTris_(&adjTris) { }

    /// Replaces the mesh's triangle strips by strips of at most `maxLength` points and removes its fans. With
    /// `join`, the strips are written as one strip joined by degenerate triangles (2 or 3 repeated points each, so
    /// that every strip starts at an even position). Sends a change notice (strips and fans modified) and prints
    /// one timing line on the debug channel. Each call starts afresh from the mesh's triangles.
    ///
    /// Cost: at most three candidates of at most `maxLength` points per strip, each step scanning the triangles
    /// around one vertex; memory linear in the triangle count.
    /// @throws std::invalid_argument when `maxLength` is below 3
    void computeStrips(int maxLength, bool join);

private:
    CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
};

} // namespace kpGeom
