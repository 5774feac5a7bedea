#include "IoTestFiles.h"
#include "TextureCharts.h"

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpMesh/Diagnostics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::ScratchFolder;

namespace {

constexpr auto cm = ObjFileUnitsType::Centimeters;

using Subsets = kp::list<kp::Reference<MeshSubset>>;
using TextureLists = kp::vector<kp::vector<kpLinear::Point2Flt>>;

// The lines printed on the debug channel while it lives.
class DebugLines {
public:
    DebugLines()
    {
        debugChannel().setSink([this](const char* text) { text_ += text; });
    }
    ~DebugLines() { debugChannel().setSink({}); }
    bool printed(const std::string& line) const { return text_.find(line) != std::string::npos; }

private:
    std::string text_;
};

struct Read {
    CompactMesh mesh;
    Subsets subsets;
    TextureLists textures;
    kp::vector<kpString::IString> names;
    kpOS::Filename materialFile;
};

bool readFile(const kpOS::Filename& file, Read& read)
{
    return meshReadObj(read.mesh, read.subsets, read.textures, read.names, read.materialFile, file, cm);
}

bool readText(const std::string& text, Read& read)
{
    return meshReadObj(read.mesh, read.subsets, read.textures, text.data(), std::uint32_t(text.size()), cm);
}

std::vector<int> listOf(const Array<int>& a)
{
    return {a.begin(), a.end()};
}

// A band of `slices` cells around the z axis, one row high, with u running from 0 to 1 once around: the vertices
// of the seam have two texture coordinates. The cells are quads or pairs of triangles; the faces of cell j go under
// the material named by `material(j)` (none when empty).
struct Band {
    std::string text;
    // The texture coordinate of corner j of each triangle, in the order the reader makes them.
    std::vector<std::array<kpLinear::Point2Flt, 3>> corners;

    Band(int slices, bool quads, const std::function<std::string(int)>& material = {})
    {
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < slices; ++j) {
                const double angle = 2 * 3.141592653589793 * j / slices;
                text += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " " +
                    std::to_string(k) + "\n";
            }
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j <= slices; ++j)
                text += "vt " + std::to_string(double(j) / slices) + " " + std::to_string(k) + "\n";
        const auto vertex = [&](int j, int k) { return std::to_string(k * slices + j % slices + 1); };
        const auto coord = [&](int j, int k) { return std::to_string(k * (slices + 1) + j + 1); };
        const auto uv = [&](int j, int k) { return kpLinear::Point2Flt(float(double(j) / slices), float(k)); };
        const auto corner = [&](int j, int k) { return " " + vertex(j, k) + "/" + coord(j, k); };
        std::vector<std::array<kpLinear::Point2Flt, 3>> quadHalves;
        for (int j = 0; j < slices; ++j) {
            if (material)
                text += "usemtl " + material(j) + "\n";
            if (quads) {
                text += "f" + corner(j, 0) + corner(j + 1, 0) + corner(j + 1, 1) + corner(j, 1) + "\n";
                quadHalves.push_back({uv(j, 0), uv(j + 1, 0), uv(j + 1, 1)});
                quadHalves.push_back({uv(j, 0), uv(j + 1, 1), uv(j, 1)});
            } else {
                text += "f" + corner(j, 0) + corner(j + 1, 0) + corner(j + 1, 1) + "\n";
                text += "f" + corner(j, 0) + corner(j + 1, 1) + corner(j, 1) + "\n";
                corners.push_back({uv(j, 0), uv(j + 1, 0), uv(j + 1, 1)});
                corners.push_back({uv(j, 0), uv(j + 1, 1), uv(j, 1)});
            }
        }
        corners.insert(corners.end(), quadHalves.begin(), quadHalves.end());
    }

    kpTest::CornerTexture expected() const
    {
        return [this](int t, int j) { return corners[t][j]; };
    }
};

} // namespace

TEST(ObjSubsetReader, CutsABandAtItsSeamAndKeepsEveryCornersTexture)
{
    for (const bool quads : {false, true}) {
        SCOPED_TRACE(quads ? "quads" : "triangles");
        const Band band(8, quads);
        Read read;
        ASSERT_TRUE(readText(band.text, read));
        EXPECT_EQ(read.mesh.getNumVertices(), 16);
        EXPECT_EQ(read.mesh.getNumTriangles(), 16);
        EXPECT_EQ(read.mesh.getUVs(), nullptr);
        EXPECT_EQ(kpTest::checkMesh(read.mesh), "");
        // The band is one chart holding both sides of the seam. The fan around the lower vertex of the seam's
        // first side is cut off; the upper one's only triangle went with it, and the rest is one subset more.
        EXPECT_EQ(read.subsets.size(), 2);
        kpTest::expectCornersKeepTheirTextures(read.mesh, read.subsets, read.textures, band.expected());
    }
}

