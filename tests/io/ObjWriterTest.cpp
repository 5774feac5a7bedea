/*
 * Tests meshWriteObj in two ways: by comparing its output with texts spelt out here, and by
 * reading its files back with meshReadObj. Meshes hold centimetres, so the writer scales into the
 * file's unit and the reader scales back, and a round trip must name the same unit in both calls.
 * Most texts pass through body first, which checks the header and hands on the rest. Subsets with
 * their material file, lists of half-edge meshes and writes that must fail have tests of their
 * own.
 */
#include "IoTestFiles.h"

#include <DecimalCommaLocale.h>
#include <MeshShapes.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::ScratchFolder;

namespace {

constexpr auto cm = ObjFileUnitsType::Centimeters;

// The file without its four header lines, after checking them.
std::string body(const std::string& text, const std::string& unit)
{
    // Start of the line being taken; after four rounds it is where the content behind the header
    // begins.
    std::size_t end = 0;
    std::vector<std::string> header;
    for (int i = 0; i < 4; ++i) {
        const std::size_t next = text.find('\n', end);
        EXPECT_NE(next, std::string::npos);
        // The ASSERT macros need a function returning void, so a text that is too short is
        // recorded by EXPECT above and then left by hand, before the offsets go wrong.
        if (next == std::string::npos)
            return {};
        header.push_back(text.substr(end, next - end));
        end = next + 1;
    }
    EXPECT_EQ(header[0], "# Lumetra OBJ file generated");
    EXPECT_EQ(header[1], "#    by: Corvane");
    // Only the start of this line is fixed, so what follows it is not compared; the whole line is
    // printed if the start differs.
    EXPECT_TRUE(header[2].starts_with("#    at: 20")) << header[2];
    EXPECT_EQ(header[3], "# The units used in this file are " + unit);
    return text.substr(end);
}

// One coordinate has a fraction and one is negative, so the expected texts cover decimals and
// sign.
CompactMesh triangle()
{
    return CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0.5f, 2, -1}, std::vector<int> {0, 1, 2});
}

} // namespace

TEST(ObjWriter, WritesEachCornerFormByteForByte)
{
    ScratchFolder folder;
    CompactMesh plain = triangle();
    CompactMesh withNormals = triangle();
    // Only the middle normal is set. The other two are expected as zeros, so a newly allocated
    // array has to start out zeroed; the same goes for the texture coordinates below.
    withNormals.allocNormalArray()[1] = {0, 0, 1};
    CompactMesh withUVs = triangle();
    withUVs.allocUVArray()[2] = {0.25f, 1};
    // Copied after the normal was set, so it carries that normal and adds texture coordinates that
    // are all zero.
    CompactMesh withBoth = withNormals;
    withBoth.allocUVArray();
    const std::string vertices = "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
                                 "v 0.500000 2.000000 -1.000000\n";
    const std::string normals = "vn 0.000000 0.000000 0.000000\nvn 0.000000 0.000000 1.000000\n"
                                "vn 0.000000 0.000000 0.000000\n";
    const std::string uvs = "vt 0.000000 0.000000\nvt 0.000000 0.000000\nvt 0.250000 1.000000\n";
    const std::string zeroUVs = "vt 0.000000 0.000000\nvt 0.000000 0.000000\nvt 0.000000 0.000000\n";
    // Spaces are part of the expectation: with positions alone, two stand between the numbers and
    // one before the line end, while the forms with slashes have neither.
    const struct {
        const char* name;
        const CompactMesh& mesh;
        std::string expected;
    } cases[] = {
        {"positions only", plain, vertices + "f 1  2  3 \n"},
        {"normals", withNormals, vertices + normals + "f 1//1 2//2 3//3\n"},
        {"texture coordinates", withUVs, vertices + uvs + "f 1/1 2/2 3/3\n"},
        {"both", withBoth, vertices + normals + zeroUVs + "f 1/1/1 2/2/2 3/3/3\n"},
    };
    // Active during the writes, so a formatter that follows the C locale, as printf does, would
    // put 0,500000 where 0.500000 is expected.
    kpTest::DecimalCommaLocale locale;
    for (const auto& [name, mesh, expected] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(meshWriteObj(mesh, folder.file("out.obj"), cm));
        EXPECT_EQ(body(folder.read("out.obj"), "Centimeters"), expected);
    }
}

