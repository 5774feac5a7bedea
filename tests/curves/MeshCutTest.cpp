#include <PlaneSection.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/curves/MeshCut.h>
#include <kpLinear/Line.h>
#include <kpLinear/Range.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/Diagnostics.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace kpGeom;
using namespace kpTest;

namespace {

using Status = CompactMeshCutResult::Status;

kpLinear::Point positionOf(const CompactMesh& mesh, int v)
{
    const MeshVertex& p = mesh.getVertices()[v];
    return kpLinear::Point(p[0], p[1], p[2]);
}

CompactMeshCutResult cutAll(CompactMesh& mesh, const CoordCurves& curves, double tolerance)
{
    mesh.getSelectedTriangles().setAll();
    mesh.getSelectedVertices().setAll();
    MeshAdjTris adjacency;
    meshAdjTris(mesh, adjacency);
    return meshCut(mesh, adjacency, curves, tolerance);
}

// The vertex and triangle arrays, for comparing two meshes bit for bit.
std::vector<float> positions(const CompactMesh& mesh)
{
    const float* xyz = reinterpret_cast<const float*>(mesh.getVertices());
    return std::vector<float>(xyz, xyz + 3 * mesh.getNumVertices());
}
std::vector<int> corners(const CompactMesh& mesh)
{
    const std::span<const int> indices = mesh.triangleIndices();
    return std::vector<int>(indices.begin(), indices.end());
}

// The sides that one triangle has and no other runs the other way: the boundary, as vertex pairs.
std::vector<std::pair<int, int>> boundarySides(const CompactMesh& mesh)
{
    std::set<std::pair<int, int>> sides;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            sides.insert({mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]});
    std::vector<std::pair<int, int>> boundary;
    for (auto [a, b] : sides)
        if (!sides.count({b, a}))
            boundary.push_back({a, b});
    return boundary;
}

// The components that a cut along the whole section must leave: the components of each side of the plane, told by
// the vertices strictly on that side (farther than `onPlane`) and the edges between them.
int sideComponents(const CompactMesh& mesh, const SectionPlane& plane, double onPlane)
{
    const int n = mesh.getNumVertices();
    std::vector<int> side(n), parent(n);
    for (int v = 0; v < n; ++v) {
        const double d = plane.distance(positionOf(mesh, v));
        side[v] = d > onPlane ? 1 : d < -onPlane ? -1 : 0;
        parent[v] = v;
    }
    const auto find = [&](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.getTriangles()[t][k], b = mesh.getTriangles()[t][(k + 1) % 3];
            if (side[a] == side[b] && side[a] != 0)
                parent[find(a)] = find(b);
        }
    std::set<int> roots;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            if (side[mesh.getTriangles()[t][k]] != 0)
                roots.insert(find(mesh.getTriangles()[t][k]));
    return static_cast<int>(roots.size());
}

// The number of section segments that end at vertex v: the triangles at v whose opposite side the plane crosses.
int sectionEndsAt(const CompactMesh& mesh, const SectionPlane& plane, int v)
{
    if (v < 0)
        return 0;
    int ends = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            if (mesh.getTriangles()[t][k] == v) {
                const double b = plane.distance(positionOf(mesh, mesh.getTriangles()[t][(k + 1) % 3]));
                const double c = plane.distance(positionOf(mesh, mesh.getTriangles()[t][(k + 2) % 3]));
                ends += b * c < 0 ? 1 : 0;
            }
    return ends;
}

struct PlaneCase {
    const char* name;
    MeshRef (*make)();
    bool closed;
};

} // namespace

// A cut along the whole section of a mesh by a plane leaves each side's components apart, with two boundary loops for
// every closed section curve (one for every chord of a disk), the area it had, and every triangle on one side.
TEST(MeshCut, RandomPlaneSectionsCutCleanly)
{
    const PlaneCase cases[] = {
        {"grid", [] { return grid(12, 9); }, false},
        {"sphere", [] { return sphere(20, 12); }, true},
        {"torus", [] { return torus(24, 12); }, true},
    };
    for (const PlaneCase& shape : cases) {
        SCOPED_TRACE(shape.name);
        const MeshRef original = shape.make();
        kpLinear::Range3d box;
        for (int v = 0; v < original->getNumVertices(); ++v)
            box.include(positionOf(*original, v));
        const double size = kpLinear::distance(box.min(), box.max());
        const double tolerance = 1e-5 * size;
        std::mt19937 random(7);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::uniform_int_distribution<int> anyVertex(0, original->getNumVertices() - 1);
        int cuts = 0;
        // Every third plane passes exactly through a vertex, which the section then runs through.
        for (int trial = 0; cuts < 180 && trial < 2000; ++trial) {
            const int through = trial % 3 == 2 ? anyVertex(random) : -1;
            SectionPlane plane;
            plane.normal = kpLinear::Vector(gauss(random), gauss(random), gauss(random));
            if (shape.closed == false)
                plane.normal.z = 0.3 * plane.normal.z; // planes that cross the grid's plane
            plane.normal = plane.normal * (1.0 / plane.normal.length());
            const kpLinear::Point inside = box.min() +
                kpLinear::Vector(uniform(random) * (box.max() - box.min()).x,
                    uniform(random) * (box.max() - box.min()).y, uniform(random) * (box.max() - box.min()).z);
            const kpLinear::Point onPlane = through >= 0 ? positionOf(*original, through) : inside;
            plane.offset = kpLinear::dot(plane.normal, onPlane - kpLinear::Point(0.0, 0.0, 0.0));
            // Planes that pass other vertices within a few tolerances would snap to them; those are left out.
            bool nearVertex = false;
            for (int v = 0; v < original->getNumVertices() && !nearVertex; ++v)
                nearVertex = v != through && std::abs(plane.distance(positionOf(*original, v))) < 100 * tolerance;
            if (nearVertex)
                continue;
            const CoordCurves curves = planeSection(*original, plane, 1e-9 * size);
            if (curves.empty())
                continue;
            ++cuts;
            SCOPED_TRACE(trial);

            CompactMesh mesh(*original);
            const CompactMeshCutResult result = cutAll(mesh, curves, tolerance);
            ASSERT_EQ(result.getStatus(), Status::CutSuccess);
            ASSERT_EQ(checkMesh(mesh), "");
            ASSERT_EQ(checkManifoldOriented(mesh), "");
            EXPECT_NEAR(area(mesh), area(*original), 1e-9 * area(*original) + 10 * tolerance * size);
            EXPECT_EQ(components(mesh), sideComponents(*original, plane, 1e-9 * size));
            const int expectedLoops =
                shape.closed ? 2 * static_cast<int>(curves.size()) : 1 + static_cast<int>(curves.size());
            // Where the section crosses itself at the vertex (a saddle), loops meet there and the count is not this.
            if (sectionEndsAt(*original, plane, through) <= 2) {
                EXPECT_EQ(boundaryLoops(mesh), expectedLoops);
            }
            for (int t = 0; t < mesh.getNumTriangles(); ++t) {
                double lowest = 1e300, highest = -1e300;
                for (int k = 0; k < 3; ++k) {
                    const double d = plane.distance(positionOf(mesh, mesh.getTriangles()[t][k]));
                    lowest = std::min(lowest, d);
                    highest = std::max(highest, d);
                }
                ASSERT_FALSE(lowest < -1.1 * tolerance - 1e-6 && highest > 1.1 * tolerance + 1e-6) << "triangle " << t;
            }
            // The new boundary runs along the section; the grid keeps its own rim.
            for (auto [a, b] : boundarySides(mesh))
                for (int v : {a, b}) {
                    const kpLinear::Point p = positionOf(mesh, v);
                    const bool onRim = !shape.closed && (p.x <= 0 || p.x >= 1 || p.y <= 0 || p.y >= 1);
                    if (!onRim) {
                        ASSERT_LE(std::abs(plane.distance(p)), 1.1 * tolerance + 1e-6);
                    }
                }
            // The same cut gives the same mesh.
            if (cuts % 9 == 0) {
                CompactMesh again(*original);
                ASSERT_TRUE(cutAll(again, curves, tolerance));
                EXPECT_EQ(positions(again), positions(mesh));
                EXPECT_EQ(corners(again), corners(mesh));
            }
        }
        EXPECT_EQ(cuts, 180);
    }
}