TEST(ObjSubsetReader, GivesOneChartPerPieceWhenNoVertexHasTwoTextures)
{
    // Two separate triangles whose corners use the texture coordinate of their vertex's number.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\n"
                             "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.5 0\nvt 0.6 0\nvt 0.5 1\n"
                             "f 4/4 5/5 6/6\nf 1/1 2/2 3/3\n";
    Read read;
    read.mesh = *kpTest::fullyLoaded();
    read.textures.resize(5);
    kpTest::NoticeLog notices(read.mesh);
    ASSERT_TRUE(readText(text, read));
    // The mesh holds the file's elements alone, and its listeners were told.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(read.mesh.getNumAttributes(), 1);
    EXPECT_EQ(read.mesh.getNumPolys() + read.mesh.getNumLines() + read.mesh.getNumTriStrips(), 0);
    EXPECT_EQ(kpTest::checkMesh(read.mesh), "");
    ASSERT_EQ(read.subsets.size(), 2);
    EXPECT_EQ(listOf(read.subsets.front()->vertices()), (std::vector<int> {3, 4, 5}));
    EXPECT_EQ(listOf(read.subsets.front()->triangles()), (std::vector<int> {0}));
    EXPECT_EQ(listOf(read.subsets.back()->vertices()), (std::vector<int> {0, 1, 2}));
    ASSERT_EQ(read.textures.size(), 2);
    EXPECT_EQ(read.textures[0], (kp::vector<kpLinear::Point2Flt> {{0.5f, 0.0f}, {0.6f, 0.0f}, {0.5f, 1.0f}}));
    EXPECT_EQ(read.textures[1], (kp::vector<kpLinear::Point2Flt> {{0, 0}, {1, 0}, {0, 1}}));

    // Without texture indices on the corners the charts have no texture list.
    ASSERT_TRUE(readText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1 2 3", read));
    ASSERT_EQ(read.subsets.size(), 1);
    ASSERT_EQ(read.textures.size(), 1);
    EXPECT_TRUE(read.textures[0].empty());
}

TEST(ObjSubsetReader, NamesEachChartByTheMaterialOfItsFirstTriangle)
{
    ScratchFolder folder;
    // A triangle before any material, then a band whose cells 0-1 are under "a", cell 2 under a "usemtl" without a
    // name, and cell 3 under "b": faces wait for the next named material.
    std::string text = "mtllib \"my materials.mtl\"\r\nv 5 5 0\nv 6 5 0\nv 5 6 0\nvt 0 0\nf 1/1 2/1 3/1\n";
    const Band band(4, true, [](int j) { return j < 2 ? "a" : j == 2 ? "" : "b"; });
    // The band's vertex and texture numbers follow the triangle's.
    std::string shifted;
    for (std::size_t start = 0; start < band.text.size();) {
        const std::size_t end = band.text.find('\n', start);
        std::string line = band.text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("f ")) {
            std::string face = "f";
            for (std::size_t p = 2; p < line.size();) {
                const std::size_t q = std::min(line.find(' ', p), line.size());
                const std::string corner = line.substr(p, q - p);
                const std::size_t slash = corner.find('/');
                face += " " + std::to_string(std::stoi(corner.substr(0, slash)) + 3) + "/" +
                    std::to_string(std::stoi(corner.substr(slash + 1)) + 1);
                p = q + 1;
            }
            line = face;
        }
        shifted += line + "\n";
    }
    text += shifted;
    Read read;
    ASSERT_TRUE(readFile(folder.write("named.obj", text), read));
    EXPECT_EQ(read.materialFile, kpOS::Filename(kpOS::Filename(folder.path("").c_str()).dirname(), "my materials.mtl"));
    ASSERT_EQ(read.names.size(), int(read.subsets.size()));
    // Triangle 0 is the lone triangle, 1-4 the halves of the cells under "a", 5-8 those under "b".
    int k = 0;
    for (const auto& subset : read.subsets) {
        const int first = subset->numTriangles() > 0 ? subset->triangles()[0] : -1;
        const kpString::IString expected = first < 0 ? "" : first <= 4 ? "a" : "b";
        EXPECT_EQ(read.names[k++], expected) << "first triangle " << first;
    }
}

