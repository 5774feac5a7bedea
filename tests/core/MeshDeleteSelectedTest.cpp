/*
 * Checks the deletion of a mesh's selected triangles together with the vertices this leaves
 * unused. Tests set the selection bits, run a MeshDeleteSelected on the mesh and then look at the
 * mesh, the vertex map, the notices sent to listeners and the debug lines. The log objects are
 * created after the selection is set and just before the deletion, so that they record the
 * deletion alone. Larger meshes are compared with an untouched twin or a copy made beforehand.
 */
#include "DebugLines.h"
#include "NoticeLog.h"
#include "TrianglesAroundVertices.h"

#include <kpGeom/core/MeshDeleteSelected.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshDeleteSelected;
using kpGeom::Remap;

// Each negative entry is turned into -1, so the expected lists do not depend on which negative
// value marks a deleted element.
std::vector<int> entries(const Remap& map)
{
    std::vector<int> values;
    for (int i = 0; i < map.domain(); ++i)
        values.push_back(map(i) < 0 ? -1 : map(i));
    return values;
}

// Two triangles on the edge (1, 2) of the square 0, 1, 3, 2, and a vertex 4 in no triangle.
kpTest::MeshRef twoTriangles()
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 5};
    const std::vector<int> corners = {0, 1, 2, 2, 1, 3};
    return kpTest::MeshRef(new CompactMesh(positions, corners));
}

TEST(MeshDeleteSelected, NothingWithoutSelectedTriangles)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    mesh->getSelectedTriangles().clearAll();
    // The copy is taken after the selection is cleared, so the deletion is the only thing that
    // could make the two differ.
    const CompactMesh before = *mesh;
    kpTest::NoticeLog notices(*mesh);
    kpTest::DebugLines lines;
    MeshDeleteSelected {*mesh}();
    EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, before), "");
    EXPECT_EQ(mesh->getNumVertices(), before.getNumVertices());
    EXPECT_EQ(notices.count(), 0);
    EXPECT_TRUE(lines.lines.empty());
}

TEST(MeshDeleteSelected, DeletesTheSelectedVerticesThatNoKeptTriangleUses)
{
    // Every vertex selected: only vertex 0, which the deleted triangle alone uses, and vertex 4, which no triangle
    // uses, go.
    const kpTest::MeshRef mesh = twoTriangles();
    mesh->getSelectedVertices().setAll();
    mesh->getSelectedTriangles().setBit(0);
    kpTest::NoticeLog notices(*mesh);
    MeshDeleteSelected deletion(*mesh);
    deletion();
    ASSERT_EQ(mesh->getNumTriangles(), 1);
    // The kept triangle was (2, 1, 3). Vertex 0 is gone, so 1, 2 and 3 become 0, 1 and 2, and the
    // corners turn into (1, 0, 2) with their winding unchanged.
    EXPECT_EQ(mesh->getTriangles()[0], (kpGeom::MeshTriangle {{1, 0, 2}}));
    EXPECT_EQ(entries(*deletion.getVertexMap()), (std::vector<int> {-1, 0, 1, 2, -1}));
    // New vertex 2 is old vertex 3, so the positions moved along with the numbers.
    EXPECT_EQ(mesh->getVertices()[2], (kpGeom::MeshVertex {1, 1, 0}));
    EXPECT_FALSE(mesh->getSelectedVertices().any());
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");

    ASSERT_EQ(notices.meshNotices.size(), 1u);
    // Listeners get both maps in the one notice. The vertex map has the same entries as the one
    // the deletion object offers, and the triangle map sends 0 to -1 and 1 to 0.
    const kpGeom::MeshRemap* remap = notices.meshNotices[0].getRemap();
    ASSERT_TRUE(remap && remap->vertexMap() && remap->triangleMap());
    EXPECT_EQ(*remap->vertexMap(), *deletion.getVertexMap());
    EXPECT_EQ(entries(*remap->triangleMap()), (std::vector<int> {-1, 0}));

    // Unselected, vertex 0 would have stayed though no triangle uses it any more.
    const kpTest::MeshRef again = twoTriangles();
    again->getSelectedTriangles().setBit(0);
    MeshDeleteSelected {*again}();
    EXPECT_EQ(again->getNumVertices(), 5);
    EXPECT_EQ(again->getTriangles()[0], (kpGeom::MeshTriangle {{2, 1, 3}}));
}

