/*
 * Tests whether points are classified as inside, outside or on a mesh by MeshPtInside, and where a
 * frustum's central ray meets a mesh. Each case indexes a mesh first; the classification cases add
 * normals before constructing the query object, which refuses a mesh without them. The vertex box,
 * the tolerance and the normal at the nearest point each get a case in which they decide the
 * answer. The ray case checks the reported hit and triangle, then what a miss leaves behind.
 */
#include <kpGeom/analysis/MeshPtInside.h>

#include "IndexedMesh.h"
#include "MeshShapes.h"

#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/core/MeshNormals.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include <array>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;

namespace {

// Leaves the triangle winding alone, so a changed answer can come only from the stored normals.
void reverseNormals(CompactMesh& mesh)
{
    MeshNormal* normals = mesh.getNormals();
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        normals[v].set(-normals[v].asVector());
}

// A box frustum around the vertical line through (x, y), looking down from z = 5 to z = -5.
Frustum lookingDown(double x, double y, double half)
{
    // Corners 0 to 3 form the square at z = 5 and 4 to 7 the one at z = -5, in the same order
    // round, so corner k + 4 is straight below corner k.
    std::array<Point, 8> corners;
    const double dx[4] = {-half, half, half, -half};
    const double dy[4] = {-half, -half, half, half};
    for (int k = 0; k < 4; ++k) {
        corners[k] = Point(x + dx[k], y + dy[k], 5);
        corners[k + 4] = Point(x + dx[k], y + dy[k], -5);
    }
    return Frustum(corners);
}

} // namespace

TEST(MeshPtInsideTest, ClassifiesByTheOutwardNormalAtTheNearestPoint)
{
    struct Case {
        Point p;
        MeshPtInside::Result outward;
    };
    // The torus runs round the z axis at radius 100 with a tube of about 30: its centre is in the vertex box but
    // in the hole.
    const std::vector<Case> cases = {
        {Point(100, 0, 0), MeshPtInside::Inside},
        {Point(0, 0, 0), MeshPtInside::Outside},
        {Point(0, 0, 200), MeshPtInside::Outside},
        {Point(-100, 0, 5), MeshPtInside::Inside},
    };
    kpTest::IndexedMesh in(kpTest::torus(120, 60));
    meshComputeNormals(*in.mesh);
    for (const bool reversed : {false, true}) {
        // Reverses the mesh in place, so the unreversed pass has to come first.
        if (reversed)
            reverseNormals(*in.mesh);
        MeshPtInside inside(*in.mesh, *in.octree, in.octreeTris, 1e-3);
        for (const Case& c : cases) {
            const MeshPtInside::Result inBox =
                c.outward == MeshPtInside::Inside ? MeshPtInside::Outside : MeshPtInside::Inside;
            // The point at z = 200 is above the vertex box and stays outside whichever way the
            // normals face. The other points lie in the box, so reversed normals swap their
            // answers.
            const bool boxed = c.p.z < 100;
            EXPECT_EQ(inside.evaluate(c.p), reversed && boxed ? inBox : c.outward) << c.p.x << " " << c.p.z;
        }
    }
}

