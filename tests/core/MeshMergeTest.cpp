/*
 * Checks the merging of placed meshes into a destination, where vertices within a tolerance of
 * each other become one. A slow reference weld gives the exact vertices and triangles expected of
 * random clouds. The other tests each fix one rule on a small mesh: visiting order, near-identity
 * and mirrored placements, NaN, merging a mesh into itself, and bad tolerances. Expected values
 * that come from the destination are taken before the merge, which writes its result over it.
 */
#include "DebugLines.h"
#include "NoticeLog.h"

#include <kpGeom/core/MeshMerge.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshPlacement;
using kpGeom::MeshTriangle;
using kpGeom::MeshVertex;

void merge(CompactMesh& destination, const kp::list<MeshPlacement>& sources, float tolerance)
{
    kpUtil::Progress progress;
    kpGeom::MeshMerge(destination, sources, tolerance).merge(progress);
}

std::vector<MeshVertex> positionsOf(const CompactMesh& mesh)
{
    return {mesh.getVertices(), mesh.getVertices() + mesh.getNumVertices()};
}

std::vector<MeshTriangle> trianglesOf(const CompactMesh& mesh)
{
    return {mesh.getTriangles(), mesh.getTriangles() + mesh.getNumTriangles()};
}

// The weld done the slow way: vertices visited in stripes, each kept unless a kept vertex lies within the
// tolerance on every axis, then each mapped to the smallest such kept vertex.
struct Weld {
    std::vector<MeshVertex> kept;
    std::vector<std::vector<int>> maps;
};

Weld weldByBruteForce(const std::vector<std::vector<MeshVertex>>& meshes, float t)
{
    Weld weld;
    // Bounds are inclusive and tested per axis, so the neighbourhood is a box: with t = 0.1, two
    // vertices 0.09 apart on all three axes match although their distance is about 0.156.
    const auto near = [&](const MeshVertex& p) {
        for (int k = 0; k < static_cast<int>(weld.kept.size()); ++k) {
            const MeshVertex& q = weld.kept[k];
            if (q.x >= p.x - t && q.x <= p.x + t && q.y >= p.y - t && q.y <= p.y + t && q.z >= p.z - t &&
                q.z <= p.z + t)
                return k;
        }
        return -1;
    };
    // The stripes start again for each mesh, so the destination's vertices are all visited before
    // those of the first source.
    for (const auto& points : meshes)
        for (int stripe = 0; stripe < 100; ++stripe)
            for (std::size_t i = stripe; i < points.size(); i += 100)
                if (near(points[i]) < 0)
                    weld.kept.push_back(points[i]);
    // A second pass, because vertices are visited in stripes while a map has to be in vertex
    // order. Waiting changes no answer: kept vertices are only appended and the search returns the
    // first match, so a kept vertex maps to itself.
    for (const auto& points : meshes) {
        weld.maps.emplace_back();
        for (const MeshVertex& p : points)
            weld.maps.back().push_back(near(p));
    }
    return weld;
}

