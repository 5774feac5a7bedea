/*
 * Moves indexed meshes, half-edge meshes, bare float arrays and two-float channels by a matrix or
 * a 2D scale and shift, and compares the outcome with values worked out separately. Transforms
 * work in place, so a test takes its copy of the data before the call and attaches its NoticeLog
 * after that copy. The number of notices then tells whether the mesh was treated as changed.
 * Points are row vectors multiplied from the left, which puts the translation in the fourth row of
 * the matrix.
 */
#include "NoticeLog.h"

#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshTransform.h>
#include <kpGeom/kernel/TriangleIntersect.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kpGeom;
using kpLinear::AffineMatrixFlt;
using kpLinear::Point;
using kpTest::MeshRef;

namespace {

// Fills four rows of three values in reading order; the last three values are the shift. The list
// must hold twelve values, since the loops read that many.
AffineMatrixFlt matrixOf(std::initializer_list<float> rowByRow)
{
    AffineMatrixFlt m;
    auto value = rowByRow.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = *value++;
    return m;
}

std::vector<MeshVertex> positionsOf(const PointMesh& mesh)
{
    return {mesh.getVertices(), mesh.getVertices() + mesh.getNumVertices()};
}

// A sphere off the origin with given vertex normals and triangle normals, both computed from its triangles.
MeshRef sphereWithNormals()
{
    MeshRef mesh = kpTest::sphere(24, 12, 2.0);
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        mesh->getVertices()[v].x += 1.0f;
    meshComputeNormals(*mesh);
    meshComputeTriangleNormals(*mesh);
    return mesh;
}

} // namespace

TEST(MeshTransform, NearTheIdentityNothingHappens)
{
    // The matrix differs from the identity in three entries by 5e-7 each: (0, 1) mixes x into y,
    // (2, 2) scales z and (3, 0) shifts x. A short-cut that looked at only one kind of entry would
    // be caught.
    const AffineMatrixFlt nearIdentity = matrixOf({1, 5e-7f, 0, 0, 1, 0, 0, 0, 1 - 5e-7f, 5e-7f, 0, 0});
    const MeshRef mesh = sphereWithNormals();
    const CompactMesh before = *mesh;
    kpTest::NoticeLog notices(*mesh);
    meshTransform(*mesh, nearIdentity);
    // The cast selects the overload for a mesh of points, which must take the same short-cut as
    // the one for indexed meshes.
    meshTransform(static_cast<PointMesh&>(*mesh), nearIdentity);
    // The comparison is exact because a tolerance would hide a move of 5e-7.
    EXPECT_EQ(positionsOf(*mesh), positionsOf(before));
    EXPECT_EQ(0, std::memcmp(mesh->getNormals(), before.getNormals(), sizeof(MeshNormal) * mesh->getNumVertices()));
    EXPECT_EQ(notices.count(), 0);

    // A half-edge mesh is rewritten all the same.
    TopoMesh topo;
    const TopoMeshVertex a = topo.allocVertex(Point(0, 0, 0));
    topo.allocTriangle(a, topo.allocVertex(Point(1, 0, 0)), topo.allocVertex(Point(0, 1, 0)));
    kpTest::NoticeLog topoNotices(topo);
    meshTransform(topo, kpLinear::AffineMatrix(nearIdentity));
    EXPECT_EQ(topoNotices.topoNoticeTypes, std::vector<int> {0});
    // Vertex a lies at the origin, so only the translation row counts: x becomes the float 5e-7
    // widened to double, with nothing lost.
    EXPECT_EQ(a.point().x, double(5e-7f));
}

