/*
 * Cuts meshes with a plane, mirrors what stays and checks the result against counts taken from the
 * input. makeSymmetric mirrors the whole remaining part and closes the cut with a strip,
 * makeSymmetricable mirrors just a band along the cut, and computeSymmetricCopy builds the
 * symmetric mesh separately and leaves its input alone. The helpers reflect, kept and keptPart
 * restate the rule for what stays without calling the code under test. They must run before the
 * mirroring, which changes the mesh in place.
 */
#include "NoticeLog.h"

#include <MeshShapes.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Components.h>
#include <kpGeom/core/TopoMeshMirror.h>
#include <kpLinear/Tolerances.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace kpGeom;
using kpLinear::Plane;
using kpLinear::Point;

namespace {

using EntityMap = kp::unordered_map<TopoMeshEntity, TopoMeshEntity>;

// Moves the point along the normal by twice its signed height over the plane. With the plane z =
// 0.2, a point at z = 1 has height 0.8 and lands at 1 - 1.6 = -0.6.
Point reflect(const Point& p, const Plane& plane)
{
    return p - (2 * plane.eval(p)) * plane.normal.vector();
}

// The tolerance keeps vertices that lie on the plane or a rounding error below it. Without it, a
// ring of vertices meant to lie on the plane could be partly cut away.
bool kept(TopoMeshVertex v, const Plane& plane)
{
    return plane.eval(v.point()) >= -kpLinear::epsilonTol;
}

// What the cut leaves, counted from the input by the definition: the faces whose corners all stay, the vertices
// they use, and their half-edges whose other side does not stay.
struct KeptPart {
    int vertices = 0;
    int faces = 0;
    int boundary = 0;
};

KeptPart keptPart(const TopoMesh& mesh, const Plane& plane)
{
    KeptPart part;
    // Neighbouring faces share corners, so a set is needed to count each vertex once. A vertex
    // above the plane that no staying face uses is not counted.
    std::set<TopoMeshVertex> used;
    // Faces are never split: a single corner below the plane drops the whole face.
    const auto stays = [&](TopoMeshFace f) {
        for (TopoMeshEdge e : f.edges())
            if (!kept(e.vertex(), plane))
                return false;
        return true;
    };
    for (TopoMeshFace f : mesh.faces())
        if (stays(f)) {
            ++part.faces;
            for (TopoMeshEdge e : f.edges()) {
                used.insert(e.vertex());
                // Adds 1 for a half-edge that is open in the input or whose neighbour goes. The
                // test for a twin comes first, so a missing twin is never asked for its face.
                part.boundary += !e.twin() || !stays(e.twin().face());
            }
        }
    part.vertices = static_cast<int>(used.size());
    return part;
}

// Writes positions, corner ids and whether each half-edge has a twin, in list order, so that
// comparing two strings shows a change in any of these.
std::string snapshot(const TopoMesh& mesh)
{
    std::ostringstream out;
    for (TopoMeshVertex v : mesh.vertices())
        out << v.point().x << ' ' << v.point().y << ' ' << v.point().z << '\n';
    for (TopoMeshFace f : mesh.faces()) {
        for (TopoMeshEdge e : f.edges())
            out << e.vertex().id() << (e.twin() ? '+' : '-') << ' ';
        out << '\n';
    }
    return out.str();
}

TEST(MakeSymmetric, ClosesWhatTheCutOpened)
{
    const Plane aboveEquator(Point(0, 0, 0.2), kpLinear::Normal(0, 0, 1));
    const Plane throughEquator(Point(0, 0, 0), kpLinear::Normal(0, 0, 1));
    const Plane slanted(Point(0.1, 0, 0), kpLinear::Normal(1, 0.5, 0.25));
    struct Case {
        const char* name;
        kpTest::MeshRef shape;
        Plane plane;
        int components;
        int euler;
    };
    // A cap has Euler characteristic 1, and two caps joined by a strip have 2, like a sphere. The
    // torus is not cut at all, so there is no strip and its image stays a second component, with 0
    // + 0 = 0.
    for (const Case& c : {Case {"a sphere cut above its equator", kpTest::sphere(16, 9), aboveEquator, 1, 2},
             Case {"a sphere with its equator on the plane", kpTest::sphere(16, 8), throughEquator, 1, 2},
             Case {"a sphere cut on a slant", kpTest::sphere(16, 9), slanted, 1, 2},
             Case {"a torus wholly above the plane", kpTest::torus(24, 12),
                 Plane(Point(0, 0, -40), kpLinear::Normal(0, 0, 1)), 2, 0}}) {
        SCOPED_TRACE(c.name);
        TopoMesh mesh;
        kpTest::topoMeshOf(*c.shape, mesh);
        const KeptPart part = keptPart(mesh, c.plane);
        std::vector<std::pair<TopoMeshVertex, Point>> survivors;
        for (TopoMeshVertex v : mesh.vertices())
            if (kept(v, c.plane))
                survivors.emplace_back(v, v.point());

        // The map goes in with a vertex paired with itself. Left in place, that entry would either
        // add to the count checked below or give a vertex itself as its image.
        EntityMap map {{TopoMeshEntity(mesh.firstVertex()), TopoMeshEntity(mesh.firstVertex())}};
        // The log has to be attached before the call in order to record its notices.
        kpTest::NoticeLog log(mesh);
        makeSymmetric(mesh, c.plane, map);

        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
        EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), 0) << "the cut is closed by the strip";
        EXPECT_EQ(kpTest::eulerCharacteristic(mesh), c.euler);
        EXPECT_EQ(meshComponents(mesh), c.components);
        EXPECT_GT(kpTest::signedVolume(mesh), 0.0) << "facing outward";
        // The strip adds faces but no vertices. Vertices on the plane are doubled as well and not
        // merged with their images, so the same formula holds for the sphere whose equator lies on
        // the plane.
        EXPECT_EQ(mesh.numVertices(), 2 * part.vertices);
        // The strip has one face for each half-edge that the cut left open.
        EXPECT_EQ(mesh.numFaces(), 2 * part.faces + part.boundary);
        EXPECT_EQ(map.size(), part.vertices + part.faces) << "one entry per mirrored vertex and face";
        EXPECT_FALSE(log.topoNoticeTypes.empty());
        EXPECT_EQ(log.topoNoticeTypes.back(), 1);
        // The staying vertices must be the same objects at the same positions, and the map must
        // lead from each to a vertex at its reflected point.
        for (const auto& [v, p] : survivors) {
            ASSERT_TRUE(v.alive());
            EXPECT_EQ(v.point(), p);
            const auto image = map.find(TopoMeshEntity(v));
            ASSERT_NE(image, map.end());
            EXPECT_LT(kpLinear::distance(image->second.vertex().point(), reflect(p, c.plane)), 1e-12);
        }
    }
}

