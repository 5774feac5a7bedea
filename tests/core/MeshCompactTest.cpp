#include "DebugLines.h"
#include "NoticeLog.h"

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <PoolSize.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpMesh/MeshRenumber.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

MeshRef meshOf(const std::vector<float>& positions, const std::vector<int>& corners)
{
    return MeshRef(new CompactMesh(positions, corners));
}

// The mesh as a reader of face corners writes it: one vertex per corner of every triangle.
MeshRef separateCorners(const CompactMesh& mesh)
{
    std::vector<float> positions;
    std::vector<int> corners;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (const int v : mesh.getTriangles()[t].v) {
            const MeshVertex& p = mesh.getVertices()[v];
            positions.insert(positions.end(), {p.x, p.y, p.z});
            corners.push_back(static_cast<int>(corners.size()));
        }
    return meshOf(positions, corners);
}

std::vector<MeshVertex> cornerPositions(const CompactMesh& mesh)
{
    std::vector<MeshVertex> corners;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (const int v : mesh.getTriangles()[t].v)
            corners.push_back(mesh.getVertices()[v]);
    return corners;
}

std::vector<MeshVertex> positionsOf(const CompactMesh& mesh)
{
    return {mesh.getVertices(), mesh.getVertices() + mesh.getNumVertices()};
}

std::vector<MeshTriangle> trianglesOf(const CompactMesh& mesh)
{
    return {mesh.getTriangles(), mesh.getTriangles() + mesh.getNumTriangles()};
}

// Positions as the sort must order them: x, y, z, -0 equal to 0, NaN after every number.
bool positionLess(const MeshVertex& a, const MeshVertex& b)
{
    const auto key = [](float f) { return std::make_tuple(std::isnan(f), std::isnan(f) ? 0.0f : f); };
    return std::make_tuple(key(a.x), key(a.y), key(a.z)) < std::make_tuple(key(b.x), key(b.y), key(b.z));
}