TEST(MeshMerge, AgreesWithBruteForce)
{
    // Points on a coarse lattice with small jitter, so that clusters form and touch.
    std::mt19937 random(7);
    // A coordinate is a multiple of 0.5 plus at most 0.1998. Within one cloud, neighbouring
    // clusters are thus about 0.3 or more apart, beyond the tolerance of 0.15, while points of one
    // cluster may or may not weld.
    const auto cloud = [&](int n) {
        std::vector<float> positions;
        for (int i = 0; i < 3 * n; ++i)
            positions.push_back(float(random() % 6) * 0.5f + float(random() % 1000) * 0.0002f);
        std::vector<int> corners;
        // Vertices left over after the last full triple stay unused: 260 vertices give 86
        // triangles and leave 258 and 259 free.
        for (int i = 0; i + 2 < n; i += 3)
            corners.insert(corners.end(), {i, i + 1, i + 2});
        return kpTest::MeshRef(new CompactMesh(positions, corners));
    };
    const kpTest::MeshRef destination = cloud(260), first = cloud(150), second = cloud(90);
    kpLinear::AffineMatrixFlt turn;
    turn(0, 0) = 0;
    turn(0, 1) = 1;
    turn(1, 0) = -1;
    turn(1, 1) = 0;
    turn(3, 2) = 0.25f;
    const kp::list<MeshPlacement> sources = {{{}, first.get()}, {turn, second.get()}};
    const float tolerance = 0.15f;

    std::vector<MeshVertex> placed;
    // The reference weld knows no matrices, so it gets positions already placed. They are computed
    // in float because the results are compared exactly.
    for (int v = 0; v < second->getNumVertices(); ++v) {
        const MeshVertex& q = second->getVertices()[v];
        const kpLinear::PointFlt p = kpLinear::PointFlt(q.x, q.y, q.z) * turn;
        placed.push_back({p.x, p.y, p.z});
    }
    const Weld expected = weldByBruteForce({positionsOf(*destination), positionsOf(*first), placed}, tolerance);
    std::vector<MeshTriangle> expectedTriangles;
    const CompactMesh* meshes[] = {destination.get(), first.get(), second.get()};
    for (int m = 0; m < 3; ++m)
        for (const MeshTriangle& t : trianglesOf(*meshes[m]))
            expectedTriangles.push_back({{expected.maps[m][t[0]], expected.maps[m][t[1]], expected.maps[m][t[2]]}});

    merge(*destination, sources, tolerance);
    // 260 + 150 + 90 = 500 vertices go in, and fewer must come out, or the comparisons would say
    // nothing about welding.
    EXPECT_LT(expected.kept.size(), 500u) << "the cloud welds";
    EXPECT_EQ(positionsOf(*destination), expected.kept);
    EXPECT_EQ(trianglesOf(*destination), expectedTriangles);
    EXPECT_EQ(kpTest::checkMesh(*destination), "");
}

TEST(MeshMerge, StripesDecideWhichVertexSurvives)
{
    // 250 vertices along x; vertex 1 sits next to vertex 0, and vertex 101 next to vertex 2. Visited in stripes
    // (0, 100, 200, 1, 101, 201, 2, ...), vertex 0 outlives vertex 1 but vertex 101 outlives vertex 2 and becomes
    // the fourth vertex kept.
    std::vector<float> positions;
    for (int i = 0; i < 250; ++i)
        positions.insert(positions.end(), {float(i), 0, 0});
    positions[3 * 1] = 0.01f;
    positions[3 * 101] = 2.01f;
    CompactMesh mesh(positions, std::vector<int> {0, 1, 2, 1, 101, 2});
    // With no sources the destination is welded on its own. Corner 1 becomes 0 and corners 2 and
    // 101 both become 3, so (0, 1, 2) turns into (0, 0, 3) and (1, 101, 2) into (0, 3, 3).
    merge(mesh, {}, 0.1f);
    ASSERT_EQ(mesh.getNumVertices(), 248);
    EXPECT_EQ(mesh.getVertices()[0].x, 0.0f);
    EXPECT_EQ(mesh.getVertices()[3].x, 2.01f);
    EXPECT_EQ(trianglesOf(mesh), (std::vector<MeshTriangle> {{{0, 0, 3}}, {{0, 3, 3}}}))
        << "triangles whose corners merged stay";
}

TEST(MeshMerge, TwoPlacementsOfOneMeshGiveOneSetOfVertices)
{
    const kpTest::MeshRef source = kpTest::grid(3, 2);
    kpLinear::AffineMatrixFlt nearlyIdentity;
    // The factor is the next float above 1, so x = 1 would move by about 1.2e-7. The result must
    // still compare equal to the source's own positions, although this placement is merged first.
    nearlyIdentity(0, 0) = 1 + 1e-7f;
    for (const auto& matrix : {kpLinear::AffineMatrixFlt(), nearlyIdentity}) {
        CompactMesh destination;
        merge(destination, {{matrix, source.get()}, {{}, source.get()}}, 1e-4f);
        EXPECT_EQ(positionsOf(destination), positionsOf(*source));
        std::vector<MeshTriangle> twice = trianglesOf(*source);
        twice.insert(twice.end(), twice.begin(), twice.end());
        EXPECT_EQ(trianglesOf(destination), twice);
    }
}

