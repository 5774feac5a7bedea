/*
 * Checks meshRemapStripsAndFans, which renumbers vertices in the order that strips and fans use
 * them, copying a vertex again when its earlier copy is no longer in a cache of the given size.
 * The tests start from a small mesh whose positions and UVs both encode the vertex index, so the
 * origin of a new vertex can be read back after the call. They compare the new index lists with
 * hand-traced ones, and also cover a mesh without strips and one with all its arrays loaded.
 */
#include "DebugLines.h"
#include "NoticeLog.h"

#include <kpGeom/core/StripOrder.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSequence;
using kpGeom::MeshTriangle;
using Lists = std::vector<std::vector<int>>;

Lists listsOf(const MeshSequence& sequence)
{
    Lists lists;
    for (const auto points : sequence)
        lists.emplace_back(points.begin(), points.end());
    return lists;
}

// Ten vertices at x = 0 ... 9, each with a UV of its index; one strip (5, 3, 8, 3, 5) and one fan (9, 3, 8).
kpTest::MeshRef stripAndFan()
{
    // The points (v, v * v) lie on a parabola, so no three different vertices are collinear. Only
    // 3, 5, 8 and 9 are used; the other six have to disappear in the remapping.
    std::vector<float> positions;
    for (int v = 0; v < 10; ++v)
        positions.insert(positions.end(), {float(v), float(v * v), 0});
    const kpTest::MeshRef mesh(new CompactMesh(positions, std::vector<int> {5, 3, 8, 9, 3, 8}));
    mesh->allocUVArray();
    for (int v = 0; v < 10; ++v)
        mesh->getUVs()[v] = {float(v), 0};
    mesh->getTriStrips() = MeshSequence({{5, 3, 8, 3, 5}});
    mesh->getTriFans() = MeshSequence({{9, 3, 8}});
    return mesh;
}

// The old vertex of each vertex, read back from the positions.
std::vector<int> oldVertices(const CompactMesh& mesh)
{
    std::vector<int> old;
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        old.push_back(int(mesh.getVertices()[v].x));
        // Position and UV both carry the index, so a UV that did not move with its vertex is
        // noticed here.
        EXPECT_EQ(mesh.getUVs()[v].u, float(old.back()));
    }
    return old;
}

TEST(MeshRemapStripsAndFans, EveryPointItsOwnVertexWithoutACache)
{
    const kpTest::MeshRef mesh = stripAndFan();
    kpTest::DebugLines lines;
    kpGeom::meshRemapStripsAndFans(*mesh, 0);
    EXPECT_EQ(oldVertices(*mesh), (std::vector<int> {5, 3, 8, 3, 5, 9, 3, 8}));
    EXPECT_EQ(listsOf(mesh->getTriStrips()), (Lists {{0, 1, 2, 3, 4}}));
    EXPECT_EQ(listsOf(mesh->getTriFans()), (Lists {{5, 6, 7}}));
    // The triangles are derived anew from the lists. The second one of the strip swaps its first
    // two corners to keep the facing. It uses old vertex 3 twice and has no area, yet it is kept.
    EXPECT_EQ(std::vector<MeshTriangle>(mesh->getTriangles(), mesh->getTriangles() + mesh->getNumTriangles()),
        (std::vector<MeshTriangle> {{{0, 1, 2}}, {{2, 1, 3}}, {{2, 3, 4}}, {{5, 6, 7}}}));
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    ASSERT_EQ(lines.lines.size(), 1u);
    // Eight list points became eight vertices out of the former ten, and 8 / 10 is the ratio
    // reported.
    EXPECT_TRUE(lines.startsWith(0, "meshRemapStripsAndFans: vertex increased 0.800000, "));
}

TEST(MeshRemapStripsAndFans, ACacheReusesRecentCopies)
{
    const struct {
        int cacheSize;
        std::vector<int> old;
        Lists strips;
        Lists fans;
    } cases[] = {
        // Every point finds its old vertex among the last four copies, or is the first of it.
        {4, {5, 3, 8, 9}, {{0, 1, 2, 1, 0}}, {{3, 1, 2}}},
        // Only 3 is still among the last two copies when it comes again.
        {2, {5, 3, 8, 5, 9, 3, 8}, {{0, 1, 2, 1, 3}}, {{4, 5, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cacheSize);
        const kpTest::MeshRef mesh = stripAndFan();
        kpGeom::meshRemapStripsAndFans(*mesh, c.cacheSize);
        EXPECT_EQ(oldVertices(*mesh), c.old);
        EXPECT_EQ(listsOf(mesh->getTriStrips()), c.strips);
        EXPECT_EQ(listsOf(mesh->getTriFans()), c.fans);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    }
}

TEST(MeshRemapStripsAndFans, WithoutStripsOrFansNothingChanges)
{
    const kpTest::MeshRef mesh = kpTest::grid(3, 3);
    kpTest::NoticeLog notices(*mesh);
    kpGeom::meshRemapStripsAndFans(*mesh, 8);
    EXPECT_EQ(mesh->getNumVertices(), 16);
    EXPECT_EQ(mesh->getNumTriangles(), 18);
    EXPECT_EQ(notices.count(), 0);
}

TEST(MeshRemapStripsAndFans, EveryArrayMovesWithItsVertex)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    CompactMesh mesh = *original;
    kpTest::NoticeLog notices(mesh);
    kpGeom::meshRemapStripsAndFans(mesh, 0);
    // With cache size 0 no copy is reused, so the vertex count equals the number of list points.
    EXPECT_EQ(mesh.getNumVertices(), original->getNumTriStripPoints() + original->getNumTriFanPoints());
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
    EXPECT_GT(mesh.getNumLines(), 0) << "lines between vertices that strips use stay";
    EXPECT_FALSE(mesh.hasTriangleNormals());
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_EQ(notices.meshNotices[0].getModifiedAttributes().size(), 5) << "the channels of its own";
}

} // namespace
