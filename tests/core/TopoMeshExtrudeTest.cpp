/*
 * Extrudes faces and regions of a TopoMesh and checks the shell that results: its orientation,
 * face count, open half-edges and enclosed volume. ExtrudeTopoFace handles a connected set of
 * faces, expandRegion finds the part of a set that hangs together along with one loop of its rim,
 * and extrudeFace handles a single face. Two outcomes recur: faces with neighbours outside the
 * region are replaced by their moved copies, while a region that is the whole mesh stays and gets
 * copies facing the other way. Expected values are therefore recorded before each call, since the
 * call may remove the faces they come from.
 */
#include <MeshShapes.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/TopoMeshExtrude.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;
using kpTest::GridWrap;

namespace {

// The offset goes into the fourth row because points are multiplied from the left, as in point *
// matrix.
kpLinear::AffineMatrix translation(double x, double y, double z)
{
    kpLinear::AffineMatrix m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// The unit cube [0, 1]³ of six quadrilaterals facing outward, twins linked.
void unitCube(TopoMesh& mesh)
{
    // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. So v[5] is
    // (1, 0, 1), and the quadrilateral 4, 5, 7, 6 runs anticlockwise seen from above, which makes
    // it face up.
    TopoMeshVertex v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = mesh.allocVertex(Point(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    for (const auto& q :
        {std::array {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
        mesh.allocQuad(v[q[0]], v[q[1]], v[q[2]], v[q[3]]);
    meshTwin(mesh);
}

// The face of `mesh` whose corners all have coordinate `axis` equal to `value`.
TopoMeshFace faceAt(const TopoMesh& mesh, int axis, double value)
{
    // Exact comparison works because the cube's coordinates are exactly 0 and 1. The first
    // matching face is returned, or a null face when there is none.
    for (TopoMeshFace f : mesh.faces()) {
        bool on = true;
        for (TopoMeshEdge e : f.edges())
            on = on && e.vertex().point()[axis] == value;
        if (on)
            return f;
    }
    return TopoMeshFace();
}

// Sums the cross products of successive corners, which gives a vector along the normal with twice
// the face's area as its length. A unit square gives length 2. The sum around a closed loop does
// not depend on the origin, so a moved copy has the same vector and a reversed copy its negative.
kpLinear::Vector faceNormal(TopoMeshFace f)
{
    kpLinear::Vector sum(0, 0, 0);
    for (TopoMeshEdge e : f.edges())
        sum += kpLinear::cross(kpLinear::Vector(e.vertex().point()), kpLinear::Vector(e.endVertex().point()));
    return sum;
}

TEST(ExtrudeTopoFace, GivesConsistentShells)
{
    // One row of the table: build fills the mesh and returns the region, and the other fields are
    // what must hold after moving that region up by 0.5.
    struct Case {
        const char* name;
        std::function<kp::unordered_set<TopoMeshFace>(TopoMesh&)> build;
        int facesAdded; // net
        int boundary; // half-edges without a twin afterwards
        double volume; // enclosed afterwards, or 0 when open
        bool replaced;
    };
    const auto all = [](TopoMesh& mesh) {
        kp::unordered_set<TopoMeshFace> faces;
        for (TopoMeshFace f : mesh.faces())
            faces.insert(f);
        return faces;
    };
    // The net count is the number of copies plus one wall per rim edge, less the faces removed.
    // The cube's top gives 1 + 4 - 1 = 4, and its volume grows from 1 to 1.5.
    const std::vector<Case> cases {
        {"the top of a closed cube",
            [](TopoMesh& mesh) {
                unitCube(mesh);
                return kp::unordered_set<TopoMeshFace> {faceAt(mesh, 2, 1)};
            },
            4, 0, 1.5, true},
        {"a whole open sheet",
            [&](TopoMesh& mesh) {
                // All 6 cells stay as the floor, and 6 copies and 2 * (3 + 2) = 10 walls are
                // added. The floor still faces up, into the shell, so the volume of 6 * 0.5 comes
                // out negative.
                kpTest::quadGrid(mesh, 3, 2, GridWrap::none);
                return all(mesh);
            },
            6 + 10, 0, -3.0, false},
        {"a patch inside a sheet",
            [](TopoMesh& mesh) {
                const auto grid = kpTest::quadGrid(mesh, 4, 4, GridWrap::none);
                kp::unordered_set<TopoMeshFace> patch;
                // Rows hold 5 vertices, and a cell is looked up by two diagonal corners, for i = j
                // = 1 by grid[6] and grid[12]. An edge could belong to two cells, but a diagonal
                // belongs to one.
                for (int j = 1; j <= 2; ++j)
                    for (int i = 1; i <= 2; ++i)
                        patch.insert(TopoMeshVertex::adjacent(grid[j * 5 + i], grid[(j + 1) * 5 + i + 1]));
                return patch;
            },
            8, 16, 0, true},
        {"a corner cell of an open sheet",
            [](TopoMesh& mesh) {
                const auto grid = kpTest::quadGrid(mesh, 3, 3, GridWrap::none);
                // Two sides of this cell lie on the sheet's border. Their walls have open lower
                // edges that take the place of the old border edges, so the boundary stays at 12.
                return kp::unordered_set<TopoMeshFace> {TopoMeshVertex::adjacent(grid[0], grid[5])};
            },
            4, 12, 0, true},
        {"two corner cells of an open sheet",
            [](TopoMesh& mesh) {
                const auto grid = kpTest::quadGrid(mesh, 2, 2, GridWrap::none);
                return kp::unordered_set<TopoMeshFace> {
                    TopoMeshVertex::adjacent(grid[0], grid[4]), TopoMeshVertex::adjacent(grid[1], grid[5])};
            },
            6, 8, 0, true},
        {"a whole closed cube",
            [&](TopoMesh& mesh) {
                // A closed region has no rim and so gets no walls. The cube encloses 1 and the
                // reversed copy -1, which add up to 0.
                unitCube(mesh);
                return all(mesh);
            },
            6, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopoMesh mesh;
        kp::unordered_set<TopoMeshFace> faces = c.build(mesh);
        const int facesBefore = mesh.numFaces();
        // The handles are copied because the call empties the set when it replaces the region, and
        // they are needed afterwards to ask which faces are still alive.
        const std::vector<TopoMeshFace> region(faces.begin(), faces.end());
        std::vector<std::pair<Point, kpLinear::Vector>> placed; // where each copy must lie, and which way it faces
        for (TopoMeshFace f : region)
            placed.emplace_back(f.centroid() * translation(0, 0, 0.5), faceNormal(f) * (c.replaced ? 1.0 : -1.0));
        // The output set starts with an unrelated face, so the size check below fails if the call
        // adds to old contents.
        kp::unordered_set<TopoMeshFace> newFaces {mesh.firstFace()};

        ExtrudeTopoFace extrude(mesh);
        extrude(faces, newFaces, translation(0, 0, 0.5));

        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "") << "twins run opposite ways: the shell is consistently oriented";
        EXPECT_EQ(mesh.numFaces(), facesBefore + c.facesAdded);
        EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), c.boundary);
        // A signed volume means something only for a closed surface, so open results skip this
        // check.
        if (c.boundary == 0) {
            EXPECT_NEAR(kpTest::signedVolume(mesh), c.volume, 1e-12);
        }
        EXPECT_EQ(newFaces.size(), static_cast<int>(region.size()));
        EXPECT_EQ(faces.empty(), c.replaced);
        for (TopoMeshFace f : region)
            EXPECT_EQ(f.alive(), !c.replaced);
        // Each copy lies half a unit above its face, facing the same way when the region was replaced and the
        // other way when it stays.
        for (TopoMeshFace copy : newFaces) {
            ASSERT_TRUE(copy.alive());
            // Set order need not match the region's order, so each copy is paired with its source
            // by centroid. No two faces of a region share a centroid here.
            const auto match = std::find_if(placed.begin(), placed.end(),
                [&](const auto& p) { return kpLinear::distance(p.first, copy.centroid()) < 1e-12; });
            ASSERT_NE(match, placed.end());
            EXPECT_LT(kpLinear::distance(Point(faceNormal(copy)), Point(match->second)), 1e-12);
        }
        for (TopoMeshVertex v : mesh.vertices())
            EXPECT_TRUE(v.edge()) << "no vertex is left without a face";
    }
}

TEST(ExtrudeTopoFace, RefusesWhatIsNoRegion)
{
    TopoMesh mesh;
    kpTest::quadGrid(mesh, 3, 1, GridWrap::none);
    const TopoMeshFace first = mesh.firstFace();
    // The first and third cells of the row have the second between them and share no vertex. The
    // call must throw before it changes anything, so the 3 faces and 4 * 2 = 8 vertices remain.
    kp::unordered_set<TopoMeshFace> apart {first, first.listNext().listNext()};
    kp::unordered_set<TopoMeshFace> newFaces;
    ExtrudeTopoFace extrude(mesh);
    EXPECT_THROW(extrude(apart, newFaces, translation(0, 0, 1)), std::invalid_argument);
    EXPECT_EQ(mesh.numFaces(), 3);
    EXPECT_EQ(mesh.numVertices(), 8);

    // An empty region is accepted, unlike a split one: no exception, no new faces and an unchanged
    // mesh. The call is made through a copy of the extruder.
    kp::unordered_set<TopoMeshFace> none;
    ExtrudeTopoFace sharing(extrude);
    sharing(none, newFaces, translation(0, 0, 1));
    EXPECT_TRUE(newFaces.empty());
    EXPECT_EQ(mesh.numFaces(), 3);
}

TEST(ExpandRegion, ReachesTheConnectedPartAndOneLoop)
{
    TopoMesh mesh;
    const auto grid = kpTest::quadGrid(mesh, 3, 3, GridWrap::none);
    std::vector<TopoMeshFace> cells;
    for (TopoMeshFace f : mesh.faces())
        cells.push_back(f);

    // Two corner cells that do not touch. The search starts from the first, finds no way to the
    // second and returns false, with that one cell and its 4 sides as the result. The middle cell
    // put into reached beforehand must be gone.
    kp::unordered_set<TopoMeshFace> apart {cells[0], cells[2]};
    kp::unordered_set<TopoMeshFace> reached {cells[4]};
    kp::vector<TopoMeshEdge> rim;
    EXPECT_FALSE(expandRegion(mesh, apart, reached, rim));
    EXPECT_EQ(std::set<TopoMeshFace>(reached.begin(), reached.end()), std::set<TopoMeshFace> {cells[0]});
    EXPECT_EQ(rim.size(), 4);

    // An annulus: all cells but the middle one. Its rim has an outer loop of 12 and an inner loop of 4.
    kp::unordered_set<TopoMeshFace> annulus;
    for (std::size_t k = 0; k < cells.size(); ++k)
        if (k != 4)
            annulus.insert(cells[k]);
    rim.clear();
    // A hole does not split a region: the 8 cells are joined side by side around it, so the answer
    // is true. Either loop of the rim is accepted, since just one is returned.
    EXPECT_TRUE(expandRegion(mesh, annulus, reached, rim));
    EXPECT_EQ(reached.size(), 8);
    ASSERT_TRUE(rim.size() == 12 || rim.size() == 4) << rim.size();
    // Each rim half-edge belongs to the region and has nothing of the region across it. Each also
    // ends where the next begins, with the modulo closing the loop from the last to the first.
    for (int k = 0; k < rim.size(); ++k) {
        EXPECT_TRUE(annulus.contains(rim[k].face()));
        EXPECT_TRUE(!rim[k].twin() || !annulus.contains(rim[k].twin().face()));
        EXPECT_EQ(rim[k].endVertex(), rim[(k + 1) % rim.size()].vertex());
    }
    (void)grid;
}

TEST(ExtrudeFace, ClosesALoneTriangleAndAFaceOfACube)
{
    TopoMesh lone;
    const TopoMeshVertex a = lone.allocVertex(Point(0, 0, 0)), b = lone.allocVertex(Point(2, 0, 0)),
                         c = lone.allocVertex(Point(0, 1, 0));
    const TopoMeshFace triangle = lone.allocTriangle(a, b, c);
    // With no neighbours the triangle stays and becomes the floor, giving 1 + 1 + 3 = 5 faces. The
    // copy is reversed, so its corners read c, b, a, each raised by 3.
    const TopoMeshFace top = extrudeFace(lone, triangle, translation(0, 0, 3));
    EXPECT_TRUE(triangle.alive());
    EXPECT_EQ(lone.numFaces(), 5);
    std::vector<Point> corners;
    for (TopoMeshEdge e : top.edges())
        corners.push_back(e.vertex().point());
    EXPECT_EQ(corners, (std::vector<Point> {Point(0, 1, 3), Point(2, 0, 3), Point(0, 0, 3)}));
    meshTwin(lone);
    EXPECT_EQ(kpTest::checkTopoMesh(lone), "");
    EXPECT_EQ(kpTest::boundaryHalfEdges(lone), 0);
    // The base area is 2 * 1 / 2 = 1 and the height 3. The sign is negative because the original
    // triangle still faces up, into the solid.
    EXPECT_NEAR(kpTest::signedVolume(lone), -3.0, 1e-12) << "a consistent shell, facing in";

    TopoMesh cube;
    unitCube(cube);
    // The side at x = 1 has neighbours, so it is replaced and keeps its direction. Moving it by 2
    // stretches the cube to a volume of 1 + 2 = 3.
    const TopoMeshFace side = faceAt(cube, 0, 1);
    const TopoMeshFace moved = extrudeFace(cube, side, translation(2, 0, 0));
    EXPECT_FALSE(side.alive());
    EXPECT_GT(faceNormal(moved).x, 0.0);
    meshTwin(cube);
    EXPECT_EQ(kpTest::checkTopoMesh(cube), "");
    EXPECT_EQ(kpTest::boundaryHalfEdges(cube), 0);
    EXPECT_NEAR(kpTest::signedVolume(cube), 3.0, 1e-12);

    // The handle refers to the face removed above, and extruding a dead face must throw.
    EXPECT_THROW(extrudeFace(cube, side, translation(1, 0, 0)), std::invalid_argument);
}

TEST(Extrusion, SurvivesAwkwardMeshes)
{
    kpTest::TopoMeshCheckOptions lenient;
    lenient.allowSameWayTwins = true;
    lenient.requireSingleFans = false;
    for (const auto& [name, shape] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        TopoMesh lone;
        kpTest::topoMeshOf(*shape, lone);
        // The faces are collected first because extrudeFace adds and removes faces, which would
        // disturb a walk over the live list. Each handle is used once, as a face that was replaced
        // can't be extruded again.
        std::vector<TopoMeshFace> faces;
        for (TopoMeshFace f : lone.faces())
            faces.push_back(f);
        for (TopoMeshFace f : faces)
            extrudeFace(lone, f, translation(0, 0, 1));
        meshTwin(lone);
        EXPECT_EQ(kpTest::checkTopoMesh(lone, lenient), "");

        TopoMesh whole;
        kpTest::topoMeshOf(*shape, whole);
        kp::unordered_set<TopoMeshFace> region, newFaces;
        for (TopoMeshFace f : whole.faces())
            region.insert(f);
        kp::vector<TopoMeshEdge> rim;
        kp::unordered_set<TopoMeshFace> reached;
        // The answer decides which outcome to expect: the extruder must accept exactly the regions
        // that expandRegion reaches in full. The mesh has to pass the check either way, also after
        // a refusal.
        const bool connected = expandRegion(whole, region, reached, rim);
        ExtrudeTopoFace extrude(whole);
        if (connected)
            extrude(region, newFaces, translation(0, 0, 1));
        else
            EXPECT_THROW(extrude(region, newFaces, translation(0, 0, 1)), std::invalid_argument);
        EXPECT_EQ(kpTest::checkTopoMesh(whole, lenient), "");
    }
}

} // namespace