bool hasNaN(const MeshVertex& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

bool isIdentity(const Remap& remap, int n)
{
    if (remap.domain() != n || remap.range() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (remap(i) != i)
            return false;
    return true;
}

// Accepts positions within `tolerance` on every axis.
class ToleranceChecker : public IMeshVertexEqualityChecker {
public:
    explicit ToleranceChecker(float tolerance) : tolerance_(tolerance) { }
    bool equal(const float* a, const float* b) override
    {
        return std::abs(a[0] - b[0]) <= tolerance_ && std::abs(a[1] - b[1]) <= tolerance_ &&
            std::abs(a[2] - b[2]) <= tolerance_;
    }

private:
    float tolerance_;
};

// Compares as the built-in comparison does, but as a checker of its own, which is asked about the positions of
// a sort of all vertices.
class ExactChecker : public IMeshVertexEqualityChecker {
public:
    bool equal(const float* a, const float* b) override { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
};

} // namespace

TEST(MeshCompact, MergesSharedCornersKeepingTriangles)
{
    // (0, 1, 2) and (3, 4, 5), vertex 3 on vertex 2 and 4 on 1: a quad of two triangles.
    MeshRef mesh = meshOf({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 2, 1, 0}, {0, 1, 2, 3, 4, 5});
    const std::vector<MeshVertex> before = cornerPositions(*mesh);
    kpTest::NoticeLog notices(*mesh);
    kpTest::DebugLines debug;
    kpUtil::Progress progress;
    Remap remap;
    meshCompact(*mesh, progress, remap);

    EXPECT_EQ(mesh->getNumVertices(), 4);
    EXPECT_EQ(cornerPositions(*mesh), before) << "every corner where it was, in the same order";
    EXPECT_EQ(remap(3), remap(2));
    EXPECT_EQ(remap(4), remap(1));
    EXPECT_EQ(remap.domain(), 6);
    EXPECT_EQ(remap.range(), 4);
    EXPECT_TRUE(std::is_sorted(mesh->getVertices(), mesh->getVertices() + 4, positionLess));
    EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);

    ASSERT_EQ(notices.meshNotices.size(), 1u);
    const MeshModification& notice = notices.meshNotices[0];
    EXPECT_EQ(notice.getType(), MeshModification::structureChanged);
    ASSERT_TRUE(notice.getRemap() && notice.getRemap()->vertexMap());
    EXPECT_EQ(*notice.getRemap()->vertexMap(), remap);
    EXPECT_EQ(notice.getRemap()->triangleMap(), nullptr);
    EXPECT_TRUE(notice.isValid(MeshModification::MeshArray::triangleNormals));

    const std::vector<std::string> phases {"meshCompact: 6 vertices, 2 triangles\n",
        "  sorted vertices: ", "  initialized remap: ", "  remapped vertices: ", "  remapped triangles: "};
    ASSERT_EQ(debug.lines.size(), phases.size());
    for (std::size_t i = 0; i < phases.size(); ++i)
        EXPECT_TRUE(debug.startsWith(i, phases[i])) << debug.lines[i];
}

TEST(MeshCompact, LeavesAMeshWithoutDuplicatesAlone)
{
    for (const auto& [name, mesh] : {kpTest::named("no vertex", MeshRef(new CompactMesh())),
             kpTest::named("torus", kpTest::torus(12, 8)), kpTest::named("fully loaded", kpTest::fullyLoaded())}) {
        SCOPED_TRACE(name);
        const CompactMesh before = *mesh;
        kpTest::NoticeLog notices(*mesh);
        kpUtil::Progress progress;
        Remap remap(3, 7);
        meshCompact(*mesh, progress, remap);
        EXPECT_TRUE(isIdentity(remap, before.getNumVertices()));
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(positionsOf(*mesh), positionsOf(before));
        EXPECT_EQ(trianglesOf(*mesh), trianglesOf(before));
        if (before.getAttributes(kpTest::vertexIdName)) {
            EXPECT_EQ(kpTest::checkFollowsVertices(*mesh, before), "");
        }
    }
}

TEST(MeshCompact, GivenNormalsAndTheirUVsAreKeys)
{
    // Four vertices on one point: 0 and 1 differ in normal, 2 and 3 share a normal but differ in UV.
    const std::vector<float> normals {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0};
    const std::vector<float> uvs {0, 0, 0, 0, 0.25f, 0, 0.5f, 0};
    struct Case {
        const char* name;
        bool withNormals;
        bool computed;
        bool withUVs;
        int expectedVertices;
    };
    for (const Case& c : {Case {"no normals: the UVs play no part", false, false, true, 1},
             Case {"computed normals play no part", true, true, true, 1},
             Case {"given normals without UVs", true, false, false, 3},
             Case {"given normals with UVs", true, false, true, 4}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> positions(12, 1.5f);
        CompactMesh mesh(
            4, positions.data(), c.withNormals ? normals.data() : nullptr, c.withUVs ? uvs.data() : nullptr);
        mesh.setNormalsComputed(c.computed);
        kpUtil::Progress progress;
        Remap remap;
        meshCompact(mesh, progress, remap);
        EXPECT_EQ(mesh.getNumVertices(), c.expectedVertices);
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        if (c.expectedVertices == 1 && c.withUVs) {
            EXPECT_EQ(mesh.getUVs()[0], (MeshUV {0.5f, 0})) << "the merged vertex keeps the highest old vertex's UV";
        }
    }
}

TEST(MeshCompact, TheCheckerSeesTheFirstVertexOfARun)
{
    // Each vertex lies within the tolerance of the one before it, the third not within it of the first.
    const std::vector<float> positions {0, 0, 0, 0.6f, 0, 0, 1.2f, 0, 0};
    CompactMesh mesh(3, positions.data());
    ToleranceChecker checker(1.0f);
    kpUtil::Progress progress;
    Remap remap;
    meshCompact(mesh, progress, remap, checker);
    ASSERT_EQ(mesh.getNumVertices(), 2);
    EXPECT_EQ(remap(0), 0);
    EXPECT_EQ(remap(1), 0);
    EXPECT_EQ(remap(2), 1);
    EXPECT_EQ(mesh.getVertices()[0].x, 0.6f) << "the highest old vertex of the run gives the position";
}

TEST(MeshCompact, ExactComparisonAgreesWithAnExactChecker)
{
    // The built-in comparison decides from the sort keys; a checker of its own that compares the same way is
    // asked about the positions. Values drawn from 0, -0, 1 and NaN make many runs, with NaN and both signs of
    // zero in every key.
    const float values[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
    constexpr int n = 600;
    std::vector<float> positions, normals, uvs;
    unsigned state = 12345;
    // Mostly numbers, so that runs form; NaN one time in 32. Normals and UVs are zeros of either sign or NaN.
    const auto draw = [&](int numbers) {
        state = state * 1103515245u + 12345u;
        const unsigned r = (state >> 16) % 32;
        return values[r == 31 ? 3 : r % numbers];
    };
    for (int i = 0; i < 3 * n; ++i) {
        positions.push_back(draw(3));
        normals.push_back(draw(2));
    }
    for (int i = 0; i < 2 * n; ++i)
        uvs.push_back(draw(2));
    for (const bool withNormals : {false, true})
        for (const bool withUVs : {false, true}) {
            SCOPED_TRACE(std::string(withNormals ? "normals" : "no normals") + (withUVs ? ", UVs" : ", no UVs"));
            CompactMesh exact(
                n, positions.data(), withNormals ? normals.data() : nullptr, withUVs ? uvs.data() : nullptr);
            exact.setNormalsComputed(false);
            CompactMesh checked = exact;
            kpUtil::Progress progress;
            Remap byKeys, byChecker;
            meshCompact(exact, progress, byKeys);
            ExactChecker checker;
            meshCompact(checked, progress, byChecker, checker);
            EXPECT_LT(byKeys.range(), n / 2) << "the draw makes runs";
            ASSERT_EQ(byKeys.range(), byChecker.range());
            for (int v = 0; v < n; ++v)
                ASSERT_EQ(byKeys(v), byChecker(v)) << "vertex " << v;
        }
}

TEST(MeshCompact, ExactComparisonAgreesWithAnExactCheckerOnLargeMeshes)
{
    // Enough vertices to be shared among threads: the corners of a torus in shuffled order, so that equal ones
    // lie in different threads' parts, with NaN and -0 coordinates scattered, and a stretch of distinct points
    // that outgrows the room expected for a part's distinct vertices. Given normals split some corners apart.
    const MeshRef corners = separateCorners(*kpTest::torus(200, 100));
    std::vector<MeshVertex> points = cornerPositions(*corners);
    for (int i = 0; i < 40000; ++i)
        points.push_back({float(i), 0.5f, 7.0f});
    std::mt19937 random(2024);
    for (std::size_t i = points.size() - 1; i > 0; --i)
        std::swap(points[i], points[std::uniform_int_distribution<std::size_t>(0, i)(random)]);
    for (std::size_t i = 0; i < points.size(); i += 101)
        points[i][i % 3] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < points.size(); i += 7)
        if (points[i].z == 0)
            points[i].z = -0.0f;
    const int n = static_cast<int>(points.size());
    std::vector<float> normals, uvs;
    for (int i = 0; i < n; ++i) {
        normals.insert(normals.end(), {0, 0, i % 5 == 0 ? -1.0f : 1.0f});
        uvs.insert(uvs.end(), {0, i % 3 == 0 ? 1.0f : 0.0f});
    }

    enum class Keys { positions, positionsAndNormals, normalsAndUVs };
    for (const Keys keys : {Keys::positions, Keys::positionsAndNormals, Keys::normalsAndUVs}) {
        SCOPED_TRACE(static_cast<int>(keys));
        CompactMesh source(n, &points[0].x, keys != Keys::positions ? normals.data() : nullptr,
            keys == Keys::normalsAndUVs ? uvs.data() : nullptr);
        source.setNormalsComputed(false);
        CompactMesh checked = source;
        kpUtil::Progress progress;
        Remap byChecker;
        ExactChecker checker;
        meshCompact(checked, progress, byChecker, checker);
        EXPECT_LT(byChecker.range(), 3 * n / 4) << "the corners merge";
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            const kpTest::PoolSize poolSize(threads);
            CompactMesh mesh = source;
            Remap byKeys;
            meshCompact(mesh, progress, byKeys);
            ASSERT_EQ(byKeys.range(), byChecker.range());
            for (int v = 0; v < n; ++v)
                ASSERT_EQ(byKeys(v), byChecker(v)) << "vertex " << v;
        }
    }
}

TEST(MeshCompact, ATriangleWhoseCornersMergeStays)
{
    MeshRef mesh = meshOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 3, 4});
    kpUtil::Progress progress;
    meshCompact(*mesh, progress);
    ASSERT_EQ(mesh->getNumTriangles(), 2);
    const MeshTriangle& degenerate = mesh->getTriangles()[0];
    EXPECT_EQ(degenerate[0], degenerate[1]);
    EXPECT_EQ(degenerate[1], degenerate[2]);
    EXPECT_EQ(mesh->getNumVertices(), 3);
}

