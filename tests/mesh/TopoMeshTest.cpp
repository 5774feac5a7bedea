#include <kp/UnorderedSet.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TwinLinking.h>

#include <PoolSize.h>
#include <TopoMeshCheck.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::Point;

// A grid of nu × nv cells, two triangles a cell; wrapping both ways makes a torus.
struct Grid {
    TopoMesh mesh;
    std::vector<TopoMeshVertex> vertices;
};

void buildGrid(Grid& grid, int nu, int nv, bool wrap)
{
    const int rows = wrap ? nv : nv + 1;
    const int columns = wrap ? nu : nu + 1;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const double u = 2.0 * std::numbers::pi * i / nu;
            const double v = 2.0 * std::numbers::pi * j / nv;
            grid.vertices.push_back(wrap ? grid.mesh.allocVertex(Point((3 + std::cos(v)) * std::cos(u),
                                               (3 + std::cos(v)) * std::sin(u), std::sin(v)))
                                         : grid.mesh.allocVertex(Point(i, j, 0.01 * ((i * 7 + j * 3) % 5))));
        }
    const auto at = [&](int i, int j) { return grid.vertices[(j % rows) * columns + i % columns]; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            grid.mesh.allocTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            grid.mesh.allocTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    meshTwin(grid.mesh);
}

template <class H> std::vector<H> listOf(H first)
{
    std::vector<H> all;
    for (H h = first; h; h = h.listNext())
        all.push_back(h);
    return all;
}

int boundaryEdges(const TopoMesh& mesh)
{
    int count = 0;
    for (TopoMeshEdge e : mesh.edges())
        count += !e.twin();
    return count;
}

// What a mesh looks like, to tell whether a refused edit changed anything.
std::string snapshot(const TopoMesh& mesh)
{
    std::ostringstream out;
    for (TopoMeshVertex v : mesh.vertices())
        out << 'v' << v.id() << ' ' << v.point().x << ' ' << v.point().y << ' ' << v.point().z << ' ' << v.edge().id()
            << '\n';
    for (TopoMeshEdge e : mesh.edges())
        out << 'e' << e.id() << ' ' << e.vertex().id() << ' ' << e.next().id() << ' ' << e.prev().id() << ' '
            << e.twin().id() << ' ' << e.face().id() << '\n';
    for (TopoMeshFace f : mesh.faces())
        out << 'f' << f.id() << ' ' << f.edge().id() << '\n';
    return out.str();
}

TEST(TopoMesh, BuildsAndLinksAGrid)
{
    Grid open, torus;
    buildGrid(open, 6, 4, false);
    buildGrid(torus, 12, 8, true);
    EXPECT_EQ(kpTest::checkTopoMesh(open.mesh), "");
    EXPECT_EQ(kpTest::checkTopoMesh(torus.mesh), "");
    EXPECT_EQ(kpTest::eulerCharacteristic(open.mesh), 1);
    EXPECT_EQ(kpTest::eulerCharacteristic(torus.mesh), 0);
    EXPECT_EQ(boundaryEdges(open.mesh), 2 * (6 + 4));
    EXPECT_EQ(boundaryEdges(torus.mesh), 0);
}

TEST(TopoMesh, TwinLinkingPairsByVertexPair)
{
    TopoMesh mesh;
    const auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
    const auto c = mesh.allocVertex(Point(0, 1, 0)), d = mesh.allocVertex(Point(1, 1, 0));
    const auto e = mesh.allocVertex(Point(0, -1, 0));
    mesh.allocTriangle(a, b, c);
    mesh.allocTriangle(c, b, d);
    int notices = 0;
    kpRTB::SignalClient client;
    struct Counter : kpRTB::FunctionArg<EntityModification&> {
        int& count;
        explicit Counter(int& c) : count(c) { }
        void invoke(EntityModification&) override { ++count; }
    };
    mesh.modificationSignal().addCallback(new Counter(notices), client);
    meshTwin(mesh);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(boundaryEdges(mesh), 4);
    meshTwin(mesh);
    EXPECT_EQ(notices, 1) << "nothing left to link, so no notice";

    // Two more faces on (a, b): one the same way as (a, b, c), one opposite. Of three twinless half-edges on
    // one pair, two pair up; the opposite ones are chosen.
    mesh.allocTriangle(a, b, e);
    mesh.allocTriangle(b, a, e);
    meshTwin(mesh);
    int onPair = 0, twinless = 0;
    for (TopoMeshEdge h : mesh.edges())
        if ((h.vertex() == a && h.endVertex() == b) || (h.vertex() == b && h.endVertex() == a)) {
            ++onPair;
            twinless += !h.twin();
            if (h.twin()) {
                EXPECT_EQ(h.twin().vertex(), h.endVertex());
            }
        }
    EXPECT_EQ(onPair, 3);
    EXPECT_EQ(twinless, 1);
}

// A caller that lists the twinless half-edges, in whatever order and parts, gets the links of the pass over the
// whole mesh: on an edge of four faces, two of them wound the same way, and on boundaries.
TEST(TopoMesh, TwinLinkingOfListedHalfEdgesLinksAsThePassOverTheMesh)
{
    const auto build = [](TopoMesh& mesh) {
        const auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
        const auto c = mesh.allocVertex(Point(0, 1, 0)), d = mesh.allocVertex(Point(1, 1, 0));
        const auto e = mesh.allocVertex(Point(0, -1, 0)), f = mesh.allocVertex(Point(0, 0, 1));
        mesh.allocTriangle(a, b, c);
        mesh.allocTriangle(c, b, d);
        mesh.allocTriangle(a, b, e);
        mesh.allocTriangle(b, a, f);
        mesh.allocTriangle(a, b, d);
    };
    TopoMesh whole, listed;
    build(whole);
    build(listed);
    meshTwin(whole);
    std::vector<TopoMeshEdge> all;
    for (const TopoMeshEdge e : listed.edges())
        all.push_back(e);
    std::reverse(all.begin(), all.end());
    const std::vector<std::vector<TopoMeshEdge>> parts {
        std::vector<TopoMeshEdge>(all.begin() + 7, all.end()), std::vector<TopoMeshEdge>(all.begin(), all.begin() + 7)};
    meshTwin(listed, parts);
    EXPECT_EQ(snapshot(listed), snapshot(whole));
    EXPECT_EQ(boundaryEdges(whole), 7)
        << "four pairs linked of 15 half-edges: (a, b) twice, (b, c), (b, d) the same way";
}

