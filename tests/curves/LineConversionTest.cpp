/*
 * Checks the conversions between lines of mesh vertices, curves on the mesh surface and meshes
 * that consist of lines. Lines are given as a MeshSequence of vertex indices, curves as a list of
 * MeshCoord, each a triangle with three weights. A line mesh is examined in two ways, through its
 * strips, which list the points of each line, and through its segments, which are pairs of points;
 * closing a line shows in the segments but not in the strips.
 */
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/curves/LineConversion.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

std::vector<std::pair<int, int>> segmentsOf(const CompactMesh& mesh)
{
    std::vector<std::pair<int, int>> segments;
    for (int k = 0; k < mesh.getNumLines(); ++k)
        segments.push_back({mesh.getLines()[k][0], mesh.getLines()[k][1]});
    return segments;
}

// All strips are joined into one list, so the boundaries between lines are not visible in it.
std::vector<int> stripPoints(const CompactMesh& mesh)
{
    const MeshSequence& strips = mesh.getLineStrips();
    return std::vector<int>(strips.points().begin(), strips.points().end());
}

kpLinear::Point at(const CompactMesh& mesh, int v)
{
    return mesh.getVertices()[v].asPoint();
}

} // namespace

// A line of mesh vertices becomes a closed curve whose coordinates sit exactly on those vertices.
TEST(LineConversion, ConvertLineLandsOnItsVertices)
{
    const kpTest::MeshRef mesh = kpTest::grid(3, 3);
    MeshAdjTris adjacency;
    meshAdjTris(*mesh, adjacency);
    const MeshSequence lines(kp::vector<kp::vector<int>> {{0, 5, 10}, {3}});
    const kp::Reference<MeshCurve> curve = meshConvertLine(*mesh, adjacency, lines, 0);
    EXPECT_TRUE(curve->getClosed());
    ASSERT_EQ(curve->getCoords().size(), 3u);
    const int expected[] = {0, 5, 10};
    for (int k = 0; k < 3; ++k) {
        const MeshCoord& c = curve->getCoords()[k];
        // Compared without tolerance: a coordinate on a vertex needs no rounding, and neither the
        // weight sum nor the position below may be off.
        EXPECT_EQ(c.getWeight(0) + c.getWeight(1) + c.getWeight(2), 1.0);
        EXPECT_EQ(
            kpLinear::distance(c.evaluate(mesh->getVertices(), mesh->getTriangles()), at(*mesh, expected[k])), 0.0);
    }
    EXPECT_THROW(meshConvertLine(*mesh, adjacency, lines, 2), std::invalid_argument);
    const MeshSequence outside(kp::vector<kp::vector<int>> {{0, 99}});
    EXPECT_THROW(meshConvertLine(*mesh, adjacency, outside, 0), std::invalid_argument);
}

// A curve becomes a line mesh of its evaluated points; the closed curve gains the closing segment.
TEST(LineConversion, ExtractCurve)
{
    const kpTest::MeshRef mesh = kpTest::grid(2, 2);
    // The three corners of triangle 0, then a point inside triangle 1, so both vertex and interior
    // coordinates are evaluated.
    const std::deque<MeshCoord> coords = {
        MeshCoord(0, 1, 0, 0), MeshCoord(0, 0, 1, 0), MeshCoord(0, 0, 0, 1), MeshCoord(1, 0.25, 0.25, 0.5)};
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        const kp::Reference<CompactMesh> line = meshExtractLine(*mesh, MeshCurve(coords, closed));
        ASSERT_EQ(line->getNumVertices(), 4);
        EXPECT_EQ(kpTest::checkMesh(*line), "");
        EXPECT_EQ(line->getNumTriangles(), 0);
        // The strip is the same for the open and the closed curve: the first point is not repeated
        // at its end.
        EXPECT_EQ(stripPoints(*line), (std::vector<int> {0, 1, 2, 3}));
        std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 2}, {2, 3}};
        if (closed)
            expected.push_back({3, 0});
        EXPECT_EQ(segmentsOf(*line), expected);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(kpLinear::distance(at(*line, k), coords[k].evaluate(mesh->getVertices(), mesh->getTriangles())),
                0.0, 1e-7);
    }
    // An empty curve marked as closed gives an empty mesh, with no closing segment to make. A
    // coordinate with triangle -1 cannot be evaluated and is refused.
    EXPECT_EQ(meshExtractLine(*mesh, MeshCurve({}, true))->getNumVertices(), 0);
    EXPECT_THROW(meshExtractLine(*mesh, MeshCurve({MeshCoord(-1, 1, 0, 0)}, false)), std::invalid_argument);
}

// Lines become a line mesh in which each vertex exists once, shared and repeated vertices mapped to one index;
// the source is not changed.
TEST(LineConversion, ExtractLinesNumbersEachVertexOnce)
{
    const kpTest::MeshRef mesh = kpTest::grid(3, 3);
    const CompactMesh before(*mesh);
    // A loop that repeats its first vertex, a line sharing vertex 5 with it, and a line of one point.
    const MeshSequence lines(kp::vector<kp::vector<int>> {{1, 5, 6, 1}, {5, 9, 13}, {15}});

    // New indices are given in order of first appearance: 1, 5, 6 become 0, 1, 2. The repeated
    // vertex 1 gets 0 again, so four strip points need just three vertices.
    const kp::Reference<CompactMesh> loop = meshExtractLine(*mesh, lines, 0, false);
    EXPECT_EQ(loop->getNumVertices(), 3);
    EXPECT_EQ(stripPoints(*loop), (std::vector<int> {0, 1, 2, 0}));
    EXPECT_EQ(segmentsOf(*loop), (std::vector<std::pair<int, int>> {{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(at(*loop, 1), at(*mesh, 5));

    const kp::Reference<CompactMesh> all = meshExtractLines(*mesh, lines, true);
    EXPECT_EQ(kpTest::checkMesh(*all), "");
    EXPECT_EQ(all->getNumVertices(), 6); // 1, 5, 6, 9, 13, 15
    EXPECT_EQ(stripPoints(*all), (std::vector<int> {0, 1, 2, 0, 1, 3, 4, 5}));
    // With closing on, each line also gets a segment from its last point to its first, which makes
    // as many segments as points: 4 + 3 + 1 = 8. The loop already ends where it began, so its
    // closing segment is {0, 0}, and the line of one point yields {5, 5}.
    EXPECT_EQ(segmentsOf(*all),
        (std::vector<std::pair<int, int>> {{0, 1}, {1, 2}, {2, 0}, {0, 0}, {1, 3}, {3, 4}, {4, 1}, {5, 5}}));
    // Vertices 9 and 15 first appear in the second and third line, so this tests that positions
    // follow the numbering across lines.
    for (auto [index, source] : {std::pair(3, 9), std::pair(5, 15)})
        EXPECT_EQ(at(*all, index), at(*mesh, source));
    EXPECT_EQ(all->getNormals(), nullptr);
    // Left open, a line has one segment fewer than points: 3, 2 and none.
    EXPECT_EQ(meshExtractLines(*mesh, lines, false)->getNumLines(), 3 + 2);

    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_EQ(mesh->getNumTriangles(), before.getNumTriangles());
    EXPECT_EQ(mesh->getNumLines(), before.getNumLines());
}