TEST(MeshMerge, WindingsStayUnderAMirror)
{
    const kpTest::MeshRef source = kpTest::grid(1, 1);
    kpLinear::AffineMatrixFlt mirror;
    mirror(0, 0) = -1;
    CompactMesh destination;
    // The mirror takes vertex 1 from x = 1 to x = -1, but the corner order is not reversed to make
    // up for it.
    merge(destination, {{mirror, source.get()}}, 1e-4f);
    EXPECT_EQ(trianglesOf(destination), trianglesOf(*source));
    EXPECT_EQ(destination.getVertices()[1], (MeshVertex {-1, 0, 0}));
}

TEST(MeshMerge, ANanVertexStaysItsOwn)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    mesh->getVertices()[4].x = std::numeric_limits<float>::quiet_NaN();
    const CompactMesh copy = *mesh;
    // Comparisons with NaN are false, so the NaN vertex matches nothing, not even its own copy.
    // The other eight weld with theirs, and the source's NaN vertex is appended as number 9 after
    // the destination's 0 to 8.
    merge(*mesh, {{{}, &copy}}, 1e-4f);
    ASSERT_EQ(mesh->getNumVertices(), 10) << "every vertex once, the NaN one twice";
    for (const MeshTriangle& t : trianglesOf(*mesh))
        for (int corner = 0; corner < 3; ++corner)
            EXPECT_EQ(std::isnan(mesh->getVertices()[t[corner]].x), t[corner] == 4 || t[corner] == 9);
}

TEST(MeshMerge, TheDestinationIsASourceAndKeepsOnlyPositions)
{
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    const std::vector<MeshVertex> positions = positionsOf(*mesh);
    const std::vector<MeshTriangle> triangles = trianglesOf(*mesh);
    kpTest::NoticeLog notices(*mesh);
    kpTest::DebugLines lines;
    kpUtil::Progress progress;
    kpGeom::MeshMerge(*mesh, {{{}, mesh.get()}, {{}, nullptr}}, 1e-3f).merge(progress);
    // Each source vertex welds onto its own original, and no two originals are close enough to
    // weld.
    EXPECT_EQ(positionsOf(*mesh), positions);
    std::vector<MeshTriangle> twice = triangles;
    twice.insert(twice.end(), triangles.begin(), triangles.end());
    EXPECT_EQ(trianglesOf(*mesh), twice);
    EXPECT_EQ(mesh->getNumAttributes(), 1);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_EQ(notices.count(), 1);
    EXPECT_NEAR(progress.fraction(), 1.0, 1e-9);
    // The null source is counted in the first line but gets no insert or remap line, so the two
    // totals follow right after those of the one real source.
    ASSERT_GE(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0], "MeshMerge:  2 source meshes\n");
    EXPECT_TRUE(lines.startsWith(1, "    mergeVertices: inserted dest: "));
    EXPECT_TRUE(lines.startsWith(2, "    mergeVertices:  insert a src: "));
    EXPECT_TRUE(lines.startsWith(3, "    mergeVertices:  remapped dest: "));
    EXPECT_TRUE(lines.startsWith(4, "    mergeVertices:  remapped a src: "));
    EXPECT_TRUE(lines.startsWith(5, "  mergeVertices: "));
    EXPECT_TRUE(lines.startsWith(6, "  mergeTriangles: "));
}

TEST(MeshMerge, RefusesANegativeTolerance)
{
    CompactMesh mesh;
    const kp::list<MeshPlacement> none;
    // The constructor throws, before any merge. NaN needs its own case because it is not less than
    // zero: a test for tolerance < 0 alone would let it through.
    EXPECT_THROW(kpGeom::MeshMerge(mesh, none, -1.0f), std::invalid_argument);
    EXPECT_THROW(kpGeom::MeshMerge(mesh, none, std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
}

} // namespace