TEST(TopoMesh, FanCoversABoundaryVertexAndSurvivesAFlipOfTheEdgeLeft)
{
    Grid grid;
    buildGrid(grid, 4, 4, false);
    // A boundary vertex in the middle of an edge of the grid, and an interior one.
    const TopoMeshVertex side = grid.vertices[2];
    const TopoMeshVertex inner = grid.vertices[6];
    for (bool fromBoundary : {false, true}) {
        std::set<std::uint32_t> seen;
        int count = 0;
        for (TopoMeshEdgeVertexIterator walk(side, fromBoundary); walk; walk.next()) {
            EXPECT_EQ(walk.current().vertex(), side);
            seen.insert(walk.current().id());
            ++count;
        }
        EXPECT_EQ(count, 3) << "one outgoing half-edge for each of its three faces";
        EXPECT_EQ(seen.size(), 3u);
    }
    TopoMeshEdge in, out;
    TopoMeshBoundaryIterator::getPrevNextEdges(side, in, out);
    EXPECT_EQ(TopoMeshEdgeVertexIterator(side, true).current(), out);
    EXPECT_EQ(in.endVertex(), side);

    // Flip every spoke just after leaving it: each is yielded once and the walk ends.
    const int valence = inner.valence();
    int flips = 0, yielded = 0;
    for (TopoMeshEdgeVertexIterator walk(inner); walk;) {
        const TopoMeshEdge spoke = walk.current();
        walk.next();
        ++yielded;
        flips += grid.mesh.swapEdge(spoke);
        ASSERT_LE(yielded, valence);
    }
    EXPECT_EQ(yielded, valence);
    EXPECT_GT(flips, 0);
    EXPECT_EQ(inner.valence(), valence - flips);
    EXPECT_EQ(kpTest::checkTopoMesh(grid.mesh), "");
}

// The walk that edits take round a closed fan must list what the iterator lists, and leave to it every fan that
// it cannot close: a boundary, a twin that does not point back, a vertex where two fans touch (closed, but fewer
// turns than the vertex has half-edges).
TEST(TopoMesh, ClosedFanWalkListsTheIteratorsFanOrLeavesIt)
{
    using topo::FanWalkEnd;
    const auto iterated = [](TopoMeshVertex v) {
        std::vector<topo::EdgeRecord*> fan;
        for (TopoMeshEdgeVertexIterator walk(v); walk; walk.next())
            fan.push_back(walk.current().record());
        return fan;
    };
    const auto walked = [](TopoMeshVertex v, std::vector<topo::EdgeRecord*>& fan, bool twinsPointBack) {
        fan.clear();
        const auto visit = [&fan](topo::EdgeRecord* e) {
            fan.push_back(e);
            return true;
        };
        return twinsPointBack ? topo::walkClosedFan<true>(v.record(), visit) : topo::walkClosedFan(v.record(), visit);
    };

    Grid open;
    buildGrid(open, 4, 3, false);
    std::vector<topo::EdgeRecord*> fan;
    for (const TopoMeshVertex v : open.vertices) {
        SCOPED_TRACE(v.id());
        for (const bool twinsPointBack : {false, true}) {
            const topo::FanWalk walk = walked(v, fan, twinsPointBack);
            if (v.onBoundary()) {
                EXPECT_EQ(walk.end, FanWalkEnd::left);
                continue;
            }
            EXPECT_EQ(walk.end, FanWalkEnd::closed);
            EXPECT_EQ(fan, iterated(v));
            EXPECT_EQ(walk.turns, fan.size());
            EXPECT_EQ(static_cast<int>(walk.turns), v.valence());
        }
    }

    // A visitor that answers false ends the walk at once.
    const TopoMeshVertex inner = open.vertices[6];
    int visits = 0;
    EXPECT_EQ(topo::walkClosedFan(inner.record(), [&visits](topo::EdgeRecord*) { return ++visits < 3; }).end,
        FanWalkEnd::stopped);
    EXPECT_EQ(visits, 3);

    // One twin relinked to a half-edge far off: the turn onto it still starts at the vertex, but its twin no
    // longer points back.
    Grid torus;
    buildGrid(torus, 8, 8, true);
    const TopoMeshVertex v = torus.vertices[0];
    const TopoMeshEdge turned = v.edge().prev().twin();
    torus.mesh.setTwins(turned, torus.vertices[36].edge().prev());
    EXPECT_EQ(walked(v, fan, false).end, FanWalkEnd::closed);
    EXPECT_EQ(walked(v, fan, true).end, FanWalkEnd::left);

    // Two closed fans of four triangles that touch at c: one closes in four turns of c's eight half-edges.
    TopoMesh pinched;
    const auto c = pinched.allocVertex(Point(0, 0, 0));
    std::vector<TopoMeshVertex> ring1, ring2;
    for (int k = 0; k < 4; ++k) {
        const double angle = k * std::numbers::pi / 2;
        ring1.push_back(pinched.allocVertex(Point(std::cos(angle), std::sin(angle), 0)));
        ring2.push_back(pinched.allocVertex(Point(0, std::cos(angle), std::sin(angle) + 3)));
    }
    for (int k = 0; k < 4; ++k) {
        pinched.allocTriangle(c, ring1[k], ring1[(k + 1) % 4]);
        pinched.allocTriangle(c, ring2[k], ring2[(k + 1) % 4]);
    }
    meshTwin(pinched);
    const topo::FanWalk walk = walked(c, fan, true);
    EXPECT_EQ(walk.end, FanWalkEnd::closed);
    EXPECT_EQ(walk.turns, 4u);
    EXPECT_EQ(c.record()->outgoing, 8u);
    EXPECT_EQ(fan, iterated(c));
}

TEST(TopoMesh, BoundaryIteratorWalksTheLoopBothWays)
{
    Grid grid;
    buildGrid(grid, 3, 2, false);
    for (bool forward : {true, false}) {
        TopoMeshBoundaryIterator walk;
        walk.reset(grid.vertices[0], forward);
        int count = 0;
        TopoMeshVertex last;
        for (; walk; walk.next()) {
            const TopoMeshEdge e = walk.current();
            EXPECT_FALSE(e.twin());
            if (last) {
                EXPECT_EQ(forward ? e.vertex() : e.endVertex(), last);
            }
            last = forward ? e.endVertex() : e.vertex();
            ASSERT_LE(++count, 100);
        }
        EXPECT_EQ(count, 10);
        EXPECT_EQ(last, grid.vertices[0]);
    }
}

