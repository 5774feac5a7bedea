/*
 * Sorts the triangles and lines of a mesh into the leaves of an octree and compares the lists with
 * a slow reference that tests every item against every leaf. The reference gathers the leaves
 * first, then fills one list per leaf index, so both sides can be compared as nested vectors,
 * order included. The same meshes are run again with pools of 1, 2 and 8 threads, which must not
 * change any list. The last test reuses a filled result for a mesh without triangles and reads the
 * debug line.
 */
#include "DerivedCases.h"
#include "PoolSize.h"

#include <kpGeom/core/OctreePartition.h>
#include <kpGeom/kernel/BoxIntersect.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Diagnostics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kpGeom;
using namespace kpTest;

using Sets = std::vector<std::vector<int>>;

Sets setsOf(const ArrayOfSets& table)
{
    Sets sets;
    for (int s = 0; s < table.numSets(); ++s)
        sets.emplace_back(table[s].begin(), table[s].end());
    return sets;
}

// Walks the tree depth first and appends the leaves in the order met. That order need not match
// the leaf numbering, as callers place results by getLeafIndex().
void collectLeaves(OctreeIterator node, std::vector<OctreeIterator>& leaves)
{
    if (node.isLeaf()) {
        leaves.push_back(node);
        return;
    }
    // Descending moves the iterator itself, so each child starts from a fresh copy of the node. A
    // false result means there is nothing to follow at that child.
    for (int child = 0; child < OctreeIterator::numChildren; ++child)
        if (OctreeIterator below = node; below.descend(child))
            collectLeaves(below, leaves);
}

kpLinear::PointFlt pointOf(const MeshVertex& v)
{
    return {v.x, v.y, v.z};
}

// Leaf L: every item, ascending, whose corner box meets the leaf's box and that the exact test accepts there.
template <class Touches>
Sets bruteLeafSets(const Octree& octree, const CompactMesh& mesh, int numItems, const int* corners, int cornersPerItem,
    Touches&& touches)
{
    std::vector<OctreeIterator> leaves;
    collectLeaves(octree.getRoot(), leaves);
    // One list per leaf exists from the start, so a leaf that no item touches still appears as an
    // empty list, as it must in the table under test.
    Sets sets(static_cast<std::size_t>(octree.getNumLeaves()));
    for (const OctreeIterator& leaf : leaves)
        for (int item = 0; item < numItems; ++item) {
            // Corners lie in one flat array: with 3 per item, item 4 starts at index 12.
            const int* first = corners + cornersPerItem * item;
            BoundingBox box(pointOf(mesh.getVertices()[first[0]]));
            for (int k = 1; k < cornersPerItem; ++k)
                box.extend(pointOf(mesh.getVertices()[first[k]]));
            // Each leaf is visited once and its items in rising order, so the lists come out
            // ascending without a sort.
            if (leaf.getBox().intersects(box) && touches(leaf.getBox(), first))
                sets[static_cast<std::size_t>(leaf.getLeafIndex())].push_back(item);
        }
    return sets;
}

Sets bruteTriangleSets(const Octree& octree, const CompactMesh& mesh)
{
    // The exact tests take a corner as a pointer to its x, which relies on y and z following it
    // directly in memory.
    const auto corner = [&mesh](int v) { return &mesh.getVertices()[v].x; };
    return bruteLeafSets(octree, mesh, mesh.getNumTriangles(), mesh.triangleIndices().data(), 3,
        [&](const BoundingBox& box, const int* c) {
            return intersects(box, corner(c[0]), corner(c[1]), corner(c[2]));
        });
}

Sets bruteLineSets(const Octree& octree, const CompactMesh& mesh)
{
    const auto corner = [&mesh](int v) { return &mesh.getVertices()[v].x; };
    // Without lines there is no first element to point at. The null pointer is never followed,
    // because the loop over items then runs zero times.
    const int* ends = mesh.getNumLines() > 0 ? mesh.getLines()[0].v : nullptr;
    return bruteLeafSets(octree, mesh, mesh.getNumLines(), ends, 2,
        [&](const BoundingBox& box, const int* c) { return intersects(box, corner(c[0]), corner(c[1])); });
}

Octree fineOctree(const CompactMesh& mesh)
{
    return Octree(mesh.getNumVertices(), mesh.getVertices(), BoundingBox(), true, 3);
}

