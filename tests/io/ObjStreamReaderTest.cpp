/*
 * Writes small OBJ texts into a scratch folder, reads them with meshReadObj and compares the mesh
 * with lists worked out by hand. Helpers first copy positions, corners, polygons and faces into
 * plain vectors, numbered from 0, while the texts number vertices from 1. A read into a
 * CompactMesh replaces what it held, or leaves it alone on failure, whereas a read into a TopoMesh
 * adds to it. The last test runs several reads side by side and holds them against one made alone.
 */
#include "IoTestFiles.h"

#include <DecimalCommaLocale.h>
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <kpGeom/analysis/MeshVerify.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/io/ObjStreamReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace kpGeom;
using kpTest::ScratchFolder;

namespace {

constexpr auto cm = ObjFileUnitsType::Centimeters;

std::vector<MeshVertex> verticesOf(const CompactMesh& mesh)
{
    return {mesh.getVertices(), mesh.getVertices() + mesh.getNumVertices()};
}

std::vector<int> cornersOf(const CompactMesh& mesh)
{
    const auto indices = mesh.triangleIndices();
    return {indices.begin(), indices.end()};
}

// Corner order and starting corner are kept, so a polygon that is rotated or reversed compares as
// different.
std::vector<std::vector<int>> polygonsOf(const CompactMesh& mesh)
{
    std::vector<std::vector<int>> polygons;
    for (const auto polygon : mesh.getPolys())
        polygons.emplace_back(polygon.begin(), polygon.end());
    return polygons;
}

std::vector<std::vector<int>> facesOf(const TopoMesh& mesh)
{
    std::vector<std::vector<int>> faces;
    for (const TopoMeshFace f : mesh.faces()) {
        faces.emplace_back();
        // Ids in a TopoMesh start at 1; taking 1 off gives the numbers the indexed helpers use, so
        // expected lists read alike for both mesh kinds.
        for (const TopoMeshEdge e : f.edges())
            faces.back().push_back(int(e.vertex().id()) - 1);
    }
    return faces;
}

// File vertices 1 to 4, hence 0 to 3 in a mesh. Texts put after it can add vertex 5, and the
// negative indices below rely on there being exactly four.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

} // namespace

// Each text reads to the triangles listed; every vertex is read, whatever its faces.
TEST(ObjStreamReader, ReadsWhatItUnderstandsAndSkipsTheRest)
{
    const std::string longComment = "# " + std::string(20000, 'x') + "\n";
    // The padding comes after three complete corners, so the face must still count as a triangle
    // and the line after it must be recognised from its real start.
    const std::string longFace = "f 1 2 3" + std::string(20000, ' ') + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> triangles;
        int vertices;
    };
    // With four vertices, -1 means vertex 4, so "f -1 -2 -3" gives 3, 2, 1. The large index is
    // 2^32 + 3: cut to 32 bits it would become 3 and add a second triangle 0, 1, 2, which the
    // expected list rules out.
    const Case cases[] = {
        {"plain triangles", square + "f 1 2 3\nf 1 3 4\n", {0, 1, 2, 0, 2, 3}, 4},
        {"keywords followed by tabs", "v\t0 0 0\nv\t1 0 0\nv 1 1 0\nf\t1 2 3\n", {0, 1, 2}, 3},
        {"last line without a line end", square + "f 1 2 3\nf 1 3 4", {0, 1, 2, 0, 2, 3}, 4},
        {"carriage returns", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", {0, 1, 2}, 3},
        {"lines longer than any buffer", square + longComment + longFace + "f 1 3 4\n", {0, 1, 2, 0, 2, 3}, 4},
        {"negative indices count back", square + "f -1 -2 -3\n", {3, 2, 1}, 4},
        {"faces may come before their vertices", "f 1 2 3\n" + square, {0, 1, 2}, 4},
        {"every corner form", square + "vt 0 0\nvn 0 0 1\nf 1/1 2/1/1 3//1\nf 1/ 3/1/ 4\n", {0, 1, 2, 0, 2, 3}, 4},
        {"two tokens, none, index 0, out of range, repeated corner",
            square + "f 1 2\nf\nf 0 1 2\nf 1 2 5\nf 1 1 2\nf 2 3 4\n", {1, 2, 3}, 4},
        {"an index too large for an int", square + "f 1 2 4294967299\nf 1 2 3\n", {0, 1, 2}, 4},
        {"other statements", square + "o a\ng b\ns 1\nl 1 2\nusemtl m\nmtllib x.mtl\nvp 1 2\nf 1 2 3\n", {0, 1, 2}, 4},
    };
    ScratchFolder folder;
    for (const auto& [name, text, triangles, vertices] : cases) {
        SCOPED_TRACE(name);
        // A fresh mesh for each case keeps the triangles of the previous one from standing in for
        // a failed read.
        CompactMesh mesh;
        ASSERT_TRUE(meshReadObj(mesh, folder.write("case.obj", text), false, cm));
        EXPECT_EQ(mesh.getNumVertices(), vertices);
        EXPECT_EQ(cornersOf(mesh), triangles);
        // Files whose faces are all triangles fill the triangle list alone; polygons appear once a
        // face has more corners, as QuadsBecomePolygons shows.
        EXPECT_EQ(mesh.getNumPolys(), 0);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
    }
}

