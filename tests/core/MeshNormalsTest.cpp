/*
 * Checks how vertex and triangle normals are computed and how vectors are scaled to unit length,
 * including what is stored when a vector has no direction. The mesh tests attach a NoticeLog and a
 * DebugLines before the call and afterwards compare the recorded notices and printed lines with
 * the result. Runs with different thread counts are compared byte for byte, using copies taken
 * from the mesh after each run.
 */
#include "DebugLines.h"
#include "NoticeLog.h"

#include <MeshShapes.h>
#include <PoolSize.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshNormals.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// Expected wherever no direction can be found: a zero, tiny, NaN or infinite vector, or a vertex
// without triangles.
constexpr MeshNormal up {0, 0, 1};

double length(const MeshNormal& n)
{
    return std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
}

// Copies the array, so that a result outlasts the next computation on the same mesh. The mesh must
// already have normals, as the range is built straight from the pointer.
std::vector<MeshNormal> normalsOf(const CompactMesh& mesh)
{
    return {mesh.getNormals(), mesh.getNormals() + mesh.getNumVertices()};
}

} // namespace

TEST(MeshNormals, OfASphereAreRadial)
{
    const MeshRef sphere = kpTest::sphere(48, 24, 3.0);
    kpTest::NoticeLog notices(*sphere);
    kpTest::DebugLines debug;
    meshComputeNormals(*sphere);
    ASSERT_NE(sphere->getNormals(), nullptr);
    EXPECT_TRUE(sphere->getNormalsComputed());
    for (int v = 0; v < sphere->getNumVertices(); ++v) {
        const kpLinear::Vector radial = sphere->getVertices()[v].asPoint() - kpLinear::Point(0, 0, 0);
        const kpLinear::Vector normal = sphere->getNormals()[v].asVector();
        EXPECT_NEAR(length(sphere->getNormals()[v]), 1.0, 1e-6);
        // The normal has length 1, so the quotient is the cosine of the angle between the two:
        // 0.999 allows about 2.6 degrees.
        EXPECT_GT(dot(normal, radial) / radial.length(), 0.999) << "vertex " << v;
    }
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_EQ(notices.meshNotices[0].getType(), MeshModification::dataChanged);
    EXPECT_TRUE(notices.meshNotices[0].isModified(MeshModification::MeshArray::normals));
    ASSERT_EQ(debug.lines.size(), 1u);
    // 23 rings of 48 vertices and two poles make 1106; 2 * 48 * 23 makes 2208 triangles.
    EXPECT_EQ(debug.lines[0], "meshComputeNormals:  vertices 1106  triangles 2208\n");
}

