/*
 * Checks that renumbering vertices or triangles carries everything that refers to them along:
 * channels, selections, lines, strips, fans and polygons. A map gives the new index for each old
 * one, with -1 for deleted, and comes with the new count. The tests build such a map, apply it to
 * a copy of the fully loaded mesh, and compare the result with counts worked out from the original
 * by simple loops. In that mesh a row has 6 vertices, so vertex (row, column) is row * 6 + column.
 * The helpers from MeshCheck.h look at the mesh as a whole, while the tests add what a particular
 * map should have done.
 */
#include "MeshCheck.h"
#include "MeshShapes.h"

#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshRenumber.h>
#include <kpMesh/Remap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

// An old-to-new map that keeps the vertices `keep` accepts, in their order.
std::vector<int> keeping(int count, const std::function<bool(int)>& keep, int& kept)
{
    // Starts with every vertex deleted and hands out new numbers to those kept. With 4 vertices
    // and vertex 1 dropped, the map is 0, -1, 1, 2 and `kept` ends as 3, which is the new count
    // the renumbering needs.
    std::vector<int> map(count, -1);
    kept = 0;
    for (int v = 0; v < count; ++v)
        if (keep(v))
            map[v] = kept++;
    return map;
}

int survivingTriangles(const CompactMesh& mesh, const std::vector<int>& map)
{
    int count = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const auto& triangle = mesh.getTriangles()[t];
        // A triangle survives when its three corners do; the comparison adds 1 or 0. Corners that
        // merge into one don't matter here.
        count += map[triangle[0]] >= 0 && map[triangle[1]] >= 0 && map[triangle[2]] >= 0;
    }
    return count;
}

int survivingLines(const CompactMesh& mesh, const std::vector<int>& map)
{
    int count = 0;
    // Counts separate line segments, which have two ends; line strips follow another rule and have
    // their own test.
    for (int l = 0; l < mesh.getNumLines(); ++l)
        count += map[mesh.getLines()[l][0]] >= 0 && map[mesh.getLines()[l][1]] >= 0;
    return count;
}

} // namespace

TEST(MeshRenumber, VertexMapsKeepTheMeshWhole)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int n = original->getNumVertices();
    struct Case {
        const char* name;
        std::vector<int> map;
        int newCount;
    };
    std::vector<Case> cases;
    // `keeping` fills in `kept` by reference, so it must run before the case is stored.
    const auto add = [&](const char* name, const std::function<bool(int)>& keep) {
        int kept = 0;
        std::vector<int> map = keeping(n, keep, kept);
        cases.push_back({name, std::move(map), kept});
    };
    add("identity", [](int) { return true; });
    add("every third vertex deleted", [](int v) { return v % 3 != 1; });
    add("a vertex of the strip and the fans deleted", [](int v) { return v != 7; });
    add("only the first row kept", [](int v) { return v < 6; });
    // The new count is 0 here, so the mesh must come out empty but still consistent.
    add("everything deleted", [](int) { return false; });
    // The one map here that doesn't ascend. It catches code that moves data in place as if a new
    // index never exceeded the old one.
    std::vector<int> reversed(n);
    for (int v = 0; v < n; ++v)
        reversed[v] = n - 1 - v;
    cases.push_back({"order reversed", reversed, n});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one map doesn't build on the result of another.
        CompactMesh mesh(*original);
        Remap triangleMap;
        renumberVertices(mesh, c.map, c.newCount, &triangleMap);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
        EXPECT_EQ(mesh.getNumVertices(), c.newCount);
        EXPECT_EQ(mesh.getNumTriangles(), survivingTriangles(*original, c.map));
        EXPECT_EQ(mesh.getNumLines(), survivingLines(*original, c.map));
        // The map filled in by the call runs from the old triangles to the surviving ones, whose
        // number is its range.
        EXPECT_EQ(triangleMap.domain(), original->getNumTriangles());
        EXPECT_EQ(triangleMap.range(), mesh.getNumTriangles());
        // Surviving triangles must keep their corners in the same order, as a rotation would
        // already fail this comparison. Deleted ones have a negative entry and are skipped.
        for (int t = 0; t < original->getNumTriangles(); ++t)
            if (triangleMap(t) >= 0) {
                const auto& before = original->getTriangles()[t];
                EXPECT_EQ(mesh.getTriangles()[triangleMap(t)],
                    (MeshTriangle {{c.map[before[0]], c.map[before[1]], c.map[before[2]]}}));
            }
    }
}