TEST(ObjStreamReader, ReadsNumbersInEveryLocaleAndTheDecimalCommaDialect)
{
    // Added to each text because a file without a valid face is refused. It also proves that a
    // vertex line with unreadable numbers still counts as a vertex, since index 3 would otherwise
    // be out of range.
    const std::string triangle = "f 1 2 3\n";
    struct Case {
        const char* name;
        std::string text;
        MeshVertex first;
    };
    // In hexadecimal, 0x1p1 is 1 times 2^1 = 2 and -0X.8 is -8/16 = -0.5. Without the comma
    // dialect "1,5 2 3" stops at the comma: x is 1 and the coordinates after it read 0.
    const Case cases[] = {
        {"points", "v 1.5 -2.25e1 +3\nv 0 0 0\nv 1 0 0\n", {1.5f, -22.5f, 3.0f}},
        {"missing and unreadable numbers read 0", "v 1.5 2\nv a 1 2\nv 1 0 0\n", {1.5f, 2.0f, 0.0f}},
        {"a fourth coordinate is ignored", "v 1 2 3 4\nv 0 0 0\nv 1 0 0\n", {1, 2, 3}},
        {"hexadecimal numbers", "v 0x10 0x1p1 -0X.8\nv 0 0 0\nv 1 0 0\n", {16.0f, 2.0f, -0.5f}},
        {"first comment names the comma dialect", "# CATIA OBJ File: x\nv 1,5 2,25 3\nv 0 0 0\nv 1 0 0\n",
            {1.5f, 2.25f, 3.0f}},
        {"the dialect on the second comment has no effect", "# a\n# CATIA OBJ File:\nv 1,5 2 3\nv 0 0 0\nv 1 0 0\n",
            {1.0f, 0.0f, 0.0f}},
        {"a first comment of '$' keeps points", "$ x\n# CATIA OBJ File:\nv 1.5 2 3\nv 0 0 0\nv 1 0 0\n",
            {1.5f, 2.0f, 3.0f}},
    };
    ScratchFolder folder;
    // Set up before the first read, so a conversion that follows the C locale, as strtof does,
    // would stop at the point and turn 1.5 into 1.
    kpTest::DecimalCommaLocale locale;
    for (const auto& [name, text, first] : cases) {
        SCOPED_TRACE(name);
        CompactMesh mesh;
        ASSERT_TRUE(meshReadObj(mesh, folder.write("case.obj", text + triangle), false, cm));
        // The expected values are all exact in a float, so plain equality is enough.
        EXPECT_EQ(mesh.getVertices()[0], first);
    }
}