TEST(MeshNormals, AVertexWithoutADirectionPointsUp)
{
    // Vertex 0 has two triangles facing away from each other, vertex 3 none, vertices 4 to 6 one triangle
    // without area.
    const std::vector<float> positions {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const std::vector<int> corners {0, 1, 2, 0, 2, 1, 4, 5, 6};
    CompactMesh mesh(positions, corners);
    meshComputeNormals(mesh);
    for (const int v : {0, 3, 4, 5, 6})
        EXPECT_EQ(mesh.getNormals()[v], up) << "vertex " << v;

    // Vertices alone are enough for this call: it still creates normals, sends one notice and
    // prints one line.
    CompactMesh noTriangles(3, positions.data());
    kpTest::NoticeLog notices(noTriangles);
    kpTest::DebugLines debug;
    meshComputeNormals(noTriangles);
    EXPECT_EQ(normalsOf(noTriangles), std::vector<MeshNormal>(3, up));
    EXPECT_TRUE(noTriangles.getNormalsComputed());
    EXPECT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_EQ(debug.lines.size(), 1u);
}

TEST(MeshNormals, OfAnEmptyMeshNothingHappens)
{
    CompactMesh empty;
    kpTest::NoticeLog notices(empty);
    kpTest::DebugLines debug;
    meshComputeNormals(empty);
    meshComputeTriangleNormals(empty);
    EXPECT_EQ(empty.getAttributes(PointMesh::NormalsName), nullptr);
    EXPECT_FALSE(empty.hasTriangleNormals());

    // Four vertices but no triangles leave nothing to store per triangle, so this call stays as
    // silent as the one on the empty mesh.
    CompactMesh noTriangles(4);
    kpTest::NoticeLog moreNotices(noTriangles);
    meshComputeTriangleNormals(noTriangles);
    EXPECT_FALSE(noTriangles.hasTriangleNormals());
    EXPECT_EQ(notices.count() + moreNotices.count(), 0);
    EXPECT_TRUE(debug.lines.empty());
}

TEST(MeshNormals, OfTrianglesFaceOutOfTheCube)
{
    const MeshRef cube = kpTest::cube(2);
    kpTest::NoticeLog notices(*cube);
    kpTest::DebugLines debug;
    meshComputeTriangleNormals(*cube);
    ASSERT_TRUE(cube->hasTriangleNormals());
    for (int t = 0; t < cube->getNumTriangles(); ++t) {
        // The centroid lies on a face of the unit cube: the normal points from the centre through it.
        kpLinear::Vector centroid(0, 0, 0);
        for (const int v : cube->getTriangles()[t].v)
            centroid += (cube->getVertices()[v].asPoint() - kpLinear::Point(0.5, 0.5, 0.5)) / 3.0;
        kpLinear::Vector expected(0, 0, 0);
        // On the axis of its face the centroid is 0.5 from the centre, on the other two at most
        // (0.5 + 0.5 + 0) / 3 = 0.33. The limit of 0.49 therefore picks the face axis alone.
        for (int i = 0; i < 3; ++i)
            if (std::abs(centroid[i]) > 0.49)
                expected[i] = centroid[i] > 0 ? 1 : -1;
        EXPECT_EQ(cube->getTriangleNormals()[t].asVector(), expected) << "triangle " << t;
    }
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_TRUE(notices.meshNotices[0].isModified(MeshModification::MeshArray::triangleNormals));
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_EQ(debug.lines[0], "meshComputeTriangleNormals:  vertices 26  triangles 48\n");
    EXPECT_TRUE(debug.startsWith(1, "  normalized: "));
}

TEST(MeshNormals, SameOnEveryPoolSize)
{
    const MeshRef torus = kpTest::torus(300, 150);
    std::vector<std::vector<MeshNormal>> results;
    for (const int threads : {1, 2, 8}) {
        // Needs a name to live until the end of the iteration; an unnamed temporary would be gone
        // before the normals are computed.
        const kpTest::PoolSize poolSize(threads);
        meshComputeNormals(*torus);
        results.push_back(normalsOf(*torus));
    }
    // Equal bits are demanded, so even float additions done in another order could fail this
    // through their rounding.
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(0, std::memcmp(results[0].data(), results[i].data(), results[0].size() * sizeof(MeshNormal)));
}

TEST(MeshNormalize, OneVector)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        MeshNormal vector;
        MeshNormal expected;
    };
    // The square of 3e20 is 9e40, beyond the float maximum of about 3.4e38, yet the vector must
    // still scale to (0, 0.6, -0.8).
    for (const Case& c : {Case {"(3, 0, 4)", {3, 0, 4}, {0.6f, 0, 0.8f}}, Case {"zero", {0, 0, 0}, up},
             Case {"below the zero tolerance", {1e-11f, 0, 0}, up},
             Case {"too long to square in floats", {0, 3e20f, -4e20f}, {0, 0.6f, -0.8f}}, Case {"NaN", {nan, 1, 0}, up},
             Case {"infinite", {inf, 0, 0}, up}}) {
        SCOPED_TRACE(c.name);
        MeshNormal n = c.vector;
        meshNormalize(&n.x, 1);
        EXPECT_FLOAT_EQ(n.x, c.expected.x);
        EXPECT_FLOAT_EQ(n.y, c.expected.y);
        EXPECT_FLOAT_EQ(n.z, c.expected.z);
    }
    // A count of zero writes nothing, and a null pointer is accepted even with a count of 5.
    MeshNormal untouched {3, 0, 4};
    meshNormalize(&untouched.x, 0);
    meshNormalize(nullptr, 5);
    EXPECT_EQ(untouched, (MeshNormal {3, 0, 4}));
}

TEST(MeshNormalize, ManyVectorsAsOneByOne)
{
    // Around the task boundaries: 10,000 vectors run as one piece, 10,001 as two tasks, 25,000 as three.
    for (const int count : {10000, 10001, 25000}) {
        SCOPED_TRACE(count);
        std::vector<MeshNormal> vectors;
        for (int i = 0; i < count; ++i)
            vectors.push_back({float(i % 17) - 8, float(i % 5) * 0.25f, float(i) * 1e-3f});
        // The reference comes from calls with a count of 1, which have nothing to divide among
        // tasks.
        std::vector<MeshNormal> oneByOne = vectors;
        for (MeshNormal& n : oneByOne)
            meshNormalize(&n.x, 1);
        for (const int threads : {1, 2, 8}) {
            const kpTest::PoolSize poolSize(threads);
            std::vector<MeshNormal> all = vectors;
            meshNormalize(&all.data()->x, count);
            EXPECT_EQ(0, std::memcmp(all.data(), oneByOne.data(), all.size() * sizeof(MeshNormal)));
        }
    }
}

TEST(MeshNormalize, TheNormalsOfAMesh)
{
    // The positions play no part here, so both vertices may sit at the origin.
    const std::vector<float> positions(6, 0.0f);
    const std::vector<float> normals {0, 0, 2, 0, -5, 0};
    CompactMesh mesh(2, positions.data(), normals.data());
    kpTest::NoticeLog notices(mesh);
    meshNormalize(mesh);
    EXPECT_EQ(normalsOf(mesh), (std::vector<MeshNormal> {{0, 0, 1}, {0, -1, 0}}));
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_TRUE(notices.meshNotices[0].isModified(MeshModification::MeshArray::normals));

    // Absent normals are refused with an exception rather than created.
    CompactMesh withoutNormals(2, positions.data());
    EXPECT_THROW(meshNormalize(withoutNormals), std::invalid_argument);
}
