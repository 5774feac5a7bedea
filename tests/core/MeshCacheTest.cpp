/*
 * Exercises the mesh cache through its public getters, using SimpleMeshCache, a subclass that
 * counts stores, and a cache that keeps structures in plain members. A getter that finds nothing
 * held builds the structure, stores it through the matching set hook and hands out that same
 * object from then on; whatever the structure is computed from is fetched or built on the way. The
 * later tests send notices, clear the cache or end a mesh or cache, then compare references to
 * tell a kept structure from a rebuilt one. They hold the old reference while comparing, so a
 * rebuilt structure cannot reappear at the old address.
 */
#include "DerivedCases.h"

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/OctreePartition.h>
#include <kpMesh/MeshModification.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace kpGeom;
using namespace kpTest;

// Counts what the public getters store, by kind.
class CountingCache : public SimpleMeshCache {
public:
    // An entry appears with the first store of its kind, so the size of the map is the number of
    // kinds stored. Octree triangles and lines have no counter here; building them shows only
    // through the octree they need.
    std::map<std::string, int> stores;

protected:
    // Forwards after counting, because the base class does the holding: without the forward, the
    // next getter would find nothing and build again.
    void setAdjTrisImpl(const CompactMesh& mesh, kp::Reference<MeshAdjTris> value) override
    {
        ++stores["adjTris"];
        SimpleMeshCache::setAdjTrisImpl(mesh, std::move(value));
    }
    void setAdjVerticesImpl(const CompactMesh& mesh, kp::Reference<MeshAdjVertices> value) override
    {
        ++stores["adjVertices"];
        SimpleMeshCache::setAdjVerticesImpl(mesh, std::move(value));
    }
    void setBoundariesImpl(const CompactMesh& mesh, kp::Reference<MeshBoundaries> value) override
    {
        ++stores["boundaries"];
        SimpleMeshCache::setBoundariesImpl(mesh, std::move(value));
    }
    void setOctreeImpl(const CompactMesh& mesh, kp::Reference<Octree> value) override
    {
        ++stores["octree"];
        SimpleMeshCache::setOctreeImpl(mesh, std::move(value));
    }
};

// A host's cache of its own, for meshes that it knows to stay unchanged: one mesh's structures in plain members.
class HostCache : public MeshCache {
public:
    // Public, so that a test can put a structure in or look at a stored one without calling a
    // getter. A null reference means that nothing is held, which makes the getter build.
    kp::Reference<MeshAdjTris> adjTris;
    kp::Reference<MeshAdjVertices> adjVertices;
    kp::Reference<Octree> octree;
    kp::Reference<OctreeTris> octreeTris;
    kp::Reference<OctreeLines> octreeLines;
    kp::Reference<MeshBoundaries> boundaries;

protected:
    // The mesh argument is ignored, so one instance can serve only one mesh: asked about a second,
    // it would return the structures of the first.
    kp::Reference<MeshAdjTris> getAdjTrisImpl(const CompactMesh&) override { return adjTris; }
    kp::Reference<MeshAdjVertices> getAdjVerticesImpl(const CompactMesh&) override { return adjVertices; }
    kp::Reference<Octree> getOctreeImpl(const CompactMesh&) override { return octree; }
    kp::Reference<OctreeTris> getOctreeTrisImpl(const CompactMesh&) override { return octreeTris; }
    kp::Reference<OctreeLines> getOctreeLinesImpl(const CompactMesh&) override { return octreeLines; }
    kp::Reference<MeshBoundaries> getBoundariesImpl(const CompactMesh&) override { return boundaries; }

    // Storing overwrites the member; a structure replaced this way lives on only while somebody
    // else holds a reference to it.
    void setAdjTrisImpl(const CompactMesh&, kp::Reference<MeshAdjTris> value) override { adjTris = value; }
    void setAdjVerticesImpl(const CompactMesh&, kp::Reference<MeshAdjVertices> value) override { adjVertices = value; }
    void setOctreeImpl(const CompactMesh&, kp::Reference<Octree> value) override { octree = value; }
    void setOctreeTrisImpl(const CompactMesh&, kp::Reference<OctreeTris> value) override { octreeTris = value; }
    void setOctreeLinesImpl(const CompactMesh&, kp::Reference<OctreeLines> value) override { octreeLines = value; }
    void setBoundariesImpl(const CompactMesh&, kp::Reference<MeshBoundaries> value) override { boundaries = value; }
};

// Sends a notice without changing the mesh, so what follows is the effect of the notice alone. The
// tests count on the listeners having run by the time this returns.
void notify(CompactMesh& mesh, int type)
{
    MeshModification notice(mesh, type);
    mesh.modified(notice);
}