TEST(MakeSymmetric, KeepsWhatLiesWithinTheToleranceBelowThePlane)
{
    const Plane plane(Point(0, 0, 0), kpLinear::Normal(0, 1, 0));
    // The last value is the number of input cells that should survive, and serves only to choose
    // between the two sets of expectations.
    for (const auto& [name, offset, faces] : {std::tuple {"within the tolerance", -0.5 * kpLinear::epsilonTol, 4},
             std::tuple {"beyond the tolerance", -2 * kpLinear::epsilonTol, 2}}) {
        SCOPED_TRACE(name);
        TopoMesh mesh;
        const auto grid = kpTest::quadGrid(mesh, 2, 2, kpTest::GridWrap::none);
        // Vertex (1, 0) sinks: beyond the tolerance its two cells go, and with them the row y = 0.
        mesh.setPoint(grid[1], Point(1, offset, 0));
        kp::unordered_set<TopoMeshVertex> removed;
        makeSymmetricable(mesh, plane, removed);
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
        // When vertex (1, 0) is cut, both cells of the lower row go. Its neighbours (0, 0) and (2,
        // 0) lie on the plane but lose their only cell, so 3 vertices are removed.
        EXPECT_EQ(removed.size(), faces == 4 ? 0 : 3);
        for (TopoMeshVertex v : removed)
            EXPECT_FALSE(v.alive());
        EXPECT_EQ(grid[1].alive(), faces == 4);
        EXPECT_TRUE(grid[0].alive() == (faces == 4) && grid[2].alive() == (faces == 4));
    }
}

