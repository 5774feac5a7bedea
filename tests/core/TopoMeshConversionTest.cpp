/*
 * Converts between the half-edge TopoMesh and the flat CompactMesh and compares the results entry
 * by entry, so the order of vertices, triangles, lines and polygons counts as part of the
 * contract. Small helper meshes with predictable coordinates let the expected indices be written
 * down by hand. The tests go through the overloads of meshConvertRep for a whole mesh, a face set
 * with or without normals and a half-edge set, then through meshConvertRepQuad with its two maps.
 * Converted meshes are owned by the caller, hence the unique_ptr around each result, and pass
 * checkMesh before their contents are compared.
 */
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/TopoMeshConversion.h>

#include <memory>
#include <vector>

using namespace kpGeom;

namespace {

// Copies the triangle array into a vector, so that one comparison covers the count, the order and
// the corner order of each triangle.
std::vector<MeshTriangle> trianglesOf(const CompactMesh& mesh)
{
    return {mesh.getTriangles(), mesh.getTriangles() + mesh.getNumTriangles()};
}

// One face of each corner count from 3 to 5 around the origin, sharing no vertex, then an isolated vertex.
TopoMesh polygons()
{
    TopoMesh mesh;
    // The x coordinate is 10 * corners + k, so it runs 30-32, 40-42 plus 43, and 50-54. No two
    // corners share an x, which lets the normals test use x to tell vertices apart.
    for (int corners = 3; corners <= 5; ++corners) {
        std::vector<TopoMeshVertex> loop;
        for (int k = 0; k < corners; ++k)
            loop.push_back(mesh.allocVertex({10.0 * corners + k, double(k % 2), 0}));
        mesh.allocFace(loop.data(), corners);
    }
    // No face uses this vertex. It brings the total to 3 + 4 + 5 + 1 = 13 and shows whether a
    // conversion keeps unused vertices.
    mesh.allocVertex({-1, -1, -1});
    return mesh;
}

// A grid of quadrilaterals, twins linked, with `triangle` set when one cell is two triangles instead.
TopoMesh quadGrid(int n, bool triangle)
{
    TopoMesh mesh;
    std::vector<TopoMeshVertex> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back(mesh.allocVertex({double(i), double(j), 0}));
    // Vertices are stored row by row with n + 1 in each. For n = 3, at(1, 2) is v[2 * 4 + 1] =
    // v[9].
    const auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The cell is split along its diagonal from (0, 0) to (1, 1), and both triangles wind
            // the same way as the quadrilateral they replace. The mesh then has n * n + 1 faces.
            if (triangle && i == 0 && j == 0) {
                mesh.allocTriangle(at(0, 0), at(1, 0), at(1, 1));
                mesh.allocTriangle(at(0, 0), at(1, 1), at(0, 1));
            } else {
                mesh.allocQuad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    return mesh;
}

} // namespace

TEST(TopoMeshConversion, WholeCopyConvertsBackToTheSameMesh)
{
    for (const auto& [name, original] :
        {kpTest::named("torus", kpTest::torus(24, 12)), kpTest::named("sphere", kpTest::sphere(9, 7)),
            kpTest::named("empty", kpTest::MeshRef(new CompactMesh()))}) {
        SCOPED_TRACE(name);
        MeshAdjTris adjTris;
        meshAdjTris(*original, adjTris);
        // Both bit vectors are all ones, so every triangle and vertex is selected and the
        // extracted part must equal the whole. The adjacency has to be built from the same mesh
        // beforehand.
        MeshConvertRep rep(*original, BitVector(original->getNumTriangles(), true),
            BitVector(original->getNumVertices(), true), adjTris);
        const std::unique_ptr<CompactMesh> back(meshConvertRep(rep.extract()));
        EXPECT_EQ(kpTest::checkMesh(*back), "");
        EXPECT_EQ(trianglesOf(*back), trianglesOf(*original));
        // This has to stop the test on a mismatch, because the loop below indexes both vertex
        // arrays with one counter.
        ASSERT_EQ(back->getNumVertices(), original->getNumVertices());
        for (int v = 0; v < back->getNumVertices(); ++v)
            EXPECT_EQ(back->getVertices()[v], original->getVertices()[v]);
        EXPECT_FALSE(back->getNormals());
    }
}

TEST(TopoMeshConversion, FacesBecomeFansFromTheirFirstCorner)
{
    TopoMesh mesh = polygons();
    const std::unique_ptr<CompactMesh> whole(meshConvertRep(mesh));
    EXPECT_EQ(kpTest::checkMesh(*whole), "");
    // The isolated vertex is converted too when the whole mesh is taken: 12 corners and 1 unused
    // vertex.
    ASSERT_EQ(whole->getNumVertices(), 13);
    // Corners 0-2, 3-6 and 7-11 in list order.
    const std::vector<MeshTriangle> expected {
        {{0, 1, 2}}, {{3, 4, 5}}, {{3, 5, 6}}, {{7, 8, 9}}, {{7, 9, 10}}, {{7, 10, 11}}};
    // A face of c corners gives c - 2 triangles, here 1 + 2 + 3 = 6, each starting at the face's
    // first corner.
    EXPECT_EQ(trianglesOf(*whole), expected);
}

TEST(TopoMeshConversion, FaceSetFollowsTheSetWithNormals)
{
    TopoMesh mesh = polygons();
    const TopoMeshFace triangle = mesh.firstFace();
    const TopoMeshFace pentagon = triangle.listNext().listNext();
    // The pentagon is listed first although the triangle comes first in the mesh, so the expected
    // output order tells the order of the set from that of the mesh.
    const kp::unordered_set<TopoMeshFace> faces {pentagon, triangle};
    kp::map<TopoMeshVertex, kpLinear::Normal> normals;
    for (const TopoMeshVertex v : mesh.vertices())
        normals[v] = kpLinear::Normal(0, v.point().x, 1);
    // One corner is left without an entry on purpose, to cover the lookup that finds nothing. It
    // ends up at index 5, right after the pentagon's five corners.
    normals.erase(triangle.edge().vertex());

    const std::unique_ptr<CompactMesh> withNormals(meshConvertRep(mesh, normals, faces));
    const std::unique_ptr<CompactMesh> without(meshConvertRep(mesh, faces));
    // Both overloads must give the same geometry, so they share these checks; only the normals
    // differ.
    for (const CompactMesh* converted : {withNormals.get(), without.get()}) {
        EXPECT_EQ(kpTest::checkMesh(*converted), "");
        // Just the corners of the chosen faces are converted, 5 + 3 = 8. The quadrilateral's
        // corners and the isolated vertex stay out.
        ASSERT_EQ(converted->getNumVertices(), 8);
        // The pentagon's corners come first, then the triangle's.
        std::vector<TopoMeshVertex> corners;
        for (const TopoMeshFace f : {pentagon, triangle})
            for (const TopoMeshEdge e : f.edges())
                corners.push_back(e.vertex());
        for (int k = 0; k < 8; ++k) {
            MeshVertex expected;
            expected.set(corners[static_cast<std::size_t>(k)].point());
            EXPECT_EQ(converted->getVertices()[k], expected);
        }
        const std::vector<MeshTriangle> fans {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}, {{5, 6, 7}}};
        EXPECT_EQ(trianglesOf(*converted), fans);
    }
    ASSERT_FALSE(without->getNormals());
    ASSERT_TRUE(withNormals->getNormals());
    for (int k = 0; k < 8; ++k) {
        const MeshNormal& normal = withNormals->getNormals()[k];
        // The normals were built from the x of each vertex, so the expected value can be worked
        // out again from the converted position. These x values are small whole numbers, which a
        // float holds exactly.
        const float x = withNormals->getVertices()[k].x;
        // The first corner of the triangle has no normal in the map.
        const kpLinear::Normal expected = k == 5 ? kpLinear::Normal() : kpLinear::Normal(0, x, 1);
        EXPECT_FLOAT_EQ(normal.y, static_cast<float>(expected.y()));
        EXPECT_FLOAT_EQ(normal.z, static_cast<float>(expected.z()));
    }
}