TEST(ObjSubsetReader, DropsTextureCoordinatesThatWouldSplitTooManyVertices)
{
    // Each vertex is in six triangles; its first corner keeps the vertex's own texture coordinate and later corners
    // take new ones until `copies` vertices would be split off.
    const auto text = [](int vertices, int copies) {
        std::string obj;
        for (int i = 0; i < vertices; ++i)
            obj += "v " + std::to_string(i) + " " + std::to_string(i * i % 7) + " 0\n";
        for (int i = 0; i < vertices + copies; ++i)
            obj += "vt " + std::to_string(i) + " 0\n";
        std::vector<int> seen(vertices, 0);
        int made = 0;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < vertices; ++i) {
                const int step = round == 0 ? 1 : 3;
                obj += "f";
                for (const int v : {i, (i + step) % vertices, (i + step + (round == 0 ? 1 : 4)) % vertices}) {
                    const int t = seen[v]++ == 0 || made == copies ? v : vertices + made++;
                    obj += " " + std::to_string(v + 1) + "/" + std::to_string(t + 1);
                }
                obj += "\n";
            }
        return obj;
    };
    const struct {
        int vertices, copies;
        bool kept;
    } cases[] = {{50, 100, true}, {200, 101, true}, {50, 101, false}, {200, 201, false}};
    for (const auto& [vertices, copies, kept] : cases) {
        SCOPED_TRACE(std::to_string(copies) + " copies of " + std::to_string(vertices));
        DebugLines lines;
        Read read;
        read.subsets.push_back(kp::Reference<MeshSubset>(new MeshSubset()));
        ASSERT_TRUE(readText(text(vertices, copies), read));
        EXPECT_EQ(lines.printed("Texture coords deleted!\n"), !kept);
        EXPECT_EQ(read.mesh.getNumVertices(), vertices);
        EXPECT_EQ(read.mesh.getNumTriangles(), 2 * vertices);
        // Dropped, the outputs stay as they were.
        EXPECT_EQ(read.subsets.size() == 1 && read.subsets.front()->numTriangles() == 0, !kept);
    }
}

TEST(ObjSubsetReader, WithoutTextureCoordinatesMergesVerticesAndDropsDegenerateTriangles)
{
    // Vertex 5 lies on vertex 1: merged, the triangle (1, 2, 5) becomes degenerate. The doubled triangle stays.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 0 0\nf 1 2 3\nf 1 2 3\nf 2 4 3\nf 1 2 5\n";
    DebugLines lines;
    Read read;
    read.subsets.push_back(kp::Reference<MeshSubset>(new MeshSubset()));
    ASSERT_TRUE(readText(text, read));
    EXPECT_TRUE(lines.printed("no texture coords found!  Doing the simple thing.\n"));
    EXPECT_EQ(read.mesh.getNumVertices(), 4);
    EXPECT_EQ(read.mesh.getNumTriangles(), 3);
    EXPECT_EQ(kpTest::checkMesh(read.mesh), "");
    EXPECT_EQ(read.subsets.size(), 1);
}

TEST(ObjSubsetReader, RefusesWhatItCannotRead)
{
    ScratchFolder folder;
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"a pentagon", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nf 1 2 3 4 5\n",
            "Error: Non-triangular face found - not handled!\n"},
        {"no face", "v 0 0 0\nv 1 0 0\n", "Error: 2 vertex, 0 face descriptions found.. is Obj file valid?\n"},
        {"nothing", "", "Error: 0 vertex, 0 face descriptions found"},
    };
    for (const auto& [name, text, message] : cases) {
        SCOPED_TRACE(name);
        DebugLines lines;
        Read read;
        read.mesh = CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<int> {0, 1, 2});
        read.textures.resize(2);
        read.names.resize(3);
        EXPECT_FALSE(readFile(folder.write("bad.obj", text), read));
        EXPECT_TRUE(lines.printed(message));
        EXPECT_EQ(read.mesh.getNumTriangles(), 1);
        EXPECT_EQ(read.textures.size(), 2);
        EXPECT_EQ(read.names.size(), 3);
    }
    Read read;
    EXPECT_FALSE(readFile(folder.file("missing.obj"), read));
    EXPECT_FALSE(meshReadObj(read.mesh, read.subsets, read.textures, nullptr, 10, cm));
    EXPECT_FALSE(meshReadObj(read.mesh, read.subsets, read.textures, "v 0 0 0", 0, cm));
}
