/*
 * Tests two separate things: the checks that MeshVerify runs on a TopoMesh, and the unwelding of
 * edges that too many faces share. For the first, small faulty meshes are built from points and
 * index lists, twinned, and run with every check alone, with none, and with only those that should
 * pass. For the second, a Soup holds index lists that are rewritten in place; positions encode the
 * original vertex number, so a corner can still be traced after it has moved to a copy.
 */
#include <kpGeom/analysis/MeshVerify.h>

#include <kpMesh/TopoMesh.h>
#include <kpMesh/TwinLinking.h>

#include <MeshShapes.h>
#include <TopoMeshShapes.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace {

using kpGeom::MeshVerify;
using kpGeom::TopoMesh;
using kpGeom::TopoMeshVertex;
using kpGeom::VertexData;
using kpLinear::Point;

// An Info with only the checks named by `enabled` (a bit per member, in declaration order).
MeshVerify::Info only(int enabled)
{
    MeshVerify::Info info;
    // The bit values are shared with the failing masks and allChecks below, so a new flag needs a
    // bit in all of them.
    info.cornerAngles = enabled & 1;
    info.uniqueDirectedEdges = enabled & 2;
    info.faceLoops = enabled & 4;
    info.vertexFaceIncidence = enabled & 8;
    info.vertexFans = enabled & 16;
    return info;
}

constexpr int allChecks = 31;

std::vector<TopoMeshVertex> addVertices(TopoMesh& mesh, const std::vector<Point>& points)
{
    std::vector<TopoMeshVertex> vertices;
    for (const Point& p : points)
        vertices.push_back(mesh.allocVertex(p));
    return vertices;
}

TEST(MeshVerify, SoundMeshesPassEveryCheck)
{
    kp::Reference<TopoMesh> empty = new TopoMesh;
    EXPECT_TRUE(MeshVerify()(*empty, MeshVerify::Info()));
    EXPECT_FALSE(kpGeom::hasNonManifoldVerts(empty));

    for (const kpTest::GridWrap wrap : {kpTest::GridWrap::none, kpTest::GridWrap::tube, kpTest::GridWrap::torus}) {
        kp::Reference<TopoMesh> grid = new TopoMesh;
        kpTest::quadGrid(*grid, 6, 4, wrap);
        EXPECT_TRUE(MeshVerify()(*grid, MeshVerify::Info()));
        EXPECT_FALSE(kpGeom::hasNonManifoldVerts(grid));
    }
    kp::Reference<TopoMesh> sphere = new TopoMesh;
    kpTest::topoMeshOf(*kpTest::sphere(12, 8), *sphere);
    EXPECT_TRUE(MeshVerify()(*sphere, MeshVerify::Info()));
}

TEST(MeshVerify, EachFaultFailsItsCheck)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<std::vector<int>> faces;
        int failing; // the checks that must fail, each run alone
    };
    const std::vector<Case> cases {
        // Corner 0 sees both neighbours along +x.
        {"flat spike", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}, 1},
        // Both faces run the directed edge 3 -> 5, which leaves them untwinned at vertices 3 and 5.
        {"repeated directed edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {2, 3, 0}},
            {{3, 5, 0}, {3, 5, 4}}, 2 | 8 | 16},
        // Two fans that touch only at vertex 0: the walk around it stays in one of them.
        {"bow tie", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}, 8 | 16},
    };
    for (const Case& c : cases) {
        kp::Reference<TopoMesh> mesh = new TopoMesh;
        const std::vector<TopoMeshVertex> vertices = addVertices(*mesh, c.points);
        for (const std::vector<int>& face : c.faces) {
            std::vector<TopoMeshVertex> corners;
            for (const int v : face)
                corners.push_back(vertices[std::size_t(v)]);
            mesh->allocFace(corners.data(), int(corners.size()));
        }
        // Twinning matches edges of different faces, so it waits until all faces are in.
        kpGeom::meshTwin(*mesh);
        EXPECT_FALSE(MeshVerify()(*mesh, MeshVerify::Info())) << c.name;
        // With no check enabled even a broken mesh passes.
        EXPECT_TRUE(MeshVerify()(*mesh, only(0))) << c.name;
        for (int check = 1; check <= 16; check *= 2)
            EXPECT_EQ(MeshVerify()(*mesh, only(check)), !(c.failing & check)) << c.name << ", check bit " << check;
        // For the repeated edge the mask is 2 + 8 + 16 = 26, so this runs 31 & ~26 = 5, corner
        // angles and face loops, which must both pass.
        EXPECT_EQ(MeshVerify()(*mesh, only(allChecks & ~c.failing)), true) << c.name;
        EXPECT_EQ(kpGeom::hasNonManifoldVerts(mesh), bool(c.failing & 16)) << c.name;
    }
}

