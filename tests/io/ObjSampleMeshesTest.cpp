/*
 * Real meshes from a local folder are read through the library and compared with a table of known
 * counts, areas and volumes, then written in other units and read back. A last test parses one
 * quad mesh by hand to check the texture coordinate at each corner of the triangles the library
 * makes from it. Each test skips itself when the file it looks for first is absent, so a pass on a
 * machine without the samples says nothing about the reader.
 */
#include "IoTestFiles.h"
#include "TextureCharts.h"

#include <MeshCheck.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The sample meshes of the development machines, with figures measured independently of the library. Skipped
// where the folder is missing.

using namespace kpGeom;

namespace {

const std::filesystem::path samples = "/work/shared/meshes";
constexpr auto cm = ObjFileUnitsType::Centimeters;

// One row of the table. A volume left at NaN means that the table gives none, and the volume check
// is then skipped.
struct Facts {
    std::string file;
    int vertices = 0;
    int faces = 0;
    int triangles = 0;
    double area = 0.0;
    double volume = NAN;
};

std::vector<Facts> readFacts()
{
    std::vector<Facts> facts;
    std::ifstream in(samples / "facts.tsv");
    std::string line;
    // Reads past the heading row, which holds no figures.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        // Cells up to index 12 are used below, so shorter rows, blank lines among them, are passed
        // over.
        if (fields.size() < 13)
            continue;
        Facts f;
        f.file = fields[0];
        f.vertices = std::stoi(fields[1]);
        f.faces = std::stoi(fields[2]);
        f.triangles = std::stoi(fields[3]);
        f.area = std::stod(fields[11]);
        if (!fields[12].empty())
            f.volume = std::stod(fields[12]);
        facts.push_back(f);
    }
    return facts;
}

// The mesh's triangles, or its polygons fanned from their first corner.
CompactMesh triangulated(const CompactMesh& mesh)
{
    if (mesh.getNumPolys() == 0)
        return mesh;
    std::vector<int> corners;
    // A polygon of n corners gives n - 2 triangles: the quad (a, b, c, d) becomes (a, b, c) and
    // (a, c, d). Writing the bound as i + 1 < size avoids subtracting from an unsigned size.
    for (const auto polygon : mesh.getPolys())
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
            corners.insert(corners.end(), {polygon[0], polygon[i], polygon[i + 1]});
    const auto positions = mesh.vertexCoordinates();
    return CompactMesh(positions, corners);
}

void expectFacts(const CompactMesh& mesh, const Facts& facts)
{
    EXPECT_EQ(mesh.getNumVertices(), facts.vertices);
    // Faces may be held as triangles or as polygons, so the two counts are added to match the
    // table.
    EXPECT_EQ(mesh.getNumTriangles() + mesh.getNumPolys(), facts.faces);
    const CompactMesh triangles = triangulated(mesh);
    EXPECT_EQ(triangles.getNumTriangles(), facts.triangles);
    // The tolerance is relative, so large and small meshes are held to the same precision: an area
    // of 200 may be off by 2e-4.
    EXPECT_NEAR(kpTest::area(triangles), facts.area, 1e-6 * facts.area);
    if (!std::isnan(facts.volume)) {
        // The volume is signed, hence the absolute value in the tolerance; a negative bound could
        // never be met.
        EXPECT_NEAR(kpTest::signedVolume(triangles), facts.volume, 1e-5 * std::abs(facts.volume));
    }
}

} // namespace

TEST(ObjSampleMeshes, ReadWithTheFiguresOfTheFacts)
{
    if (!std::filesystem::exists(samples / "facts.tsv"))
        GTEST_SKIP() << "no sample meshes on this machine";
    for (const Facts& facts : readFacts()) {
        SCOPED_TRACE(facts.file);
        const kpOS::Filename file((samples / facts.file).string().c_str());
        CompactMesh mesh;
        ASSERT_TRUE(meshReadObj(mesh, file, false, cm));
        expectFacts(mesh, facts);
        std::printf("%-32s %6d vertices %6d faces %6d triangles, area %.10g, volume %.10g\n", facts.file.c_str(),
            mesh.getNumVertices(), mesh.getNumTriangles() + mesh.getNumPolys(), triangulated(mesh).getNumTriangles(),
            kpTest::area(triangulated(mesh)), kpTest::signedVolume(triangulated(mesh)));

        // The same file through the overload for TopoMesh, whose face count is compared directly,
        // without adding triangles and polygons.
        TopoMesh topo;
        ASSERT_TRUE(meshReadObj(topo, file, cm));
        EXPECT_EQ(topo.numVertices(), facts.vertices);
        EXPECT_EQ(topo.numFaces(), facts.faces);
    }
}