TEST(ObjStreamReader, ScalesPositionsIntoCentimetres)
{
    ScratchFolder folder;
    const kpOS::Filename file = folder.write("units.obj", "v 10 20 30\nv 0 0 0\nv 1 0 0\nf 1 2 3\n");
    // Centimetres per unit: 10 20 30 in inches becomes 25.4 50.8 76.2. The value for miles is
    // spelt as the exact float; 160934.4 would round to the next one up, 160934.40625, and break
    // the comparison. A value outside the enum counts as centimetres.
    const std::pair<ObjFileUnitsType, float> factors[] = {
        {ObjFileUnitsType::Millimeters, 0.1f},
        {ObjFileUnitsType::Centimeters, 1.0f},
        {ObjFileUnitsType::Inches, 2.54f},
        {ObjFileUnitsType::Feet, 30.48f},
        {ObjFileUnitsType::Meters, 100.0f},
        {ObjFileUnitsType::Kilometers, 100000.0f},
        {ObjFileUnitsType::Miles, 160934.390625f},
        {ObjFileUnitsType(17), 1.0f},
    };
    for (const auto& [units, factor] : factors) {
        SCOPED_TRACE(int(units));
        CompactMesh mesh;
        ASSERT_TRUE(meshReadObj(mesh, file, false, units));
        // The products are formed in float and compared exactly, so the reader has to arrive at
        // the same rounding.
        EXPECT_EQ(mesh.getVertices()[0], (MeshVertex {10.0f * factor, 20.0f * factor, 30.0f * factor}));
    }
}

TEST(ObjStreamReader, QuadsBecomePolygons)
{
    ScratchFolder folder;
    CompactMesh mesh;
    ASSERT_TRUE(meshReadObj(mesh, folder.write("quad.obj", square + "v 2 0 0\nf 1 2 3 4\nf 2 5 3\n"), false, cm));
    // One face with four corners moves the whole file to polygons, the triangle 2 5 3 included,
    // which is why the triangle list is expected empty.
    EXPECT_EQ(polygonsOf(mesh), (std::vector<std::vector<int>> {{0, 1, 2, 3}, {1, 4, 2}}));
    EXPECT_EQ(mesh.getNumTriangles(), 0);
    // A face of more corners keeps a repeated vertex; a triangle with one is dropped.
    ASSERT_TRUE(meshReadObj(mesh, folder.write("repeat.obj", square + "f 1 2 2 3\nf 1 1 2\nf 1 2 3 4\n"), false, cm));
    // The mesh is the one read before, so this also shows that the earlier two polygons are gone.
    EXPECT_EQ(polygonsOf(mesh), (std::vector<std::vector<int>> {{0, 1, 1, 2}, {0, 1, 2, 3}}));
}

TEST(ObjStreamReader, VerticesTakeTheTextureCoordinatesOfTheirCorners)
{
    // Corners name texture coordinates in another order than the vertices; vertex 4 has no corner with one and
    // takes the fifth by position, vertex 3 is in no face and takes the fourth.
    const std::string text = square +
        "v 2 0 0\nvt 0.1 0\nvt 0.2 0\nvt 0.3 0\nvt 0.4 0\nvt 0.5 0\n"
        "f 1/3 2/2 3/1\nf 2/5 5 3\n";
    ScratchFolder folder;
    CompactMesh mesh;
    ASSERT_TRUE(meshReadObj(mesh, folder.write("uv.obj", text), true, cm));
    ASSERT_NE(mesh.getUVs(), nullptr);
    // Vertex 2 is named with texture 2 in the first face and with 5 in the second, yet 0.2 is
    // expected: the first corner to name one decides. Vertex 3 likewise keeps 0.1.
    const std::vector<MeshUV> uvs(mesh.getUVs(), mesh.getUVs() + mesh.getNumVertices());
    // The corner "5" keeps texture index 5 of the corner before it on its line.
    EXPECT_EQ(uvs, (std::vector<MeshUV> {{0.3f, 0}, {0.2f, 0}, {0.1f, 0}, {0.4f, 0}, {0.5f, 0}}));

    // Reads into the mesh that has just received texture coordinates; a file without any must
    // clear them.
    ASSERT_TRUE(meshReadObj(mesh, folder.write("no-uv.obj", square + "f 1 2 3\n"), false, cm));
    EXPECT_EQ(mesh.getUVs(), nullptr);
}