TEST(MeshRenumber, StripsFansAndPolygonsGoWithTheirVertices)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int n = original->getNumVertices();
    // Vertex (2, 2) is the centre of the whole fan; vertex (1, 1) lies on the first strip and on both fans.
    const int centre = 2 * 6 + 2, onStrip = 1 * 6 + 1;
    for (const int gone : {centre, onStrip}) {
        SCOPED_TRACE(gone);
        int kept = 0;
        const auto map = keeping(
            n, [&](int v) { return v != gone; }, kept);
        CompactMesh mesh(*original);
        renumberVertices(mesh, map, kept);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        // Counts the sequences that don't contain the lost vertex: `find` reaches the end for
        // those. A strip, fan or polygon goes as a whole when it loses one vertex, while line
        // strips are cut.
        const auto keptOf = [&](const MeshSequence& sequence) {
            int count = 0;
            for (int s = 0; s < sequence.size(); ++s)
                count += std::ranges::find(sequence[s], gone) == sequence[s].end();
            return count;
        };
        EXPECT_EQ(mesh.getNumTriFans(), keptOf(original->getTriFans()));
        EXPECT_EQ(mesh.getNumTriStrips(), keptOf(original->getTriStrips()));
        EXPECT_EQ(mesh.getNumPolys(), keptOf(original->getPolys()));
    }
}

TEST(MeshRenumber, LineStripsAreCutAtLostVertices)
{
    // The line strips of the fully loaded mesh: row 1 (vertices 6 to 11), then column 3 (3, 9, 15, 21, 27).
    struct Case {
        // The vertices to delete. Vertex 9 lies on both line strips, so losing it affects the row
        // and the column.
        std::vector<int> gone;
        // The lengths left, in order. With 7 and 9 gone, the row 6 to 11 falls into 6, 8 and
        // 10-11, and the column into 3 and 15-21-27. Pieces of one point are dropped, which leaves
        // 2 and 3.
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {{8}, {2, 3, 5}}, // the row cut in two
        {{6}, {5, 5}}, // an end shortened
        {{7, 9}, {2, 3}}, // pieces of one point go
        {{6, 7, 8, 9, 10, 11}, {3}},
    };
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    for (const Case& c : cases) {
        CompactMesh mesh(*original);
        int kept = 0;
        const auto map = keeping(
            mesh.getNumVertices(), [&](int v) { return std::find(c.gone.begin(), c.gone.end(), v) == c.gone.end(); },
            kept);
        renumberVertices(mesh, map, kept);
        ASSERT_EQ(kpTest::checkMesh(mesh), "");
        EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
        // The pieces are compared in order, so those of the row must still come before those of
        // the column.
        std::vector<int> lengths;
        for (int s = 0; s < mesh.getNumLineStrips(); ++s)
            lengths.push_back(mesh.getLineStrips().length(s));
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST(MeshRenumber, MergedVerticesTakeTheValuesOfTheHighest)
{
    CompactMesh mesh(*kpTest::fullyLoaded());
    const int n = mesh.getNumVertices();
    // Pairs (0, 1), (2, 3), ... become one vertex each.
    std::vector<int> map(n);
    for (int v = 0; v < n; ++v)
        map[v] = v / 2;
    // Kept because the renumbering overwrites the values that the checks below compare with.
    const CompactMesh before(mesh);
    // The new count is rounded up: with an odd number of vertices the last one has no partner and
    // stays alone.
    renumberVertices(mesh, map, (n + 1) / 2);
    ASSERT_EQ(kpTest::checkMesh(mesh), "");
    // A triangle with corners 0 and 1 now has vertex 0 twice, yet it stays in the mesh.
    EXPECT_EQ(mesh.getNumTriangles(), before.getNumTriangles()) << "merging deletes no triangle";
    // The walk ends when the index passes the last channel and null comes back.
    for (int c = 0; const MeshAttributes* channel = mesh.getAttributes(c); ++c)
        for (int v = 0; v < mesh.getNumVertices(); ++v) {
            // New vertex v comes from 2v and 2v + 1, and the second one wins. The limit n - 1
            // covers a last vertex without a partner.
            const int highest = std::min(2 * v + 1, n - 1);
            EXPECT_EQ(channel->element(v)[0], before.getAttributes(c)->element(highest)[0]);
        }
}

TEST(MeshRenumber, CopiesKeepTheirValues)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    CompactMesh mesh(*original);
    // Source 4 appears twice, so the same vertex must be copied twice. The last entry is held back
    // for the call that appends a single copy.
    const std::vector<int> sources {4, 0, 4, 9};
    const int first = appendVertexCopies(mesh, std::vector<int>(sources.begin(), sources.end() - 1));
    EXPECT_EQ(first, original->getNumVertices());
    // Three copies went in first, so this one lands at `first` + 3. Copies follow the order of the
    // sources.
    EXPECT_EQ(appendVertexCopy(mesh, sources.back()), first + 3);
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "") << "a copy is its source again";
    for (int k = 0; k < 4; ++k)
        for (int c = 0; const MeshAttributes* channel = mesh.getAttributes(c); ++c)
            for (int j = 0; j < channel->getNumComponents(); ++j)
                EXPECT_EQ(channel->element(first + k)[j], original->getAttributes(c)->element(sources[k])[j]);

    // The source comes first and the target second: vertex 1 takes the values of vertex 2.
    copyVertex(mesh, 2, 1);
    for (int c = 0; const MeshAttributes* channel = mesh.getAttributes(c); ++c)
        for (int j = 0; j < channel->getNumComponents(); ++j)
            EXPECT_EQ(channel->element(1)[j], original->getAttributes(c)->element(2)[j]);
    // The selection belongs to a vertex's values and is copied with the channels.
    EXPECT_EQ(mesh.getSelectedVertices().test(1), original->getSelectedVertices().test(2));

    // Index 0 is good and the second is one past the end. The list must be checked in full before
    // the first copy is appended.
    EXPECT_THROW(appendVertexCopies(mesh, std::vector<int> {0, mesh.getNumVertices()}), std::invalid_argument);
    EXPECT_EQ(mesh.getNumVertices(), first + 4) << "a refused list appends nothing";
    EXPECT_THROW(copyVertex(mesh, -1, 0), std::invalid_argument);
}