TEST(ObjWriter, WritesInEveryUnitAndReadsBackTheSame)
{
    ScratchFolder folder;
    const kpTest::MeshRef torus = kpTest::torus(12, 6);
    // The torus is 3.8 m across: in kilometres and miles six decimals would round it by more than 1e-5 of that.
    const struct {
        ObjFileUnitsType units;
        const char* word;
        // Units per centimetre, the inverse of the reader's factors: 1 / 2.54 is about 0.3937 for
        // inches.
        float scale;
        // Decimals expected in the file; the two largest units need 8 for a mesh of this size.
        int decimals;
    } units[] = {
        {ObjFileUnitsType::Millimeters, "Millimeters", 10.0f, 6},
        {ObjFileUnitsType::Centimeters, "Centimeters", 1.0f, 6},
        {ObjFileUnitsType::Inches, "Inches", 0.3937007784843445f, 6},
        {ObjFileUnitsType::Feet, "Feet", 0.03280840069055557f, 6},
        {ObjFileUnitsType::Meters, "Meters", 0.01f, 6},
        {ObjFileUnitsType::Kilometers, "Kilometers", 1e-5f, 8},
        {ObjFileUnitsType::Miles, "Miles", 6.213712367753033e-6f, 8},
        {ObjFileUnitsType(-3), "Centimeters", 1.0f, 6},
    };
    for (const auto& [unit, word, scale, decimals] : units) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(meshWriteObj(*torus, folder.file("unit.obj"), unit));
        const std::string text = body(folder.read("unit.obj"), word);
        const MeshVertex& first = torus->getVertices()[0];
        char line[128];
        // The precision is passed as an argument through "%.*f", so the line is built with the
        // decimals of the row: a first vertex in kilometres must show eight.
        std::snprintf(line, sizeof line, "v %.*f %.*f %.*f\n", decimals, first.x * scale, decimals, first.y * scale,
            decimals, first.z * scale);
        EXPECT_TRUE(text.starts_with(line)) << text.substr(0, 60);

        CompactMesh back;
        // Reads with the unit used for writing; any other would scale the positions by a different
        // factor.
        ASSERT_TRUE(meshReadObj(back, folder.file("unit.obj"), false, unit));
        ASSERT_EQ(back.getNumVertices(), torus->getNumVertices());
        const auto expected = torus->triangleIndices();
        const auto read = back.triangleIndices();
        EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin(), expected.end()));
        // Six decimals or more in the unit, then the factor back: the error is half a unit of the sixth at most.
        double worst = 0.0;
        for (int i = 0; i < back.getNumVertices(); ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(double(back.getVertices()[i][c]) - torus->getVertices()[i][c]));
        // The error is measured in centimetres, so it is first scaled into the file's unit, where
        // rounding to six decimals costs at most 5e-7. The second term allows 1.3e-4 cm for float
        // arithmetic whatever the unit; in metres the limit is 5e-7 + 1.3e-6 = 1.8e-6.
        EXPECT_LE(worst * scale, 5e-7 + 1e-6 * 130 * scale) << word;
    }
}