TEST(ObjStreamReader, ReplacesWhatTheMeshHeldAndTellsItsListeners)
{
    ScratchFolder folder;
    const kpOS::Filename file = folder.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const kpTest::MeshRef mesh = kpTest::fullyLoaded();
    SimpleMeshCache cache;
    // Besides checking the count, this call fills the cache from the old mesh. Without it the last
    // check would pass even if the cache were never told of the change.
    EXPECT_EQ(cache.getAdjTris(*mesh)->numVertices(), 30);
    // Attached just before the read, so the count covers that read alone: replacing everything
    // must send a single notice.
    kpTest::NoticeLog notices(*mesh);
    ASSERT_TRUE(meshReadObj(*mesh, file, false, cm));
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_EQ(mesh->getNumVertices(), 3);
    EXPECT_EQ(cornersOf(*mesh), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(mesh->getNumAttributes(), 1);
    // Counts cannot be negative, so a sum of zero shows that each of the five kinds is empty.
    EXPECT_EQ(mesh->getNumLines() + mesh->getNumLineStrips() + mesh->getNumTriStrips() + mesh->getNumTriFans() +
            mesh->getNumPolys(),
        0);
    EXPECT_FALSE(mesh->hasTriangleNormals());
    // The same cache must now answer for the new mesh, 3 vertices instead of the 30 it stored.
    EXPECT_EQ(cache.getAdjTris(*mesh)->numVertices(), 3);
}

TEST(ObjStreamReader, FailsWithoutTouchingTheMesh)
{
    ScratchFolder folder;
    // Each entry fails for a different reason. In the fourth, 9 lies beyond the four vertices and
    // 0 names none, so no face is left although the file has positions.
    const struct {
        const char* name;
        kpOS::Filename file;
    } cases[] = {
        {"no such file", folder.file("missing.obj")},
        {"empty", folder.write("empty.obj", "")},
        {"no face", folder.write("points.obj", square)},
        {"only invalid faces", folder.write("invalid.obj", square + "f 1 2 9\nf 0 1 2\n")},
        {"a folder", kpOS::Filename(folder.path("").c_str())},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const kpTest::MeshRef mesh = kpTest::cube();
        // Taken before the read, as the reference for a mesh that must come through unchanged.
        const CompactMesh before = *mesh;
        kpTest::NoticeLog notices(*mesh);
        EXPECT_FALSE(meshReadObj(*mesh, file, true, cm));
        EXPECT_EQ(verticesOf(*mesh), verticesOf(before));
        EXPECT_EQ(cornersOf(*mesh), cornersOf(before));
        // Listeners must hear nothing either, so a reader may not announce a change before it
        // knows that the file is usable.
        EXPECT_EQ(notices.count(), 0);
    }
}

TEST(ObjStreamReader, AddsAPieceToAHalfEdgeMesh)
{
    ScratchFolder folder;
    const kpOS::Filename file = folder.write("quad.obj", square + "v 2 0 0\nf 1 2 3 4\nf 2 5 3\n");
    TopoMesh mesh;
    ASSERT_TRUE(meshReadObj(mesh, file, cm));
    // Attached after the first read, so only the notices of the second are counted. At least one
    // is asked for, not exactly one as for an indexed mesh.
    kpTest::NoticeLog notices(mesh);
    ASSERT_TRUE(meshReadObj(mesh, file, cm));
    EXPECT_GE(notices.count(), 1);
    EXPECT_EQ(mesh.numVertices(), 10);
    // The second piece is numbered on by 5, so "f 2 5 3" becomes 6, 9, 7. Its vertices lie exactly
    // on those of the first piece and are still not merged.
    EXPECT_EQ(facesOf(mesh), (std::vector<std::vector<int>> {{0, 1, 2, 3}, {1, 4, 2}, {5, 6, 7, 8}, {6, 9, 7}}));
    // The shared edge of each piece is twinned, and only that one.
    int twinned = 0;
    // Counts half-edges, not edges. The quad runs 2-3 and the triangle 3-2, which makes two
    // twinned half-edges in each piece and four in all.
    for (const TopoMeshEdge e : mesh.edges())
        twinned += e.twin() ? 1 : 0;
    EXPECT_EQ(twinned, 4);
    EXPECT_TRUE(MeshVerify()(mesh, MeshVerify::Info()));

    // An empty file succeeds here and adds nothing, while an indexed mesh refuses it; a missing
    // file fails for both.
    TopoMesh empty;
    EXPECT_TRUE(meshReadObj(empty, folder.write("empty.obj", ""), cm));
    EXPECT_EQ(empty.numVertices(), 0);
    EXPECT_FALSE(meshReadObj(empty, folder.file("missing.obj"), cm));
}

TEST(ObjStreamReader, HalfEdgeMeshesTakeOnlyFacesThatVisitEachVertexOnce)
{
    // Repeated consecutive corners, the last against the first too, are one corner; a face that still visits a
    // vertex twice, or keeps fewer than three corners, is dropped. Every half-edge reader does so.
    struct Case {
        const char* name;
        const char* faces;
        std::vector<std::vector<int>> expected;
        // Half-edges that have a twin, so one shared edge counts as 2.
        int twinned;
    };
    // "f 1 2 2 1" shrinks to 1 2 1, then to 1 2 because the last corner equals the first, and is
    // dropped. In the last case 3 2 2 5 becomes 3 2 5, whose side 3-2 runs against the quad's 2-3
    // and twins with it, while 2 5 2 4 visits vertex 2 twice and goes.
    const Case cases[] = {
        {"a corner given twice", "f 1 2 2 3\n", {{0, 1, 2}}, 0},
        {"the last corner as the first", "f 1 2 3 1\n", {{0, 1, 2}}, 0},
        {"every corner given twice", "f 1 1 2 2 3 3 4 4\n", {{0, 1, 2, 3}}, 0},
        {"a vertex visited twice", "f 1 2 1 3\n", {}, 0},
        {"a vertex visited twice in a pentagon", "f 1 2 3 4 2\n", {}, 0},
        {"two corners left", "f 1 2 2 1\n", {}, 0},
        {"beside a sound face", "f 1 2 3 4\nf 3 2 2 5\nf 2 5 2 4\n", {{0, 1, 2, 3}, {2, 1, 4}}, 2},
    };
    ScratchFolder folder;
    using Read = bool (*)(TopoMesh&, const kpOS::Filename&);
    // The lambdas capture nothing, so they convert to one function pointer type and the three
    // overloads can share a table. They must agree on every case.
    const std::pair<const char*, Read> readers[] = {
        {"default", [](TopoMesh& m, const kpOS::Filename& f) { return meshReadObj(m, f, cm); }},
        {"unchecked", [](TopoMesh& m, const kpOS::Filename& f) { return meshReadObj(m, f, true, cm); }},
        {"checked", [](TopoMesh& m, const kpOS::Filename& f) { return meshReadObj(m, f, false, cm); }},
    };
    for (const Case& c : cases)
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(std::string(c.name) + ", " + reader);
            TopoMesh mesh;
            ASSERT_TRUE(read(mesh, folder.write("repeat.obj", square + "v 2 0 0\n" + c.faces)));
            // All five vertices stay even where no face survives, and such a read still succeeds.
            EXPECT_EQ(mesh.numVertices(), 5);
            EXPECT_EQ(facesOf(mesh), c.expected);
            EXPECT_TRUE(MeshVerify()(mesh, MeshVerify::Info()));
            int twinned = 0;
            for (const TopoMeshEdge e : mesh.edges())
                twinned += e.twin() ? 1 : 0;
            EXPECT_EQ(twinned, c.twinned);
        }
}