TEST(MeshCache, BuildsEachStructureOnceAndWhatItNeedsWithIt)
{
    const MeshRef mesh = cylinder(6, 3);
    CountingCache cache;
    const kp::Reference<const MeshBoundaries> boundaries = cache.getBoundaries(*mesh);
    // One request stores three structures: the boundaries are computed from both adjacencies, and
    // the vertex adjacency from the triangle adjacency. Comparing the whole map also shows that no
    // octree was stored.
    EXPECT_EQ(cache.stores, (std::map<std::string, int> {{"adjTris", 1}, {"adjVertices", 1}, {"boundaries", 1}}));

    const kp::Reference<const MeshAdjTris> adjTris = cache.getAdjTris(*mesh);
    const kp::Reference<const MeshAdjVertices> adjVertices = cache.getAdjVertices(*mesh);
    EXPECT_EQ(cache.getBoundaries(*mesh), boundaries);
    EXPECT_EQ(cache.getAdjTris(*mesh), adjTris);
    EXPECT_EQ(cache.stores.size(), 3u);
    EXPECT_EQ(cache.stores["adjTris"], 1);

    // The same chain by hand, in the order of dependence. The cached structures must equal these
    // in content, not just be stable objects.
    MeshAdjTris freshTris;
    meshAdjTris(*mesh, freshTris);
    MeshAdjVertices freshVertices;
    meshAdjVertices(*mesh, freshTris, freshVertices);
    MeshBoundaries freshBoundaries;
    meshComputeBoundary(*mesh, freshTris, freshVertices, freshBoundaries);
    EXPECT_EQ(adjTris->sets(), freshTris.sets());
    EXPECT_EQ(adjVertices->records(), freshVertices.records());
    EXPECT_EQ(boundaries->sequence(), freshBoundaries.sequence());
}

TEST(MeshCache, AHostsCacheDecidesWhereStructuresLive)
{
    const MeshRef mesh = cylinder(6, 3);
    HostCache cache;
    const kp::Reference<MeshBoundaries> boundaries = cache.getBoundaries(*mesh);
    EXPECT_EQ(cache.boundaries, boundaries);
    ASSERT_TRUE(cache.adjTris && cache.adjVertices);
    EXPECT_EQ(cache.getAdjTris(*mesh), cache.adjTris);
    EXPECT_EQ(boundaries->sequence().size(), 2) << "an open tube has two rims";

    // What the host holds is what the getters hand out; nothing is built behind it.
    const kp::Reference<OctreeTris> preset(new OctreeTris);
    // A default-constructed object, never computed from this mesh: getting it back shows that the
    // getter takes what is held as it is. The octree stays null because a held result needs none.
    cache.octreeTris = preset;
    EXPECT_EQ(cache.getOctreeTris(*mesh), preset);
    EXPECT_FALSE(cache.octree);
    // The lines are not held yet, so this call builds them and first the octree. EXPECT_EQ binds
    // the member by reference, so it is read after the getter has filled it.
    EXPECT_EQ(cache.getOctreeLines(*mesh), cache.octreeLines);
    ASSERT_TRUE(cache.octree);
    EXPECT_EQ(cache.octree->getLeafSize(), Octree::defaultLeafSize);
}

TEST(MeshCache, TheLeafSizeCountsOnlyWhenTheOctreeIsBuilt)
{
    const MeshRef mesh = fullyLoaded(6, 5);
    SimpleMeshCache cache;
    const kp::Reference<const Octree> octree = cache.getOctree(*mesh, 32);
    EXPECT_EQ(octree->getLeafSize(), 32);
    // The leaf size is no part of the lookup: asking for 8 returns the octree built with 32.
    EXPECT_EQ(cache.getOctree(*mesh, 8), octree);

    CountingCache fresh;
    // Neither of these getters is given a leaf size. The first builds the octree with the default
    // size and the second reuses it, hence one store; the later request for 8 comes too late to
    // matter.
    const kp::Reference<const OctreeTris> octreeTris = fresh.getOctreeTris(*mesh);
    const kp::Reference<const OctreeLines> octreeLines = fresh.getOctreeLines(*mesh);
    EXPECT_EQ(fresh.stores["octree"], 1);
    const kp::Reference<const Octree> built = fresh.getOctree(*mesh, 8);
    EXPECT_EQ(built->getLeafSize(), Octree::defaultLeafSize);

    // Computed on the very octree the cache used, since the lists depend on how that octree was
    // divided.
    OctreeTris expectedTris;
    computeOctreeTris(*mesh, *built, expectedTris);
    EXPECT_EQ(octreeTris->sets(), expectedTris.sets());
    OctreeLines expectedLines;
    meshOctreeLines(*mesh, *built, expectedLines);
    EXPECT_EQ(octreeLines->sets(), expectedLines.sets());
    // Keeps the comparison above from passing on two empty results.
    EXPECT_GT(octreeLines->sets().numElements(), 0);
}

