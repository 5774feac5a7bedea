/*
 * Reverses the corner order of triangles, polygons and strips for a whole mesh, for the selected
 * triangles, and for the connected piece around a seed triangle. Index lists are copied out before
 * the call and compared afterwards. Strips need the most care: the facing of a strip triangle
 * follows from its position, so turning one means reordering, splitting or dropping the strip.
 * NoticeLog and DebugLines capture what the calls report.
 */
#include "DebugLines.h"
#include "NoticeLog.h"
#include "TrianglesAroundVertices.h"

#include <kpGeom/core/MeshWinding.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSequence;
using kpGeom::MeshTriangle;
using Array = kpGeom::MeshModification::MeshArray;
using Lists = std::vector<std::vector<int>>;

Lists listsOf(const MeshSequence& sequence)
{
    Lists lists;
    for (const auto points : sequence)
        lists.emplace_back(points.begin(), points.end());
    return lists;
}

std::vector<MeshTriangle> trianglesOf(const CompactMesh& mesh)
{
    return {mesh.getTriangles(), mesh.getTriangles() + mesh.getNumTriangles()};
}

// Swaps the first two corners, so (0, 1, 4) becomes (1, 0, 4). Tests compare with this exact
// order; another rotation of the same turned triangle would count as different.
MeshTriangle turned(const MeshTriangle& t)
{
    return {{t[1], t[0], t[2]}};
}

// The triangles the strips stand for, each rotated to start at its smallest corner.
std::multiset<std::array<int, 3>> stripTriangles(const MeshSequence& strips)
{
    std::multiset<std::array<int, 3>> triangles;
    for (const auto p : strips)
        for (std::size_t k = 2; k < p.size(); ++k) {
            // Every second triangle of a strip runs the other way round, so for odd k the first
            // two corners are swapped to restore a common facing. The strip 0 1 2 3 gives (0, 1,
            // 2) and (2, 1, 3).
            std::array<int, 3> t = k % 2 == 0 ? std::array<int, 3> {p[k - 2], p[k - 1], p[k]}
                                              : std::array<int, 3> {p[k - 1], p[k - 2], p[k]};
            // Rotating keeps the facing, where sorting would lose it: (2, 1, 3) becomes (1, 3, 2),
            // not (1, 2, 3). Strips that list the same triangles from different starts then
            // compare equal.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            triangles.insert(t);
        }
    return triangles;
}

// A zigzag of vertices 0 ... 7 with one strip over the first `length` of them and its triangles.
kpTest::MeshRef zigzag(int length)
{
    std::vector<float> positions;
    // Vertex 2x + y lies at (x, y), which makes eight in all, so `length` must not exceed 8.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            positions.insert(positions.end(), {float(x), float(y), 0});
    std::vector<int> corners;
    // The corners follow the same odd and even rule as the strip, so triangles and strip agree
    // from the start. A length of 2 gives a strip but no triangle.
    for (int k = 2; k < length; ++k)
        corners.insert(corners.end(), {k % 2 == 0 ? k - 2 : k - 1, k % 2 == 0 ? k - 1 : k - 2, k});
    const kpTest::MeshRef mesh(new CompactMesh(positions, corners));
    std::vector<int> strip(length);
    for (int k = 0; k < length; ++k)
        strip[k] = k;
    mesh->getTriStrips() = MeshSequence({kp::vector<int>(strip.begin(), strip.end())});
    return mesh;
}