TEST(ObjStreamReader, UnweldsEdgesAHalfEdgeMeshCannotTwin)
{
    // Three triangles on the edge 1-2, and a fourth that runs 1-2 the same way as the first.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 -1 0\nv 0 0 1\nv 2 2 0\n"
                             "f 1 2 3\nf 2 1 4\nf 2 1 5\nf 1 2 6\n";
    ScratchFolder folder;
    const kpOS::Filename file = folder.write("fin.obj", text);
    TopoMesh checked;
    ASSERT_TRUE(meshReadObj(checked, file, false, cm));
    // An edge can pair one half-edge in each direction, but here two triangles run 1-2 and two run
    // 2-1. The checked read keeps all four faces by giving some of them vertices of their own,
    // hence more than the six in the file.
    EXPECT_GT(checked.numVertices(), 6);
    EXPECT_EQ(checked.numFaces(), 4);
    EXPECT_TRUE(MeshVerify()(checked, MeshVerify::Info()));

    // With the flag set no vertex is copied. Only the vertex count is checked, not the faces or
    // the mesh's soundness.
    TopoMesh unchecked;
    ASSERT_TRUE(meshReadObj(unchecked, file, true, cm));
    EXPECT_EQ(unchecked.numVertices(), 6);
}

TEST(ObjStreamReader, ReadsOnSeveralThreadsAtOnce)
{
    ScratchFolder folder;
    std::string text;
    const kpTest::MeshRef torus = kpTest::torus(40, 20);
    for (const MeshVertex& v : verticesOf(*torus))
        text += "v " + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + "\n";
    // Mesh corners count from 0 and OBJ indices from 1, hence the added 1.
    for (int t = 0; t < torus->getNumTriangles(); ++t)
        text += "f " + std::to_string(torus->getTriangles()[t][0] + 1) + " " +
            std::to_string(torus->getTriangles()[t][1] + 1) + " " + std::to_string(torus->getTriangles()[t][2] + 1) +
            "\n";
    const kpOS::Filename points = folder.write("points.obj", text);
    // Decimals hold the only full stops in this text, and the file with points is already written.
    // The marker line goes in front afterwards, because it counts only as the first comment.
    std::replace(text.begin(), text.end(), '.', ',');
    const kpOS::Filename commas = folder.write("commas.obj", "# CATIA OBJ File: commas\n" + text);
    CompactMesh expected;
    // Read alone, before any thread starts, as the reference for both files.
    ASSERT_TRUE(meshReadObj(expected, points, false, cm));

    // Sized in advance: each thread fills its own element, and the vector must not move them while
    // threads run.
    std::vector<CompactMesh> meshes(8);
    std::vector<std::thread> threads;
    // The index is copied because the loop changes it while threads run; the rest is captured by
    // reference and outlives the joins. Odd threads read commas and even ones points, so a dialect
    // kept in shared state would spoil the neighbours' numbers.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { meshReadObj(meshes[i], i % 2 ? commas : points, false, cm); });
    for (auto& thread : threads)
        thread.join();
    for (const CompactMesh& mesh : meshes) {
        // The threads drop the result of their reads; a failed one shows here, since its mesh
        // would differ from the reference.
        EXPECT_EQ(cornersOf(mesh), cornersOf(expected));
        EXPECT_EQ(verticesOf(mesh), verticesOf(expected));
    }
}