// Curves that a designer draws on a flat grid of 4 × 4 cells (vertices every 0.25): through vertices, along edges,
// and pairs that cross inside a face, on an edge and at a vertex. Each chord cuts the square in two; two crossing
// chords cut it in four.
TEST(MeshCut, CurvesThroughVerticesAlongEdgesAndCrossing)
{
    using Segment = std::pair<kpLinear::Point, kpLinear::Point>;
    const auto p = [](double x, double y) { return kpLinear::Point(x, y, 0.0); };
    struct Case {
        const char* name;
        std::vector<Segment> chords;
        int components;
    };
    const Case cases[] = {
        {"along the cells' diagonals, vertex to vertex", {{p(0, 0), p(1, 1)}}, 2},
        {"along a row of edges", {{p(0, 0.5), p(1, 0.5)}}, 2},
        {"across faces and through a vertex", {{p(0, 0), p(1, 0.5)}}, 2},
        {"across faces only", {{p(0, 0.1), p(1, 0.83)}}, 2},
        {"from a corner of the square", {{p(0, 0), p(0.9, 1)}}, 2},
        {"crossing inside a face", {{p(0, 0.1), p(1, 0.83)}, {p(0.1, 0), p(0.87, 1)}}, 4},
        {"crossing on an edge", {{p(0, 0.5), p(1, 0.5)}, {p(0.3, 0), p(0.4, 1)}}, 4},
        {"crossing at a vertex", {{p(0, 0.5), p(1, 0.5)}, {p(0.5, 0), p(0.5, 1)}}, 4},
        {"crossing at a vertex across faces", {{p(0, 0), p(1, 1)}, {p(0, 1), p(1, 0)}}, 4},
    };
    const double tolerance = 1e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshRef original = grid(4, 4);
        CoordCurves curves;
        for (const auto& [a, b] : c.chords)
            curves.push_back(straightCurve(*original, a, b));
        CompactMesh mesh(*original);
        const CompactMeshCutResult result = cutAll(mesh, curves, tolerance);
        ASSERT_EQ(result.getStatus(), Status::CutSuccess);
        EXPECT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(checkManifoldOriented(mesh), "");
        EXPECT_NEAR(area(mesh), 1.0, 1e-6);
        EXPECT_EQ(components(mesh), c.components);
        EXPECT_EQ(boundaryLoops(mesh), c.components);
        for (auto [a, b] : boundarySides(mesh))
            for (int v : {a, b}) {
                const kpLinear::Point q = positionOf(mesh, v);
                if (q.x <= 0 || q.x >= 1 || q.y <= 0 || q.y >= 1)
                    continue;
                double nearest = 1e300;
                for (const auto& [from, to] : c.chords)
                    nearest = std::min(nearest, kpLinear::distance(q, kpLinear::Line(from, to)));
                EXPECT_LE(nearest, 1.1 * tolerance + 1e-6);
            }
    }
}