TEST(ObjSampleMeshes, WrittenAndReadBackKeepTheirFigures)
{
    if (!std::filesystem::exists(samples / "facts.tsv"))
        GTEST_SKIP() << "no sample meshes on this machine";
    kpTest::ScratchFolder folder;
    for (const Facts& facts : readFacts()) {
        SCOPED_TRACE(facts.file);
        CompactMesh mesh;
        ASSERT_TRUE(meshReadObj(mesh, kpOS::Filename((samples / facts.file).string().c_str()), false, cm));
        // Writing and reading use the same unit, so the scale cancels and only rounding is left.
        // Each pass overwrites back.obj.
        for (const auto units : {ObjFileUnitsType::Millimeters, ObjFileUnitsType::Meters}) {
            ASSERT_TRUE(meshWriteObj(mesh, folder.file("back.obj"), units));
            CompactMesh back;
            ASSERT_TRUE(meshReadObj(back, folder.file("back.obj"), false, units));
            // Has to stop the test on a mismatch, since the loop below indexes both meshes with
            // one count.
            ASSERT_EQ(back.getNumVertices(), mesh.getNumVertices());
            EXPECT_EQ(back.triangleIndices().size(), mesh.triangleIndices().size());
            EXPECT_EQ(back.getPolys(), mesh.getPolys());
            // Six decimals of the unit, then the float rounding of coordinates up to a thousand centimetres.
            const double step = units == ObjFileUnitsType::Meters ? 100 * 5e-7 : 0.1 * 5e-7;
            double worst = 0.0;
            for (int i = 0; i < mesh.getNumVertices(); ++i)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(double(back.getVertices()[i][c]) - mesh.getVertices()[i][c]));
            // In centimetres: for metres the bound is 5e-5 + 1e-3 = 1.05e-3, while for millimetres
            // the float part of 1e-3 makes up nearly all of it.
            EXPECT_LE(worst, step + 1e-6 * 1000);
        }
    }
}

TEST(ObjSampleMeshes, EveryCornerOfTheQuadSpotKeepsItsTextureCoordinate)
{
    const std::filesystem::path path = samples / "spot_quadrangulated.obj";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample meshes on this machine";
    // The file's own corners, read here without the library: all faces are quads of v/t corners.
    std::vector<kpLinear::Point2Flt> coords;
    std::vector<std::array<int, 4>> quads;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // The whole keyword is compared, so v and vn lines are not taken for vt.
        if (keyword == "vt") {
            float u = 0, v = 0;
            words >> u >> v;
            coords.push_back({u, v});
        } else if (keyword == "f") {
            std::array<int, 4> quad {};
            for (int& t : quad) {
                std::string corner;
                words >> corner;
                // Takes the number after the first slash and makes it count from 0: 12/34 gives
                // 34, stored as 33.
                t = std::stoi(corner.substr(corner.find('/') + 1)) - 1;
            }
            quads.push_back(quad);
        }
    }
    // Confirms that the hand parser found all the quads before they are used as the reference; two
    // triangles for each give the 5856 expected below.
    ASSERT_EQ(quads.size(), 2928u);

    kp::list<kp::Reference<MeshSubset>> subsets;
    kp::vector<kp::vector<kpLinear::Point2Flt>> textures;
    kp::vector<kpString::IString> names;
    kpOS::Filename materialFile;
    CompactMesh mesh;
    ASSERT_TRUE(meshReadObj(mesh, subsets, textures, names, materialFile, kpOS::Filename(path.string().c_str()), cm));
    EXPECT_EQ(mesh.getNumVertices(), 2930);
    ASSERT_EQ(mesh.getNumTriangles(), 5856);
    // Quad q gives the triangles 2q (a, b, c) and 2q + 1 (a, c, d).
    const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // Gives the coordinate expected at corner j of triangle t. For t = 7 and j = 1 the quad is 7 /
    // 2 = 3 and the half is 1, whose entry 1 is 2, so the quad's third corner is looked up. This
    // relies on the reader keeping the quads in file order.
    kpTest::expectCornersKeepTheirTextures(
        mesh, subsets, textures, [&](int t, int j) { return coords[quads[t / 2][halves[t % 2][j]]]; });
    std::printf("spot: %d subsets\n", int(subsets.size()));
}