TEST(MakeSymmetricable, MirrorsTheBandAlongTheBoundary)
{
    const Plane plane(Point(0, 0, 0.3), kpLinear::Normal(0, 0, 1));
    TopoMesh mesh;
    kpTest::topoMeshOf(*kpTest::sphere(16, 9), mesh);
    // Collected while the vertices are still alive. Sets are compared later, so the order in which
    // they are reported as removed does not matter.
    std::set<TopoMeshVertex> below;
    for (TopoMeshVertex v : mesh.vertices())
        if (!kept(v, plane))
            below.insert(v);
    const KeptPart part = keptPart(mesh, plane);

    kp::unordered_set<TopoMeshVertex> removed;
    makeSymmetricable(mesh, plane, removed);
    EXPECT_EQ(std::set<TopoMeshVertex>(removed.begin(), removed.end()), below);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    // The cut leaves a cap whose lowest ring of 16 vertices is its boundary. The band is the 16 triangles with a
    // side on that ring and the 16 between them: the strip of 32 triangles up to the ring above, whose image
    // hangs on the boundary by a strip of 16 quadrilaterals.
    EXPECT_EQ(part.boundary, 16);
    // The cap's own faces, 16 quadrilaterals joining the boundary to its image, and the 32
    // mirrored triangles of the band.
    EXPECT_EQ(mesh.numFaces(), part.faces + part.boundary + 32);
    EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), 16) << "only the image band's inner rim stays open";
}

TEST(ComputeSymmetricCopy, LeavesTheMeshAlone)
{
    const Plane plane(Point(0, 0, 0.2), kpLinear::Normal(0, 0, 1));
    TopoMesh mesh;
    kpTest::topoMeshOf(*kpTest::sphere(12, 7), mesh);
    const std::string before = snapshot(mesh);

    EntityMap map;
    const std::unique_ptr<TopoMesh> copy(computeSymmetricCopy(mesh, plane, map));
    ASSERT_TRUE(copy);
    EXPECT_EQ(snapshot(mesh), before);
    EXPECT_EQ(kpTest::checkTopoMesh(*copy), "");
    EXPECT_EQ(kpTest::boundaryHalfEdges(*copy), 0);
    // Gathers the record addresses of the copy. An entry of the map that still pointed into the
    // input mesh would not be found among them.
    std::set<const void*> ofCopy;
    for (TopoMeshVertex v : copy->vertices())
        ofCopy.insert(v.record());
    for (TopoMeshFace f : copy->faces())
        ofCopy.insert(f.record());
    for (const auto& [entity, image] : map)
        EXPECT_TRUE(ofCopy.count(entity.record) && ofCopy.count(image.record));

    // A default plane is refused in two ways: the copying function returns null and leaves the map
    // as it was, while the functions that work in place throw. None of them may touch the mesh.
    EntityMap untouched {{TopoMeshEntity(mesh.firstFace()), TopoMeshEntity(mesh.firstFace())}};
    EXPECT_EQ(computeSymmetricCopy(mesh, Plane(), untouched), nullptr);
    EXPECT_EQ(untouched.size(), 1);
    EXPECT_THROW(makeSymmetric(mesh, Plane()), std::invalid_argument);
    EXPECT_THROW(makeSymmetricable(mesh, Plane()), std::invalid_argument);
    EXPECT_EQ(snapshot(mesh), before);
}

TEST(Mirroring, SurvivesAwkwardMeshes)
{
    // These shapes may already have twins running the same way or vertices with several fans, so
    // the check has to allow both.
    kpTest::TopoMeshCheckOptions lenient;
    lenient.allowSameWayTwins = true;
    lenient.requireSingleFans = false;
    for (const auto& [name, shape] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        // The first two normals are opposite, so both sides of the same plane get their turn as
        // the part that stays.
        for (const kpLinear::Normal& normal : {kpLinear::Normal(1, 0, 0), kpLinear::Normal(-1, 0, 0),
                 kpLinear::Normal(0, 1, 0.5), kpLinear::Normal(0, 0, -1)}) {
            for (bool band : {false, true}) {
                // Each run needs a fresh mesh because the call changes it in place. With 4 normals
                // and 2 modes, that makes 8 meshes per shape.
                TopoMesh mesh;
                kpTest::topoMeshOf(*shape, mesh);
                if (band)
                    makeSymmetricable(mesh, Plane(Point(0.25, 0.25, 0.25), normal));
                else
                    makeSymmetric(mesh, Plane(Point(0.25, 0.25, 0.25), normal));
                EXPECT_EQ(kpTest::checkTopoMesh(mesh, lenient), "") << normal.x() << ' ' << normal.y() << ' ' << band;
            }
        }
    }
}

} // namespace
