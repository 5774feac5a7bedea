/*
 * Meshes go out through meshWrite and come back through meshRead, and the tests compare the text
 * on disk, the vertices and the corner indices with what went in. The format is a line with the
 * vertex and face counts, one line per vertex, then one line per face with its corner count and
 * zero-based indices. Indexed and half-edge meshes share it but take faces differently: the first
 * splits them into triangle fans, the second keeps polygons whole. Malformed files must leave the
 * target mesh as it was.
 */
#include "IoTestFiles.h"

#include <DecimalCommaLocale.h>
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <kpGeom/analysis/MeshVerify.h>
#include <kpGeom/io/PlainTextMesh.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::ScratchFolder;

namespace {

std::vector<MeshVertex> verticesOf(const CompactMesh& mesh)
{
    return {mesh.getVertices(), mesh.getVertices() + mesh.getNumVertices()};
}

std::vector<int> cornersOf(const CompactMesh& mesh)
{
    const auto indices = mesh.triangleIndices();
    return {indices.begin(), indices.end()};
}

} // namespace

TEST(PlainTextMesh, WritesASquareAsCountsVerticesAndFaces)
{
    ScratchFolder folder;
    const CompactMesh square(
        std::vector<float> {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0.1f, -2.5e-7f}, std::vector<int> {0, 1, 2, 0, 2, 3});
    // The locale must be in force before meshWrite runs: the expected text has decimal points, so
    // number formatting that followed a decimal comma would fail here.
    kpTest::DecimalCommaLocale locale;
    meshWrite(square, folder.file("square.txt"));
    // Values carry up to ten significant digits, so 0.1f appears as 0.1000000015. Nine are enough
    // to tell any two floats apart, which is what the exact round trip rests on.
    EXPECT_EQ(
        folder.read("square.txt"), "4 2\n0 0 0\n1 0 0\n1 1 0\n0 0.1000000015 -2.499999994e-07\n3 0 1 2\n3 0 2 3\n");
}

TEST(PlainTextMesh, ReadsBackEveryFloatExactly)
{
    ScratchFolder folder;
    const kpTest::MeshRef torus = kpTest::torus(30, 15);
    kpTest::DecimalCommaLocale locale;
    meshWrite(*torus, folder.file("torus.txt"));
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    // Attached before the read so that its notice is counted; the whole read may send just one.
    kpTest::NoticeLog notices(*mesh);
    meshRead(*mesh, folder.file("torus.txt"));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(verticesOf(*mesh), verticesOf(*torus));
    EXPECT_EQ(cornersOf(*mesh), cornersOf(*torus));
    // Nothing of what the mesh held stays.
    EXPECT_EQ(mesh->getNumAttributes(), 1);
    EXPECT_EQ(mesh->getNumPolys() + mesh->getNumLines() + mesh->getNumTriStrips(), 0);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
}