TEST(TopoMesh, SubdivideFaceFollowsTheStretchRule)
{
    const auto hexagon = [](TopoMesh& mesh, std::vector<TopoMeshVertex>& c) {
        for (int i = 0; i < 6; ++i)
            c.push_back(
                mesh.allocVertex(Point(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0)));
        return mesh.allocFace(c.data(), 6);
    };
    const auto corners = [](TopoMeshFace face) {
        std::vector<TopoMeshVertex> list;
        for (TopoMeshEdge e : face.edges())
            list.push_back(e.vertex());
        std::sort(list.begin(), list.end());
        return list;
    };
    const auto sorted = [](std::vector<TopoMeshVertex> list) {
        std::sort(list.begin(), list.end());
        return list;
    };

    {
        // The new face takes the stretch c1 → c2 → c3 → c4; f keeps c1 → c4 and c4 → c5 → c0 → c1.
        TopoMesh mesh;
        std::vector<TopoMeshVertex> c;
        const TopoMeshFace f = hexagon(mesh, c);
        const TopoMeshEdge across = mesh.subdivideFace(f, c[1], c[4]);
        ASSERT_TRUE(across);
        EXPECT_EQ(across.face(), f);
        EXPECT_EQ(across.vertex(), c[1]);
        EXPECT_EQ(corners(across.twin().face()), sorted({c[1], c[2], c[3], c[4]}));
        EXPECT_EQ(corners(f), sorted({c[1], c[4], c[5], c[0]}));
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    }
    {
        // With points, f keeps c1 → p → c4 and the stretch back; p follows c1 in f.
        TopoMesh mesh;
        std::vector<TopoMeshVertex> c;
        const TopoMeshFace f = hexagon(mesh, c);
        const TopoMeshFace g = mesh.subdivideFace(f, c[1], c[4], kp::vector<Point> {Point(0.1, 0.0, 0.0)});
        ASSERT_TRUE(g);
        const TopoMeshVertex p = f.adjacent(c[1]).endVertex();
        EXPECT_EQ(p.point(), Point(0.1, 0.0, 0.0));
        EXPECT_EQ(corners(f), sorted({c[1], p, c[4], c[5], c[0]}));
        EXPECT_EQ(corners(g), sorted({c[1], c[2], c[3], c[4], p}));
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    }
    {
        // When b → a is a half-edge of f, the new face lies between it and the chain, and the new vertex is
        // reached from a's half-edge in f by a previous step.
        TopoMesh mesh;
        const auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
        const auto d = mesh.allocVertex(Point(0, 1, 0));
        const TopoMeshFace t = mesh.allocTriangle(b, a, d);
        const TopoMeshFace h = mesh.subdivideFace(t, a, b, kp::vector<Point> {Point(0.5, 0.1, 0)});
        ASSERT_TRUE(h);
        const TopoMeshVertex q = t.adjacent(a).prev().vertex();
        EXPECT_EQ(q.point(), Point(0.5, 0.1, 0));
        EXPECT_EQ(corners(h), sorted({b, a, q}));
        EXPECT_EQ(h.adjacent(b).endVertex(), a);
        EXPECT_EQ(corners(t), sorted({a, d, b, q}));
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    }
}

TEST(TopoMesh, RefusedEditsChangeNothing)
{
    Grid grid;
    buildGrid(grid, 3, 3, false);
    TopoMesh& mesh = grid.mesh;
    const std::string before = snapshot(mesh);
    TopoMeshEdge boundary;
    for (TopoMeshEdge e : mesh.edges())
        if (!e.twin())
            boundary = e;
    const TopoMeshFace face = mesh.firstFace();
    const TopoMeshEdge first = face.edge();
    EXPECT_FALSE(mesh.swapEdge(boundary));
    EXPECT_FALSE(mesh.subdivideFace(face, first.vertex(), first.endVertex())) << "the corners are neighbours";
    EXPECT_FALSE(mesh.subdivideFace(face, first.vertex(), first.vertex()));
    EXPECT_FALSE(mesh.splitEdge(boundary));
    EXPECT_FALSE(mesh.deleteVertex(grid.vertices[1])) << "a boundary vertex of several faces";
    EXPECT_FALSE(mesh.mergeVertices(boundary, boundary));
    EXPECT_EQ(snapshot(mesh), before);
}

TEST(TopoMesh, DeletesVertices)
{
    Grid grid;
    buildGrid(grid, 3, 3, false);
    TopoMesh& mesh = grid.mesh;
    const TopoMeshVertex inner = grid.vertices[5];
    const int valence = inner.valence();
    const TopoMeshFace merged = mesh.deleteVertex(inner);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged.numVertices(), valence);
    EXPECT_FALSE(inner.alive());
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    EXPECT_EQ(kpTest::eulerCharacteristic(mesh), 1);

    // The corner (3, 0) of the grid has one triangle, which goes with it.
    const int faces = mesh.numFaces();
    EXPECT_FALSE(mesh.deleteVertex(grid.vertices[3]));
    EXPECT_FALSE(grid.vertices[3].alive());
    EXPECT_EQ(mesh.numFaces(), faces - 1);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");

    // The four vertices of a tetrahedron cannot go: two faces would lie on the same corners.
    TopoMesh tetra;
    const auto a = tetra.allocVertex(Point(0, 0, 0)), b = tetra.allocVertex(Point(1, 0, 0));
    const auto c = tetra.allocVertex(Point(0, 1, 0)), d = tetra.allocVertex(Point(0, 0, 1));
    tetra.allocTriangle(a, c, b);
    tetra.allocTriangle(a, b, d);
    tetra.allocTriangle(b, c, d);
    tetra.allocTriangle(c, a, d);
    meshTwin(tetra);
    ASSERT_EQ(kpTest::checkTopoMesh(tetra), "");
    for (TopoMeshVertex v : {a, b, c, d})
        EXPECT_FALSE(tetra.deleteVertex(v));
    EXPECT_EQ(tetra.numFaces(), 4);
}

// A hub with many more spokes than a face usually has corners: its face is the whole rim, in order, and with one
// triangle of its fan missing the hub lies on the boundary and stays.
TEST(TopoMesh, DeletesTheHubOfAWideFan)
{
    constexpr int spokes = 40;
    for (const bool gap : {false, true}) {
        TopoMesh mesh;
        const auto hub = mesh.allocVertex(Point(0, 0, 0));
        std::vector<TopoMeshVertex> rim;
        for (int k = 0; k < spokes; ++k) {
            const double angle = 2 * std::numbers::pi * k / spokes;
            rim.push_back(mesh.allocVertex(Point(std::cos(angle), std::sin(angle), 0.1 * (k % 3))));
        }
        for (int k = gap ? 1 : 0; k < spokes; ++k)
            mesh.allocTriangle(hub, rim[k], rim[(k + 1) % spokes]);
        meshTwin(mesh);
        const std::string before = snapshot(mesh);
        const TopoMeshFace merged = mesh.deleteVertex(hub);
        if (gap) {
            EXPECT_FALSE(merged);
            EXPECT_EQ(snapshot(mesh), before);
            continue;
        }
        ASSERT_TRUE(merged);
        EXPECT_FALSE(hub.alive());
        EXPECT_EQ(mesh.numFaces(), 1);
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
        const TopoMeshEdge first = merged.edge();
        const auto start = std::find(rim.begin(), rim.end(), first.vertex());
        ASSERT_NE(start, rim.end());
        int k = static_cast<int>(start - rim.begin());
        int corners = 0;
        for (const TopoMeshEdge e : merged.edges()) {
            EXPECT_EQ(e.vertex(), rim[k]) << "corner " << corners;
            EXPECT_EQ(e.face(), merged);
            EXPECT_TRUE(e.vertex().edge().alive());
            k = (k + 1) % spokes;
            ++corners;
        }
        EXPECT_EQ(corners, spokes);
    }
}