TEST(MeshCompact, NaNSortsLastAndMergesWithNothing)
{
    // A welded grid cut into corners, with a scattering of NaN coordinates and both signs of zero: an
    // inconsistent sort would leave equal vertices apart or the vertices out of order.
    MeshRef mesh = separateCorners(*kpTest::grid(20, 20));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MeshVertex* vertices = mesh->getVertices();
    for (int v = 0; v < mesh->getNumVertices(); v += 7)
        vertices[v][v % 3] = nan;
    for (int v = 1; v < mesh->getNumVertices(); v += 11)
        if (vertices[v].z == 0)
            vertices[v].z = -0.0f;
    const std::vector<MeshVertex> corners = cornerPositions(*mesh);

    std::set<std::tuple<float, float, float>> distinct;
    int withNaN = 0;
    for (const MeshVertex& v : corners) {
        if (hasNaN(v))
            ++withNaN;
        else
            distinct.insert({v.x, v.y, v.z + 0.0f});
    }

    kpUtil::Progress progress;
    meshCompact(*mesh, progress);
    EXPECT_EQ(mesh->getNumVertices(), static_cast<int>(distinct.size()) + withNaN);
    EXPECT_TRUE(std::is_sorted(mesh->getVertices(), mesh->getVertices() + mesh->getNumVertices(), positionLess));
    const std::vector<MeshVertex> after = cornerPositions(*mesh);
    for (std::size_t k = 0; k < corners.size(); ++k) {
        if (hasNaN(corners[k])) {
            EXPECT_TRUE(hasNaN(after[k]));
            continue;
        }
        EXPECT_EQ(after[k], corners[k]) << "corner " << k;
    }
}