TEST(MeshDeleteSelected, SurvivorsAreThoseTheRuleKeeps)
{
    // Two meshes built alike: one is deleted from, the other keeps the selection and triangles
    // that the rule below is applied to.
    const kpTest::MeshRef original = kpTest::fullyLoaded(6, 5);
    const kpTest::MeshRef mesh = kpTest::fullyLoaded(6, 5);
    MeshDeleteSelected {*mesh}();
    // Survivors by the rule, in their order: a vertex goes when it is selected and no unselected triangle uses it.
    std::vector<float> expectedIds;
    for (int v = 0; v < original->getNumVertices(); ++v) {
        bool used = false;
        for (int t = 0; t < original->getNumTriangles(); ++t)
            for (int corner = 0; corner < 3; ++corner)
                used = used || (!original->getSelectedTriangles().test(t) && original->getTriangles()[t][corner] == v);
        // The id attribute holds the vertex's original number plus 1, so the ids left in the mesh
        // tell which vertices survived and in what order. If vertex 0 goes and 1 stays, the list
        // starts with 2.
        if (!original->getSelectedVertices().test(v) || used)
            expectedIds.push_back(float(v + 1));
    }
    const kpGeom::MeshAttributes* ids = mesh->getAttributes(kpTest::vertexIdName);
    ASSERT_TRUE(ids);
    std::vector<float> survivorIds(ids->asFloat(), ids->asFloat() + ids->getNumElements());
    EXPECT_EQ(survivorIds, expectedIds);
    EXPECT_EQ(mesh->getNumTriangles(), original->getNumTriangles() - original->getSelectedTriangles().count());
    // Some lines have to survive, or the comparison below would have none to check.
    EXPECT_GT(mesh->getNumLines(), 0);
    kpTest::FollowOptions options;
    // The deletion clears the selection, so the selections of the two meshes cannot match.
    options.selections = false;
    EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, *original, options), "");
}

TEST(MeshDeleteSelected, AllSelectedEmptiesTheMeshAndKeepsTheLastMap)
{
    const kpTest::MeshRef mesh = twoTriangles();
    mesh->getSelectedTriangles().setBit(1);
    MeshDeleteSelected deletion(*mesh);
    deletion();
    // No vertex was selected for this first deletion, so all five stay and the map covers five
    // vertices.
    const kp::Reference<Remap> firstMap = deletion.getVertexMap();
    ASSERT_TRUE(firstMap);

    mesh->getSelectedTriangles().setAll();
    kpTest::NoticeLog notices(*mesh);
    kpTest::DebugLines lines;
    deletion();
    // With every triangle selected all vertices go, even though none of them is selected. This
    // differs from the partial case, where an unselected vertex stays.
    EXPECT_EQ(mesh->getNumVertices(), 0);
    EXPECT_EQ(mesh->getNumTriangles(), 0);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    // Emptying the mesh makes no new map: the object still returns the one from the deletion
    // before, and the notice carries no remap. A caller must not read this map as a record of the
    // last call.
    EXPECT_EQ(deletion.getVertexMap().get(), firstMap.get());
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_EQ(notices.meshNotices[0].getRemap(), nullptr);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0], "meshDeleteSelected:  deleting all vertices(5) and triangles(1)\n");
}

TEST(MeshDeleteSelected, WithoutDeletedVerticesTheMapIsTheIdentity)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    mesh->getSelectedVertices().clearAll();
    // The values are copied out because the arrays of the mesh may change during the deletion;
    // their number also gives the size of the expected map.
    const std::vector<kpGeom::MeshUV> uvs(mesh->getUVs(), mesh->getUVs() + mesh->getNumVertices());
    MeshDeleteSelected deletion(*mesh);
    kpTest::DebugLines lines;
    deletion();
    Remap identity(static_cast<int>(uvs.size()), 0);
    identity.setSequential();
    // A map is made even when no vertex goes, sending each index to itself, so callers need no
    // special case for it.
    EXPECT_EQ(*deletion.getVertexMap(), identity);
    EXPECT_EQ(std::vector<kpGeom::MeshUV>(mesh->getUVs(), mesh->getUVs() + mesh->getNumVertices()), uvs);
    ASSERT_EQ(lines.lines.size(), 3u);
    // Each pair is the number to delete with the total in brackets: none of 30 vertices and 20 of
    // 40 triangles.
    EXPECT_EQ(lines.lines[0], "meshDeleteSelected:  vertices 0(30)  triangles 20(40)\n");
    EXPECT_TRUE(lines.startsWith(1, "  delete vertices: "));
    EXPECT_TRUE(lines.startsWith(2, "  delete triangles: "));
}

TEST(MeshDeleteSelected, ListedTrianglesJoinTheSelection)
{
    const kpTest::MeshRef mesh = kpTest::grid(3, 3);
    const kpGeom::MeshAdjTris adjacency(kpTest::trianglesAroundVertices(*mesh));
    // Triangle 17 is the last of 18, so deleting it leaves the numbers 0 to 16 as they were for
    // the next call, which passes the same adjacency.
    mesh->getSelectedTriangles().setBit(17);
    MeshDeleteSelected {*mesh}(adjacency, {});
    EXPECT_EQ(mesh->getNumTriangles(), 17);
    EXPECT_EQ(mesh->getNumVertices(), 16) << "the triangle's corners are used by others";

    // A whole corner cell, whose corner vertex 0 only it uses.
    MeshDeleteSelected {*mesh}(adjacency, {0, 1});
    EXPECT_EQ(mesh->getNumTriangles(), 15);
    EXPECT_EQ(mesh->getNumVertices(), 15);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");

    const CompactMesh before = *mesh;
    // Valid indices are now 0 to 14. Index 3 is fine and 15 is not, and the call has to fail
    // before it changes anything, so bit 3 may not stay selected either.
    EXPECT_THROW(MeshDeleteSelected {*mesh}(adjacency, {3, 15}), std::invalid_argument);
    EXPECT_EQ(mesh->getNumTriangles(), before.getNumTriangles());
    EXPECT_FALSE(mesh->getSelectedTriangles().any());
}

} // namespace