// A flip to a diagonal that exists already is refused whether the diagonal's ends have closed fans or reach the
// boundary; one to a new diagonal goes through, and a second flip puts the old one back.
TEST(TopoMesh, FlipsOnlyToADiagonalThatIsNotThere)
{
    // The spokes of a vertex of valence 3 inside a face: the diagonal of each flip is a side of the face. In a
    // closed tetrahedron every fan is closed; in a lone triangle the face's corners are on the boundary.
    for (const bool closed : {true, false}) {
        TopoMesh mesh;
        const auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
        const auto c = mesh.allocVertex(Point(0, 1, 0)), d = mesh.allocVertex(Point(0, 0, 1));
        const TopoMeshFace face = mesh.allocTriangle(a, b, c);
        if (closed) {
            mesh.allocTriangle(a, d, b);
            mesh.allocTriangle(b, d, c);
            mesh.allocTriangle(c, d, a);
        }
        meshTwin(mesh);
        const TopoMeshVertex centre = mesh.subdivideFace(face, Point(0.3, 0.3, 0));
        ASSERT_EQ(kpTest::checkTopoMesh(mesh), "");
        const std::string before = snapshot(mesh);
        for (const TopoMeshEdge spoke : centre.outgoing())
            EXPECT_FALSE(mesh.swapEdge(spoke)) << (closed ? "closed" : "open");
        EXPECT_EQ(snapshot(mesh), before);
    }

    // An octahedron: the ends of a new diagonal are opposite poles.
    TopoMesh octahedron;
    std::vector<TopoMeshVertex> pole;
    for (const Point& p :
        {Point(1, 0, 0), Point(-1, 0, 0), Point(0, 1, 0), Point(0, -1, 0), Point(0, 0, 1), Point(0, 0, -1)})
        pole.push_back(octahedron.allocVertex(p));
    for (const int x : {0, 1})
        for (const int y : {2, 3})
            for (const int z : {4, 5}) {
                const bool even = (x + y + z) % 2 == 0;
                octahedron.allocTriangle(pole[x], even ? pole[y] : pole[z], even ? pole[z] : pole[y]);
            }
    meshTwin(octahedron);
    ASSERT_EQ(kpTest::checkTopoMesh(octahedron), "");
    const TopoMeshEdge edge = TopoMesh::findEdge(pole[0], pole[2]);
    ASSERT_TRUE(edge);
    ASSERT_TRUE(octahedron.swapEdge(edge));
    EXPECT_TRUE(TopoMesh::findEdge(pole[4], pole[5]) || TopoMesh::findEdge(pole[5], pole[4]));
    EXPECT_FALSE(TopoMesh::findEdge(pole[0], pole[2]));
    EXPECT_EQ(kpTest::checkTopoMesh(octahedron), "");
    ASSERT_TRUE(octahedron.swapEdge(edge));
    EXPECT_TRUE(TopoMesh::findEdge(pole[0], pole[2]));
    EXPECT_FALSE(TopoMesh::findEdge(pole[4], pole[5]) || TopoMesh::findEdge(pole[5], pole[4]));
    EXPECT_EQ(kpTest::checkTopoMesh(octahedron), "");
}

TEST(TopoMesh, DeletingAFaceWhereTwoFansTouchKeepsTheOtherFan)
{
    // Two triangles that share only the vertex c.
    TopoMesh mesh;
    const auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
    const auto c = mesh.allocVertex(Point(1, 1, 0)), d = mesh.allocVertex(Point(2, 1, 0));
    const auto e = mesh.allocVertex(Point(2, 2, 0));
    const TopoMeshFace first = mesh.allocTriangle(a, b, c);
    mesh.allocTriangle(c, d, e);
    meshTwin(mesh);
    ASSERT_EQ(c.edge().face(), first) << "the shared vertex points into the face that goes";
    mesh.deleteFace(first);
    EXPECT_TRUE(c.edge()) << "the other fan still starts at c";
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
}

// Where several fans touch, only the walked one is known: edits that would delete the vertex or read its
// neighbourhood refuse, and those that leave it keep every fan on it.
TEST(TopoMesh, EditsAtAVertexWhereFansTouchKeepEveryFan)
{
    const kpTest::TopoMeshCheckOptions pinchedAllowed {.requireSingleFans = false};
    // Two closed fans of four triangles around c, in the planes z = 0 and x = 0, plus a lone vertex.
    TopoMesh mesh;
    const auto c = mesh.allocVertex(Point(0, 0, 0));
    std::vector<TopoMeshVertex> ring1, ring2;
    for (int k = 0; k < 4; ++k) {
        const double angle = k * std::numbers::pi / 2;
        ring1.push_back(mesh.allocVertex(Point(std::cos(angle), std::sin(angle), 0)));
        ring2.push_back(mesh.allocVertex(Point(0, std::cos(angle), std::sin(angle) + 3)));
    }
    for (int k = 0; k < 4; ++k) {
        mesh.allocTriangle(c, ring1[k], ring1[(k + 1) % 4]);
        mesh.allocTriangle(c, ring2[k], ring2[(k + 1) % 4]);
    }
    // And a quadrilateral whose diagonal would end at c.
    const auto u = mesh.allocVertex(Point(1, -1, -1)), v = mesh.allocVertex(Point(-1, -1, -1));
    const auto x = mesh.allocVertex(Point(0, -2, -2));
    mesh.allocTriangle(u, v, c);
    mesh.allocTriangle(v, u, x);
    const auto lone = mesh.allocVertex(Point(5, 5, 5));
    meshTwin(mesh);
    ASSERT_EQ(kpTest::checkTopoMesh(mesh, pinchedAllowed), "");
    EXPECT_FALSE(c.singleFan());
    EXPECT_TRUE(ring1[0].singleFan());
    EXPECT_TRUE(lone.singleFan());

    const std::string before = snapshot(mesh);
    EXPECT_FALSE(mesh.deleteVertex(c));
    EXPECT_TRUE(c.alive());
    EXPECT_FALSE(mesh.contractEdge(c.edge()));
    EXPECT_FALSE(mesh.contractEdge(c.edge().prev()));
    // Another fan of c might hold the diagonal already.
    EXPECT_FALSE(mesh.swapEdge(mesh.findEdge(u, v)));
    EXPECT_EQ(snapshot(mesh), before);

    // A slit: triangles (a0, a1, a2) and (b1, b0, b2) with a0 = b0 and a1 = b1 in space. A vanishing b0 with a
    // second fan is refused; a surviving a0 with one is merged, and keeps it.
    for (bool pinchGone : {true, false}) {
        TopoMesh slit;
        const auto a0 = slit.allocVertex(Point(0, 0, 0)), a1 = slit.allocVertex(Point(1, 0, 0));
        const auto a2 = slit.allocVertex(Point(0.5, -1, 0));
        const auto b0 = slit.allocVertex(Point(0, 0, 0)), b1 = slit.allocVertex(Point(1, 0, 0));
        const auto b2 = slit.allocVertex(Point(0.5, 1, 0));
        const auto p = slit.allocVertex(Point(-1, 0, 0)), q = slit.allocVertex(Point(-1, 1, 0));
        slit.allocTriangle(a0, a1, a2);
        slit.allocTriangle(b1, b0, b2);
        slit.allocTriangle(pinchGone ? b0 : a0, p, q);
        meshTwin(slit);
        const TopoMeshEdge eA = slit.findEdge(a0, a1), eB = slit.findEdge(b1, b0);
        const std::string unmerged = snapshot(slit);
        EXPECT_EQ(slit.mergeVertices(eA, eB), !pinchGone);
        EXPECT_EQ(kpTest::checkTopoMesh(slit, pinchedAllowed), "");
        if (pinchGone) {
            EXPECT_EQ(snapshot(slit), unmerged);
        } else {
            EXPECT_FALSE(a0.singleFan());
            EXPECT_EQ(slit.numVertices(), 6);
        }
    }
}

