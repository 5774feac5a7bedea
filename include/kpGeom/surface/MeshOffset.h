#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/Octree.h>

// A shell made from a triangle surface: the surface, a copy of it moved along its normals, and walls that join
// their boundaries.

namespace kpGeom {

/// Turns a triangle mesh into a shell of a given thickness.
///
/// Every vertex that belongs to a triangle gets a copy moved by `distance` against its normal, the mean of the
/// normals of its triangles weighted by the dihedral angles of its edges (so creases dominate; on a flat region
/// it is the normal of one triangle). A positive distance moves the copies against the normals, to the inside of
/// a closed surface facing out. The copied triangles are wound the other way, and each boundary loop is closed by
/// a band of two wall triangles per boundary edge, so the shell of an open sheet is closed and oriented as a
/// solid; a closed surface gives two closed surfaces. With a negative distance the copies move along the normals
/// and the same construction encloses the shell inside out.
///
/// A copy that lands nearer some source vertex than the distance is taken out, and so, pass after pass, is any
/// copy one of whose offset triangles then faces the wrong way: its edges are flipped until three are left and
/// the vertex is deleted, the edges around it then flipped back towards better angles. A copy that cannot be
/// brought down to three edges stays, and so does the copy of a vertex where fans of triangles touch (deleting it
/// would strand the fans that its walk does not reach). Vertices in no triangle get no copy.
///
/// The mesh, octree (its point octree), boundaries and adjacency are referred to, not copied: they must be those of
/// the mesh and stay alive and unchanged while the object is used. Each `calculate` works on a half-edge copy and
/// returns a new mesh, which the caller owns; the source is not changed. Costs the mesh's size times the cost of a
/// closest-vertex query, and for each removed copy its valence squared.
class KPGEOM_API MeshOffset {
public:
    /// @throws std::invalid_argument if a boundary loop names a vertex that `mesh` does not have; `calculate` throws
    ///         as `MeshModifyRep` when `adjacency` is of another vertex or corner count
    MeshOffset(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
        const MeshAdjTris& adjacency, double distance);
    ~MeshOffset();
    MeshOffset(const MeshOffset&) = delete;
    MeshOffset& operator=(const MeshOffset&) = delete;

    /// With `shell` true: the whole shell (the source surface with all its channels, the offset surface and the
    /// walls). With false: the offset surface alone. Either way with vertex normals computed anew.
    CompactMesh* calculate(bool shell);

    /// The whole shell, as `calculate(true)`. `vertexMap` receives for each source vertex its index in the result,
    /// `offsetVertexMap` (sized to the source vertex count) the index of its copy, or -1 where the copy was
    /// taken out or never made.
    CompactMesh* calculate(Array<int>& vertexMap, Array<int>& offsetVertexMap);

private:
    kp::ImplHolder<> impl_;
};

} // namespace kpGeom
