#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/surface/MeshOffset.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// The shell of `mesh` at `distance`, with the maps, from the structures the mesh cache gives.
struct Shell {
    std::unique_ptr<CompactMesh> mesh;
    Array<int> vertexMap;
    Array<int> offsetMap;
};

Shell shellOf(const CompactMesh& mesh, double distance)
{
    SimpleMeshCache cache;
    MeshOffset offset(mesh, *cache.getOctree(mesh, 0), *cache.getBoundaries(mesh), *cache.getAdjTris(mesh), distance);
    Shell shell;
    shell.mesh.reset(offset.calculate(shell.vertexMap, shell.offsetMap));
    return shell;
}

std::unique_ptr<CompactMesh> offsetSurfaceOf(const CompactMesh& mesh, double distance)
{
    SimpleMeshCache cache;
    MeshOffset offset(mesh, *cache.getOctree(mesh, 0), *cache.getBoundaries(mesh), *cache.getAdjTris(mesh), distance);
    return std::unique_ptr<CompactMesh>(offset.calculate(false));
}

int removedCopies(const Shell& shell)
{
    int removed = 0;
    for (const int k : shell.offsetMap)
        removed += k < 0;
    return removed;
}

} // namespace

TEST(MeshOffset, ShellOfAnOpenSheetIsClosedAndOrientedWithTheVolumeOfItsThickness)
{
    CompactMesh triangle(3);
    triangle.getVertices()[1].set(2, 0, 0);
    triangle.getVertices()[2].set(0, 2, 0);
    const int corners[] = {0, 1, 2};
    triangle.copyTriangles(1, corners);
    struct Case {
        std::string name;
        MeshRef mesh;
        double distance;
    };
    for (const Case& c : {
             Case {"one triangle", MeshRef(new CompactMesh(triangle)), 1.0},
             Case {"flat grid", kpTest::grid(6, 4), 0.25},
             Case {"flat grid, the other way", kpTest::grid(5, 5), -0.5},
         }) {
        SCOPED_TRACE(c.name);
        const CompactMesh& source = *c.mesh;
        const Shell shell = shellOf(source, c.distance);
        const int n = source.getNumVertices();
        // Every vertex gets a copy, every triangle a reversed one, every boundary edge two wall triangles.
        const int boundaryEdges = c.name == "one triangle" ? 3 : 2 * (c.name == "flat grid" ? 6 + 4 : 5 + 5);
        EXPECT_EQ(shell.mesh->getNumVertices(), 2 * n);
        EXPECT_EQ(shell.mesh->getNumTriangles(), 2 * source.getNumTriangles() + 2 * boundaryEdges);
        EXPECT_EQ(kpTest::checkMesh(*shell.mesh), "");
        EXPECT_EQ(kpTest::checkClosedAndOriented(*shell.mesh), "");
        // The sheet faces +z: a positive distance puts the copy below it and the shell holds the slab between; a
        // negative one puts it above, and the same faces then enclose the slab inside out.
        EXPECT_NEAR(kpTest::signedVolume(*shell.mesh), kpTest::area(source) * c.distance, 1e-6);
        ASSERT_EQ(shell.offsetMap.size(), n);
        for (int i = 0; i < n; ++i) {
            const kpLinear::Point p = source.getVertices()[i].asPoint();
            EXPECT_EQ(shell.mesh->getVertices()[shell.vertexMap[i]].asPoint(), p);
            ASSERT_GE(shell.offsetMap[i], 0);
            const kpLinear::Point q = shell.mesh->getVertices()[shell.offsetMap[i]].asPoint();
            EXPECT_NEAR(q.x, p.x, 1e-7);
            EXPECT_NEAR(q.y, p.y, 1e-7);
            EXPECT_NEAR(q.z, p.z - c.distance, 1e-7);
        }
        // The offset surface alone keeps every copy, the boundary ones too, and faces the other way.
        const std::unique_ptr<CompactMesh> alone = offsetSurfaceOf(source, c.distance);
        EXPECT_EQ(alone->getNumVertices(), n);
        EXPECT_EQ(alone->getNumTriangles(), source.getNumTriangles());
        EXPECT_EQ(kpTest::checkMesh(*alone), "");
        ASSERT_TRUE(alone->getNormals());
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(alone->getVertices()[i].z, -c.distance, 1e-7);
            EXPECT_NEAR(alone->getNormals()[i].z, -1.0, 1e-6);
        }
    }
}