TEST(MeshRenumber, TriangleMapsCarryTriangleData)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int t = original->getNumTriangles();
    // Triangle 0 is the first strip's, triangle 24 the whole fan's, triangle 1 no strip's or fan's.
    for (const int gone : {0, 1, 24}) {
        SCOPED_TRACE(gone);
        CompactMesh mesh(*original);
        // Reversed, with `gone` left out.
        std::vector<int> map(t);
        // For 5 triangles with triangle 1 gone, the map is 3, -1, 2, 1, 0. The two formulas differ
        // by one because the triangles before the gap close up over it.
        for (int i = 0; i < t; ++i)
            map[i] = i < gone ? t - 2 - i : (i == gone ? -1 : t - 1 - i);
        renumberTriangles(mesh, map, t - 1);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");

        // A strip or fan stays when none of its triangles is the one that went.
        const auto& lost = original->getTriangles()[gone];
        // Compares under rotation, since a strip or fan may list the same triangle from another
        // corner. The reverse order doesn't match, as that is a triangle facing the other way.
        const auto isLost = [&](int a, int b, int c) {
            for (int r = 0; r < 3; ++r)
                if (a == lost[r] && b == lost[(r + 1) % 3] && c == lost[(r + 2) % 3])
                    return true;
            return false;
        };
        int stripsKept = 0, fansKept = 0;
        for (int s = 0; s < original->getNumTriStrips(); ++s) {
            const auto p = original->getTriStrips()[s];
            bool keeps = true;
            // The direction alternates along a strip, so every odd k swaps its first two corners.
            // A strip a, b, c, d stands for (a, b, c) and then (c, b, d).
            for (std::size_t k = 2; k < p.size(); ++k)
                keeps = keeps && !(k % 2 == 0 ? isLost(p[k - 2], p[k - 1], p[k]) : isLost(p[k - 1], p[k - 2], p[k]));
            stripsKept += keeps;
        }
        for (int s = 0; s < original->getNumTriFans(); ++s) {
            const auto p = original->getTriFans()[s];
            bool keeps = true;
            // Every triangle of a fan shares its first vertex, so no swap is needed.
            for (std::size_t k = 2; k < p.size(); ++k)
                keeps = keeps && !isLost(p[0], p[k - 1], p[k]);
            fansKept += keeps;
        }
        EXPECT_EQ(mesh.getNumTriStrips(), stripsKept);
        EXPECT_EQ(mesh.getNumTriFans(), fansKept);
        // Makes sure the test covers what it means to: triangle 1 costs no strip or fan, and the
        // other two cost exactly one.
        EXPECT_EQ(stripsKept + fansKept, original->getNumTriStrips() + original->getNumTriFans() - (gone == 1 ? 0 : 1));
    }
}

