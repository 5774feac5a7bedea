/*
 * Tests the shape generators in kpTest together with the checkers that judge meshes. Shapes are
 * compared with counts, Euler characteristics, areas and volumes worked out separately, and the
 * checkers must in turn report damage done to a whole mesh. A checker returns a text that is empty
 * when it finds nothing wrong, hence the comparisons with an empty string. checkMesh judges a mesh
 * by itself, while checkFollowsVertices needs the original mesh to compare with.
 */
#include "MeshShapes.h"
#include "MeshCheck.h"

#include <kpMesh/CompactMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

TEST(MeshShapes, RegularShapesHaveTheirCountsAndMeasures)
{
    struct Case {
        const char* name;
        MeshRef mesh;
        // The Euler characteristic is vertices minus edges plus triangles. The 3 by 2 grid has 12
        // vertices, 9 + 8 + 6 = 23 edges with the diagonals, and 12 triangles, which gives 1.
        int vertices, triangles, euler, loops;
        bool closed;
        // Left empty where no area is expected, and the check is skipped. The tube's value is 12
        // chords of length 2 sin(pi / 12) times the height 2, about 12.42.
        std::optional<double> area;
        double areaTolerance;
        // Given for closed shapes. The torus has r = 30 + 2 sin(12u) sin(8v), so the mean of r² is
        // 900 + 4 · 1/4 = 901, the factor in its row.
        std::optional<double> volume;
        double volumeTolerance;
    };
    // The tube's area is exact for its polygon; the sphere and the torus are near the smooth surfaces they sample,
    // whose volumes are known (the torus's is 2π² R ⟨r²⟩, as the bumps' odd terms integrate to zero).
    const Case cases[] = {
        {"grid", kpTest::grid(3, 2), 12, 12, 1, 1, false, 1.0, 1e-6, {}, 0},
        {"sphere", kpTest::sphere(48, 24, 2.0), 2 + 48 * 23, 2 * 48 * 23, 2, 0, true, 16 * pi, 0.02 * 16 * pi,
            32 * pi / 3, 0.02 * 32 * pi / 3},
        {"cylinder", kpTest::cylinder(12, 3, 1.0, 2.0), 48, 72, 0, 2, false, 12 * 2 * std::sin(pi / 12) * 2.0, 1e-5, {},
            0},
        {"cube", kpTest::cube(3), 56, 108, 2, 0, true, 6.0, 1e-5, 1.0, 1e-6},
        {"torus", kpTest::torus(120, 60), 7200, 14400, 0, 0, true, {}, 0, 2 * pi * pi * 100 * 901,
            0.01 * 2 * pi * pi * 100 * 901},
        {"cap", kpTest::cap(5), 25, 32, 1, 1, false, {}, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactMesh& mesh = *c.mesh;
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        EXPECT_EQ(mesh.getNumVertices(), c.vertices);
        EXPECT_EQ(mesh.getNumTriangles(), c.triangles);
        EXPECT_EQ(kpTest::eulerCharacteristic(mesh), c.euler);
        EXPECT_EQ(kpTest::boundaryLoops(mesh), c.loops);
        // Works in both directions: a closed shape must give an empty report, and an open one must
        // give a complaint.
        EXPECT_EQ(kpTest::checkClosedAndOriented(mesh).empty(), c.closed);
        if (c.area) {
            EXPECT_NEAR(kpTest::area(mesh), *c.area, c.areaTolerance);
        }
        if (c.volume) {
            // The volume is signed, so a mesh that is closed but faces inward gives a negative
            // value and fails.
            EXPECT_NEAR(kpTest::signedVolume(mesh), *c.volume, c.volumeTolerance) << "closed and facing outward";
        }
    }
}

TEST(MeshShapes, OpenShapesFaceTheirWay)
{
    // Every triangle of the grid and the cap faces +z; every triangle of the tube faces away from its axis.
    for (const MeshRef& mesh : {kpTest::grid(4, 3), kpTest::cap(7)})
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const auto& tri = mesh->getTriangles()[t];
            const auto a = mesh->getVertices()[tri[0]].asPoint(), b = mesh->getVertices()[tri[1]].asPoint(),
                       c = mesh->getVertices()[tri[2]].asPoint();
            // This is the z component of the cross product of the sides a to b and a to c; it is
            // positive when the corners run counterclockwise as seen from +z.
            EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0) << "triangle " << t;
        }
    EXPECT_GT(kpTest::area(*kpTest::cap(7)), 100.0 * 100.0) << "more than its shadow";
    const MeshRef tube = kpTest::cylinder(8, 2);
    for (int t = 0; t < tube->getNumTriangles(); ++t) {
        const auto& tri = tube->getTriangles()[t];
        const auto a = tube->getVertices()[tri[0]].asPoint(), b = tube->getVertices()[tri[1]].asPoint(),
                   c = tube->getVertices()[tri[2]].asPoint();
        const kpLinear::Vector normal = kpLinear::cross(b - a, c - a);
        const double centreX = (a.x + b.x + c.x) / 3, centreY = (a.y + b.y + c.y) / 3;
        // The tube's axis is the z axis, so the x and y of the triangle's centre point away from
        // it. A positive product with the normal means that the triangle faces outward.
        EXPECT_GT(normal.x * centreX + normal.y * centreY, 0.0) << "triangle " << t;
    }
}