// One kind of random edit: returns false when it was refused, in which case the mesh must be unchanged.
struct Edit {
    const char* name;
    std::function<bool(TopoMesh&, std::mt19937&)> apply;
    bool keepsEuler;
    bool grows = false;
};

constexpr int maxFaces = 250;

template <class H> H pick(const std::vector<H>& all, std::mt19937& random)
{
    return all[random() % all.size()];
}

Point jitter(const Point& p, std::mt19937& random)
{
    std::uniform_real_distribution<double> offset(-0.01, 0.01);
    return Point(p.x + offset(random), p.y + offset(random), p.z + offset(random));
}

std::vector<Edit> allEdits()
{
    return {
        {"swapEdge", [](TopoMesh& m, std::mt19937& r) { return m.swapEdge(pick(listOf(m.firstEdge()), r)); }, true},
        {"subdivideEdge",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshEdge e = pick(listOf(m.firstEdge()), r);
                return bool(m.subdivideEdge(e, kpLinear::combine(0.5, e.vertex().point(), 0.5, e.endVertex().point())));
            },
            true, true},
        {"subdivideFace at a point",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshFace f = pick(listOf(m.firstFace()), r);
                return bool(m.subdivideFace(f, f.centroid()));
            },
            true, true},
        {"subdivideFace by an edge",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshFace f = pick(listOf(m.firstFace()), r);
                std::vector<TopoMeshVertex> corners;
                for (TopoMeshEdge e : f.edges())
                    corners.push_back(e.vertex());
                return bool(m.subdivideFace(f, pick(corners, r), pick(corners, r)));
            },
            true, true},
        {"subdivideFace by a chain",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshFace f = pick(listOf(m.firstFace()), r);
                std::vector<TopoMeshVertex> corners;
                for (TopoMeshEdge e : f.edges())
                    corners.push_back(e.vertex());
                kp::vector<Point> points;
                for (int k = 1 + static_cast<int>(r() % 3); k > 0; --k)
                    points.push_back(jitter(f.centroid(), r));
                return bool(m.subdivideFace(f, pick(corners, r), pick(corners, r), points));
            },
            true, true},
        {"deleteVertex",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshVertex v = pick(listOf(m.firstVertex()), r);
                const int before = m.numVertices();
                m.deleteVertex(v);
                return m.numVertices() != before;
            },
            false},
        {"deleteEdge", [](TopoMesh& m, std::mt19937& r) { return bool(m.deleteEdge(pick(listOf(m.firstEdge()), r))); },
            true},
        {"contractEdge",
            [](TopoMesh& m, std::mt19937& r) { return bool(m.contractEdge(pick(listOf(m.firstEdge()), r))); }, true},
        {"splitEdge",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshEdge e = pick(listOf(m.firstEdge()), r);
                if (!e.vertex().onBoundary() || !e.endVertex().onBoundary())
                    return false;
                return m.splitEdge(e);
            },
            false, true},
        {"splitVertex at the boundary",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshEdge e = pick(listOf(m.firstEdge()), r);
                if (!e.vertex().onBoundary() || e.endVertex().onBoundary() || !e.twin())
                    return false;
                const int before = m.numVertices();
                m.splitVertex(e.vertex(), e);
                return m.numVertices() != before || !e.twin();
            },
            false, true},
        {"splitVertex inside",
            [](TopoMesh& m, std::mt19937& r) {
                const TopoMeshEdge out = pick(listOf(m.firstEdge()), r);
                const TopoMeshVertex v = out.vertex();
                if (v.onBoundary() || !out.twin())
                    return false;
                // Another interior edge into v that is not the twin of out.
                for (TopoMeshEdgeVertexIterator walk(v); walk; walk.next()) {
                    const TopoMeshEdge in = walk.current().twin();
                    if (in && in != out.twin() && walk.current() != out)
                        return bool(m.splitVertex(in, out));
                }
                return false;
            },
            false, true},
        {"mergeVertices",
            [](TopoMesh& m, std::mt19937& r) {
                // Close a slit: two boundary half-edges between the same positions, running opposite ways.
                std::vector<TopoMeshEdge> boundary;
                for (TopoMeshEdge e : m.edges())
                    if (!e.twin())
                        boundary.push_back(e);
                if (boundary.size() < 2)
                    return false;
                const TopoMeshEdge a = pick(boundary, r);
                for (TopoMeshEdge b : boundary)
                    if (b != a && b.vertex().point() == a.endVertex().point() &&
                        b.endVertex().point() == a.vertex().point() && b.vertex() != a.endVertex())
                        return m.mergeVertices(a, b);
                return false;
            },
            false},
    };
}

