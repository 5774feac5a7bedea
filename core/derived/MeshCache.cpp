/*
 * Keeps derived structures of meshes, such as adjacency tables, octrees and boundary loops, and
 * builds each one when it is first asked for. The base class holds the get-or-build logic and
 * knows how the structures depend on each other, while a derived cache supplies the storage
 * through the Impl methods. The simple cache stores one entry per mesh address and listens to the
 * mesh's signals, so a modified or deleted mesh loses its whole entry and the next request builds
 * anew.
 */
#include <kpGeom/core/MeshCache.h>

#include <kp/Map.h>
#include <kp/Set.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/core/OctreePartition.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Entity.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <utility>

namespace kpGeom {

namespace {

/// The stored reference when there is one; otherwise what `build` makes, stored through `store`.
template <class T, class Build, class Store>
kp::Reference<T> storedOrBuilt(kp::Reference<T> stored, Build&& build, Store&& store)
{
    if (stored)
        return stored;
    kp::Reference<T> built = build();
    store(built);
    return built;
}

} // namespace

MeshCache::~MeshCache() = default;

kp::Reference<MeshAdjTris> MeshCache::getAdjTris(const CompactMesh& mesh)
{
    return storedOrBuilt(
        getAdjTrisImpl(mesh),
        [&] {
            kp::Reference<MeshAdjTris> adjTris(new MeshAdjTris);
            meshAdjTris(mesh, *adjTris);
            return adjTris;
        },
        [&](kp::Reference<MeshAdjTris> built) { setAdjTrisImpl(mesh, std::move(built)); });
}

// The triangle table is a prerequisite and is taken through the cache, so one request can leave
// two structures stored.
kp::Reference<MeshAdjVertices> MeshCache::getAdjVertices(const CompactMesh& mesh)
{
    return storedOrBuilt(
        getAdjVerticesImpl(mesh),
        [&] {
            kp::Reference<MeshAdjVertices> adjVertices(new MeshAdjVertices);
            meshAdjVertices(mesh, *getAdjTris(mesh), *adjVertices);
            return adjVertices;
        },
        [&](kp::Reference<MeshAdjVertices> built) { setAdjVerticesImpl(mesh, std::move(built)); });
}

// On a mesh with nothing stored, this builds and stores the triangle table, then the vertex table
// from it, then the loops. The two local references keep the tables alive during the computation.
kp::Reference<MeshBoundaries> MeshCache::getBoundaries(const CompactMesh& mesh)
{
    return storedOrBuilt(
        getBoundariesImpl(mesh),
        [&] {
            const kp::Reference<MeshAdjTris> adjTris = getAdjTris(mesh);
            const kp::Reference<MeshAdjVertices> adjVertices = getAdjVertices(mesh);
            kp::Reference<MeshBoundaries> boundaries(new MeshBoundaries);
            meshComputeBoundary(mesh, *adjTris, *adjVertices, *boundaries);
            return boundaries;
        },
        [&](kp::Reference<MeshBoundaries> built) { setBoundariesImpl(mesh, std::move(built)); });
}

// leafSize has an effect only when this call builds the octree; one already stored is returned
// whatever its leaf size. Zero or a negative value selects the default.
kp::Reference<Octree> MeshCache::getOctree(const CompactMesh& mesh, int leafSize)
{
    return storedOrBuilt(
        getOctreeImpl(mesh),
        [&] {
            BoundingBox box;
            meshBoundingBox(mesh, box);
            return kp::Reference<Octree>(new Octree(mesh.getNumVertices(), mesh.getVertices(), box, true,
                leafSize > 0 ? leafSize : Octree::defaultLeafSize));
        },
        [&](kp::Reference<Octree> built) { setOctreeImpl(mesh, std::move(built)); });
}

// Asking with leaf size 0 accepts any octree already stored, so the result matches the one the
// cache hands out.
kp::Reference<OctreeTris> MeshCache::getOctreeTris(const CompactMesh& mesh)
{
    return storedOrBuilt(
        getOctreeTrisImpl(mesh),
        [&] {
            kp::Reference<OctreeTris> octreeTris(new OctreeTris);
            computeOctreeTris(mesh, *getOctree(mesh, 0), *octreeTris);
            return octreeTris;
        },
        [&](kp::Reference<OctreeTris> built) { setOctreeTrisImpl(mesh, std::move(built)); });
}

// Shares the stored octree with the triangle version, so asking for both builds the octree once.
kp::Reference<OctreeLines> MeshCache::getOctreeLines(const CompactMesh& mesh)
{
    return storedOrBuilt(
        getOctreeLinesImpl(mesh),
        [&] {
            kp::Reference<OctreeLines> octreeLines(new OctreeLines);
            meshOctreeLines(mesh, *getOctree(mesh, 0), *octreeLines);
            return octreeLines;
        },
        [&](kp::Reference<OctreeLines> built) { setOctreeLinesImpl(mesh, std::move(built)); });
}

/// The structures stored for one mesh; a null reference is one not built yet.
struct MeshCacheEntry {
    kp::Reference<MeshAdjTris> adjTris;
    kp::Reference<MeshAdjVertices> adjVertices;
    kp::Reference<Octree> octree;
    kp::Reference<OctreeTris> octreeTris;
    kp::Reference<OctreeLines> octreeLines;
    kp::Reference<MeshBoundaries> boundaries;
};

// Storage behind the simple cache: entries by mesh address, and the set of meshes whose signals
// are already connected.
class SimpleMeshCacheImpl {
public:
    SimpleMeshCacheImpl() = default;
    // The callbacks hold this object's address, so a copy would not be the one they call.
    SimpleMeshCacheImpl(const SimpleMeshCacheImpl&) = delete;
    SimpleMeshCacheImpl& operator=(const SimpleMeshCacheImpl&) = delete;