TEST(MeshShapes, TheBenchmarkTorusFollowsItsFormula)
{
    const MeshRef mesh = kpTest::torus(40, 20);
    const int i = 7, j = 13, nv = 20;
    const double u = 2 * pi * i / 40, v = 2 * pi * j / nv;
    const double r = 30 + 2 * std::sin(12 * u) * std::sin(8 * v);
    // The comparison below is exact, so the values are computed in double and rounded to float
    // once, at the end. Another order of operations could change the last bit.
    const MeshVertex expected {float((100 + r * std::cos(v)) * std::cos(u)),
        float((100 + r * std::cos(v)) * std::sin(u)), float(r * std::sin(v))};
    EXPECT_EQ(mesh->getVertices()[i * nv + j], expected);
    // Cell (7, 19) is the last one around the tube, so its neighbour in j is column 0 again:
    // triangle 318 has the corners 159, 179 and 160.
    EXPECT_EQ(mesh->getTriangles()[2 * (i * nv + 19)], (MeshTriangle {{i * nv + 19, (i + 1) * nv + 19, (i + 1) * nv}}))
        << "cells wrap";

    const MeshRef quads = kpTest::torus(40, 20, kpTest::Cells::quads);
    EXPECT_EQ(kpTest::checkMesh(*quads), "");
    EXPECT_EQ(quads->getNumTriangles(), 0);
    ASSERT_EQ(quads->getNumPolys(), 800);
    // The last cell wraps in both directions, so quad 799 has the corners 799, 19, 0 and 780.
    const auto quad = quads->getPolys()[39 * nv + 19];
    EXPECT_EQ(std::vector<int>(quad.begin(), quad.end()), (std::vector<int> {39 * nv + 19, 19, 0, 39 * nv}));
}