TEST(TopoMesh, RandomEditsKeepTheMeshWhole)
{
    const auto edits = allEdits();
    std::map<std::string, int> done;
    // A sheet, a torus, and a sheet with a second one on three of its vertices, where fans touch.
    for (int shape : {0, 1, 2}) {
        const bool closed = shape == 1;
        Grid grid;
        buildGrid(grid, 8, 6, closed);
        TopoMesh& mesh = grid.mesh;
        if (shape == 2) {
            Grid second;
            buildGrid(second, 4, 3, false);
            std::map<TopoMeshVertex, TopoMeshVertex> onto {{second.vertices[0], grid.vertices[10]},
                {second.vertices[7], grid.vertices[30]}, {second.vertices[19], grid.vertices[50]}};
            std::map<TopoMeshVertex, TopoMeshVertex> copies;
            for (TopoMeshVertex v : second.vertices)
                copies[v] = onto.count(v) ? onto[v] : mesh.allocVertex(Point(v.point().x, v.point().y, 5));
            for (TopoMeshFace f : second.mesh.faces()) {
                std::vector<TopoMeshVertex> corners;
                for (TopoMeshEdge e : f.edges())
                    corners.push_back(copies[e.vertex()]);
                mesh.allocTriangle(corners[0], corners[1], corners[2]);
            }
            meshTwin(mesh);
        }
        const kpTest::TopoMeshCheckOptions options {.requireSingleFans = shape != 2};
        ASSERT_EQ(kpTest::checkTopoMesh(mesh, options), "");
        std::mt19937 random(static_cast<unsigned>(shape + 1));
        for (int step = 0; step < 2000 && mesh.numFaces() > 8; ++step) {
            const Edit& edit = edits[random() % edits.size()];
            // Keep the mesh small, so that thousands of edits each meet the mesh in a new state quickly.
            if (edit.grows && mesh.numFaces() > maxFaces)
                continue;
            const std::string before = snapshot(mesh);
            const int euler = kpTest::eulerCharacteristic(mesh);
            const bool applied = edit.apply(mesh, random);
            SCOPED_TRACE(testing::Message() << "shape " << shape << ", step " << step << ": " << edit.name);
            if (!applied) {
                ASSERT_EQ(snapshot(mesh), before) << "a refused edit changed the mesh";
                continue;
            }
            ++done[edit.name];
            ASSERT_EQ(kpTest::checkTopoMesh(mesh, options), "");
            if (edit.keepsEuler) {
                ASSERT_EQ(kpTest::eulerCharacteristic(mesh), euler);
            }
        }
    }
    for (const Edit& edit : edits)
        EXPECT_GT(done[edit.name], 0) << edit.name << " never succeeded";
}

// The same edits give the same mesh and the same handle order, whatever the heap held before.
TEST(TopoMesh, HandleOrderDoesNotDependOnTheHeap)
{
    const auto run = [](int clutter) {
        std::vector<std::unique_ptr<char[]>> garbage;
        for (int i = 0; i < clutter; ++i)
            garbage.push_back(std::make_unique<char[]>(static_cast<std::size_t>(16 + (i * 37) % 300)));
        Grid grid;
        buildGrid(grid, 6, 5, true);
        std::mt19937 random(9);
        const auto edits = allEdits();
        for (int step = 0; step < 500; ++step)
            edits[random() % edits.size()].apply(grid.mesh, random);
        return snapshot(grid.mesh);
    };
    EXPECT_EQ(run(0), run(5000));
}

TEST(TopoMesh, EntitiesThatAreEqualHashEqual)
{
    TopoMesh mesh;
    const TopoMeshVertex v = mesh.allocVertex(kpLinear::Point(0, 0, 0));
    const TopoMeshFace f =
        mesh.allocTriangle(v, mesh.allocVertex(kpLinear::Point(1, 0, 0)), mesh.allocVertex(kpLinear::Point(0, 1, 0)));
    TopoMeshEntity relabelled(v);
    relabelled.type = TopoMeshEntityType::Edge;
    const std::vector<TopoMeshEntity> entities {TopoMeshEntity(), TopoMeshEntity(TopoMeshEdge()),
        TopoMeshEntity(TopoMeshFace()), TopoMeshEntity(v), relabelled, TopoMeshEntity(f), TopoMeshEntity(f.edge())};
    kp::unordered_set<TopoMeshEntity> distinct;
    for (const TopoMeshEntity& e : entities)
        distinct.insert(e);
    EXPECT_EQ(distinct.size(), 4) << "one null entity, the vertex, the face and its half-edge";
    for (const TopoMeshEntity& a : entities)
        for (const TopoMeshEntity& b : entities)
            if (a == b) {
                EXPECT_EQ(kp::hash<TopoMeshEntity>()(a), kp::hash<TopoMeshEntity>()(b));
            }
}

// Each element's place in its list, and -1 for none.
template <class H> std::map<H, int> placesOf(H first)
{
    std::map<H, int> places {{H(), -1}};
    int place = 0;
    for (H h = first; h; h = h.listNext())
        places.emplace(h, place++);
    return places;
}

// The snapshot with each element named by its place in its list, so that a copy, whose ids are new, reads the same.
std::string structure(const TopoMesh& mesh)
{
    const auto vertexAt = placesOf(mesh.firstVertex());
    const auto edgeAt = placesOf(mesh.firstEdge());
    const auto faceAt = placesOf(mesh.firstFace());
    std::ostringstream out;
    for (TopoMeshVertex v : mesh.vertices())
        out << 'v' << v.point().x << ' ' << v.point().y << ' ' << v.point().z << ' ' << edgeAt.at(v.edge()) << '\n';
    for (TopoMeshEdge e : mesh.edges())
        out << 'e' << vertexAt.at(e.vertex()) << ' ' << edgeAt.at(e.next()) << ' ' << edgeAt.at(e.prev()) << ' '
            << edgeAt.at(e.twin()) << ' ' << faceAt.at(e.face()) << '\n';
    for (TopoMeshFace f : mesh.faces())
        out << 'f' << edgeAt.at(f.edge()) << '\n';
    return out.str();
}

template <class H> std::uint32_t largestId(H first)
{
    std::uint32_t largest = 0;
    for (H h = first; h; h = h.listNext())
        largest = std::max(largest, h.id());
    return largest;
}

// After edits the records' ids have gaps where elements went; a copy, made or assigned, numbers its own from 1.
TEST(TopoMesh, CopiesAnEditedMeshWithEveryLinkAndListOrder)
{
    Grid grid;
    buildGrid(grid, 6, 5, false);
    std::mt19937 random(4);
    const auto edits = allEdits();
    for (int step = 0; step < 400; ++step)
        edits[random() % edits.size()].apply(grid.mesh, random);
    ASSERT_GT(largestId(grid.mesh.firstVertex()), std::uint32_t(grid.mesh.numVertices()));
    ASSERT_GT(largestId(grid.mesh.firstEdge()), std::uint32_t(grid.mesh.numEdges()));
    ASSERT_GT(largestId(grid.mesh.firstFace()), std::uint32_t(grid.mesh.numFaces()));

    const TopoMesh copy(grid.mesh);
    Grid assigned;
    buildGrid(assigned, 2, 2, true);
    assigned.mesh = copy;
    for (const TopoMesh* m : {&copy, static_cast<const TopoMesh*>(&assigned.mesh)}) {
        EXPECT_EQ(structure(*m), structure(grid.mesh));
        EXPECT_EQ(kpTest::checkTopoMesh(*m), "");
        EXPECT_EQ(largestId(m->firstEdge()), std::uint32_t(m->numEdges()));
    }

    // A link into another mesh is refused, not copied as a link to whatever lies there.
    Grid other;
    buildGrid(other, 1, 1, false);
    grid.mesh.setTwins(grid.mesh.firstEdge(), other.mesh.firstEdge());
    EXPECT_THROW(TopoMesh {grid.mesh}, std::out_of_range);
}

} // namespace