TEST(MeshCache, EveryNoticeDropsTheStructuresOfItsMeshOnly)
{
    const MeshRef mesh = grid(3, 3);
    const MeshRef other = grid(2, 2);
    SimpleMeshCache cache;
    // Fetched once, before the loop, so this one object has to survive all three notices sent for
    // the other mesh.
    const kp::Reference<const MeshAdjTris> otherTris = cache.getAdjTris(*other);
    for (const int type :
        {MeshModification::positionsMoved, MeshModification::structureChanged, MeshModification::dataChanged}) {
        SCOPED_TRACE(type);
        // From the second round on, these getters return what the end of the previous round
        // rebuilt, so each type of notice has fresh entries to drop.
        const kp::Reference<const MeshAdjTris> adjTris = cache.getAdjTris(*mesh);
        const kp::Reference<const Octree> octree = cache.getOctree(*mesh, 0);
        notify(*mesh, type);
        // What a caller holds stays alive and whole.
        EXPECT_EQ(adjTris->numVertices(), mesh->getNumVertices());
        EXPECT_GE(octree->getNumLeaves(), 1);
        EXPECT_NE(cache.getAdjTris(*mesh), adjTris);
        EXPECT_NE(cache.getOctree(*mesh, 0), octree);
        EXPECT_EQ(cache.getAdjTris(*other), otherTris);
    }
}

TEST(MeshCache, ClearDropsEverythingAndKeepsListening)
{
    const MeshRef mesh = grid(2, 2);
    SimpleMeshCache cache;
    const kp::Reference<const MeshAdjTris> before = cache.getAdjTris(*mesh);
    cache.clear();
    const kp::Reference<const MeshAdjTris> rebuilt = cache.getAdjTris(*mesh);
    EXPECT_NE(rebuilt, before);
    // Had clearing lost the connection to the mesh, the structure built after it would outlive
    // this notice and the next getter would return it.
    notify(*mesh, MeshModification::structureChanged);
    EXPECT_NE(cache.getAdjTris(*mesh), rebuilt);
}

// A listener connected after the cache rebuilds the structure on every notice. Were the cache connected once more
// for each entry it made again, the later connection would drop what the listener built.
TEST(MeshCache, ReactsOnceToEachNotice)
{
    const MeshRef mesh = grid(2, 2);
    SimpleMeshCache cache;
    // Called for its side effect: the first structure built for a mesh connects the cache to it,
    // which puts the cache ahead of the listener added below.
    cache.getAdjTris(*mesh);
    kp::Reference<const MeshAdjTris> rebuilt;
    struct Listener : kpRTB::SignalClient {
        std::function<void()> onNotice;
        void modified(EntityModification&) { onNotice(); }
    } listener;
    listener.onNotice = [&] { rebuilt = cache.getAdjTris(*mesh); };
    mesh->modificationSignal().addCallback(
        new kpRTB::FunctionArgMember<EntityModification&, Listener>(&listener, &Listener::modified), listener);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        notify(*mesh, MeshModification::positionsMoved);
        ASSERT_TRUE(rebuilt);
        // A second drop after the listener ran would leave the cache empty, and this getter would
        // build an object other than the listener's.
        EXPECT_EQ(cache.getAdjTris(*mesh), rebuilt);
    }
}

TEST(MeshCache, MeshAndCacheMayEndInEitherOrder)
{
    SimpleMeshCache cache;
    for (int size = 1; size < 5; ++size) {
        SCOPED_TRACE(size);
        // A new mesh may take the address of the one that just went: it must get structures and a connection of
        // its own.
        MeshRef mesh = grid(size, size);
        const kp::Reference<const MeshAdjTris> adjTris = cache.getAdjTris(*mesh);
        // A grid of size 2 has 9 vertices. An entry left over from the previous mesh, of size 1,
        // would report 4.
        EXPECT_EQ(adjTris->numVertices(), (size + 1) * (size + 1));
        notify(*mesh, MeshModification::structureChanged);
        EXPECT_NE(cache.getAdjTris(*mesh), adjTris);
        // Ends the mesh while the cache still has an entry for it. The structure itself stays
        // readable through the reference held here.
        mesh.reset();
        EXPECT_EQ(adjTris->numVertices(), (size + 1) * (size + 1));
    }

    const MeshRef survivor = grid(2, 2);
    {
        SimpleMeshCache shortLived;
        // One getter call is enough to connect the cache to both signals of the mesh.
        shortLived.getBoundaries(*survivor);
        EXPECT_TRUE(survivor->modificationSignal().isConnected());
        EXPECT_TRUE(survivor->deletionSignal().isConnected());
    }
    EXPECT_FALSE(survivor->modificationSignal().isConnected());
    EXPECT_FALSE(survivor->deletionSignal().isConnected());
    // Would call into the destroyed cache if its destructor had left a connection behind.
    notify(*survivor, MeshModification::structureChanged);
}

} // namespace