TEST(MeshReverseWinding, StripsTurnByTheirLength)
{
    // Reading a strip backwards turns its triangles only if its length is odd: 4 3 2 1 0 starts
    // with (4, 3, 2), the turned (2, 3, 4), but 3 2 1 0 starts with (3, 2, 1), which faces as (2,
    // 1, 3) did. Length 4 is turned by swapping the middle pair instead. Longer even strips give
    // up their first triangle as 2 1 0, and the odd rest 1 2 3 4 5 begins one place later, which
    // turns it.
    const struct {
        int length;
        Lists expected;
    } cases[] = {
        {4, {{0, 2, 1, 3}}},
        {5, {{4, 3, 2, 1, 0}}},
        {6, {{2, 1, 0}, {1, 2, 3, 4, 5}}},
        {8, {{2, 1, 0}, {1, 2, 3, 4, 5, 6, 7}}},
        {2, {{1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const kpTest::MeshRef mesh = zigzag(c.length);
        kpGeom::meshReverseWinding(*mesh, false);
        EXPECT_EQ(listsOf(mesh->getTriStrips()), c.expected);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "") << "the strips stand for the turned triangles";
    }
}

TEST(MeshReverseWinding, TwiceRestoresEverything)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    CompactMesh mesh = *original;
    // With true the vertex normals are negated along with the winding; with false, as in the tests
    // around this one, they are left as they are.
    kpGeom::meshReverseWinding(mesh, true);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    EXPECT_EQ(mesh.getNormals()[3],
        (kpGeom::MeshNormal {
            -original->getNormals()[3].x, -original->getNormals()[3].y, -original->getNormals()[3].z}));
    kpGeom::meshReverseWinding(mesh, true);
    EXPECT_EQ(trianglesOf(mesh), trianglesOf(*original));
    EXPECT_EQ(mesh.getTriFans(), original->getTriFans());
    EXPECT_EQ(mesh.getPolys(), original->getPolys());
    // Strips are compared by their triangles and not by their lists, because a strip of even
    // length may be split in the first pass and the second pass does not join the parts again.
    EXPECT_EQ(stripTriangles(mesh.getTriStrips()), stripTriangles(original->getTriStrips()));
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
}

TEST(MeshReverseWinding, TurnsAMeshOfPolygons)
{
    const kpTest::MeshRef mesh = kpTest::torus(6, 4, kpTest::Cells::quads);
    const Lists before = listsOf(mesh->getPolys());
    kpTest::NoticeLog notices(*mesh);
    kpGeom::meshReverseWinding(*mesh, false);
    const Lists after = listsOf(mesh->getPolys());
    ASSERT_EQ(after.size(), before.size());
    // The first corner stays in place and the others are reversed: (a, b, c, d) becomes (a, d, c,
    // b).
    for (std::size_t p = 0; p < before.size(); ++p)
        EXPECT_EQ(after[p], (std::vector<int> {before[p][0], before[p][3], before[p][2], before[p][1]}));
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    const kpGeom::MeshModification& notice = notices.meshNotices[0];
    EXPECT_TRUE(notice.isModified(Array::polys));
    // The normals were not asked to turn, so they and the uvs stay valid, while data that depends
    // on the winding is marked.
    EXPECT_TRUE(notice.isValid(Array::normals) && notice.isValid(Array::uvs));
    EXPECT_TRUE(notice.isModified(Array::triangleNormals) && notice.isModified(Array::stripsAndFans));
}

TEST(MeshReverseSelectedWinding, TurnsTheSelectionAndItsNormalsOnce)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    mesh->allocNormalArray();
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        mesh->getNormals()[v] = {0, 0, 1};
    const std::vector<MeshTriangle> before = trianglesOf(*mesh);
    // Triangles 0 (0, 1, 4) and 1 (0, 4, 3) share vertices 0 and 4.
    mesh->getSelectedTriangles().setBit(0);
    mesh->getSelectedTriangles().setBit(1);
    kpTest::DebugLines lines;
    kpGeom::meshReverseSelectedWinding(*mesh);
    const std::vector<MeshTriangle> after = trianglesOf(*mesh);
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        EXPECT_EQ(after[t], t < 2 ? turned(before[t]) : before[t]);
    // The two selected triangles cover vertices 0, 1, 3 and 4. Vertices 0 and 4 belong to both,
    // and negating them once per triangle would bring them back to +1.
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        EXPECT_EQ(mesh->getNormals()[v].z, v == 0 || v == 1 || v == 3 || v == 4 ? -1.0f : 1.0f) << v;
    ASSERT_EQ(lines.lines.size(), 2u);
    // The figure is the triangle count of the whole mesh, 2 x 2 x 2 = 8, not the 2 that were
    // selected.
    EXPECT_EQ(lines.lines[0], "meshReverseSelectedWinding: 8 triangles\n");

    // With nothing selected no triangle turns, but one notice that marks the normals is still
    // sent.
    mesh->getSelectedTriangles().clearAll();
    kpTest::NoticeLog notices(*mesh);
    kpGeom::meshReverseSelectedWinding(*mesh);
    EXPECT_EQ(trianglesOf(*mesh), after);
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_TRUE(notices.meshNotices[0].isModified(Array::normals));
}

TEST(MeshReverseSelectedWinding, DropsTheStripsOfTurnedTriangles)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    // Turning some triangles of a strip on their own breaks the alternation the strip relies on,
    // so such strips have to go.
    kpGeom::meshReverseSelectedWinding(*mesh);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_LT(mesh->getNumTriStrips() + mesh->getNumTriFans(), 4);
}

TEST(MeshReverseWinding, FromASeedTurnsItsPieceOnly)
{
    // Two grids apart as one mesh.
    const kpTest::MeshRef a = kpTest::grid(2, 2);
    std::vector<float> positions(a->vertexCoordinates().begin(), a->vertexCoordinates().end());
    std::vector<int> corners(a->triangleIndices().begin(), a->triangleIndices().end());
    // Adding 5 to every coordinate moves the copy clear of the first grid. Its indices are raised
    // by the vertex count, so no vertex is shared and the triangles are 0 to 7 for the first grid
    // and 8 to 15 for the copy.
    for (const float x : a->vertexCoordinates())
        positions.push_back(x + 5);
    for (const int v : a->triangleIndices())
        corners.push_back(v + a->getNumVertices());
    CompactMesh mesh(positions, corners);
    const std::vector<MeshTriangle> before = trianglesOf(mesh);
    const kpGeom::MeshAdjTris adjacency(kpTest::trianglesAroundVertices(mesh));
    // Seed 11 lies in the second grid. The turned piece is also left as the selection, which the
    // loop checks along with the corners.
    kpGeom::meshReverseWinding(mesh, adjacency, 11);
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& now = mesh.getTriangles()[t];
        EXPECT_EQ(now, t < 8 ? before[t] : turned(before[t])) << t;
        EXPECT_EQ(mesh.getSelectedTriangles().test(t), t >= 8);
    }
    // Triangle 16 is one past the last, and an empty table has no entry for seed 0. Both calls
    // must throw before they touch the selection, which still counts 8 afterwards.
    EXPECT_THROW(kpGeom::meshReverseWinding(mesh, adjacency, 16), std::invalid_argument);
    EXPECT_THROW(kpGeom::meshReverseWinding(mesh, kpGeom::MeshAdjTris(), 0), std::invalid_argument);
    EXPECT_EQ(mesh.getSelectedTriangles().count(), 8);
}

} // namespace