TEST(TopoMeshConversion, EdgeSetGivesOneLinePerHalfEdge)
{
    TopoMesh mesh = quadGrid(2, false);
    kp::unordered_set<TopoMeshEdge> edges;
    TopoMeshEdge inner;
    // Finds the first half-edge that also has one running the opposite way between the same
    // vertices. Half-edges on the rim of the grid have none and are passed over.
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges())
            if (!inner && TopoMesh::findEdge(e.endVertex(), e.vertex()))
                inner = e;
    ASSERT_TRUE(inner);
    const TopoMeshEdge opposite = TopoMesh::findEdge(inner.endVertex(), inner.vertex());
    edges.insert({inner, opposite});

    const std::unique_ptr<CompactMesh> lines(meshConvertRep(mesh, edges));
    EXPECT_EQ(kpTest::checkMesh(*lines), "");
    EXPECT_EQ(lines->getNumTriangles(), 0);
    // The two half-edges share both end points, so there are two vertices and not four. They are
    // numbered by first use, which makes inner run from 0 to 1 and its opposite from 1 to 0.
    ASSERT_EQ(lines->getNumVertices(), 2);
    ASSERT_EQ(lines->getNumLines(), 2);
    EXPECT_EQ(lines->getLines()[0], (MeshLine {{0, 1}}));
    EXPECT_EQ(lines->getLines()[1], (MeshLine {{1, 0}}));
    MeshVertex start;
    start.set(inner.vertex().point());
    EXPECT_EQ(lines->getVertices()[0], start);
}

