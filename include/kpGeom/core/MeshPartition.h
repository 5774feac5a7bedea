#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>

// Cutting a mesh into pieces of a bounded number of vertices.

namespace kpGeom {

class MeshPartitionImpl;

/// Cuts the triangles of a mesh into subsets of fewer than `size` vertices each, every subset grown breadth-first
/// over shared vertices from a seed triangle.
///
/// A subset starts from the lowest triangle that no subset holds yet. It takes, one at a time, the first free
/// triangle around the oldest vertex of its queue (in `adjTris` order), and appends each new corner of a taken
/// triangle to its vertex list and queue (corners 0, 1, 2); when the queue runs dry it goes on from the lowest free
/// triangle, which may lie in another connected part. It stops as soon as it holds size - 3 vertices or more, so
/// it has at most size - 1; a size of 3 or less gives no subset at all. A subset lists its vertices in the order it
/// first touched them and its triangles in the order it took them. Subsets are disjoint in triangles and share the
/// vertices along their borders.
///
/// The partition reads the mesh's triangles and `adjTris` through pointers: both must stay unchanged, and must
/// outlive it, while it is used. It is used up by its calls: each continues where the last one stopped. All working
/// arrays are allocated once, at construction; building a subset allocates only the subset. Linear overall in the
/// triangles, plus the vertices on the borders once for each subset that holds them.
///
/// A copy shares the state of the partition it was made from and must not outlive it.
class KPGEOM_API MeshPartition {
public:
    /// @throws std::invalid_argument if `adjTris` has another vertex count, or another number of corners, than
    ///         `mesh`
    MeshPartition(const CompactMesh& mesh, const MeshAdjTris& adjTris, int size);
    MeshPartition(const MeshPartition& other);
    MeshPartition& operator=(const MeshPartition&) = delete;
    ~MeshPartition();

    /// The next subset, or null once every triangle is in a subset (and always for a size of 3 or less).
    kp::Reference<MeshSubset> nextSubMesh();

    /// Every remaining subset, in the order they are made. Prints one timing line.
    kp::list<kp::Reference<MeshSubset>> partition();

private:
    kp::ImplHolder<MeshPartitionImpl> impl_;
};

/// Splits `mesh` into meshes of fewer than `size` vertices each: one mesh for each subset of a `MeshPartition`,
/// extracted with `meshExtract`, so that vertex k of a piece is vertex k of its subset's list with all its
/// channels, and triangle k the k-th of the triangle list. Lines, strips, fans, polygons, triangle normals and
/// selections are not carried over.
///
/// `pieces` is cleared first (the pointers it held are dropped, not deleted) and receives new meshes that the
/// caller owns and deletes. It stays empty when the mesh needs no splitting (a single subset), and when it has no
/// triangle or `size` is 3 or less. Prints one timing line unless a single subset was found. Linear in the mesh.
KPGEOM_API void meshSplit(const CompactMesh& mesh, int size, kp::vector<CompactMesh*>& pieces);

} // namespace kpGeom
