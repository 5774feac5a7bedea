/*
 * Each test writes OBJ text to a scratch folder, reads it with meshReadObj2, and checks the
 * returned error together with the MeshObjFile it filled. The cases cover index forms, exact fault
 * messages with their line numbers, grouping, packed face storage, material libraries, repeated
 * reads, moves, a round trip through the writer and reads in parallel. Expected line numbers are
 * counted by hand from the shared vertex lists, so adding a line to those lists shifts the numbers
 * in the tests built on them.
 */
#include <MeshShapes.h>
#include <ScratchDir.h>
#include <kpGeom/io/MeshObjFile.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpMesh/MeshSubset.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kpGeom::MeshObjFile;
using kpGeom::ObjCorner;

namespace {

// Three lines long; expected line numbers and negative indices below depend on that length.
constexpr const char* triangleVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
constexpr const char* allLists = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";

// The trailing newline belongs to the message. Where a library's fault is nested in that of the
// OBJ file, both newlines are expected, one after the other.
std::string parseFailure(int line, const std::string& what)
{
    return "Parse failed on line " + std::to_string(line) + ": " + what + "\n";
}

// Keeps the file beside the error, so a test can also look at what a failed read left behind. The
// file object has to exist before the read, because the reader fills it and throws on null.
struct Read {
    kpUtil::Error error;
    kp::Reference<MeshObjFile> file = kp::makeReference<MeshObjFile>();
};

// Writes into the caller's folder, so an mtllib statement in the text can name a library the test
// has put there.
Read readObj(const kpTest::ScratchDir& dir, std::string_view text)
{
    Read read;
    read.error = kpGeom::meshReadObj2(dir.write("model.obj", text).c_str(), read.file);
    return read;
}

Read readObj(std::string_view text)
{
    // The temporary folder lives until the end of this full expression, so it is still there while
    // the file is read. This form suits texts that name no material library.
    return readObj(kpTest::ScratchDir(), text);
}

// A group read without usemtl has a null material, which is shown as "(none)" so that it can be
// compared as text.
std::string nameOf(const kp::Reference<kpGeom::MeshObjMaterial>& material)
{
    return material ? material->name().asUTF8().str() : "(none)";
}

TEST(ObjGrammarReader, CornerForms)
{
    struct Case {
        const char* face;
        ObjCorner first;
    };
    // Indices in the text count from 1 and are stored from 0, with -1 for a part that is absent or
    // left empty after its slash. Negative ones count back from the end of the list read so far:
    // with three entries in each list, -3/-2/-1 becomes 3-3, 3-2 and 3-1, which is {0, 1, 2}.
    const Case cases[] = {
        {"f 1 2 3", {0, -1, -1}}, {"f 1/2 2/2 3/2", {0, 1, -1}}, {"f 1//3 2//3 3//3", {0, -1, 2}},
        {"f 1/2/3 2/2/3 3/2/3", {0, 1, 2}}, {"f 1/ 2/ 3/", {0, -1, -1}}, {"f 1/2/ 2/2/ 3/2/", {0, 1, -1}},
        {"f -3/-2/-1 -2/1/1 -1/1/1", {0, 1, 2}},
        {"f 3 1 2 f 1 2 3", {2, -1, -1}}, // statements need no line end between them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const Read read = readObj(std::string(allLists) + c.face + "\n");
        ASSERT_FALSE(read.error) << read.error.message().c_str();
        // An assertion, not an expectation, because the next line indexes the group.
        ASSERT_EQ(read.file->groups.size(), 1);
        EXPECT_EQ(read.file->groups[0]->corners[0], c.first);
    }
}

TEST(ObjGrammarReader, Faults)
{
    struct Case {
        const char* body; // after the three vertices, texture coordinates and normals of `allLists`, on line 10
        int line;
        const char* what;
    };
    const Case cases[] = {
        {"f 0 1 2\n", 10, "invalid zero vertex index"}, {"f -4 1 2\n", 10, "invalid negative vertex index"},
        {"f 1 2 4\n", 10, "invalid vertex index"}, {"f 1 2 3000000000\n", 10, "invalid vertex index"},
        {"f -3000000000 1 2\n", 10, "invalid negative vertex index"},
        {"f 1/0 2 3\n", 10, "invalid zero tex coord index"}, {"f 1/-4 2 3\n", 10, "invalid negative tex coord index"},
        {"f 1/4 2 3\n", 10, "invalid positive vertex index"}, {"f 1//0 2 3\n", 10, "invalid zero normal index"},
        {"f 1//-4 2 3\n", 10, "invalid negative normal index"}, {"f 1//4 2 3\n", 10, "invalid positive vertex index"},
        {"f 1 2\n", 10, "face has fewer than 3 vertex references"},
        {"f\n", 10, "face has fewer than 3 vertex references"},
        {"f 1/2/3/1 2 3\n", 10, "expecting vertex/texCoord/normal indices"},
        {"v 1 2 3 4\n", 10, "expected OBJ statement or end of file"},
        {"vt 1 2 3\n", 10, "expected OBJ statement or end of file"}, {"vn 1 2\n", 10, "expecting number"},
        {"v 1 x 2\n", 10, "expecting number"}, {"off\n", 10, "expected OBJ statement or end of file"},
        {"1 2 3\n", 10, "expected OBJ statement or end of file"}, {"g\n", 10, "expecting name"},
        {"g s\n", 10, "expecting name"}, {"g a b\n", 10, "expected OBJ statement or end of file"},
        {"usemtl f\n", 10, "expecting name"}, {"usemtl red\n", 10, "material not found: red"},
        {"mtllib 7\n", 10, "expecting name"}, {"o\n", 10, "expecting object name"},
        {"s 1.5\n", 10, "expecting smooth group number or 'off'"},
        {"s\nf 1 2 3\n", 10, "expecting smooth group number or 'off'"},
        {"\n\nf 1 2 3\nf 1 2\n", 13, "face has fewer than 3 vertex references"},
        {"f 4 5 6\nv 0 0 0\n", 10, "invalid vertex index"}, // indices refer only to elements before the face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Read read = readObj(std::string(allLists) + c.body);
        // Code 2 goes with the "Parse failed" messages; input the scanner does not recognize gives
        // code 1 instead.
        EXPECT_EQ(read.error.code(), 2);
        EXPECT_EQ(read.error.message().str(), parseFailure(c.line, c.what));
    }
}

TEST(ObjGrammarReader, GroupsTakeTheMaterialBeforeTheirFaces)
{
    const kpTest::ScratchDir dir;
    dir.write("colours.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
    const std::string head = std::string("mtllib colours.mtl\n") + triangleVertices;
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> groups; // "name:material:faces"
    };
    // A material stays current across g statements until another usemtl replaces it. It may change
    // once g has opened a new group, since that group has no faces yet. Faces before any g go to a
    // group called default.
    const Case cases[] = {
        {"faces without g", "f 1 2 3\nf 3 2 1\n", {"default:(none):2"}},
        {"usemtl before the first face", "usemtl red\nf 1 2 3\n", {"default:red:1"}},
        {"g between materials", "usemtl red\nf 1 2 3\ng b\nusemtl green\nf 1 2 3\n", {"default:red:1", "b:green:1"}},
        {"g takes the current material", "usemtl red\ng a\nf 1 2 3\ng b\nf 1 2 3\n", {"a:red:1", "b:red:1"}},
        {"g after g renames", "g a\ng b\nf 1 2 3\n", {"b:(none):1"}},
        {"a group without faces is dropped", "f 1 2 3\ng empty\n", {"default:(none):1"}},
        {"o and s are read and dropped", "o thing\ns off\nf 1 2 3\ns 2\n", {"default:(none):1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readObj(dir, head + c.body);
        ASSERT_FALSE(read.error) << read.error.message().c_str();
        std::vector<std::string> groups;
        for (const auto& group : read.file->groups)
            groups.push_back(
                group->name.asUTF8().str() + ":" + nameOf(group->material) + ":" + std::to_string(group->faceCount()));
        // Comparing the whole list also fixes the order of the groups and shows that no empty
        // group was kept.
        EXPECT_EQ(groups, c.groups);
    }

    const Read late = readObj(dir, head + "f 1 2 3\nusemtl red\nf 1 2 3\n");
    EXPECT_EQ(late.error.message().str(), parseFailure(6, "usemtl statement after face statements in group"));
}

TEST(ObjGrammarReader, FacesArePackedPerGroupWithTheirCounts)
{
    // The first group gets a quad and a pentagon, the second two triangles, so both mixed and
    // equal corner counts are packed.
    const Read read = readObj("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\n"
                              "f 1 2 3 4\nf 1 2 3 4 5\ng two\nf 1 2 3\nf 2 3 4\n");
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    const MeshObjFile& file = *read.file;
    ASSERT_EQ(file.groups.size(), 2);
    const kpGeom::MeshObjGroup& first = *file.groups[0];
    EXPECT_EQ(first.cornerCounts, (kp::vector<int> {4, 5}));
    // Each entry is the sum of the corner counts before it: the quad starts at 0 and the pentagon
    // at 0 + 4. The group therefore holds 4 + 5 = 9 corners, the last being vertex 5, stored as 4.
    EXPECT_EQ(first.firstCorners, (kp::vector<int> {0, 4}));
    EXPECT_EQ(first.corners.size(), 9);
    EXPECT_EQ(first.corners[8], (ObjCorner {4, -1, -1}));
    // The three counts do not overlap: the quad is not counted as a polygon, and only faces with
    // more than four corners are.
    EXPECT_EQ(
        (std::vector<int> {first.triangleCount, first.quadCount, first.polygonCount}), (std::vector<int> {0, 1, 1}));
    // Offsets restart at 0 in every group. Corner 3 is the first of the face 2 3 4, hence vertex
    // index 1.
    EXPECT_EQ(file.groups[1]->firstCorners, (kp::vector<int> {0, 3}));
    EXPECT_EQ(file.groups[1]->corners[3], (ObjCorner {1, -1, -1}));
    // The file's counts are the sums over its groups.
    EXPECT_EQ((std::vector<int> {file.triangleCount, file.quadCount, file.polygonCount}), (std::vector<int> {2, 1, 1}));
}

TEST(ObjGrammarReader, MaterialLibraries)
{
    const kpTest::ScratchDir dir;
    dir.write("first.mtl", "newmtl shared\nKd 1 0 0\nnewmtl only\n");
    dir.write("second.mtl", "newmtl shared\nKd 0 0 1\n");
    dir.write("broken.mtl", "newmtl a\nKd 1 1\n");
    const std::string faces = std::string(triangleVertices) + "usemtl shared\nf 1 2 3\n";

    // The later definition of a name is the one found.
    const Read read = readObj(dir, "mtllib first.mtl\nmtllib second.mtl\n" + faces);
    ASSERT_FALSE(read.error) << read.error.message().c_str();
    // Three newmtl statements leave two materials, because the second definition of shared does
    // not add an entry.
    EXPECT_EQ(read.file->materials.size(), 2);
    ASSERT_EQ(read.file->groups.size(), 1);
    // Blue is 1 only in second.mtl; the definition in first.mtl would give 0 here.
    EXPECT_EQ(read.file->groups[0]->material->diffuse()[2], 1.0f);

    // A library that cannot be found fails the whole read, reported on the line of its mtllib
    // statement.
    const Read missing = readObj(dir, "mtllib nothing.mtl\n" + faces);
    EXPECT_EQ(missing.error.code(), 2);
    EXPECT_EQ(missing.error.message().str(), parseFailure(1, "Lexical analysis failed"));

    const Read broken = readObj(dir, "v 0 0 0\nmtllib broken.mtl\n");
    EXPECT_EQ(broken.error.message().str(), parseFailure(2, parseFailure(2, "expecting number")));

    // One mtllib statement takes one name, so the second name is read as the start of a statement
    // and refused.
    const Read twoNames = readObj(dir, "mtllib first.mtl second.mtl\n");
    EXPECT_EQ(twoNames.error.message().str(), parseFailure(1, "expected OBJ statement or end of file"));
}

TEST(ObjGrammarReader, ASecondReadAppends)
{
    const kpTest::ScratchDir dir;
    const auto file = kp::makeReference<MeshObjFile>();
    ASSERT_FALSE(kpGeom::meshReadObj2(dir.write("a.obj", std::string(triangleVertices) + "f 1 2 3\n").c_str(), file));
    // Indices run over the whole file object, not over this text alone: with three vertices
    // already there, the new one is number 4, and -1 also means it. Both are stored as 3.
    const std::string second = dir.write("b.obj", "v 5 5 5\nf 4 -1 1\nf 1 2 3 4\n");
    ASSERT_FALSE(kpGeom::meshReadObj2(second.c_str(), file));

    EXPECT_EQ(file->name.asUTF8().str(), second);
    EXPECT_EQ(file->vertices.size(), 4u);
    // The second read opens its own default group and does not extend the one from the first.
    ASSERT_EQ(file->groups.size(), 2);
    EXPECT_EQ(file->groups[1]->name.asUTF8().str(), "default");
    EXPECT_EQ(file->groups[1]->corners[0], (ObjCorner {3, -1, -1}));
    EXPECT_EQ(file->groups[1]->corners[1], (ObjCorner {3, -1, -1}));
    EXPECT_EQ(file->triangleCount, 2);
    EXPECT_EQ(file->quadCount, 1);
}

TEST(ObjGrammarReader, AFaultKeepsWhatWasReadBeforeIt)
{
    const Read read = readObj(std::string(triangleVertices) + "vt 0 0\ng a\nf 1 2 3\ng b\nf 1 2 3\nf 1 2 9\n");
    EXPECT_EQ(read.error.message().str(), parseFailure(9, "invalid vertex index"));
    EXPECT_EQ(read.file->vertices.size(), 3u);
    EXPECT_EQ(read.file->texCoords.size(), 1u);
    // Group a was finished; the faces of b, the group being read, are dropped.
    ASSERT_EQ(read.file->groups.size(), 1);
    EXPECT_EQ(read.file->groups[0]->name.asUTF8().str(), "a");
    // Totals leave out the valid face of b too, so they agree with the groups that were kept.
    EXPECT_EQ(read.file->triangleCount, 1);
}

TEST(ObjGrammarReader, MovingTakesTheListsAndCopiesTheRest)
{
    const Read read = readObj(std::string(allLists) + "f 1 2 3\n");
    ASSERT_FALSE(read.error);
    MeshObjFile& source = *read.file;
    // Copied before the move, while the source still has its lists.
    const MeshObjFile copy = source;
    EXPECT_EQ(copy.groups[0], source.groups[0]);
    EXPECT_EQ(copy.vertices, source.vertices);

    const MeshObjFile moved = std::move(source);
    EXPECT_EQ(moved.vertices.size(), 3u);
    EXPECT_EQ(moved.normals.size(), 3u);
    // Reading the source after the move is intended here: its vertex, texture coordinate and
    // normal lists must be empty, while its groups and counts remain.
    EXPECT_TRUE(source.vertices.empty() && source.texCoords.empty() && source.normals.empty());
    EXPECT_EQ(source.groups.size(), 1);
    EXPECT_EQ(source.triangleCount, 1);
}

TEST(ObjGrammarReader, ReadsWhatOurWriterWrites)
{
    // The writer's header comment, its material file with the emission line, and its six-digit coordinates.
    const kpTest::ScratchDir dir;
    const kpTest::MeshRef mesh = kpTest::torus(12, 6);
    const int triangleCount = mesh->getNumTriangles();
    // Lists every triangle by number, so the one subset covers the whole mesh and a single group
    // is expected back.
    kp::vector<int> all(triangleCount);
    for (int t = 0; t < triangleCount; ++t)
        all[t] = t;
    const kp::list<kp::Reference<kpGeom::MeshSubset>> subsets {
        kp::makeReference<kpGeom::MeshSubset>(0, nullptr, triangleCount, all.data())};
    // These components are exact in binary, so they can be compared for equality after passing
    // through decimal text.
    const kp::list<kpUtil::Color> colours {{0.25f, 0.5f, 1.0f, 1.0f}};
    const std::string name = dir.file("written.obj");
    ASSERT_TRUE(kpGeom::meshWriteObj(*mesh, subsets, colours, name.c_str(), kpGeom::ObjFileUnitsType::Centimeters));

    const auto file = kp::makeReference<MeshObjFile>();
    const kpUtil::Error error = kpGeom::meshReadObj2(name.c_str(), file);
    ASSERT_FALSE(error) << error.message().c_str();
    ASSERT_EQ(file->vertices.size(), std::size_t(mesh->getNumVertices()));
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(file->vertices[v][k], mesh->getVertices()[v][k], 1e-6);
    ASSERT_EQ(file->groups.size(), 1);
    const kpGeom::MeshObjGroup& group = *file->groups[0];
    ASSERT_TRUE(group.material);
    EXPECT_EQ(group.material->name().asUTF8().str(), "mat0");
    EXPECT_EQ(group.material->diffuse(), (kpGeom::MeshObjMaterial::Color {0.25f, 0.5f, 1.0f, 1.0f}));
    ASSERT_EQ(group.triangleCount, triangleCount);
    // All faces are triangles, packed three corners each, so corner k of triangle t is at 3 * t +
    // k; triangle 2 starts at 6. Equal indices show that the order of vertices and triangles
    // survived.
    for (int t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(group.corners[3 * t + k].vertex, mesh->getTriangles()[t][k]);
}

TEST(ObjGrammarReader, RejectsANullFile)
{
    // A null file is reported by an exception, not through the returned error that a file which
    // cannot be opened produces.
    EXPECT_THROW(kpGeom::meshReadObj2("any.obj", nullptr), std::invalid_argument);
}

TEST(ObjGrammarReader, ReadsRunAtTheSameTime)
{
    // Each thread reads its own file with its own material library; a shared scanner state would mix them.
    constexpr int threadCount = 4;
    constexpr int facesPerFile = 2000;
    const kpTest::ScratchDir dir;
    std::vector<std::string> names;
    // All files are written before any thread starts, so the threads do nothing but read.
    for (int t = 0; t < threadCount; ++t) {
        const std::string mtl = "m" + std::to_string(t) + ".mtl";
        dir.write(mtl, "newmtl c" + std::to_string(t) + "\nNs " + std::to_string(t) + "\n");
        std::string text = "mtllib " + mtl + "\nusemtl c" + std::to_string(t) + "\n";
        // Each face names the vertex just before it three times, so face i has the corners i, i,
        // i. A vertex counted in another thread's list would show up as a wrong index.
        for (int i = 0; i < facesPerFile; ++i)
            text += "v " + std::to_string(t) + " " + std::to_string(i) + " 0\nf -1 -1 -1\n";
        names.push_back(dir.write("t" + std::to_string(t) + ".obj", text));
    }
    // Sized in advance, so each thread assigns only its own elements and neither vector
    // reallocates meanwhile.
    std::vector<kp::Reference<MeshObjFile>> files(threadCount);
    std::vector<kpUtil::Error> errors(threadCount);
    std::vector<std::thread> threads;
    // The loop variable t is captured by value because it changes while the threads run; the
    // vectors are captured by reference and outlive them.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            files[t] = kp::makeReference<MeshObjFile>();
            errors[t] = kpGeom::meshReadObj2(names[t].c_str(), files[t]);
        });
    // Every thread has to be joined before the results are read, and before the vectors it writes
    // to go away.
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(t);
        ASSERT_FALSE(errors[t]) << errors[t].message().c_str();
        const MeshObjFile& file = *files[t];
        ASSERT_EQ(file.vertices.size(), std::size_t(facesPerFile));
        EXPECT_EQ(file.vertices.back(), kpLinear::PointFlt(float(t), float(facesPerFile - 1), 0.0f));
        ASSERT_EQ(file.groups.size(), 1);
        // The exponent was written as the thread's number, so it tells whose library the material
        // came from.
        EXPECT_EQ(file.groups[0]->material->specularExponent(), float(t));
        EXPECT_EQ(file.groups[0]->corners.back(), (ObjCorner {facesPerFile - 1, -1, -1}));
    }
}

} // namespace