TEST(TopoMeshConversion, QuadrilateralsBecomePolygons)
{
    TopoMesh mesh = quadGrid(3, false);
    // The maps run in opposite directions: faceMap leads from a polygon index to its face,
    // vertexMap from a mesh vertex to its index in the result.
    kp::unordered_map<int, TopoMeshFace> faceMap;
    ArrayMap<TopoMeshVertex, int> vertexMap;
    const std::unique_ptr<CompactMesh> quads(meshConvertRepQuad(mesh, faceMap, vertexMap));
    ASSERT_TRUE(quads);
    EXPECT_EQ(kpTest::checkMesh(*quads), "");
    EXPECT_EQ(quads->getNumTriangles(), 0);
    ASSERT_EQ(quads->getNumPolys(), 9);
    ASSERT_EQ(faceMap.size(), 9);
    ASSERT_EQ(vertexMap.size(), 16);
    int k = 0;
    for (const TopoMeshFace f : mesh.faces()) {
        EXPECT_EQ(faceMap[k], f);
        // Polygons follow the face order of the mesh, so one counter serves both. It may advance
        // only here, after faceMap has been read with the same index.
        const auto polygon = quads->getPolys()[k++];
        ASSERT_EQ(polygon.size(), 4u);
        int corner = 0;
        for (const TopoMeshEdge e : f.edges()) {
            const int index = polygon[static_cast<std::size_t>(corner++)];
            EXPECT_EQ(index, vertexMap.lookup(e.vertex()));
            MeshVertex expected;
            expected.set(e.vertex().point());
            EXPECT_EQ(quads->getVertices()[index], expected);
        }
    }

    // One cell of two triangles: no mesh, and the maps as they were.
    TopoMesh mixed = quadGrid(3, true);
    EXPECT_EQ(meshConvertRepQuad(mixed, faceMap, vertexMap), nullptr);
    EXPECT_EQ(faceMap.size(), 9);
    EXPECT_EQ(vertexMap.size(), 16);
    // The entry must still name a face of the first mesh, which equal sizes alone would not show.
    EXPECT_EQ(faceMap[0], mesh.firstFace());
}