TEST(ObjWriter, KeepsEveryPositionOfSmallAndLargeMeshesInEveryUnit)
{
    // Six decimals are steps of 0.1 cm in kilometres: a part a few millimetres across needs more of them. Every
    // distinct position stays distinct and comes back within 1e-5 of the mesh's size, from an indexed and from a
    // half-edge mesh.
    const kpTest::MeshRef torus = kpTest::torus(48, 24);
    const auto source = torus->vertexCoordinates();
    // One range over x, y and z together, so a single scale applies to all three axes and the
    // shape is not stretched.
    float low = source[0];
    float high = source[0];
    for (const float c : source) {
        low = std::min(low, c);
        high = std::max(high, c);
    }
    ScratchFolder folder;
    // In centimetres. The small mesh is 2.5e-6 km across, under three steps of a sixth decimal, so
    // fixed six decimals would collapse its vertices; the large one spans a whole kilometre.
    for (const double size : {0.25, 1e5}) {
        // Scaled to `size` across its largest side, beside the origin.
        std::vector<float> positions;
        // The remainder of i by 3 is the axis: x is shifted by 0.5, y by 0.2 and z by -0.1 of the
        // size.
        for (std::size_t i = 0; i < source.size(); ++i)
            positions.push_back(float((source[i] - low) / (high - low) * size + size * (0.5 - 0.3 * double(i % 3))));
        const auto indices = torus->triangleIndices();
        const CompactMesh mesh(positions, std::vector<int>(indices.begin(), indices.end()));
        TopoMesh topo;
        // Handle v belongs to position v, so the triangle indices of the indexed mesh can be
        // reused and both meshes number their vertices alike.
        std::vector<TopoMeshVertex> handles;
        for (std::size_t i = 0; i < positions.size(); i += 3)
            handles.push_back(topo.allocVertex({positions[i], positions[i + 1], positions[i + 2]}));
        for (std::size_t i = 0; i < indices.size(); i += 3)
            topo.allocTriangle(handles[indices[i]], handles[indices[i + 1]], handles[indices[i + 2]]);

        const auto expectKept = [&](const std::vector<kpLinear::Point>& back) {
            // Guards the indexing below. A failed ASSERT leaves only this lambda, and the calling
            // loop goes on.
            ASSERT_EQ(back.size(), handles.size());
            double worst = 0.0;
            // Two vertices rounded to the same coordinates take one place in the set, so a size
            // below the vertex count reveals a collapse that the distance check could let through.
            std::set<std::array<double, 3>> distinct;
            for (std::size_t v = 0; v < back.size(); ++v) {
                const kpLinear::Point original(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
                worst = std::max(worst, (back[v] - original).length());
                distinct.insert({back[v].x, back[v].y, back[v].z});
            }
            // The limit grows with the mesh: 2.5e-6 cm for the small one, 1 cm for the large one.
            EXPECT_LE(worst, 1e-5 * size);
            EXPECT_EQ(distinct.size(), back.size());
        };
        // Steps through the enum by number, which covers each unit only as long as Miles has the
        // highest value and the values run from 0 without gaps.
        for (int unit = 0; unit <= int(ObjFileUnitsType::Miles); ++unit) {
            SCOPED_TRACE("size " + std::to_string(size) + " in unit " + std::to_string(unit));
            const auto units = ObjFileUnitsType(unit);
            ASSERT_TRUE(meshWriteObj(mesh, folder.file("indexed.obj"), units));
            CompactMesh indexed;
            ASSERT_TRUE(meshReadObj(indexed, folder.file("indexed.obj"), false, units));
            std::vector<kpLinear::Point> back;
            for (int v = 0; v < indexed.getNumVertices(); ++v)
                back.push_back(indexed.getVertices()[v].asPoint());
            expectKept(back);

            ASSERT_TRUE(meshWriteObj(topo, folder.file("half-edge.obj"), units));
            // Created anew for each unit, because a read adds to a half-edge mesh and old vertices
            // would upset the count.
            TopoMesh halfEdge;
            ASSERT_TRUE(meshReadObj(halfEdge, folder.file("half-edge.obj"), units));
            // The positions of the indexed mesh must go first, or the size check would see both
            // sets.
            back.clear();
            for (const TopoMeshVertex v : halfEdge.vertices())
                back.push_back(v.point());
            expectKept(back);
        }
    }
}

TEST(ObjWriter, WritesSubsetsAndTheirMaterialFile)
{
    ScratchFolder folder;
    const kpTest::MeshRef grid = kpTest::grid(2, 1);
    kp::list<kp::Reference<MeshSubset>> subsets;
    // Out of order on purpose, with triangle 1 in both subsets: faces must follow the subset's own
    // order, and a shared triangle is written once for each.
    const int first[] = {3, 1};
    const int second[] = {1};
    subsets.push_back(kp::Reference<MeshSubset>(new MeshSubset(0, nullptr, 2, first)));
    subsets.push_back(kp::Reference<MeshSubset>(new MeshSubset(0, nullptr, 1, second)));
    // One colour for two subsets: the faces still name mat1, but the material file expected below
    // defines mat0 alone.
    const kp::list<kpUtil::Color> colours = {{0.5f, 1.0f, 0.25f, 1.0f}};
    ASSERT_TRUE(meshWriteObj(*grid, subsets, colours, folder.file("part.obj"), cm));
    const std::string text = body(folder.read("part.obj"), "Centimeters");
    // The material file is named without its folder and comes before the first vertex.
    EXPECT_TRUE(text.starts_with("mtllib part.mtl\nv 0.000000 0.000000 0.000000\n"));
    const std::string faces = text.substr(text.find("usemtl"));
    EXPECT_EQ(faces, "usemtl mat0\nf 2  6  5 \nf 1  5  4 \nusemtl mat1\nf 1  5  4 \n");
    EXPECT_EQ(folder.read("part.mtl"),
        "newmtl mat0\nNs 100.0\nd 1.0\nillum 2\nKd 0.5 1 0.25\nKa 1.0 1.0 1.0\n"
        "Ks 1.0 1.0 1.0\nKe 0.0 0.0 0.0\n\n");

    // A list that cannot be written makes neither file.
    const int outOfRange[] = {4};
    // The grid has triangles 0 to 3, so 4 is the first index out of range.
    kp::list<kp::Reference<MeshSubset>> beyond = subsets;
    beyond.push_back(kp::Reference<MeshSubset>(new MeshSubset(0, nullptr, 1, outOfRange)));
    // Copied from the sound list, not from the one above, so each list has a single fault.
    kp::list<kp::Reference<MeshSubset>> null = subsets;
    null.push_back(kp::Reference<MeshSubset>());
    for (const auto& bad : {beyond, null}) {
        // The faulty entry comes last, behind two sound ones, so the writer has to check the whole
        // list before it creates a file.
        EXPECT_FALSE(meshWriteObj(*grid, bad, colours, folder.file("bad.obj"), cm));
        EXPECT_FALSE(std::filesystem::exists(folder.path("bad.obj")));
        EXPECT_FALSE(std::filesystem::exists(folder.path("bad.mtl")));
    }
}

TEST(ObjWriter, NamesOutsideASCIIWork)
{
    // A folder and a file named in three scripts, with a material file beside it.
    ScratchFolder folder;
    std::filesystem::create_directories(folder.dir().pathOf("Modèle 模型"));
    const std::string name = "Modèle 模型/Würfel Кубик.obj";
    const kpTest::MeshRef grid = kpTest::grid(2, 1);
    kp::list<kp::Reference<MeshSubset>> subsets;
    // All four triangles, so the file read back must match the whole grid.
    const int all[] = {0, 1, 2, 3};
    subsets.push_back(kp::Reference<MeshSubset>(new MeshSubset(0, nullptr, 4, all)));
    ASSERT_TRUE(meshWriteObj(*grid, subsets, {{1, 1, 1, 1}}, folder.file(name), cm));
    // The material file takes the name of the OBJ file with its ending changed, in the same
    // folder; it must be found under that name and hold text.
    EXPECT_FALSE(folder.read("Modèle 模型/Würfel Кубик.mtl").empty());
    CompactMesh back;
    ASSERT_TRUE(meshReadObj(back, folder.file(name), false, cm));
    EXPECT_EQ(back.getNumTriangles(), grid->getNumTriangles());
    EXPECT_EQ(back.getNumVertices(), grid->getNumVertices());
}

TEST(ObjWriter, WritesHalfEdgeMeshesNumberedOnFromEachOther)
{
    ScratchFolder folder;
    kp::list<kp::Reference<TopoMesh>> meshes;
    for (int m = 0; m < 2; ++m) {
        kp::Reference<TopoMesh> mesh(new TopoMesh());
        // The second mesh lies at z = 1 cm, which appears as 10 in the millimetre file and tells
        // the two apart.
        const TopoMeshVertex a = mesh->allocVertex({0, 0, double(m)});
        const TopoMeshVertex b = mesh->allocVertex({1, 0, double(m)});
        const TopoMeshVertex c = mesh->allocVertex({0, 1, double(m)});
        mesh->allocTriangle(a, b, c);
        meshes.push_back(mesh);
    }
    ASSERT_TRUE(meshWriteObj(meshes, folder.file("two.obj"), ObjFileUnitsType::Millimeters));
    const std::string text = folder.read("two.obj");
    // Nine characters is the length of the first mesh's face line with its line end. What follows
    // starts with a header again, since each mesh writes its own, and body checks that one.
    const std::string second = body(text.substr(text.find("f 1 2 3 \n") + 9), "Millimeters");
    // Vertex numbers count through the whole file, so the second triangle is 4 5 6 and not 1 2 3.
    EXPECT_EQ(second,
        "v 0.000000 0.000000 10.000000\nv 10.000000 0.000000 10.000000\n"
        "v 0.000000 10.000000 10.000000\nf 4 5 6 \n");

    // An empty list succeeds and leaves an empty file, without even a header.
    ASSERT_TRUE(meshWriteObj(kp::list<kp::Reference<TopoMesh>>(), folder.file("none.obj"), cm));
    EXPECT_EQ(folder.read("none.obj"), "");
}

TEST(ObjWriter, WritesThePolygonsOfAMeshWithoutTriangles)
{
    ScratchFolder folder;
    const kpTest::MeshRef quads = kpTest::torus(6, 4, kpTest::Cells::quads);
    ASSERT_TRUE(meshWriteObj(*quads, folder.file("quads.obj"), cm));
    CompactMesh back;
    ASSERT_TRUE(meshReadObj(back, folder.file("quads.obj"), false, cm));
    // Compares the polygons themselves, not just their number, so corner order must survive the
    // round trip as well.
    EXPECT_EQ(back.getPolys(), quads->getPolys());
}

TEST(ObjWriter, ReportsFilesThatCannotBeWritten)
{
    ScratchFolder folder;
    const kpTest::MeshRef grid = kpTest::grid(1, 1);
    // The writer is expected to fail when the folder is missing, not to create it.
    EXPECT_FALSE(meshWriteObj(*grid, folder.file("no/such/folder/x.obj"), cm));
    TopoMesh topo;
    EXPECT_FALSE(meshWriteObj(topo, folder.file("no/such/folder/x.obj"), cm));
    // A folder stands where the material file should go.
    std::filesystem::create_directory(folder.path("blocked.mtl"));
    // The material file is attempted even with no subsets in the list, and its failure must make
    // the whole call fail although the OBJ file could be written.
    EXPECT_FALSE(meshWriteObj(*grid, {}, {{1, 1, 1, 1}}, folder.file("blocked.obj"), cm));
    // On Linux this device opens normally and then refuses writes for lack of space, so the writer
    // must notice errors after opening, too. Other systems may not have it, hence the test for its
    // existence.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(meshWriteObj(*kpTest::torus(100, 50), kpOS::Filename("/dev/full"), cm));
    }
}