// Faces as index lists, with the spans that `unweldNonManifoldEdges` takes.
struct Soup {
    kp::vector<VertexData> vertices;
    std::vector<std::vector<int>> faces;

    void unweld()
    {
        // The spans view the face vectors themselves, so new indices land in faces. The vectors
        // must not be resized while the spans are in use.
        std::vector<std::span<int>> spans;
        for (std::vector<int>& face : faces)
            spans.push_back(face);
        kpGeom::unweldNonManifoldEdges(vertices, spans);
    }
};

Soup soupOf(int numVertices, std::vector<std::vector<int>> faces)
{
    Soup soup;
    // Vertex 4 becomes (4, 8, -1): x tells the original number and y is always twice x, which the
    // tests rely on for copies.
    for (int v = 0; v < numVertices; ++v)
        soup.vertices.push_back({double(v), 2.0 * v, -v / 4.0});
    soup.faces = std::move(faces);
    return soup;
}

TEST(UnweldNonManifoldEdges, OffendingFacesMoveOntoCopies)
{
    struct Case {
        const char* name;
        int numVertices;
        std::vector<std::vector<int>> faces;
        std::vector<std::vector<int>> expected;
    };
    // In the first case the third face runs 0 -> 1 again, so it gets copies 5 and 6 of 0 and 1,
    // while its corner 4 stays. In the last case the fourth face fits the copied edge 6 -> 7 in
    // the opposite direction and needs no new vertices.
    const std::vector<Case> cases {
        {"three on one edge", 5, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, {{0, 1, 2}, {1, 0, 3}, {5, 6, 4}}},
        {"same direction twice", 4, {{0, 1, 2}, {0, 1, 3}}, {{0, 1, 2}, {4, 5, 3}}},
        // The fourth face reuses the copies made for the third.
        {"copies are reused", 6, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}},
            {{0, 1, 2}, {1, 0, 3}, {6, 7, 4}, {7, 6, 5}}},
    };
    for (const Case& c : cases) {
        Soup soup = soupOf(c.numVertices, c.faces);
        soup.unweld();
        EXPECT_EQ(soup.faces, c.expected) << c.name;
        // A copy that mixed the coordinates of two vertices would break y = 2x.
        for (int v = c.numVertices; v < soup.vertices.size(); ++v)
            EXPECT_TRUE(soup.vertices[v].y == 2 * soup.vertices[v].x) << c.name << ": copy " << v;
    }
}

TEST(UnweldNonManifoldEdges, ClosedOrientedMeshIsUnchanged)
{
    const kpTest::MeshRef torus = kpTest::torus(12, 8);
    std::vector<std::vector<int>> faces;
    for (int t = 0; t < torus->getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& triangle = torus->getTriangles()[t];
        faces.push_back({triangle[0], triangle[1], triangle[2]});
    }
    Soup soup = soupOf(torus->getNumVertices(), faces);
    soup.unweld();
    // Each edge of a closed, consistently wound mesh is used once per direction, leaving nothing
    // to copy.
    EXPECT_EQ(soup.faces, faces);
    EXPECT_EQ(soup.vertices.size(), torus->getNumVertices());
}

TEST(UnweldNonManifoldEdges, EveryEdgeEndsTwinnable)
{
    // Random triangles over few vertices use many edges three times or in one direction twice.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> vertex(0, 9);
    std::vector<std::vector<int>> faces;
    // Ten vertices allow only 90 directed edges, while 200 triangles use 600, so repeats are
    // certain.
    while (faces.size() < 200) {
        const int a = vertex(random), b = vertex(random), c = vertex(random);
        if (a != b && b != c && c != a)
            faces.push_back({a, b, c});
    }
    // The faces are copied into the soup, so the original indices remain for the comparison.
    Soup soup = soupOf(10, faces);
    soup.unweld();

    std::map<std::pair<int, int>, int> directed;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::vector<int>& face = soup.faces[f];
        for (int i = 0; i < 3; ++i) {
            // Every corner keeps its position.
            const VertexData& now = soup.vertices[face[std::size_t(i)]];
            EXPECT_EQ(now.x, double(faces[f][std::size_t(i)]));
            ++directed[{face[std::size_t(i)], face[std::size_t((i + 1) % 3)]}];
        }
    }
    for (const auto& [edge, count] : directed) {
        // Once every directed edge is unique, an edge has at most one partner running the other
        // way.
        EXPECT_EQ(count, 1) << edge.first << " -> " << edge.second;
        EXPECT_LE(count + (directed.count({edge.second, edge.first}) ? 1 : 0), 2);
    }
}

} // namespace
