#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <memory>

namespace kpGeom {

/// The derived structures of indexed meshes, each built once while its mesh stays unchanged: the adjacent
/// triangles and vertices (`Adjacency.h`), the boundary loops (`BoundaryLoops.h`), the vertex octree and its
/// triangle and line lists (`OctreePartition.h`).
///
/// Every getter returns a reference that is never null and keeps the structure alive after the cache has dropped
/// it; a caller that still holds one after the mesh changed holds the structure of the mesh as it was. A getter
/// takes what it needs from the cache too, so asking for the boundaries stores the adjacency as well. The public
/// getters build; the virtual slots only read and store, so that a derived class decides where structures live
/// and when they go. A structure is shared by everyone who asks for it: callers read it and leave it as it is.
///
/// A cache and the meshes it serves are used by one thread at a time; the structures themselves may be built on
/// the shared thread pool.
class KPGEOM_API MeshCache {
public:
    MeshCache() = default;
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;
    /// Through a derived cache, drops its stored structures; those that callers still hold stay alive.
    virtual ~MeshCache();

    /// The triangles around each vertex.
    kp::Reference<MeshAdjTris> getAdjTris(const CompactMesh& mesh);
    /// The neighbours of each vertex.
    kp::Reference<MeshAdjVertices> getAdjVertices(const CompactMesh& mesh);
    /// The boundary loops.
    kp::Reference<MeshBoundaries> getBoundaries(const CompactMesh& mesh);
    /// The octree of the mesh's vertices, with their point lists. `leafSize` counts only when the octree is built:
    /// a stored octree is returned whatever it asks for. A leaf size of 0 or less means `Octree::defaultLeafSize`.
    kp::Reference<Octree> getOctree(const CompactMesh& mesh, int leafSize);
    /// The triangles of each leaf of `getOctree(mesh, 0)`.
    kp::Reference<OctreeTris> getOctreeTris(const CompactMesh& mesh);
    /// The line segments of each leaf of `getOctree(mesh, 0)`.
    kp::Reference<OctreeLines> getOctreeLines(const CompactMesh& mesh);

protected:
    /// The stored structure of `mesh`, or null.
    virtual kp::Reference<MeshAdjTris> getAdjTrisImpl(const CompactMesh& mesh) = 0;
    virtual kp::Reference<MeshAdjVertices> getAdjVerticesImpl(const CompactMesh& mesh) = 0;
    virtual kp::Reference<Octree> getOctreeImpl(const CompactMesh& mesh) = 0;
    virtual kp::Reference<OctreeTris> getOctreeTrisImpl(const CompactMesh& mesh) = 0;
    virtual kp::Reference<OctreeLines> getOctreeLinesImpl(const CompactMesh& mesh) = 0;
    virtual kp::Reference<MeshBoundaries> getBoundariesImpl(const CompactMesh& mesh) = 0;

    /// Stores `value` as the structure of `mesh`, in place of any stored one.
    virtual void setAdjTrisImpl(const CompactMesh& mesh, kp::Reference<MeshAdjTris> value) = 0;
    virtual void setAdjVerticesImpl(const CompactMesh& mesh, kp::Reference<MeshAdjVertices> value) = 0;
    virtual void setOctreeImpl(const CompactMesh& mesh, kp::Reference<Octree> value) = 0;
    virtual void setOctreeTrisImpl(const CompactMesh& mesh, kp::Reference<OctreeTris> value) = 0;
    virtual void setOctreeLinesImpl(const CompactMesh& mesh, kp::Reference<OctreeLines> value) = 0;
    virtual void setBoundariesImpl(const CompactMesh& mesh, kp::Reference<MeshBoundaries> value) = 0;
};

class SimpleMeshCacheImpl;

/// The mesh cache that keeps every structure until its mesh changes or goes: a table from mesh to its structures,
/// emptied for a mesh at any change notice of it (whatever the notice's type) and at its deletion.
///
/// The first request for a mesh connects the cache to the mesh's signals, once for as long as the mesh lives,
/// however often its structures are dropped and rebuilt. The connections end with the cache. Looking a mesh up
/// is logarithmic in the number of meshes held.
class KPGEOM_API SimpleMeshCache : public MeshCache {
public:
    SimpleMeshCache();
    ~SimpleMeshCache() override;

    /// Drops the structures of every mesh; the connections stay.
    void clear();

protected:
    kp::Reference<MeshAdjTris> getAdjTrisImpl(const CompactMesh& mesh) override;
    kp::Reference<MeshAdjVertices> getAdjVerticesImpl(const CompactMesh& mesh) override;
    kp::Reference<Octree> getOctreeImpl(const CompactMesh& mesh) override;
    kp::Reference<OctreeTris> getOctreeTrisImpl(const CompactMesh& mesh) override;
    kp::Reference<OctreeLines> getOctreeLinesImpl(const CompactMesh& mesh) override;
    kp::Reference<MeshBoundaries> getBoundariesImpl(const CompactMesh& mesh) override;

    void setAdjTrisImpl(const CompactMesh& mesh, kp::Reference<MeshAdjTris> value) override;
    void setAdjVerticesImpl(const CompactMesh& mesh, kp::Reference<MeshAdjVertices> value) override;
    void setOctreeImpl(const CompactMesh& mesh, kp::Reference<Octree> value) override;
    void setOctreeTrisImpl(const CompactMesh& mesh, kp::Reference<OctreeTris> value) override;
    void setOctreeLinesImpl(const CompactMesh& mesh, kp::Reference<OctreeLines> value) override;
    void setBoundariesImpl(const CompactMesh& mesh, kp::Reference<MeshBoundaries> value) override;

private:
    std::unique_ptr<SimpleMeshCacheImpl> impl_;
};

} // namespace kpGeom