    /// The entry of `mesh`, made empty when it has none. The first entry of a mesh connects the cache to its
    /// signals; the connection lasts until the mesh or the cache goes, so entries made again after a change
    /// connect nothing more.
    MeshCacheEntry& entry(const CompactMesh& mesh)
    {
        // The signals report an Entity pointer, so the same pointer type serves as the key for
        // storing and erasing.
        const Entity* entity = &mesh;
        if (!connected_.contains(entity)) {
            // Listening changes nothing the mesh holds; its signals are not part of its value.
            Entity& listened = const_cast<CompactMesh&>(mesh);
            listened.deletionSignal().addCallback(
                new kpRTB::FunctionArgMember<Entity*, SimpleMeshCacheImpl>(this, &SimpleMeshCacheImpl::onMeshDeleted),
                client_);
            listened.modificationSignal().addCallback(
                new kpRTB::FunctionArgMember<EntityModification&, SimpleMeshCacheImpl>(
                    this, &SimpleMeshCacheImpl::onMeshModified),
                client_);
            connected_.insert(entity);
        }
        // Even a lookup creates an entry. The reference is meant for immediate use, because a
        // change to the mesh or clear() erases the entry it points to.
        return entries_[entity];
    }

    // The connections are kept, so a mesh used again after this does not get its callbacks twice.
    void clear() { entries_.clear(); }

private:
    void onMeshDeleted(Entity* entity)
    {
        entries_.erase(entity);
        // A mesh made later at the same address has signals of its own to connect to.
        connected_.erase(entity);
    }

    // The kind of change is not examined: any modification drops every structure of that mesh.
    // Structures still referenced elsewhere live on, but the cache no longer returns them.
    void onMeshModified(EntityModification& modification) { entries_.erase(modification.getEntity()); }

    kp::map<const Entity*, MeshCacheEntry> entries_;
    // Kept apart from the entries because a connection outlasts them: a modification erases the
    // entry but leaves the mesh here.
    kp::set<const Entity*> connected_;
    // Last, so that it ends first: no callback can run once the tables above are gone.
    kpRTB::SignalClient client_;
};

SimpleMeshCache::SimpleMeshCache() : impl_(std::make_unique<SimpleMeshCacheImpl>()) { }

// Defined here, where the implementation class is complete, as deleting it through the unique
// pointer requires.
SimpleMeshCache::~SimpleMeshCache() = default;

void SimpleMeshCache::clear()
{
    impl_->clear();
}

// Null tells the base class to build. Since the lookup goes through entry(), the mesh is connected
// to the signals before anything is stored for it.
kp::Reference<MeshAdjTris> SimpleMeshCache::getAdjTrisImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).adjTris;
}

kp::Reference<MeshAdjVertices> SimpleMeshCache::getAdjVerticesImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).adjVertices;
}

kp::Reference<Octree> SimpleMeshCache::getOctreeImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).octree;
}

kp::Reference<OctreeTris> SimpleMeshCache::getOctreeTrisImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).octreeTris;
}

kp::Reference<OctreeLines> SimpleMeshCache::getOctreeLinesImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).octreeLines;
}

kp::Reference<MeshBoundaries> SimpleMeshCache::getBoundariesImpl(const CompactMesh& mesh)
{
    return impl_->entry(mesh).boundaries;
}

// Looks the entry up afresh instead of keeping a reference from the earlier read, because building
// may have stored other structures in the meantime.
void SimpleMeshCache::setAdjTrisImpl(const CompactMesh& mesh, kp::Reference<MeshAdjTris> value)
{
    impl_->entry(mesh).adjTris = std::move(value);
}

void SimpleMeshCache::setAdjVerticesImpl(const CompactMesh& mesh, kp::Reference<MeshAdjVertices> value)
{
    impl_->entry(mesh).adjVertices = std::move(value);
}

void SimpleMeshCache::setOctreeImpl(const CompactMesh& mesh, kp::Reference<Octree> value)
{
    impl_->entry(mesh).octree = std::move(value);
}

void SimpleMeshCache::setOctreeTrisImpl(const CompactMesh& mesh, kp::Reference<OctreeTris> value)
{
    impl_->entry(mesh).octreeTris = std::move(value);
}

void SimpleMeshCache::setOctreeLinesImpl(const CompactMesh& mesh, kp::Reference<OctreeLines> value)
{
    impl_->entry(mesh).octreeLines = std::move(value);
}

// Replaces only this structure; the others in the entry stay as they are.
void SimpleMeshCache::setBoundariesImpl(const CompactMesh& mesh, kp::Reference<MeshBoundaries> value)
{
    impl_->entry(mesh).boundaries = std::move(value);
}

} // namespace kpGeom