namespace {

// A checkpoint undoes edits of every kind: elements made, deleted (the first of each list among them) and relinked
// come back as they were, under the same handles, and the mesh takes edits again afterwards.
TEST(TopoMesh, CheckpointPutsEveryEditBack)
{
    Grid grid;
    buildGrid(grid, 4, 4, false);
    TopoMesh& mesh = grid.mesh;
    const std::string before = snapshot(mesh);
    TopoMeshCheckpoint checkpoint(mesh);
    TopoMeshEdge interior;
    for (TopoMeshEdge e : mesh.edges())
        if (e.twin() && !e.vertex().onBoundary() && !interior)
            interior = e;
    ASSERT_TRUE(mesh.swapEdge(interior));
    mesh.subdivideEdge(mesh.firstFace().edge().next(), Point(0.5, 0.5, 0));
    mesh.subdivideFace(listOf(mesh.firstFace()).back(), Point(2.2, 2.1, 0));
    ASSERT_TRUE(mesh.deleteVertex(grid.vertices[12]));
    mesh.deleteFace(mesh.firstFace());
    mesh.deleteVertex(grid.vertices[0]); // a boundary vertex with one triangle left, which goes with it
    ASSERT_FALSE(grid.vertices[0].alive());
    mesh.allocTriangle(mesh.allocVertex(Point(9, 9, 0)), grid.vertices[24], grid.vertices[23]);
    ASSERT_NE(snapshot(mesh), before);
    checkpoint.restore();
    EXPECT_EQ(snapshot(mesh), before);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    EXPECT_TRUE(grid.vertices[0].alive() && grid.vertices[12].alive());
    mesh.subdivideFace(mesh.firstFace(), Point(0.6, 0.3, 0));
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    EXPECT_EQ(kpTest::eulerCharacteristic(mesh), 1);
}

TEST(TopoMesh, BoundaryNeighboursWithoutStepping)
{
    // A 3 × 3 grid of 18 triangles, each cell cut from (i, j) to (i + 1, j + 1): the rim's 12 edges lie on 10
    // triangles (one triangle of the corner cells off that diagonal holds two), so 8 have no boundary half-edge.
    Grid grid;
    buildGrid(grid, 3, 3, false);
    int inner = 0;
    for (TopoMeshFace f : grid.mesh.faces())
        inner += f.hasBoundaryEdge() ? 0 : 1;
    EXPECT_EQ(inner, 8);

    TopoMeshBoundaryIterator walk;
    walk.reset(grid.vertices[0], true);
    int count = 0;
    for (; walk; walk.next()) {
        const TopoMeshEdge e = walk.current();
        const TopoMeshEdge after = walk.nextEdge();
        const TopoMeshEdge before = walk.prevEdge();
        EXPECT_TRUE(after.onBoundary());
        EXPECT_TRUE(before.onBoundary());
        EXPECT_EQ(after.vertex(), e.endVertex());
        EXPECT_EQ(before.endVertex(), e.vertex());
        EXPECT_EQ(walk.current(), e) << "asking does not step";
        ASSERT_LE(++count, 100);
    }
    EXPECT_EQ(count, 12);
}

// Three open fans of two triangles round one vertex, meshed on it alone: each gets a vertex of its own, and
// joining them back gives the vertex where they touch again.
TEST(TopoMesh, SeparatesFansAndJoinsThemAgain)
{
    TopoMesh mesh;
    const auto c = mesh.allocVertex(Point(0, 0, 0));
    std::vector<TopoMeshVertex> rim;
    for (int k = 0; k < 9; ++k) {
        const double angle = k * 2 * std::numbers::pi / 9;
        rim.push_back(mesh.allocVertex(Point(std::cos(angle), std::sin(angle), 0)));
    }
    for (int fan = 0; fan < 3; ++fan)
        for (int k = 3 * fan; k < 3 * fan + 2; ++k)
            mesh.allocTriangle(c, rim[k], rim[k + 1]);
    meshTwin(mesh);
    ASSERT_FALSE(c.singleFan());
    const int vertices = mesh.numVertices();

    const std::vector<TopoMesh::FanCopy> copies = mesh.separateFans();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(mesh.numVertices(), vertices + 2);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    for (const TopoMesh::FanCopy& copy : copies) {
        EXPECT_EQ(copy.original, c);
        EXPECT_EQ(copy.copy.point(), c.point());
        EXPECT_TRUE(copy.copy.singleFan());
        EXPECT_EQ(copy.copy.valence(), 2);
    }
    EXPECT_TRUE(c.singleFan());
    EXPECT_TRUE(mesh.separateFans().empty());

    // Corners of one face never become one vertex; a vertex where several fans touch does not go.
    EXPECT_FALSE(mesh.joinVertices(c, rim[1]));
    EXPECT_FALSE(mesh.joinVertices(c, c));
    for (const TopoMesh::FanCopy& copy : copies)
        EXPECT_TRUE(mesh.joinVertices(c, copy.copy));
    EXPECT_EQ(mesh.numVertices(), vertices);
    EXPECT_FALSE(c.singleFan());
    EXPECT_EQ(kpTest::checkTopoMesh(mesh, {.requireSingleFans = false}), "");
    int outgoing = 0;
    for (TopoMeshEdge e : mesh.edges())
        outgoing += e.vertex() == c ? 1 : 0;
    EXPECT_EQ(outgoing, 6);
}

} // namespace