TEST(MeshRenumber, StripsThatNoLongerStandForTrianglesGo)
{
    CompactMesh mesh(*kpTest::fullyLoaded());
    // Nothing is stale at the start, so the count of 1 further down is due to the change made
    // here.
    EXPECT_EQ(dropStaleStripsAndFans(mesh), 0);
    // Reversing the first triangle leaves the first strip standing for a triangle the mesh lacks.
    std::swap(mesh.getTriangles()[0][0], mesh.getTriangles()[0][1]);
    EXPECT_NE(kpTest::checkMesh(mesh), "");
    // Returns how many strips and fans went. The check before it fails and the one after it
    // passes, so dropping the strip is what makes the mesh consistent again.
    EXPECT_EQ(dropStaleStripsAndFans(mesh), 1);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    // The second strip and both fans don't use the reversed triangle and must stay.
    EXPECT_EQ(mesh.getNumTriStrips(), 1);
    EXPECT_EQ(mesh.getNumTriFans(), 2);
}

TEST(MeshRenumber, MistakesAreRefusedBeforeAnythingChanges)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    const int n = original->getNumVertices();
    CompactMesh mesh(*original);
    // One entry too few, and a map of the right length whose entry 3 is n, one past the new range
    // of 0 to n - 1.
    std::vector<int> tooShort(n - 1, 0), beyond(n, 0);
    beyond[3] = n;
    EXPECT_THROW(renumberVertices(mesh, tooShort, n), std::invalid_argument);
    EXPECT_THROW(renumberVertices(mesh, beyond, n), std::invalid_argument);
    // The entries would be in order for a count of 1 or more; the negative count is the mistake.
    EXPECT_THROW(renumberVertices(mesh, std::vector<int>(n, 0), -1), std::invalid_argument);
    EXPECT_THROW(renumberTriangles(mesh, std::vector<int>(2, 0), 1), std::invalid_argument);
    // The same mesh went through all the refused calls, so a change left half done by one of them
    // would show here.
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
    EXPECT_EQ(mesh.getNumVertices(), n);
}

TEST(MeshRenumber, RemapFormsMatchTheSpanForms)
{
    const kpTest::MeshRef original = kpTest::fullyLoaded();
    // A set bit marks a vertex to delete. The first and some scattered vertices are chosen so that
    // the later ones shift by different amounts.
    BitVector deleted(original->getNumVertices());
    for (const int v : {0, 5, 13, 29})
        deleted.setBit(v);
    Remap map;
    map.setDeleteMap(deleted);
    // Two equal meshes, so that the results can differ only through the form of the call.
    CompactMesh viaRemap(*original), viaSpan(*original);
    renumberVertices(viaRemap, map);
    // A Remap lays out its entries one per old index, so the first `domain()` of them are the
    // plain map, and `range()` is the new count.
    std::vector<int> entries(map.data(), map.data() + map.domain());
    renumberVertices(viaSpan, entries, map.range());
    EXPECT_EQ(kpTest::checkMesh(viaRemap), "");
    EXPECT_TRUE(std::ranges::equal(viaRemap.triangleIndices(), viaSpan.triangleIndices()));
    EXPECT_TRUE(std::ranges::equal(viaRemap.vertexCoordinates(), viaSpan.vertexCoordinates()));
}