TEST(PlainTextMesh, KeepsTheFacesOfAHalfEdgeMesh)
{
    ScratchFolder folder;
    TopoMesh quad;
    const TopoMeshVertex a = quad.allocVertex({0, 0, 0}), b = quad.allocVertex({1, 0, 0}),
                         c = quad.allocVertex({1, 1, 0}), d = quad.allocVertex({0, 1, 0.5});
    quad.allocQuad(a, b, c, d);
    // The triangle runs from a to d while the quad runs from d to a. Opposite directions are what
    // let the two half-edges become twins.
    quad.allocTriangle(a, d, quad.allocVertex({-1, 0.5, 0}));
    meshWrite(quad, folder.file("quad.txt"));
    EXPECT_EQ(folder.read("quad.txt"), "5 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0.5\n-1 0.5 0\n4 0 1 2 3\n3 0 3 4\n");

    TopoMesh back;
    meshRead(back, folder.file("quad.txt"));
    ASSERT_EQ(back.numFaces(), 2);
    EXPECT_EQ(back.firstFace().numVertices(), 4);
    EXPECT_EQ(back.firstVertex().listNext().listNext().listNext().point(), kpLinear::Point(0, 1, 0.5));
    // The edge a-d is shared and twinned.
    int twinned = 0;
    // Both halves of the shared edge count, hence 2 among the 4 + 3 = 7 half-edges of the faces.
    for (const TopoMeshEdge e : back.edges())
        twinned += e.twin() ? 1 : 0;
    EXPECT_EQ(twinned, 2);

    // An indexed mesh takes the quad as a fan of two triangles.
    CompactMesh fanned;
    meshRead(fanned, folder.file("quad.txt"));
    EXPECT_EQ(cornersOf(fanned), (std::vector<int> {0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

TEST(PlainTextMesh, AHalfEdgeMeshTakesOnlyFacesThatVisitEachVertexOnce)
{
    // Repeated consecutive corners, the last against the first too, are one corner; a face that still visits a
    // vertex twice, or keeps fewer than three corners, is dropped. An indexed mesh keeps its faces as they are.
    const std::string square = "4 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    // In "5 0 1 2 3 0" the last 0 merges with the first and leaves a quad. "4 0 1 0 2" has no
    // neighbouring repeat but visits 0 twice, and "4 0 1 1 0" shrinks to the two corners 0 1, so
    // neither gives a face.
    const struct {
        const char* face;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {"4 0 1 1 2\n", {{0, 1, 2}}},
        {"5 0 1 2 3 0\n", {{0, 1, 2, 3}}},
        {"4 0 1 0 2\n", {}},
        {"4 0 1 1 0\n", {}},
    };
    ScratchFolder folder;
    for (const auto& [face, expected] : cases) {
        SCOPED_TRACE(face);
        TopoMesh mesh;
        meshRead(mesh, folder.write("repeat.txt", square + face));
        // Dropping a face does not drop its vertices.
        EXPECT_EQ(mesh.numVertices(), 4);
        std::vector<std::vector<int>> faces;
        for (const TopoMeshFace f : mesh.faces()) {
            faces.emplace_back();
            // Vertex ids are one above the file's indices, hence the subtraction.
            for (const TopoMeshEdge e : f.edges())
                faces.back().push_back(int(e.vertex().id()) - 1);
        }
        EXPECT_EQ(faces, expected);
        EXPECT_TRUE(MeshVerify()(mesh, MeshVerify::Info()));
    }
    CompactMesh fanned;
    meshRead(fanned, folder.write("repeat.txt", square + "4 0 1 1 2\n"));
    EXPECT_EQ(cornersOf(fanned), (std::vector<int> {0, 1, 1, 0, 1, 2}));
}

TEST(PlainTextMesh, LeavesTheMeshUnchangedWhenTheFileBreaksItsPromises)
{
    ScratchFolder folder;
    // The cases cover missing or negative counts, too few vertices or corners, indices outside 0
    // to 2, text that is no number, a two-corner face, and counts or indices far beyond what the
    // file holds.
    const std::string cases[] = {
        "",
        "3",
        "-1 0\n",
        "3 -1\n0 0 0\n1 0 0\n0 1 0\n",
        "3 1\n0 0 0\n1 0 0\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -1\n",
        "3 1\n0 0 0\n1 0 x\n0 1 0\n3 0 1 2\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n2147483647 0 1 2\n",
        "2000000000 1\n0 0 0\n",
        "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 99999999999\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const kpOS::Filename file = folder.write("bad.txt", text);
        const kpTest::MeshRef mesh = kpTest::cube();
        const CompactMesh before = *mesh;
        kpTest::NoticeLog notices(*mesh);
        meshRead(*mesh, file);
        EXPECT_EQ(verticesOf(*mesh), verticesOf(before));
        EXPECT_EQ(cornersOf(*mesh), cornersOf(before));
        EXPECT_EQ(notices.count(), 0);
        // Several cases list good vertices before the error, and even those must not remain in the
        // mesh.
        TopoMesh topo;
        meshRead(topo, file);
        EXPECT_EQ(topo.numVertices(), 0);
    }
    const kpTest::MeshRef mesh = kpTest::cube();
    meshRead(*mesh, folder.file("missing.txt"));
    EXPECT_EQ(mesh->getNumTriangles(), 12);
}