TEST(MeshOffset, OpenTubeAndClosedSphere)
{
    {
        // Two boundary loops, each closed by a wall; the shell is one closed surface.
        const MeshRef tube = kpTest::cylinder(24, 6);
        const Shell shell = shellOf(*tube, 0.1);
        EXPECT_EQ(removedCopies(shell), 0);
        EXPECT_EQ(kpTest::checkClosedAndOriented(*shell.mesh), "");
        EXPECT_EQ(kpTest::boundaryLoops(*shell.mesh), 0);
        EXPECT_EQ(kpTest::eulerCharacteristic(*shell.mesh), 0);
        EXPECT_GT(kpTest::signedVolume(*shell.mesh), 0.0);
    }
    {
        // A closed surface gives two closed surfaces and no wall: the sphere and a smaller one facing in.
        const MeshRef ball = kpTest::sphere(32, 16);
        const Shell shell = shellOf(*ball, 0.2);
        EXPECT_EQ(removedCopies(shell), 0);
        EXPECT_EQ(shell.mesh->getNumTriangles(), 2 * ball->getNumTriangles());
        EXPECT_EQ(kpTest::checkClosedAndOriented(*shell.mesh), "");
        EXPECT_EQ(kpTest::eulerCharacteristic(*shell.mesh), 4);
        const double outer = kpTest::signedVolume(*ball);
        const std::unique_ptr<CompactMesh> inner = offsetSurfaceOf(*ball, 0.2);
        EXPECT_EQ(inner->getNumTriangles(), ball->getNumTriangles());
        EXPECT_NEAR(-kpTest::signedVolume(*inner), outer * std::pow(0.8, 3), 0.02 * outer);
        EXPECT_NEAR(kpTest::signedVolume(*shell.mesh), outer + kpTest::signedVolume(*inner), 1e-6);
    }
}

TEST(MeshOffset, CopiesNearerThanTheDistanceAreTakenOut)
{
    // Under the bump of the cap, copies at 40 below the surface come nearer than 40 to the flanks.
    const MeshRef cap = kpTest::cap(30);
    for (const double distance : {0.0, 40.0, -40.0}) {
        SCOPED_TRACE(distance);
        const Shell shell = shellOf(*cap, distance);
        const int removed = removedCopies(shell);
        if (distance == 0.0) {
            EXPECT_EQ(removed, 0);
        } else if (distance > 0.0) {
            EXPECT_GT(removed, 0);
        }
        EXPECT_EQ(shell.mesh->getNumVertices(), 2 * cap->getNumVertices() - removed);
        EXPECT_EQ(kpTest::checkMesh(*shell.mesh), "");
        EXPECT_EQ(kpTest::checkClosedAndOriented(*shell.mesh), "");
        for (int i = 0; i < cap->getNumVertices(); ++i) {
            if (shell.offsetMap[i] >= 0) {
                EXPECT_GE(shell.offsetMap[i], 0);
                EXPECT_LT(shell.offsetMap[i], shell.mesh->getNumVertices());
            }
        }
    }
}

TEST(MeshOffset, SurvivesAwkwardMeshesAndRejectsTablesOfAnotherMesh)
{
    {
        const MeshRef small = kpTest::grid(1, 1);
        const MeshRef large = kpTest::grid(4, 4);
        SimpleMeshCache cache;
        EXPECT_THROW(MeshOffset(*small, *cache.getOctree(*small, 0), *cache.getBoundaries(*large),
                         *cache.getAdjTris(*small), 1.0),
            std::invalid_argument);
        MeshOffset offset(
            *small, *cache.getOctree(*small, 0), *cache.getBoundaries(*small), *cache.getAdjTris(*large), 1.0);
        EXPECT_THROW(offset.calculate(true), std::invalid_argument);
    }
    for (const auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        const Shell shell = shellOf(*mesh, 0.1);
        EXPECT_EQ(kpTest::checkMesh(*shell.mesh), "");
        EXPECT_EQ(shell.offsetMap.size(), mesh->getNumVertices());
        const std::unique_ptr<CompactMesh> alone = offsetSurfaceOf(*mesh, 0.1);
        EXPECT_EQ(kpTest::checkMesh(*alone), "");
        // Only copies are left, and every copy lies on an offset triangle: no loose source vertex stays behind.
        std::vector<bool> used(alone->getNumVertices(), false);
        for (int t = 0; t < alone->getNumTriangles(); ++t) {
            for (int k = 0; k < 3; ++k)
                used[alone->getTriangles()[t][k]] = true;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    }
    // Fans of triangles touch at vertex 1, whose copy comes nearer than the distance to the source: taking it out
    // would leave the triangles of the fan its walk does not reach on a deleted copy. Vertex 5 is not finite.
    const float inf = std::numeric_limits<float>::infinity();
    const kp::vector<float> positions {3.10206f, 3.10206f, 2.79588f, 3, 3, 3.25f, 3, 3, 3.25f, 3, 3, 3.25f, -0.897938f,
        1.10206f, -0.204124f, 0, inf, 0.25f, -0.897938f, -0.897938f, -1.20412f, -1, -1, -0.75f, -0.75f, -1, 1, -0.75f,
        0, -1};
    const kp::vector<int> corners {0, 4, 6, 2, 7, 1, 3, 1, 4, 4, 9, 8, 3, 1, 5};
    const CompactMesh pinched(positions, corners);
    const std::unique_ptr<CompactMesh> alone = offsetSurfaceOf(pinched, -0.75);
    EXPECT_EQ(kpTest::checkMesh(*alone), "");
}