namespace {

// The lists are the live elements in creation order, across the blocks the records lie in, however few are left;
// a cleared mesh is filled again as a new one would be, numbered from 1, also past the memory it kept.
TEST(TopoMesh, ListsKeepTheSurvivorsInOrderAndAClearedMeshFillsAsANewOne)
{
    Grid grid;
    buildGrid(grid, 40, 30, false);
    TopoMesh& mesh = grid.mesh;
    std::vector<TopoMeshFace> kept;
    for (TopoMeshFace f : listOf(mesh.firstFace())) {
        if (f.id() % 97 == 5)
            kept.push_back(f);
        else
            mesh.deleteFace(f);
    }
    EXPECT_EQ(listOf(mesh.firstFace()), kept);
    EXPECT_EQ(mesh.numFaces(), static_cast<int>(kept.size()));
    for (TopoMeshEdge e : mesh.edges())
        EXPECT_TRUE(std::find(kept.begin(), kept.end(), e.face()) != kept.end());
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");

    for (const auto& [nu, nv] : {std::pair {3, 2}, std::pair {40, 30}, std::pair {70, 50}}) {
        SCOPED_TRACE(testing::Message() << nu << " x " << nv);
        mesh.clear();
        EXPECT_TRUE(!mesh.firstVertex() && !mesh.firstEdge() && !mesh.firstFace());
        EXPECT_EQ(mesh.numVertices() + mesh.numEdges() + mesh.numFaces(), 0);
        grid.vertices.clear();
        buildGrid(grid, nu, nv, true);
        Grid fresh;
        buildGrid(fresh, nu, nv, true);
        EXPECT_EQ(snapshot(mesh), snapshot(fresh.mesh));
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    }
}

// A walk of a list that deletes the element it stands on goes on from it to the next live one, to the end.
TEST(TopoMesh, AWalkThatDeletesAsItGoesReachesTheEnd)
{
    Grid grid;
    buildGrid(grid, 12, 9, false);
    TopoMesh& mesh = grid.mesh;
    std::vector<TopoMeshFace> kept;
    for (const TopoMeshFace f : mesh.faces()) {
        if (f.id() % 3 == 0)
            kept.push_back(f);
        else
            mesh.deleteFace(f);
    }
    EXPECT_EQ(listOf(mesh.firstFace()), kept);
    EXPECT_EQ(mesh.numFaces(), static_cast<int>(kept.size()));
    // The faces left touch at corners.
    EXPECT_EQ(kpTest::checkTopoMesh(mesh, {.requireSingleFans = false}), "");
}

} // namespace

namespace {

// Elements made at once are those that one call per element makes, with the same handles, links and orders, also
// when the run follows elements made before it and is long enough to be made on several threads.
TEST(TopoMesh, ElementsMadeAtOnceAreThoseMadeOneByOne)
{
    constexpr int nu = 150;
    constexpr int nv = 120;
    Grid single;
    buildGrid(single, nu, nv, true);
    std::vector<Point> points;
    for (const TopoMeshVertex v : single.vertices)
        points.push_back(v.point());
    const auto corner = [&](const std::vector<TopoMeshVertex>& vertices, int t, int k) {
        const int cell = t / 2;
        const int i = cell % nu, j = cell / nu;
        const auto at = [&](int a, int b) { return vertices[(b % nv) * nu + a % nu]; };
        const std::array<TopoMeshVertex, 3> corners = t % 2 == 0
            ? std::array {at(i, j), at(i + 1, j), at(i + 1, j + 1)}
            : std::array {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
        return corners[k];
    };
    for (const int madeBefore : {0, 3 * nu + 1}) {
        SCOPED_TRACE(madeBefore);
        TopoMesh bulk;
        const TopoMeshVertex first =
            bulk.allocVertices(static_cast<int>(points.size()), [&](int i) { return points[i]; });
        std::vector<TopoMeshVertex> vertices;
        for (std::size_t i = 0; i < points.size(); ++i)
            vertices.push_back(TopoMeshVertex(first.record() + i));
        EXPECT_EQ(listOf(bulk.firstVertex()), vertices);
        for (int t = 0; t < madeBefore; ++t)
            bulk.allocTriangle(corner(vertices, t, 0), corner(vertices, t, 1), corner(vertices, t, 2));
        const int rest = 2 * nu * nv - madeBefore;
        const TopoMeshFace face =
            bulk.allocFaces(rest, 3, [&](int t, int k) { return corner(vertices, madeBefore + t, k); });
        ASSERT_EQ(bulk.numFaces(), 2 * nu * nv);
        for (const int t : {0, 1, rest / 2, rest - 1}) {
            const TopoMeshFace f(face.record() + t);
            TopoMeshEdge e = f.edge();
            for (int k = 0; k < 3; ++k, e = e.next()) {
                EXPECT_EQ(TopoMeshEdge(face.edge().record() + 3 * t + k), e);
                EXPECT_EQ(e.vertex(), corner(vertices, madeBefore + t, k));
            }
        }
        // Each vertex keeps the first half-edge made from it, and counts them all.
        std::map<TopoMeshVertex, std::pair<TopoMeshEdge, std::uint32_t>> made;
        for (const TopoMeshEdge e : bulk.edges()) {
            auto& [earliest, count] = made[e.vertex()];
            earliest = earliest ? earliest : e;
            ++count;
        }
        meshTwin(bulk);
        for (const TopoMeshVertex v : bulk.vertices()) {
            EXPECT_EQ(v.edge(), made[v].first);
            EXPECT_EQ(static_cast<std::uint32_t>(v.valence()), made[v].second);
            EXPECT_TRUE(v.singleFan());
        }
        EXPECT_EQ(snapshot(bulk), snapshot(single.mesh));
        EXPECT_EQ(kpTest::checkTopoMesh(bulk), "");
    }
}

TEST(TopoMesh, AMillionHalfEdgesMadeAtOnceGiveEachVertexItsFirstOnEveryThreadCount)
{
    // A closed grid of quads made in a scattered order, so that the half-edges from one vertex lie far apart in the
    // run, some of them made one by one before it.
    constexpr int nu = 640;
    constexpr int nv = 420;
    constexpr int cells = nu * nv;
    constexpr int madeBefore = 3 * nu + 1;
    static_assert(4 * (cells - madeBefore) > (1 << 20), "more half-edges than a run settles on one thread");
    const auto corner = [&](const std::vector<TopoMeshVertex>& vertices, int t, int k) {
        const int cell = static_cast<int>(static_cast<std::int64_t>(t) * 7919 % cells);
        const int i = cell % nu, j = cell / nu;
        const std::array<int, 4> u {i, i + 1, i + 1, i};
        const std::array<int, 4> v {j, j, j + 1, j + 1};
        return vertices[(v[k] % nv) * nu + u[k] % nu];
    };
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const kpTest::PoolSize pool(threads);
        TopoMesh mesh;
        std::vector<TopoMeshVertex> vertices;
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
                vertices.push_back(mesh.allocVertex(Point(i, j, 0)));
        for (int t = 0; t < madeBefore; ++t)
            mesh.allocQuad(
                corner(vertices, t, 0), corner(vertices, t, 1), corner(vertices, t, 2), corner(vertices, t, 3));
        mesh.allocFaces(
            cells - madeBefore, 4, [&](int t, int k) { return corner(vertices, madeBefore + t, k); },
            CornerSpread::apart);
        ASSERT_EQ(mesh.numEdges(), 4 * cells);
        std::vector<TopoMeshEdge> earliest(vertices.size());
        std::vector<int> count(vertices.size(), 0);
        for (const TopoMeshEdge e : mesh.edges()) {
            const std::size_t at = e.vertex().id() - 1;
            earliest[at] = earliest[at] ? earliest[at] : e;
            ++count[at];
        }
        meshTwin(mesh);
        int wrong = 0;
        for (std::size_t at = 0; at < vertices.size(); ++at) {
            const TopoMeshVertex v = vertices[at];
            wrong += v.edge() != earliest[at] || v.valence() != count[at] || !v.singleFan() ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