TEST(MeshCompact, EveryArrayFollowsItsVertex)
{
    // The top row of cells of the fully loaded grid, cut loose: each of its triangles gets copies of its corners,
    // and every line moves to copies of its ends. Compaction must join them back, carrying every channel, the
    // selections, lines, line strips, strips, fans and polygons with their vertices.
    enum class Normals { given, computed, none };
    for (const Normals normals : {Normals::given, Normals::computed, Normals::none}) {
        SCOPED_TRACE(static_cast<int>(normals));
        const MeshRef original = kpTest::fullyLoaded();
        if (normals == Normals::computed)
            original->setNormalsComputed(true);
        if (normals == Normals::none)
            original->deleteNormals();
        CompactMesh mesh = *original;
        const int topRow = mesh.getNumTriangles() - 2 * 5;
        for (int t = topRow; t < mesh.getNumTriangles(); ++t)
            for (int& corner : mesh.getTriangles()[t].v)
                corner = appendVertexCopy(mesh, corner);
        for (int l = 0; l < mesh.getNumLines(); ++l)
            for (int& end : mesh.getLines()[l].v)
                end = appendVertexCopy(mesh, end);
        ASSERT_EQ(kpTest::checkMesh(mesh), "");

        kpUtil::Progress progress;
        Remap remap;
        meshCompact(mesh, progress, remap);
        EXPECT_EQ(mesh.getNumVertices(), original->getNumVertices());
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
    }
}

TEST(MeshCompact, SameResultOnAnyPoolSize)
{
    const MeshRef source = separateCorners(*kpTest::torus(60, 30));
    source->getVertices()[100].y = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<MeshVertex>> positions;
    std::vector<std::vector<MeshTriangle>> triangles;
    for (const int threads : {1, 2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        CompactMesh mesh = *source;
        kpUtil::Progress progress;
        meshCompact(mesh, progress);
        positions.push_back(positionsOf(mesh));
        triangles.push_back(trianglesOf(mesh));
    }
    EXPECT_EQ(positions[0].size(), 60u * 30u + 1u) << "every torus vertex once, and the NaN corner apart";
    for (std::size_t i = 1; i < positions.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(positions[0].data(), positions[i].data(), positions[0].size() * sizeof(MeshVertex)));
        EXPECT_EQ(triangles[0], triangles[i]);
    }
}

TEST(MeshCompact, TheNoticeOwnsItsMap)
{
    // A listener may keep the notice's map after the call; the caller's remap here dies first.
    MeshRef mesh = meshOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 3});
    kpTest::NoticeLog notices(*mesh);
    {
        Remap remap;
        kpUtil::Progress progress;
        meshCompact(*mesh, progress, remap);
    }
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    const Remap* kept = notices.meshNotices[0].getRemap()->vertexMap();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->domain(), 4);
    EXPECT_EQ((*kept)(3), (*kept)(2));
}