TEST(MeshTransform, PositionsAndNormalsOfAnIndexedMesh)
{
    struct Case {
        const char* name;
        AffineMatrixFlt matrix;
    };
    for (const Case& c : {
             Case {"quarter turn about z and a shift", matrixOf({0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3})},
             Case {"uniform scale by 2", matrixOf({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0})},
             Case {"stretch and squash", matrixOf({3, 0, 0, 0, 1, 0, 0, 0, 0.25f, 0, -1, 0})},
             Case {"shear", matrixOf({1, 0, 0, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0})},
             Case {"mirror in x", matrixOf({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
         }) {
        SCOPED_TRACE(c.name);
        // A new mesh for each case keeps the matrices from piling up on one another.
        const MeshRef mesh = sphereWithNormals();
        const CompactMesh before = *mesh;
        kpTest::NoticeLog notices(*mesh);
        meshTransform(*mesh, c.matrix);

        // The matrix widened to double gives the reference positions, so the tolerance below has
        // to cover only the rounding of the float vertices.
        const kpLinear::AffineMatrix exact(c.matrix);
        for (int v = 0; v < mesh->getNumVertices(); ++v) {
            const Point expected = before.getVertices()[v].asPoint() * exact;
            EXPECT_LT(distance(mesh->getVertices()[v].asPoint(), expected), 1e-5) << "vertex " << v;
            // Stretching changes the length of a normal, so unit length here shows that the
            // normals were normalised again after the matrix was applied.
            EXPECT_NEAR(mesh->getNormals()[v].asVector().length(), 1.0, 1e-6);
        }
        // Normals stay perpendicular to their triangles; a mirror turns the winding over, not the normals.
        const double side = exact.det3x3() > 0 ? 1 : -1;
        // The corner order in the index array is kept, so a mirror makes the recomputed normal
        // point against the stored one. Take corners (0, 0, 0), (0, 1, 0), (0, 0, 1) with normal
        // (1, 0, 0). The mirror in x leaves the corners where they are and the recomputed normal
        // stays (1, 0, 0), but the stored normal becomes (-1, 0, 0). Their dot product is -1, the
        // determinant is negative, so side is -1 and the product is 1.
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshTriangle& triangle = mesh->getTriangles()[t];
            const kpLinear::Normal moved = triNormal(mesh->getVertices()[triangle[0]].asPoint(),
                mesh->getVertices()[triangle[1]].asPoint(), mesh->getVertices()[triangle[2]].asPoint());
            EXPECT_GT(side * dot(mesh->getTriangleNormals()[t].asVector(), moved.vector()), 1 - 1e-5)
                << "triangle " << t;
        }

        // Positions, normals and triangle normals change in one call and must be reported in one
        // notice, not three.
        ASSERT_EQ(notices.meshNotices.size(), 1u);
        const MeshModification& notice = notices.meshNotices[0];
        EXPECT_EQ(notice.getType(), MeshModification::positionsMoved);
        EXPECT_TRUE(notice.isModified(MeshModification::MeshArray::normals));
        EXPECT_TRUE(notice.isModified(MeshModification::MeshArray::triangleNormals));
    }
}

TEST(MeshTransform, ASingularMatrixLeavesTheNormals)
{
    const MeshRef mesh = sphereWithNormals();
    const CompactMesh before = *mesh;
    // This matrix flattens the mesh onto z = 0. Its determinant is 0, so it has no inverse from
    // which to transform normals: the positions move, while both normal arrays must stay bit for
    // bit.
    meshTransform(*mesh, matrixOf({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        EXPECT_EQ(mesh->getVertices()[v].z, 0.0f);
    EXPECT_EQ(0, std::memcmp(mesh->getNormals(), before.getNormals(), sizeof(MeshNormal) * mesh->getNumVertices()));
    EXPECT_EQ(0,
        std::memcmp(
            mesh->getTriangleNormals(), before.getTriangleNormals(), sizeof(MeshNormal) * mesh->getNumTriangles()));
}

TEST(MeshTransform, FloatArraysSplitWithoutChange)
{
    // 9,999 points run on the calling thread, 10,000 on the shared pool.
    const AffineMatrixFlt matrix = matrixOf({0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1.5f, 10, -20, 30});
    std::vector<float> points;
    for (int i = 0; i < 3 * 10000; ++i)
        points.push_back(float(i % 101) * 0.37f - float(i % 7));
    // Both runs start from equal copies, and `points` itself stays unchanged as the input for the
    // reference values below.
    std::vector<float> all = points;
    std::vector<float> fewer = points;
    meshTransform(all.data(), 10000, matrix);
    meshTransform(fewer.data(), 9999, matrix);
    // Bit for bit: a zero that changed its sign would be a change.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(0, std::memcmp(all.data(), fewer.data(), sizeof(float) * 3 * 9999));
    // The array holds 10,000 points although the count passed was 9,999, so a run that went one
    // point too far would show in the last three floats.
    EXPECT_TRUE(std::equal(fewer.end() - 3, fewer.end(), points.end() - 3)) << "the last point is not one of 9999";
    // A step of 97 samples 104 points spread over the whole array, which is enough to reach
    // different parts of a split run.
    for (int i = 0; i < 10000; i += 97) {
        const Point expected =
            Point(points[3 * i], points[3 * i + 1], points[3 * i + 2]) * kpLinear::AffineMatrix(matrix);
        EXPECT_LT(distance(Point(all[3 * i], all[3 * i + 1], all[3 * i + 2]), expected), 1e-4) << "point " << i;
    }

    // A null array, a zero count and a negative count must each return without doing anything.
    // There is nothing to compare: the test passes if the calls come back.
    meshTransform(nullptr, 10, matrix);
    meshTransform(points.data(), 0, matrix);
    meshTransform(points.data(), -3, matrix);
}

TEST(MeshTransform, ListedHalfEdgeElementsMoveEachVertexOnce)
{
    // Two triangles on the edge (b, c), and a vertex apart.
    TopoMesh mesh;
    const TopoMeshVertex a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
    const TopoMeshVertex c = mesh.allocVertex(Point(0, 1, 0)), d = mesh.allocVertex(Point(1, 1, 0));
    const TopoMeshVertex apart = mesh.allocVertex(Point(5, 5, 5));
    const TopoMeshFace first = mesh.allocTriangle(a, b, c);
    const TopoMeshFace second = mesh.allocTriangle(c, b, d);
    // A matrix made by default is the identity, so setting entry (3, 0) gives a plain shift of 1
    // along x.
    kpLinear::AffineMatrix shift;
    shift(3, 0) = 1;

    kpTest::NoticeLog notices(mesh);
    // The face stands for a, b and c; the edge and the entry a name some of these again. Vertex d
    // is reached only through the edge that starts there, and the default-made entity at the end
    // has to be passed over.
    const kp::vector<TopoMeshEntity> listed {first, first.edge().next(), a, second.adjacent(d), TopoMeshEntity()};
    meshTransform(mesh, listed, shift);
    // Vertex a is named by the face and by its own entry. Moving it once per mention would put it
    // at x = 2 or beyond.
    EXPECT_EQ(a.point(), Point(1, 0, 0));
    EXPECT_EQ(b.point(), Point(2, 0, 0));
    EXPECT_EQ(c.point(), Point(1, 1, 0));
    EXPECT_EQ(d.point(), Point(2, 1, 0)) << "moved by the edge from d, which ends at c";
    EXPECT_EQ(apart.point(), Point(5, 5, 5));
    EXPECT_EQ(notices.topoNoticeTypes, std::vector<int> {0});

    // The overload without a list moves the whole mesh, so the vertex apart goes from x = 5 to 6
    // and a is shifted for the second time.
    meshTransform(mesh, shift);
    EXPECT_EQ(apart.point(), Point(6, 5, 5));
    EXPECT_EQ(a.point(), Point(2, 0, 0));
    EXPECT_EQ(notices.topoNoticeTypes, (std::vector<int> {0, 0}));
}

TEST(MeshTransform2d, AChannelOfTwoFloats)
{
    // Applied to a pair (u, v) this gives (2u + 1, 2v - 1); the unequal shifts would reveal
    // swapped coordinates.
    const kpUtil::Transform2d doubleAndShift {2, 2, 1, -1, 0};
    const MeshRef mesh = kpTest::fullyLoaded();
    const CompactMesh before = *mesh;
    kpTest::NoticeLog notices(*mesh);
    for (const char* name : {"uvs", "sts", "flow"})
        meshTransform2d(*mesh, name, doubleAndShift);
    // Tangents hold three floats per vertex, and the other name belongs to no channel. Neither
    // call may write data or send a notice.
    for (const char* name : {"tangents", "no such channel"})
        meshTransform2d(*mesh, name, doubleAndShift);
    // The default transform changes nothing and must stay silent too, which is why the count of
    // notices below is 3 and not 4.
    meshTransform2d(*mesh, "uvs", kpUtil::Transform2d());

    for (const char* name : {"uvs", "sts", "flow"}) {
        const float* moved = mesh->getAttributes(name)->asFloat();
        const float* original = before.getAttributes(name)->asFloat();
        for (int k = 0; k < 2 * mesh->getNumVertices(); k += 2) {
            // Doubling a float is exact and only the addition rounds, so the expected value can be
            // compared without a tolerance.
            EXPECT_EQ(moved[k], original[k] * 2 + 1) << name;
            EXPECT_EQ(moved[k + 1], original[k + 1] * 2 - 1) << name;
        }
    }
    EXPECT_EQ(0,
        std::memcmp(mesh->getAttributes("tangents")->asFloat(), before.getAttributes("tangents")->asFloat(),
            sizeof(float) * 3 * mesh->getNumVertices()));
    // The notices arrive in the order of the calls, so index 0 is uvs, 1 is sts and 2 is flow. The
    // last one is checked by its name among the modified attributes, not by an array mark.
    ASSERT_EQ(notices.meshNotices.size(), 3u);
    EXPECT_TRUE(notices.meshNotices[0].isModified(MeshModification::MeshArray::uvs));
    EXPECT_TRUE(notices.meshNotices[1].isModified(MeshModification::MeshArray::sts));
    EXPECT_EQ(notices.meshNotices[2].getModifiedAttributes().count("flow"), 1);
    for (const MeshModification& notice : notices.meshNotices)
        EXPECT_EQ(notice.getType(), MeshModification::dataChanged);
}

TEST(ChangeOfBasis2d, MapsTheSourceOntoTheTarget)
{
    struct Case {
        const char* name;
        kpLinear::Range2d source;
        kpLinear::Range2d target;
    };
    for (const Case& c : {Case {"shrink and shift", {{0, 0}, {2, 4}}, {{10, 10}, {11, 12}}},
             Case {"into the unit square", {{-3, 5}, {7, 9}}, {{0, 0}, {1, 1}}},
             Case {"out of the unit square", {{0, 0}, {1, 1}}, {{-0.5, 100}, {0.5, 300}}}}) {
        SCOPED_TRACE(c.name);
        const kpUtil::Transform2d transform = changeOfBasis2d(c.source, c.target);
        // Two opposite corners settle the whole map, because each axis has its own scale and shift
        // and nothing mixes u with v.
        std::vector<float> corners {
            float(c.source.min().x), float(c.source.min().y), float(c.source.max().x), float(c.source.max().y)};
        meshTransform2d(corners.data(), 2, transform);
        // Rounding grows with the size of the target, so the tolerance does as well: for a largest
        // y of 300 it is about 0.003, for the unit square 0.00002.
        const double tolerance = 1e-5 * (1 + std::abs(c.target.max().y));
        EXPECT_NEAR(corners[0], c.target.min().x, tolerance);
        EXPECT_NEAR(corners[1], c.target.min().y, tolerance);
        EXPECT_NEAR(corners[2], c.target.max().x, tolerance);
        EXPECT_NEAR(corners[3], c.target.max().y, tolerance);
    }

    const kpUtil::Transform2d example = changeOfBasis2d({{0, 0}, {2, 4}}, {{10, 10}, {11, 12}});
    // The scale is target size over source size: (11 - 10) / (2 - 0) = 0.5 for u and (12 - 10) /
    // (4 - 0) = 0.5 for v. The source starts at 0, so each shift is the target minimum, 10 - 0 x
    // 0.5 = 10.
    EXPECT_EQ(example.scaleU, 0.5f);
    EXPECT_EQ(example.scaleV, 0.5f);
    EXPECT_EQ(example.offsetU, 10.0f);
    EXPECT_EQ(example.offsetV, 10.0f);

    // The source runs from 1 to 1 in u; with no width there is no scale that could spread it over
    // the target.
    EXPECT_THROW(changeOfBasis2d({{1, 0}, {1, 4}}, {{0, 0}, {1, 1}}), std::invalid_argument);
    EXPECT_THROW(changeOfBasis2d(kpLinear::Range2d(), {{0, 0}, {1, 1}}), std::invalid_argument);
}

TEST(MeshTransform, NormalArraysFollowTheMeshTransform)
{
    const AffineMatrixFlt shear = matrixOf({3, 0, 0, 0.5f, 1, 0, 0, 0, 0.25f, 4, 5, 6});
    const MeshRef mesh = sphereWithNormals();
    const int n = mesh->getNumVertices();
    // The normals are read as one flat run of floats, which relies on x, y and z lying packed in
    // the array. The copy must be made before the mesh is transformed, or the matrix would be
    // applied to it twice.
    std::vector<float> normals(&mesh->getNormals()->x, &mesh->getNormals()->x + 3 * n);
    meshTransform(*mesh, shear);
    meshTransformNormals(normals.data(), n, shear);
    for (int v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(normals[3 * v + k], (&mesh->getNormals()[v].x)[k], 1e-6) << "vertex " << v;

    // No short-cut for the identity: normals that are not unit come back normalised. A singular matrix leaves them.
    std::vector<float> stretched = {3, 0, 0, 0, 0, -2, 1, 1, 0};
    const std::vector<float> kept = stretched;
    // The second row is zero, so the matrix has no inverse and even normals that are not of unit
    // length must come back untouched.
    meshTransformNormals(stretched.data(), 3, matrixOf({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(stretched, kept);
    // Normalising gives (3, 0, 0) to (1, 0, 0), (0, 0, -2) to (0, 0, -1) and (1, 1, 0) to (h, h,
    // 0) with h about 0.7071.
    meshTransformNormals(stretched.data(), 3, AffineMatrixFlt());
    const float h = float(std::sqrt(0.5));
    EXPECT_EQ(stretched[0], 1.0f);
    EXPECT_EQ(stretched[5], -1.0f);
    EXPECT_NEAR(stretched[6], h, 1e-7);
    EXPECT_NEAR(stretched[7], h, 1e-7);
}