// Every way the indexed cut can fail leaves the mesh's arrays as they were, the status telling why.
TEST(MeshCut, FailuresLeaveTheMeshUnchanged)
{
    const MeshRef original = grid(4, 4);
    const auto on = [&](int t, double w0, double w1, double w2) { return MeshCoord(t, w0, w1, w2); };
    // Triangle 10 is (6, 7, 12): corners (0.5, 0.25), (0.75, 0.25), (0.75, 0.5).
    const Coords insideOneTriangle = {
        on(10, 0.6, 0.2, 0.2), on(10, 0.2, 0.6, 0.2), on(10, 0.2, 0.2, 0.6), on(10, 0.6, 0.2, 0.2)};
    struct Case {
        const char* name;
        CoordCurves curves;
        Status status;
    };
    const Case cases[] = {
        {"no curve", {}, Status::CutNothingLeft},
        {"only empty curves", {{}, {}}, Status::CutNothingLeft},
        {"coordinates off the mesh", {{on(-1, 1, 0, 0), on(999, 0, 1, 0), on(5, NAN, 0, 0)}}, Status::CutNothingLeft},
        {"a curve inside the mesh that meets nothing",
            {straightCurve(*original, kpLinear::Point(0.3, 0.3, 0), kpLinear::Point(0.7, 0.6, 0))},
            Status::CutNothingLeft},
        {"a closed curve inside one triangle", {insideOneTriangle}, Status::CutCurveInsideFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompactMesh mesh(*original);
        const CompactMeshCutResult result = cutAll(mesh, c.curves, 1e-6);
        EXPECT_EQ(result.getStatus(), c.status);
        EXPECT_FALSE(result);
        EXPECT_EQ(positions(mesh), positions(*original));
        EXPECT_EQ(corners(mesh), corners(*original));
        EXPECT_EQ(mesh.getSelectedTriangles().count(), mesh.getNumTriangles());
        if (c.status == Status::CutCurveInsideFace) {
            const MeshTriangle& tri = original->getTriangles()[10];
            const kpLinear::Point centre = kpLinear::combine(1.0 / 3, positionOf(*original, tri[0]), 1.0 / 3,
                positionOf(*original, tri[1]), 1.0 / 3, positionOf(*original, tri[2]));
            EXPECT_NEAR(kpLinear::distance(result.getProblemPoint(), centre), 0, 1e-9);
        }
    }
    {
        // A wrongly wound triangle on the way: the cut beside it is refused rather than guessed.
        SCOPED_TRACE("a wrongly wound triangle");
        CompactMesh wound(*original);
        std::swap(wound.getTriangles()[13].v[1], wound.getTriangles()[13].v[2]);
        const std::vector<int> before = corners(wound);
        const CompactMeshCutResult result =
            cutAll(wound, {straightCurve(wound, kpLinear::Point(0, 0.4, 0), kpLinear::Point(1, 0.4, 0))}, 1e-6);
        EXPECT_EQ(result.getStatus(), Status::CutFailed);
        EXPECT_EQ(corners(wound), before);
        EXPECT_EQ(positions(wound), positions(*original));
    }
    MeshAdjTris adjacency;
    meshAdjTris(*original, adjacency);
    CompactMesh other(*grid(2, 2));
    EXPECT_THROW(meshCut(other, adjacency, {}, 1e-6), std::invalid_argument);
    EXPECT_THROW(meshCut(*original, adjacency, {}, -1.0), std::invalid_argument);
}

// A curve that leaves the selected part ends at its last coordinate on the part. Ending on the part's rim, it cuts
// the part through and the rest is kept as it was; ending inside, it dangles and nothing is cut.
TEST(MeshCut, CurveLeavingTheSelectionEndsThere)
{
    const MeshRef original = grid(4, 4);
    const kpLinear::Point left(0, 0.6, 0), middle(0.5, 0.6, 0), right(1, 0.6, 0);
    // The left half, cells with x < 0.5, is selected. The curve's coordinate at x = 0.5 lies on a selected
    // triangle in the first case and on an unselected one in the second.
    Coords reachingTheRim = straightCurve(*original, left, middle);
    const Coords beyond = straightCurve(*original, middle, right);
    reachingTheRim.insert(reachingTheRim.end(), beyond.begin() + 1, beyond.end());
    const Coords stoppingShort = straightCurve(*original, left, right);
    for (const auto& [name, chord, cut] : {std::tuple("reaching the rim", reachingTheRim, true),
             std::tuple("stopping short of the rim", stoppingShort, false)}) {
        SCOPED_TRACE(name);
        CompactMesh mesh(*original);
        MeshAdjTris adjacency;
        meshAdjTris(mesh, adjacency);
        mesh.getSelectedTriangles().clearAll();
        mesh.getSelectedVertices().clearAll();
        for (int t = 0; t < mesh.getNumTriangles(); ++t)
            if ((t / 2) % 4 < 2) {
                mesh.getSelectedTriangles().setBit(t);
                for (int k = 0; k < 3; ++k)
                    mesh.getSelectedVertices().setBit(mesh.getTriangles()[t][k]);
            }
        const CompactMeshCutResult result = meshCut(mesh, adjacency, {chord}, 1e-6);
        if (!cut) {
            EXPECT_EQ(result.getStatus(), Status::CutNothingLeft);
            EXPECT_EQ(corners(mesh), corners(*original));
            continue;
        }
        ASSERT_EQ(result.getStatus(), Status::CutSuccess);
        EXPECT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(checkManifoldOriented(mesh), "");
        EXPECT_NEAR(area(mesh), 1.0, 1e-9);
        // The left half opens along y = 0.6 up to x = 0.5; the right half holds it together.
        EXPECT_EQ(components(mesh), 1);
        EXPECT_EQ(boundaryLoops(mesh), 1);
        int onCut = 0;
        for (int v = 0; v < mesh.getNumVertices(); ++v) {
            const kpLinear::Point q = positionOf(mesh, v);
            if (std::abs(q.y - 0.6) < 1e-6) {
                EXPECT_LE(q.x, 0.5 + 1e-6);
                ++onCut;
            }
        }
        EXPECT_EQ(onCut, 10); // x = 0, 0.1, 0.25, 0.35 and 0.5, each on both sides of the cut
    }
}

// Slivers along the cut: a chord just above a row of vertices (farther than the tolerance, so that nothing snaps)
// makes new vertices next to old ones. The conditioning removes such new boundary vertices, which lie on the
// straight new boundary, and the cut stays as clean as before.
TEST(MeshCut, ConditioningRemovesSliversAlongTheCut)
{
    const double tolerance = 1e-3;
    const double y = 0.5 + 3 * tolerance;
    const MeshRef original = grid(4, 4);
    const CoordCurves curves = {straightCurve(*original, kpLinear::Point(0, y, 0), kpLinear::Point(1, y, 0))};
    CompactMesh mesh(*original);
    ASSERT_TRUE(cutAll(mesh, curves, tolerance));
    EXPECT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(checkManifoldOriented(mesh), "");
    EXPECT_EQ(components(mesh), 2);
    EXPECT_NEAR(area(mesh), 1.0, 1e-6);
    // The chord crosses 5 vertical edges and 4 diagonals: without removal 9 vertices on each side of the cut.
    int onCut = 0;
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        if (std::abs(positionOf(mesh, v).y - y) < 1e-6)
            ++onCut;
    EXPECT_LT(onCut, 18);
    for (auto [a, b] : boundarySides(mesh)) {
        const kpLinear::Point pa = positionOf(mesh, a), pb = positionOf(mesh, b);
        if (std::abs(pa.y - y) < 1e-6 && std::abs(pb.y - y) < 1e-6) {
            EXPECT_GT(kpLinear::distance(pa, pb), 0.15 * 0.25) << pa.x << " " << pb.x;
        }
    }
}

// The half-edge cut reports each problem it finds before changing anything, and announces every vertex that the
// conditioning deletes while it still exists.
TEST(MeshCut, HalfEdgeCutStatusesAndRemovals)
{
    const MeshRef grid4 = grid(4, 4);
    grid4->getSelectedTriangles().setAll();
    grid4->getSelectedVertices().setAll();
    MeshAdjTris adjacency;
    meshAdjTris(*grid4, adjacency);
    const auto coords = [&](const MeshConvertRep& rep, const Coords& on) {
        std::deque<TopoMeshCoord> out;
        for (const MeshCoord& c : on)
            out.push_back(rep.copy(c));
        return out;
    };
    std::vector<std::string> lines;
    debugChannel().setSink([&](const char* text) { lines.push_back(text); });

    struct Case {
        const char* name;
        Coords curve;
        TopoMeshCutResult::Status status;
        kpLinear::Point problem;
    };
    // Triangle 8 has the corners (0, 0.25), (0.25, 0.25), (0.25, 0.5).
    const Case cases[] = {
        {"no curve", {}, TopoMeshCutResult::CutNoCurves, {}},
        {"an end inside a face",
            {MeshCoord(8, 0.0, 0.5, 0.5), MeshCoord(8, 0.6, 0.2, 0.2), MeshCoord(8, 0.2, 0.6, 0.2)},
            TopoMeshCutResult::CutEndInsideFace, kpLinear::Point(0.2, 0.3, 0)},
        {"a closed curve inside a face",
            {MeshCoord(8, 0.6, 0.2, 0.2), MeshCoord(8, 0.2, 0.6, 0.2), MeshCoord(8, 0.2, 0.2, 0.6),
                MeshCoord(8, 0.6, 0.2, 0.2)},
            TopoMeshCutResult::CutCurveInsideFace, kpLinear::Point(0.5 / 3, 0.25 + 0.25 / 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshModifyRep rep(*grid4, adjacency);
        TopoMesh& topo = rep.extract();
        MeshCurveTopology::Curves curves;
        if (!c.curve.empty())
            MeshCurveTopology::convert(curves, coords(rep, c.curve), 1e-6);
        MeshCurveTopology network(topo, curves, 1e-6);
        lines.clear();
        const TopoMeshCutResult result = meshCut(topo, network, nullptr);
        EXPECT_EQ(result.getStatus(), c.status);
        EXPECT_EQ(topo.numFaces(), grid4->getNumTriangles());
        EXPECT_EQ(topo.numVertices(), grid4->getNumVertices());
        EXPECT_EQ(checkTopoMesh(topo), "");
        if (c.status == TopoMeshCutResult::CutNoCurves)
            EXPECT_EQ(lines.size(), 1u);
        else
            EXPECT_NEAR(kpLinear::distance(result.getProblemPoint().evaluate(), c.problem), 0, 1e-9);
    }

    // A chord just above a row of vertices: the conditioning deletes slivers' vertices, each announced alive.
    MeshModifyRep rep(*grid4, adjacency);
    TopoMesh& topo = rep.extract();
    MeshCurveTopology::Curves curves;
    const double y = 0.503;
    MeshCurveTopology::convert(
        curves, coords(rep, straightCurve(*grid4, kpLinear::Point(0, y, 0), kpLinear::Point(1, y, 0))), 1e-3);
    MeshCurveTopology network(topo, curves, 1e-3);
    struct Listener : kpRTB::SignalClient {
        std::vector<TopoMeshVertex> removed;
        void onRemoved(TopoMeshVertex v)
        {
            EXPECT_TRUE(v.alive());
            removed.push_back(v);
        }
    } listener;
    kpRTB::SignalArg<TopoMeshVertex> signal;
    signal.addCallback(
        new kpRTB::FunctionArgMember<TopoMeshVertex, Listener>(&listener, &Listener::onRemoved), listener);
    lines.clear();
    const int before = topo.numVertices();
    ASSERT_TRUE(meshCut(topo, network, &signal));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(checkTopoMesh(topo), "");
    EXPECT_FALSE(listener.removed.empty());
    for (TopoMeshVertex v : listener.removed)
        EXPECT_FALSE(v.alive());
    // 9 curve points, each split in two at the cut, less those removed.
    EXPECT_EQ(topo.numVertices(), before + 18 - static_cast<int>(listener.removed.size()));
    for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next())
        EXPECT_EQ((*walk.getIterator())->getKind(), TopoMeshPoint::Vertex);
    debugChannel().setSink(nullptr);
}

// Every element of a half-edge mesh with its links, by creation order, in list order: equal for two states of one
// mesh exactly when nothing was changed, made or deleted.
std::string describe(const TopoMesh& mesh)
{
    std::ostringstream out;
    out.precision(17);
    for (TopoMeshVertex v : mesh.vertices())
        out << "v" << v.id() << " " << v.point().x << " " << v.point().y << " " << v.point().z << " e" << v.edge().id()
            << "\n";
    for (TopoMeshEdge e : mesh.edges())
        out << "e" << e.id() << " v" << e.vertex().id() << " n" << e.next().id() << " p" << e.prev().id() << " t"
            << e.twin().id() << " f" << e.face().id() << "\n";
    for (TopoMeshFace f : mesh.faces())
        out << "f" << f.id() << " e" << f.edge().id() << "\n";
    return out.str();
}

// A half-edge cut that finds a problem only after its edits puts the mesh back as it was, handles and all, and the
// network's points where they were.
TEST(MeshCut, HalfEdgeCutFailureLeavesMeshAndNetworkUnchanged)
{
    const MeshRef wound = grid(4, 4);
    std::swap(wound->getTriangles()[13].v[1], wound->getTriangles()[13].v[2]);
    TopoMesh topo;
    topoMeshOf(*wound, topo);
    std::vector<TopoMeshFace> faces;
    for (TopoMeshFace f : topo.faces())
        faces.push_back(f);
    MeshCurveTopology::Curves curves;
    std::deque<TopoMeshCoord> on;
    for (const MeshCoord& c : straightCurve(*wound, kpLinear::Point(0, 0.4, 0), kpLinear::Point(1, 0.4, 0)))
        on.push_back(TopoMeshCoord(
            faces[static_cast<std::size_t>(c.getTriangle())], c.getWeight(0), c.getWeight(1), c.getWeight(2)));
    MeshCurveTopology::convert(curves, on, 1e-6);
    MeshCurveTopology network(topo, curves, 1e-6);
    const auto points = [&] {
        std::ostringstream out;
        for (MeshCurveTopologyIterator walk(network.getCurves()); walk.valid(); walk.next()) {
            const TopoMeshPoint& p = **walk.getIterator();
            out << p.getKind() << " v" << p.getVertex().id() << " e" << p.getEdge().id() << " f" << p.getFace().id()
                << " " << p.getPosition().x << " " << p.getPosition().y << "\n";
        }
        return out.str();
    };
    const std::string meshBefore = describe(topo), pointsBefore = points();
    struct Listener : kpRTB::SignalClient {
        int removed = 0;
        void onRemoved(TopoMeshVertex) { ++removed; }
    } listener;
    kpRTB::SignalArg<TopoMeshVertex> signal;
    signal.addCallback(
        new kpRTB::FunctionArgMember<TopoMeshVertex, Listener>(&listener, &Listener::onRemoved), listener);
    const TopoMeshCutResult result = meshCut(topo, network, &signal);
    ASSERT_EQ(result.getStatus(), TopoMeshCutResult::CutFailed);
    EXPECT_EQ(describe(topo), meshBefore);
    EXPECT_EQ(points(), pointsBefore);
    EXPECT_EQ(listener.removed, 0);
    // A problem point names a face of the mesh as it is.
    EXPECT_TRUE(!result.getProblemPoint().face || result.getProblemPoint().face.alive());
}

// Meshes with duplicate, degenerate and non-manifold triangles, isolated and coincident vertices and coordinates
// that are not finite: a cut along their plane sections ends, and leaves a whole mesh whatever the status.
TEST(MeshCut, AwkwardMeshesEnd)
{
    for (const auto& [name, shape] : awkwardShapes()) {
        SCOPED_TRACE(name);
        for (const double offset : {0.1, 0.5}) {
            SectionPlane plane;
            plane.normal = kpLinear::Vector(0.6, 0.8, 0.0);
            plane.offset = offset;
            CompactMesh mesh(*shape);
            const CoordCurves curves = planeSection(mesh, plane);
            const CompactMeshCutResult result = cutAll(mesh, curves, 1e-6);
            EXPECT_EQ(checkMesh(mesh), "");
            if (!result) {
                EXPECT_EQ(corners(mesh), corners(*shape));
            }
        }
    }
}

// Two random plane sections of a closed mesh, cut together: their curves cross inside faces, and the cut leaves
// the components of the four quarters of space, every triangle in one quarter.
TEST(MeshCut, CrossingPlaneSectionsCutIntoQuarters)
{
    for (const auto& [name, original] : {named("sphere", sphere(20, 12)), named("torus", torus(24, 12))}) {
        SCOPED_TRACE(name);
        const double tolerance = 1e-5;
        std::mt19937 random(11);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> uniform(-0.5, 0.5);
        const auto randomPlane = [&] {
            SectionPlane plane;
            plane.normal = kpLinear::Vector(gauss(random), gauss(random), gauss(random));
            plane.normal = plane.normal * (1.0 / plane.normal.length());
            plane.offset = uniform(random);
            return plane;
        };
        int cuts = 0;
        for (int trial = 0; cuts < 40 && trial < 400; ++trial) {
            const SectionPlane first = randomPlane(), second = randomPlane();
            bool nearVertex = false;
            for (int v = 0; v < original->getNumVertices() && !nearVertex; ++v)
                for (const SectionPlane& plane : {first, second})
                    nearVertex = nearVertex || std::abs(plane.distance(positionOf(*original, v))) < 1e-3;
            CoordCurves curves = planeSection(*original, first);
            const CoordCurves more = planeSection(*original, second);
            if (nearVertex || curves.empty() || more.empty())
                continue;
            curves.insert(curves.end(), more.begin(), more.end());
            ++cuts;
            SCOPED_TRACE(trial);
            CompactMesh mesh(*original);
            ASSERT_EQ(cutAll(mesh, curves, tolerance).getStatus(), Status::CutSuccess);
            ASSERT_EQ(checkMesh(mesh), "");
            ASSERT_EQ(checkManifoldOriented(mesh), "");
            EXPECT_NEAR(area(mesh), area(*original), 1e-3 * area(*original));
            // The quarters' components, from the original alone: each triangle holds a fragment of every quarter
            // that one of its sides passes through, and fragments of one quarter join across a side they share.
            const auto quartersAlong = [&, &original = original](int a, int b) {
                const kpLinear::Point pa = positionOf(*original, a), pb = positionOf(*original, b);
                const double d1a = first.distance(pa), d1b = first.distance(pb);
                const double d2a = second.distance(pa), d2b = second.distance(pb);
                std::vector<double> crossings {0.0, 1.0};
                for (auto [da, db] : {std::pair(d1a, d1b), std::pair(d2a, d2b)})
                    if (da * db < 0)
                        crossings.push_back(da / (da - db));
                std::sort(crossings.begin(), crossings.end());
                std::set<int> quarters;
                for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                    const double m = 0.5 * (crossings[i] + crossings[i + 1]);
                    quarters.insert((d1a + m * (d1b - d1a) > 0 ? 1 : 0) + (d2a + m * (d2b - d2a) > 0 ? 2 : 0));
                }
                return quarters;
            };
            const int numTriangles = original->getNumTriangles();
            std::vector<int> parent(4 * numTriangles);
            std::iota(parent.begin(), parent.end(), 0);
            const auto find = [&](int x) {
                while (parent[x] != x)
                    x = parent[x] = parent[parent[x]];
                return x;
            };
            std::map<std::pair<int, int>, std::vector<int>> sideTriangles;
            std::set<int> fragments;
            for (int t = 0; t < numTriangles; ++t)
                for (int k = 0; k < 3; ++k) {
                    const int a = original->getTriangles()[t][k], b = original->getTriangles()[t][(k + 1) % 3];
                    sideTriangles[std::minmax(a, b)].push_back(t);
                    for (int q : quartersAlong(a, b))
                        fragments.insert(4 * t + q);
                }
            for (const auto& [side, triangles] : sideTriangles)
                for (int q : quartersAlong(side.first, side.second))
                    for (int t : triangles)
                        parent[find(4 * t + q)] = find(4 * triangles.front() + q);
            std::set<int> roots;
            for (int fragment : fragments)
                roots.insert(find(fragment));
            EXPECT_EQ(components(mesh), static_cast<int>(roots.size()));
            for (int t = 0; t < mesh.getNumTriangles(); ++t)
                for (const SectionPlane& plane : {first, second}) {
                    double lowest = 1e300, highest = -1e300;
                    for (int k = 0; k < 3; ++k) {
                        const double d = plane.distance(positionOf(mesh, mesh.getTriangles()[t][k]));
                        lowest = std::min(lowest, d);
                        highest = std::max(highest, d);
                    }
                    ASSERT_FALSE(lowest < -1.1 * tolerance - 1e-6 && highest > 1.1 * tolerance + 1e-6);
                }
        }
        EXPECT_EQ(cuts, 40);
    }
}

// A curve between two corners already joined by the diagonal, bending through the face below it: the chain is made
// in that face, so the cut leaves the polygon under the curve (area 0.35) and the rest (0.65).
TEST(MeshCut, BentCurveBesideAnExistingEdgeCutsOnItsSide)
{
    CompactMesh mesh(*grid(1, 1)); // triangles (0,0)-(1,0)-(1,1) and (0,0)-(1,1)-(0,1)
    const CoordCurves curves = {{MeshCoord(0, 1, 0, 0), MeshCoord(0, 0.4, 0.3, 0.3), MeshCoord(0, 0, 0, 1)}};
    ASSERT_TRUE(cutAll(mesh, curves, 1e-6));
    EXPECT_EQ(checkManifoldOriented(mesh), "");
    ASSERT_EQ(components(mesh), 2);
    // The area of each component: vertices joined through their triangles, each triangle's area to its root.
    std::vector<int> parent(mesh.getNumVertices());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 1; k < 3; ++k)
            parent[find(mesh.getTriangles()[t][k])] = find(mesh.getTriangles()[t][0]);
    std::map<int, double> areaOf;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        const kpLinear::Point a = positionOf(mesh, tri[0]), b = positionOf(mesh, tri[1]), c = positionOf(mesh, tri[2]);
        areaOf[find(tri[0])] += 0.5 * kpLinear::cross(b - a, c - a).length();
    }
    std::vector<double> areas;
    for (const auto& [root, a] : areaOf)
        areas.push_back(a);
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0], 0.35, 1e-6);
    EXPECT_NEAR(areas[1], 0.65, 1e-6);
}