TEST(MeshPtInsideTest, ToleranceAndBoxDecideNearTheSurface)
{
    kpTest::IndexedMesh in(kpTest::sphere(24, 12));
    meshComputeNormals(*in.mesh);
    const Point vertex = in.mesh->getVertices()[5].asPoint();
    MeshPtInside onSurface(*in.mesh, *in.octree, in.octreeTris, 1e-3);
    EXPECT_EQ(onSurface.evaluate(vertex), MeshPtInside::OnSurface);

    // A point at exactly the tolerance is classified by the normal.
    const Point nearCentre(0.01, 0.02, 0.03);
    MeshClosestPoint closest(*in.mesh, *in.octree, in.octreeTris);
    // The measured distance then serves as the tolerance. Being on the surface requires a distance
    // strictly below it, so this exact value still gives Inside, and one larger by a millionth
    // gives OnSurface.
    const double distance = closest.compute(nearCentre, nullptr);
    MeshPtInside exact(*in.mesh, *in.octree, in.octreeTris, distance);
    EXPECT_EQ(exact.evaluate(nearCentre), MeshPtInside::Inside);
    MeshPtInside wider(*in.mesh, *in.octree, in.octreeTris, distance * 1.000001);
    EXPECT_EQ(wider.evaluate(nearCentre), MeshPtInside::OnSurface);

    // Just outside the vertex box, within the tolerance of the surface: outside without a search.
    BoundingBox box;
    meshBoundingBox(*in.mesh, box);
    MeshPtInside loose(*in.mesh, *in.octree, in.octreeTris, 0.5);
    // This point is about 0.01 from the surface with a tolerance of 0.5, yet the box test comes
    // first. The next point is just within the box and so reaches the tolerance test.
    EXPECT_EQ(loose.evaluate(Point(box.max[0] + 0.01, 0, 0)), MeshPtInside::Outside);
    EXPECT_EQ(loose.evaluate(Point(0.999 * box.max[0], 0, 0)), MeshPtInside::OnSurface);

    // Copies share the query state and answer alike.
    MeshPtInside copy(exact);
    MeshPtInside moved(std::move(copy));
    EXPECT_EQ(moved.evaluate(nearCentre), MeshPtInside::Inside);
    EXPECT_EQ(exact.evaluate(nearCentre), MeshPtInside::Inside);
}

TEST(MeshPtInsideTest, AMeshWithoutTrianglesEnclosesNothing)
{
    // The two vertices span a box from 0 to 2, so (1, 1, 1) passes the box test and the lack of
    // triangles decides.
    kpTest::IndexedMesh in(
        kp::Reference<CompactMesh>(new CompactMesh(std::vector<float> {0, 0, 0, 2, 2, 2}, std::vector<int> {})));
    MeshPtInside inside(*in.mesh, *in.octree, in.octreeTris, 1e-6);
    EXPECT_EQ(inside.evaluate(Point(1, 1, 1)), MeshPtInside::Outside);
}

TEST(MeshPtInsideTest, AMeshWithoutNormalsIsRefused)
{
    kpTest::IndexedMesh in(kpTest::cube());
    ASSERT_EQ(in.mesh->getNormals(), nullptr);
    EXPECT_THROW(MeshPtInside(*in.mesh, *in.octree, in.octreeTris, 1e-6), std::invalid_argument);
}

TEST(MeshPtInsideTest, CentralRayHitsTheSurfaceUnderIt)
{
    const kpTest::IndexedMesh in(kpTest::grid(8, 8));
    BoundingBox box;
    meshBoundingBox(*in.mesh, box);
    // The weights add up to 1, which keeps the point within the grid's box but away from its
    // centre.
    const double x = 0.37 * box.max[0] + 0.63 * box.min[0];
    const double y = 0.41 * box.max[1] + 0.59 * box.min[1];
    // The start values 9 and -5 are unlike any expected result, so they show whether the call
    // wrote to them.
    kpLinear::PointFlt hit {9, 9, 9};
    int triangle = -5;
    ASSERT_TRUE(meshRayIntersect(*in.mesh, *in.octree, in.adjTris, lookingDown(x, y, 0.01), hit, &triangle));
    EXPECT_NEAR(hit.x, x, 1e-5);
    EXPECT_NEAR(hit.y, y, 1e-5);
    EXPECT_NEAR(hit.z, box.min[2], 1e-5);
    kpLinear::Point again;
    // Tests the same ray against the reported triangle alone, which confirms that the index
    // belongs to the hit.
    EXPECT_TRUE(meshRayTriIntersect(*in.mesh, triangle, lookingDown(x, y, 0.01).getRay(), again));
    EXPECT_NEAR(again.x, x, 1e-5);

    const kpLinear::PointFlt untouched {9, 9, 9};
    hit = untouched;
    triangle = -5;
    // Three units past the box the ray misses, and neither output may be changed.
    EXPECT_FALSE(
        meshRayIntersect(*in.mesh, *in.octree, in.adjTris, lookingDown(box.max[0] + 3, y, 0.01), hit, &triangle));
    EXPECT_EQ(triangle, -5);
    EXPECT_EQ(hit.x, untouched.x);
}