TEST(MeshShapes, AwkwardShapesAreWhole)
{
    struct Expected {
        int vertices, triangles, euler;
    };
    // Rows match the order of awkwardShapes(), so a shape added there needs a row at the same
    // place here. The isolated vertices count as 5 - 3 + 1 = 3. Coordinates play no part: the
    // coincident and the NaN mesh both give 16 - 33 + 18 = 1.
    const Expected expected[] = {
        {0, 0, 0}, // empty
        {5, 1, 3}, // isolated vertices: a disk and two points
        {3, 1, 1}, // one triangle
        {7, 4, 1}, // two fans: two disks that share a point
        {5, 3, 1}, // three triangles on one edge
        {16, 16, 0}, // Moebius strip
        {10, 14, 5}, // duplicates: every extra triangle adds a face, the new sides fewer
        {16, 18, 1}, // all vertices coincident
        {16, 18, 1}, // a NaN vertex
    };
    const auto shapes = kpTest::awkwardShapes();
    // Stops on a different number of shapes, since the loop reads both lists with one index and
    // the code after it takes shape 5 as the strip.
    ASSERT_EQ(shapes.size(), std::size(expected));
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const auto& [name, mesh] = shapes[s];
        SCOPED_TRACE(name);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        EXPECT_EQ(mesh->getNumVertices(), expected[s].vertices);
        EXPECT_EQ(mesh->getNumTriangles(), expected[s].triangles);
        EXPECT_EQ(kpTest::eulerCharacteristic(*mesh), expected[s].euler);
    }
    // The Moebius strip has one boundary, and no orientation makes its sides meet once each way.
    const CompactMesh& moebius = *shapes[5].mesh;
    EXPECT_EQ(kpTest::boundaryLoops(moebius), 1);
    // Counts the sides that two triangles run through in the same direction. Neighbours with
    // matching orientation run through their common side in opposite directions and add nothing.
    int sameWay = 0;
    for (int s = 0; s < moebius.getNumTriangles(); ++s)
        for (int t = s + 1; t < moebius.getNumTriangles(); ++t)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    sameWay += moebius.getTriangles()[s][a] == moebius.getTriangles()[t][b] &&
                        moebius.getTriangles()[s][(a + 1) % 3] == moebius.getTriangles()[t][(b + 1) % 3];
    EXPECT_EQ(sameWay, 1) << "one side, at the seam, is met twice the same way";
}

TEST(MeshCheck, FindsWhatIsBroken)
{
    // Both checkers must accept the untouched mesh first; otherwise a complaint below would say
    // nothing about the damage.
    const MeshRef original = kpTest::fullyLoaded();
    ASSERT_EQ(kpTest::checkMesh(*original), "");
    ASSERT_EQ(kpTest::checkFollowsVertices(*original, *original), "");
    struct Case {
        const char* name;
        void (*breakIt)(CompactMesh&);
    };
    const Case broken[] = {
        {"a triangle beyond the vertices", [](CompactMesh& m) { m.getTriangles()[3][1] = m.getNumVertices(); }},
        {"a line beyond the vertices", [](CompactMesh& m) { m.getLines()[0][0] = -1; }},
        {"a polygon point beyond the vertices", [](CompactMesh& m) { m.getPolys().writePoints()[2] = 1000; }},
        {"strip lengths that miss points", [](CompactMesh& m) { m.getTriStrips().writeLengths()[0] = 2; }},
        {"a fan of a triangle that is gone", [](CompactMesh& m) { m.getTriangles()[24] = m.getTriangles()[25]; }},
        {"a selection of the wrong size", [](CompactMesh& m) { m.getSelectedVertices().resize(3); }},
        {"a triangle selection of the wrong size", [](CompactMesh& m) { m.getSelectedTriangles().resize(0); }},
    };
    for (const Case& c : broken) {
        // Each case damages its own copy, so the damage of one case cannot hide that of the next.
        CompactMesh mesh(*original);
        c.breakIt(mesh);
        EXPECT_NE(kpTest::checkMesh(mesh), "") << c.name;
    }
    // These changes leave a mesh that is valid by itself: checkMesh must still accept it, and the
    // difference shows just in the comparison with the original.
    const Case misplaced[] = {
        {"a value on another vertex", [](CompactMesh& m) { m.getUVs()[4] = m.getUVs()[5]; }},
        {"a lost channel", [](CompactMesh& m) { m.deleteAttributes("tangents"); }},
        {"a triangle normal on another triangle",
            [](CompactMesh& m) { m.getTriangleNormals()[2] = m.getTriangleNormals()[3]; }},
        {"a selection bit on another vertex", [](CompactMesh& m) { m.getSelectedVertices().setBit(1); }},
        {"a line renumbered wrongly", [](CompactMesh& m) { m.getLines()[0][1] = 12; }},
    };
    for (const Case& c : misplaced) {
        CompactMesh mesh(*original);
        c.breakIt(mesh);
        EXPECT_EQ(kpTest::checkMesh(mesh), "") << c.name;
        EXPECT_NE(kpTest::checkFollowsVertices(mesh, *original), "") << c.name;
    }
}