namespace {

// Coarse shapes on which a cut has little room: few triangles, sharp creases and folds flat, each exact in floats
// so that its plane sections are exact.
std::vector<NamedMesh> coarseShapes()
{
    return {
        named("cube", cube(1)),
        named("open cube", openCube(1)),
        named("octahedron",
            MeshRef(new CompactMesh(std::vector<float> {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
                std::vector<int> {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}))),
        named("doubled square", doubledSquare()),
        named("4 x 4 grid", grid(4, 4)),
        named("grid folded in two", foldedGrid(4)),
    };
}

// A shape of unit size on a half-edge mesh, scaled and moved in doubles: vertex k at offset + scale · p_k, face t
// made from triangle t.
struct PlacedShape {
    TopoMesh mesh;
    std::vector<TopoMeshVertex> vertices;
    std::vector<TopoMeshFace> faces;
    double scale = 1;
    kpLinear::Vector offset {0, 0, 0};

    PlacedShape(const CompactMesh& unit, double scaleBy, const kpLinear::Vector& moveBy)
        : scale(scaleBy), offset(moveBy)
    {
        vertices = topoMeshOf(unit, mesh);
        for (TopoMeshVertex v : vertices)
            mesh.setPoint(v, placed(v.point()));
        for (TopoMeshFace f : mesh.faces())
            faces.push_back(f);
    }
    kpLinear::Point placed(const kpLinear::Point& p) const
    {
        return kpLinear::Point(0, 0, 0) + offset + scale * (p - kpLinear::Point(0, 0, 0));
    }
    kpLinear::Point unit(const kpLinear::Point& p) const
    {
        return kpLinear::Point(0, 0, 0) + (1 / scale) * (p - (kpLinear::Point(0, 0, 0) + offset));
    }
};

// Cuts the placed shape along the section curves of its unit shape; the status, or -1 when nothing is left to cut
// along once the dangling ends are trimmed.
int cutPlaced(PlacedShape& shape, const CoordCurves& section, double tolerance)
{
    MeshCurveTopology::Curves curves;
    for (const Coords& coords : section) {
        std::deque<TopoMeshCoord> on;
        for (const MeshCoord& c : coords)
            on.push_back(TopoMeshCoord(shape.faces[static_cast<std::size_t>(c.getTriangle())], c.getWeight(0),
                c.getWeight(1), c.getWeight(2)));
        MeshCurveTopology::convert(curves, on, tolerance);
    }
    MeshCurveTopology::extend(curves, tolerance);
    MeshCurveTopology network(shape.mesh, curves, tolerance);
    network.trimInteriorEndPoints();
    if (network.getIPoints().empty())
        return -1;
    return meshCut(shape.mesh, network, nullptr).getStatus();
}

kpLinear::Vector unitNormal(const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c)
{
    const kpLinear::Vector n = kpLinear::cross(b - a, c - a);
    return n * (1 / n.length());
}

// Whether triangle abc holds p, within `slack`, and faces the way of `normal`.
bool holds(const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& p,
    const kpLinear::Vector& normal, double slack)
{
    const kpLinear::Vector n = kpLinear::cross(b - a, c - a);
    const double doubleArea = n.length();
    if (!(doubleArea > 0) || kpLinear::dot(n, normal) < 0.99 * doubleArea)
        return false;
    if (std::abs(kpLinear::dot(p - a, n)) > slack * doubleArea)
        return false;
    for (const auto& [from, to] : {std::pair(a, b), std::pair(b, c), std::pair(c, a)})
        if (kpLinear::dot(kpLinear::cross(to - from, p - from), n) < -slack * doubleArea * kpLinear::distance(from, to))
            return false;
    return true;
}

// What a cut of `shape` along a section of `plane` must keep, measured in the unit shape's coordinates: the faces
// are triangles of area, none with every corner on the cut; together they cover every point of every old triangle
// with a triangle facing its way, and they have its area; every old vertex off the cut is there, unmoved. Empty
// when all holds, else the first fault.
std::string surfaceKept(const CompactMesh& unit, const PlacedShape& shape, const SectionPlane& plane, double onCut)
{
    std::ostringstream fault;
    if (const std::string problem = checkTopoMesh(shape.mesh); !problem.empty())
        return "the mesh is not whole: " + problem;
    struct Triangle {
        kpLinear::Point a, b, c;
    };
    std::vector<Triangle> made;
    double madeArea = 0;
    for (TopoMeshFace f : shape.mesh.faces()) {
        if (f.numVertices() != 3)
            return fault << "a face of " << f.numVertices() << " corners", fault.str();
        const TopoMeshEdge e = f.edge();
        const Triangle t {shape.unit(e.vertex().point()), shape.unit(e.next().vertex().point()),
            shape.unit(e.prev().vertex().point())};
        if (std::abs(plane.distance(t.a)) <= onCut && std::abs(plane.distance(t.b)) <= onCut &&
            std::abs(plane.distance(t.c)) <= onCut)
            return fault << "a triangle has every corner on the cut, at " << t.a.x << " " << t.a.y << " " << t.a.z,
                   fault.str();
        made.push_back(t);
        madeArea += 0.5 * kpLinear::cross(t.b - t.a, t.c - t.a).length();
    }
    const double unitArea = area(unit);
    if (!(std::abs(madeArea - unitArea) <= 1e-6 * unitArea))
        return fault << "area " << madeArea << " for " << unitArea, fault.str();
    for (int v = 0; v < unit.getNumVertices(); ++v)
        if (std::abs(plane.distance(positionOf(unit, v))) > onCut &&
            (!shape.vertices[v].alive() || shape.vertices[v].point() != shape.placed(positionOf(unit, v))))
            return fault << "old vertex " << v << " off the cut is gone or moved", fault.str();
    // Each new triangle lies on an old one and faces its way; each old one is covered by new ones facing its way,
    // tried at points spread over it.
    constexpr double slack = 1e-7;
    const auto corner = [&](int t, int k) { return positionOf(unit, unit.getTriangles()[t][k]); };
    for (const Triangle& t : made) {
        const kpLinear::Point centre = kpLinear::combine(1.0 / 3, t.a, 1.0 / 3, t.b, 1.0 / 3, t.c);
        bool onOld = false;
        for (int o = 0; o < unit.getNumTriangles() && !onOld; ++o)
            onOld = holds(corner(o, 0), corner(o, 1), corner(o, 2), centre, unitNormal(t.a, t.b, t.c), slack);
        if (!onOld)
            return fault << "a triangle lies on no old one facing its way, at " << centre.x << " " << centre.y << " "
                         << centre.z,
                   fault.str();
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int o = 0; o < unit.getNumTriangles(); ++o) {
        const kpLinear::Vector normal = unitNormal(corner(o, 0), corner(o, 1), corner(o, 2));
        for (int sample = 0; sample < 16; ++sample) {
            double u = uniform(random), w = uniform(random);
            if (u + w > 1)
                u = 1 - u, w = 1 - w;
            const kpLinear::Point p = kpLinear::combine(1 - u - w, corner(o, 0), u, corner(o, 1), w, corner(o, 2));
            if (std::none_of(made.begin(), made.end(),
                    [&](const Triangle& t) { return holds(t.a, t.b, t.c, p, normal, slack); }))
                return fault << "old triangle " << o << " lost the point " << p.x << " " << p.y << " " << p.z,
                       fault.str();
        }
    }
    return "";
}

} // namespace

// Plane sections of coarse shapes, scaled from 1e-3 to 1e3 and moved up to 1e4 from the origin: random planes,
// planes through a vertex and planes along a triangle side. Each cut keeps the surface: nothing is lost or folded,
// no old vertex off the cut goes, no triangle without area is made. The first planes are those of faults once
// found: cuts that took corners 0.9 from the cut, folded the doubled square, or took the tip of a slit.
TEST(MeshCut, PlaneSectionsOfCoarseShapesKeepTheSurface)
{
    const auto plane = [](double x, double y, double z, double offset) {
        SectionPlane p;
        p.normal = kpLinear::Vector(x, y, z);
        p.offset = offset;
        return p;
    };
    const std::map<std::string, std::vector<SectionPlane>> known = {
        {"cube", {plane(0, 0, 1, 0.1)}},
        {"open cube", {plane(0, 0, 1, 0.9)}},
        {"4 x 4 grid", {plane(1, 0, 0, 1.05 / 4)}},
        {"doubled square", {plane(1, 0, 0, 0.4), plane(1, 0, 0, 0.1), plane(1, 0, 0, 0.9)}},
    };
    constexpr double unitTolerance = 1e-6;
    for (const auto& [name, unit] : coarseShapes()) {
        SCOPED_TRACE(name);
        std::mt19937 random(17);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::uniform_int_distribution<int> anyTriangle(0, unit->getNumTriangles() - 1);
        const auto randomUnit = [&] {
            const kpLinear::Vector v(gauss(random), gauss(random), gauss(random));
            return v * (1 / v.length());
        };
        kpLinear::Range3d box;
        for (int v = 0; v < unit->getNumVertices(); ++v)
            box.include(positionOf(*unit, v));
        const auto knownPlanes = known.find(name);
        const int numKnown = knownPlanes == known.end() ? 0 : static_cast<int>(knownPlanes->second.size());
        int cuts = 0;
        for (int trial = 0; cuts < 60 && trial < 1000; ++trial) {
            SectionPlane section;
            double scale = 1;
            kpLinear::Vector offset(0, 0, 0);
            if (trial < numKnown) {
                section = knownPlanes->second[trial];
            } else {
                // Random planes, planes through a corner of a triangle and planes along one of its sides.
                const MeshTriangle& tri = unit->getTriangles()[anyTriangle(random)];
                const kpLinear::Point a = positionOf(*unit, tri[0]), b = positionOf(*unit, tri[1]);
                const kpLinear::Point inside = box.min() +
                    kpLinear::Vector(uniform(random) * (box.max() - box.min()).x,
                        uniform(random) * (box.max() - box.min()).y, uniform(random) * (box.max() - box.min()).z);
                section.normal = randomUnit();
                if (trial % 3 == 2) {
                    const kpLinear::Vector across = kpLinear::cross(b - a, section.normal);
                    section.normal = across * (1 / across.length());
                }
                section.offset =
                    kpLinear::dot(section.normal, (trial % 3 == 0 ? inside : a) - kpLinear::Point(0, 0, 0));
                scale = std::pow(10.0, uniform(random) * 6 - 3);
                if (trial % 4 != 0)
                    offset = std::pow(10.0, uniform(random) * 5 - 1) * randomUnit();
            }
            // A vertex near the plane but not on it would snap to the cut: such planes are left out.
            bool near = false;
            for (int v = 0; v < unit->getNumVertices() && !near; ++v) {
                const double d = std::abs(section.distance(positionOf(*unit, v)));
                near = d > 1e-12 && d < 1e-3;
            }
            const CoordCurves curves = planeSection(*unit, section, 1e-12);
            if (near || curves.empty())
                continue;
            SCOPED_TRACE(trial);
            PlacedShape shape(*unit, scale, offset);
            const int status = cutPlaced(shape, curves, unitTolerance * scale);
            if (status < 0) {
                // Only a section that dangles inside the surface, as one along a crease of the cube does, leaves
                // nothing; the mesh is as it was.
                EXPECT_EQ(shape.mesh.numFaces(), unit->getNumTriangles());
                continue;
            }
            ++cuts;
            ASSERT_EQ(status, TopoMeshCutResult::CutSuccess)
                << "scale " << scale << ", offset " << offset.length() << ", plane " << section.normal.x << " "
                << section.normal.y << " " << section.normal.z << " " << section.offset;
            ASSERT_EQ(surfaceKept(*unit, shape, section, 1.1 * unitTolerance + 1e-9), "")
                << "scale " << scale << ", offset " << offset.length() << ", plane " << section.normal.x << " "
                << section.normal.y << " " << section.normal.z << " " << section.offset;
        }
        EXPECT_EQ(cuts, 60);
    }
}

// Plane sections of closed surfaces at tolerances from 1e-9 to 0.1 of their size: however much the conditioning
// removes, every triangle left faces outward and has area.
TEST(MeshCut, ConditioningLeavesNoFlatOrInvertedTriangle)
{
    for (const auto& [name, unit] : {named("sphere", sphere(20, 12)), named("torus", torus(24, 12))}) {
        SCOPED_TRACE(name);
        kpLinear::Range3d box;
        for (int v = 0; v < unit->getNumVertices(); ++v)
            box.include(positionOf(*unit, v));
        const double size = kpLinear::distance(box.min(), box.max());
        std::mt19937 random(5);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        int cuts = 0;
        for (int trial = 0; cuts < 400 && trial < 2000; ++trial) {
            SectionPlane plane;
            const kpLinear::Vector n(gauss(random), gauss(random), gauss(random));
            plane.normal = n * (1 / n.length());
            const kpLinear::Point inside = box.min() +
                kpLinear::Vector(uniform(random) * (box.max() - box.min()).x,
                    uniform(random) * (box.max() - box.min()).y, uniform(random) * (box.max() - box.min()).z);
            plane.offset = kpLinear::dot(plane.normal, inside - kpLinear::Point(0, 0, 0));
            const double tolerance = size * std::pow(10.0, -9 + 8 * uniform(random));
            const CoordCurves curves = planeSection(*unit, plane, 1e-12 * size);
            if (curves.empty())
                continue;
            SCOPED_TRACE(trial);
            PlacedShape shape(*unit, 1, kpLinear::Vector(0, 0, 0));
            const int status = cutPlaced(shape, curves, tolerance);
            if (status < 0)
                continue;
            ++cuts;
            ASSERT_EQ(status, TopoMeshCutResult::CutSuccess);
            ASSERT_EQ(checkTopoMesh(shape.mesh), "");
            for (TopoMeshFace f : shape.mesh.faces()) {
                const TopoMeshEdge e = f.edge();
                const kpLinear::Point a = e.vertex().point(), b = e.next().vertex().point(),
                                      c = e.prev().vertex().point();
                const kpLinear::Point centre = kpLinear::combine(1.0 / 3, a, 1.0 / 3, b, 1.0 / 3, c);
                // Outward from the sphere's centre, or from the torus's core circle.
                kpLinear::Vector out = centre - kpLinear::Point(0, 0, 0);
                if (name == "torus") {
                    const double r = std::hypot(centre.x, centre.y);
                    out = centre - kpLinear::Point(100 * centre.x / r, 100 * centre.y / r, 0);
                }
                ASSERT_GT(kpLinear::dot(kpLinear::cross(b - a, c - a), out), 1e-12 * size * size * out.length())
                    << "tolerance " << tolerance / size << ", at " << centre.x << " " << centre.y << " " << centre.z;
            }
        }
        EXPECT_EQ(cuts, 400);
    }
}
