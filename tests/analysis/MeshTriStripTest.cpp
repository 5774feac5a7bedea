/*
 * Turns the strips stored in a mesh back into separate triangles and compares them with the mesh's
 * own triangle list, so a triangle that is lost, doubled or wound the wrong way shows up. Both
 * lists are put in the same form first: every triangle starts at its smallest corner and the lists
 * are sorted. Further tests fix the exact strip points for tiny meshes, the debug line, repeated
 * runs and the empty mesh.
 */
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/analysis/MeshTriStrip.h>
#include <kpGeom/core/Adjacency.h>
#include <kpMesh/Diagnostics.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

using Corners = std::array<int, 3>;

// The triangle with its winding, rotated to start at its smallest corner.
Corners canonical(int a, int b, int c)
{
    Corners t {a, b, c};
    // Rotation keeps the cyclic order, so (2, 1, 3) becomes (1, 3, 2) and stays different from its
    // mirror (1, 2, 3).
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// The triangles the strips draw, each with the winding a renderer gives it; joining triangles are dropped.
std::vector<Corners> drawnTriangles(const CompactMesh& mesh)
{
    std::vector<Corners> drawn;
    const int* points = mesh.getTriStripPoints();
    for (int s = 0, start = 0; s < mesh.getNumTriStrips(); start += mesh.getTriStripLengths()[s++])
        for (int p = 0; p + 2 < mesh.getTriStripLengths()[s]; ++p) {
            const int* q = points + start + p;
            if (q[0] == q[1] || q[1] == q[2] || q[0] == q[2])
                continue;
            // Winding alternates along a strip, and p counts the dropped triangles too. For 0 1 2
            // 3 the triangle at p = 1 is read as (2, 1, 3).
            drawn.push_back(p % 2 == 0 ? canonical(q[0], q[1], q[2]) : canonical(q[1], q[0], q[2]));
        }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

std::vector<Corners> meshTriangles(const CompactMesh& mesh)
{
    std::vector<Corners> all;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        all.push_back(canonical(tri[0], tri[1], tri[2]));
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<int> stripPoints(const CompactMesh& mesh)
{
    return {mesh.getTriStripPoints(), mesh.getTriStripPoints() + mesh.getNumTriStripPoints()};
}

void computeStrips(CompactMesh& mesh, int maxLength, bool join)
{
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    MeshTriStrip(mesh, adjTris).computeStrips(maxLength, join);
}

} // namespace

TEST(MeshTriStrip, CoversEveryTriangleOnceWithItsWinding)
{
    kpTest::MeshRef flipped = kpTest::grid(6, 5);
    std::swap(flipped->getTriangles()[7][0], flipped->getTriangles()[7][1]); // wound against its neighbours
    const kpTest::NamedMesh shapes[] = {
        kpTest::named("grid", kpTest::grid(10, 7)),
        kpTest::named("sphere", kpTest::sphere(16, 8)),
        kpTest::named("torus", kpTest::torus(20, 10)),
        kpTest::named("flipped", flipped),
    };
    for (const auto& shape : shapes)
        for (int maxLength : {3, 4, 7, 1000})
            for (bool join : {false, true}) {
                // Each run gets its own copy, since the strips are written into the mesh.
                CompactMesh mesh(*shape.mesh);
                computeStrips(mesh, maxLength, join);
                SCOPED_TRACE(shape.name + " " + std::to_string(maxLength) + (join ? " joined" : ""));
                EXPECT_EQ(drawnTriangles(mesh), meshTriangles(mesh));
                EXPECT_EQ(mesh.getTriFans().size(), 0);
                if (join) {
                    EXPECT_EQ(mesh.getNumTriStrips(), 1);
                }
                // Joining may exceed maxLength, which therefore binds only separate strips.
                for (int s = 0; s < mesh.getNumTriStrips(); ++s)
                    EXPECT_TRUE(join || mesh.getTriStripLengths()[s] <= maxLength);
            }
}

TEST(MeshTriStrip, ChoosesTheLongestCandidate)
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const int indices[] = {0, 1, 2, 2, 1, 3};
    CompactMesh mesh(positions, indices);
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    std::vector<std::string> lines;
    debugChannel().setSink([&](const char* text) { lines.emplace_back(text); });
    MeshTriStrip(mesh, adjTris).computeStrips(16, false);
    // The sink refers to the local vector, so it is removed before an ASSERT can leave the test.
    debugChannel().setSink({});
    EXPECT_EQ(stripPoints(mesh), (std::vector<int> {0, 1, 2, 3}));
    ASSERT_EQ(lines.size(), 1u);
    // Calling rfind with position 0 tests for a prefix; what follows the colon is left open.
    EXPECT_EQ(lines[0].rfind("MeshTriStrip: triangles(2) compactness(2.000000): ", 0), 0u) << lines[0];
}

TEST(MeshTriStrip, JoinsStripsAtEvenPositions)
{
    // Two isolated triangles: every candidate has length 3, so the one of edge 2 is taken.
    const float positions[18] = {};
    const int indices[] = {0, 1, 2, 3, 4, 5};
    CompactMesh mesh(positions, indices);
    computeStrips(mesh, 16, true);
    // Repeating 0 and 4 bridges the strips with triangles that have no area. The third 4 puts the
    // second strip at index 6; at index 5, an odd place, its winding would be reversed.
    EXPECT_EQ(stripPoints(mesh), (std::vector<int> {1, 2, 0, 0, 4, 4, 4, 5, 3}));
    computeStrips(mesh, 16, false);
    EXPECT_EQ(stripPoints(mesh), (std::vector<int> {1, 2, 0, 4, 5, 3}));
    EXPECT_EQ(mesh.getNumTriStrips(), 2);

    // A second run on the same object starts afresh.
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    MeshTriStrip strips(mesh, adjTris);
    strips.computeStrips(3, false);
    strips.computeStrips(3, false);
    // The strips of both runs must not add up to 4.
    EXPECT_EQ(mesh.getNumTriStrips(), 2);
    EXPECT_THROW(strips.computeStrips(2, false), std::invalid_argument);
}

TEST(MeshTriStrip, EmptyMeshGetsNoStrips)
{
    CompactMesh mesh;
    // Joining nothing gives no strip at all, whereas a mesh with triangles yields one.
    computeStrips(mesh, 16, true);
    EXPECT_EQ(mesh.getNumTriStrips(), 0);
    EXPECT_EQ(mesh.getNumTriStripPoints(), 0);
}