// Long lines across the mesh, from each vertex to one a third of the way round the list.
MeshRef withLines(MeshRef mesh)
{
    // The remainder wraps the list round: with n = 60, vertex 0 is joined to 20 and vertex 50 to
    // (50 + 20) % 60 = 10. With fewer than 3 vertices n / 3 is 0 and a line would join a vertex to
    // itself.
    const int n = mesh->getNumVertices();
    mesh->resizeLineArray(n);
    for (int v = 0; v < n; ++v)
        mesh->getLines()[v] = {{v, (v + n / 3) % n}};
    return mesh;
}

std::vector<NamedMesh> partitionCases()
{
    std::vector<NamedMesh> cases = derivedCases();
    // One triangle across the whole octree, over many small ones.
    cases.push_back(named("a huge triangle over a fine sphere",
        joined(*sphere(24, 12), *makeMesh({-3, -3, 0.1f, 3, -3, 0.1f, 0, 3, -0.2f}, {0, 1, 2}))));
    cases.push_back(named("lines across a torus", withLines(torus(10, 6))));
    cases.push_back(named("fully loaded", fullyLoaded()));
    return cases;
}

TEST(OctreePartition, LeafListsAgreeWithBruteForce)
{
    for (const auto& [name, mesh] : partitionCases()) {
        SCOPED_TRACE(name);
        const Octree octree = fineOctree(*mesh);
        OctreeTris octreeTris;
        computeOctreeTris(*mesh, octree, octreeTris);
        // The equality covers which leaf holds an item, the order within the leaf and the absence
        // of duplicates.
        EXPECT_EQ(setsOf(octreeTris.sets()), bruteTriangleSets(octree, *mesh));
        OctreeLines octreeLines;
        meshOctreeLines(*mesh, octree, octreeLines);
        EXPECT_EQ(setsOf(octreeLines.sets()), bruteLineSets(octree, *mesh));
    }
}

TEST(OctreePartition, SameListsOnAnyNumberOfThreads)
{
    for (const auto& [name, mesh] : partitionCases()) {
        SCOPED_TRACE(name);
        const Octree octree = fineOctree(*mesh);
        std::vector<Sets> triangleSets, lineSets;
        for (const int threads : {1, 2, 8}) {
            // The named object lives until the end of the pass, so both builds below run with this
            // pool size. An unnamed temporary would be gone before they start.
            const kpTest::PoolSize poolSize(threads);
            OctreeTris octreeTris;
            computeOctreeTris(*mesh, octree, octreeTris);
            triangleSets.push_back(setsOf(octreeTris.sets()));
            OctreeLines octreeLines;
            meshOctreeLines(*mesh, octree, octreeLines);
            lineSets.push_back(setsOf(octreeLines.sets()));
        }
        // Entry 0 comes from the single thread and is the reference for 2 and 8 threads.
        EXPECT_EQ(triangleSets[1], triangleSets[0]);
        EXPECT_EQ(triangleSets[2], triangleSets[0]);
        EXPECT_EQ(lineSets[1], lineSets[0]);
        EXPECT_EQ(lineSets[2], lineSets[0]);
    }
}

TEST(OctreePartition, ReplacesTheListsAndReportsTheFigures)
{
    const MeshRef mesh = torus(8, 6);
    OctreeTris octreeTris;
    // The result is filled from another mesh first, so that entries left over from it would show
    // up in the second build.
    computeOctreeTris(*mesh, fineOctree(*mesh), octreeTris);
    ASSERT_GT(octreeTris.sets().numElements(), 0);

    // A mesh of vertices alone: one empty set per leaf, and figures divided by zero.
    std::vector<std::string> lines;
    // The sink keeps a reference to `lines`, so it has to be removed again before this test ends.
    // That happens right after the build and ahead of the assertions, since a failed ASSERT leaves
    // the function at once.
    debugChannel().setSink([&lines](const char* text) { lines.emplace_back(text); });
    const MeshRef bare = makeMesh({0, 0, 0, 1, 1, 1, 2, 0, 1, 0, 2, 2, 1, 1, 0}, {});
    const Octree octree = fineOctree(*bare);
    computeOctreeTris(*bare, octree, octreeTris);
    debugChannel().setSink({});
    EXPECT_EQ(octreeTris.getNumLeaves(), octree.getNumLeaves());
    EXPECT_EQ(octreeTris.sets().numElements(), 0);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix: it gives 0 only if the line starts with the text.
    // What follows " voxels in " is left out of the comparison.
    EXPECT_EQ(
        lines[0].rfind(
            "OctreeTris:  Partitioned 0 triangles into " + std::to_string(octree.getNumLeaves()) + " voxels in ", 0),
        0u)
        << lines[0];
}

} // namespace
