#include <kpGeom/surface/MeshEdgeSwapper.h>

#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using kpGeom::MeshEdgeSwapper;
using kpGeom::TopoMesh;
using kpGeom::TopoMeshEdge;
using kpGeom::TopoMeshVertex;
using kpLinear::Point;

namespace {

using Criterion = void (*)(TopoMeshEdge, bool&);

void connect(MeshEdgeSwapper& swapper, Criterion criterion)
{
    swapper.getVetoSignal().addCallback(new kpRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(criterion), swapper);
}

// Two triangles (a, b, c) and (b, a, d) on the edge a → b, which is returned.
TopoMeshEdge quad(TopoMesh& mesh, Point a, Point b, Point c, Point d)
{
    const TopoMeshVertex va = mesh.allocVertex(a), vb = mesh.allocVertex(b);
    const TopoMeshVertex vc = mesh.allocVertex(c), vd = mesh.allocVertex(d);
    mesh.allocTriangle(va, vb, vc);
    mesh.allocTriangle(vb, va, vd);
    kpGeom::meshTwin(mesh);
    return TopoMesh::findEdge(va, vb);
}

bool allows(Criterion criterion, TopoMeshEdge e)
{
    bool veto = false;
    criterion(e, veto);
    return !veto;
}

// Counts the change notices of a mesh.
struct NoticeCount {
    int count = 0;
    kpRTB::SignalClient client;
    explicit NoticeCount(TopoMesh& mesh)
    {
        struct Count : kpRTB::FunctionArg<kpGeom::EntityModification&> {
            int& n;
            explicit Count(int& counter) : n(counter) { }
            void invoke(kpGeom::EntityModification&) override { ++n; }
        };
        mesh.modificationSignal().addCallback(new Count(count), client);
    }
};

// A criterion of the caller's own that records how often it is asked and may veto everything.
struct Recorder {
    int asked = 0;
    bool vetoAll = false;
    bool sawVeto = false;
    void ask(TopoMeshEdge, bool& veto)
    {
        ++asked;
        sawVeto = sawVeto || veto;
        veto = veto || vetoAll;
    }
    void connectTo(MeshEdgeSwapper& swapper)
    {
        swapper.getVetoSignal().addCallback(
            new kpRTB::Function2ArgsMember<TopoMeshEdge, bool&, Recorder>(this, &Recorder::ask), swapper);
    }
};

// Whether d lies strictly inside the circle through a, b and c (counter-clockwise in the xy plane), by the
// incircle determinant, scaled so that a relative tolerance applies.
bool insideCircumcircle(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
        (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) + (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return det > 1e-12;
}

// A grid of 12 × 12 unit cells split along one diagonal, its interior vertices moved at random by up to 0.3.
std::vector<TopoMeshVertex> jitteredGrid(TopoMesh& mesh, unsigned seed)
{
    constexpr int n = 12;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<TopoMeshVertex> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            v.push_back(mesh.allocVertex(Point(i + (inner ? jitter(random) : 0), j + (inner ? jitter(random) : 0), 0)));
        }
    const auto at = [&](int i, int j) { return v[j * (n + 1) + i]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            mesh.allocTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.allocTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    kpGeom::meshTwin(mesh);
    return v;
}

// A fan from the first of 40 points on an ellipse: far from Delaunay, it takes many passes to settle.
std::vector<TopoMeshVertex> ellipseFan(TopoMesh& mesh, unsigned)
{
    constexpr int n = 40;
    std::vector<TopoMeshVertex> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        v.push_back(mesh.allocVertex(Point(4 * std::cos(t), std::sin(t), 0)));
    }
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        mesh.allocTriangle(v[0], v[i], v[i + 1]);
    kpGeom::meshTwin(mesh);
    return v;
}

} // namespace

TEST(MeshEdgeSwapper, AsksNothingWithoutCriteria)
{
    TopoMesh mesh;
    const TopoMeshEdge thin = quad(mesh, Point(0, 0, 0), Point(4, 0, 0), Point(2, 0.1, 0), Point(2, -0.1, 0));
    NoticeCount notices(mesh);
    MeshEdgeSwapper swapper;
    EXPECT_FALSE(swapper.shouldSwap(thin));
    EXPECT_EQ(kpGeom::meshSwapEdgesOnce(mesh, swapper), 0);

    MeshEdgeSwapper::VetoSignal& signal = swapper.getVetoSignal();
    EXPECT_EQ(&swapper.getVetoSignal(), &signal);
    EXPECT_FALSE(swapper.shouldSwap(thin)) << "a signal without connection allows nothing";

    connect(swapper, &MeshEdgeSwapper::minimizeOppositeAngleSum);
    EXPECT_TRUE(swapper.shouldSwap(thin));
    EXPECT_FALSE(swapper.shouldSwap(thin.next())) << "a boundary half-edge is never flipped";
    swapper.clearVetoSignal();
    EXPECT_FALSE(swapper.shouldSwap(thin)) << "the connection went with the signal";
    EXPECT_FALSE(swapper.getVetoSignal().isConnected());
    EXPECT_EQ(kpGeom::meshSwapEdgesRepeatedly(mesh, swapper), 0);
    EXPECT_EQ(notices.count, 0);
}

TEST(MeshEdgeSwapper, CriteriaOnSingleQuadrilaterals)
{
    const double crease = 10 * std::numbers::pi / 180;
    const struct {
        std::string name;
        Point a, b, c, d;
        bool angleSum, foldover, features;
    } cases[] = {
        // Four points on a circle give equal sums: the edge stays.
        {"square", Point(0, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(1, 0, 0), false, true, true},
        {"thin pair on a long edge", Point(0, 0, 0), Point(4, 0, 0), Point(2, 0.5, 0), Point(2, -0.5, 0), true, true,
            true},
        // The quadrilateral is not convex at b: the flipped triangles would face opposite ways.
        {"dart", Point(0, 0, 0), Point(1, 0, 0), Point(3, 1, 0), Point(3, -1, 0), false, false, false},
        // d lies on the line through c and b, so the new triangle (c, d, b) has no area.
        {"new triangle without area", Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(1, -1, 0), false, false,
            false},
        {"crease of 10 degrees", Point(0, -1, 0), Point(0, 1, 0), Point(-1, 0, 0),
            Point(2 * std::cos(crease), 0, 2 * std::sin(crease)), false, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TopoMesh mesh;
        const TopoMeshEdge e = quad(mesh, row.a, row.b, row.c, row.d);
        EXPECT_EQ(allows(&MeshEdgeSwapper::minimizeOppositeAngleSum, e), row.angleSum);
        EXPECT_EQ(allows(&MeshEdgeSwapper::preventFoldover, e), row.foldover);
        EXPECT_EQ(allows(&MeshEdgeSwapper::preserveFeatures, e), row.features);
        EXPECT_FALSE(allows(&MeshEdgeSwapper::preserveBoundary, e)) << "all four corners lie on the boundary";
    }
}

// Near a tie the criteria must still give the answer of the exact angles: a corner a little inside or outside the
// circle, new triangles a little under or over a right angle to each other, by a clear and by a tiny amount.
TEST(MeshEdgeSwapper, CriteriaNearTheirTies)
{
    for (const double offset : {1e-3, 1e-6, 1e-12}) {
        SCOPED_TRACE(offset);
        // The square's d moved toward the centre of the circle through a, b and c, or away from it: inside, the
        // angle at d grows, so the sum opposite the edge exceeds pi and the flip lowers it.
        for (const double toCentre : {offset, -offset}) {
            TopoMesh mesh;
            const double t = toCentre / std::numbers::sqrt2;
            const TopoMeshEdge e = quad(mesh, Point(0, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(1 - t, t, 0));
            EXPECT_EQ(allows(&MeshEdgeSwapper::minimizeOppositeAngleSum, e), toCentre > 0) << toCentre;
        }
        // The new triangles (a, d, c) in the plane z = 0 and (c, d, b) tilted about c–d from the plane y = 0 by
        // `tilt`: they meet at a right angle plus the tilt, and only beyond a right angle do they fold.
        for (const double tilt : {0.0, offset, -offset}) {
            TopoMesh mesh;
            const TopoMeshEdge e = quad(mesh, Point(0.5, -1, 0), Point(0.5, tilt, 1), Point(0, 0, 0), Point(1, 0, 0));
            EXPECT_EQ(allows(&MeshEdgeSwapper::preventFoldover, e), tilt >= 0) << tilt;
        }
    }
}

TEST(MeshEdgeSwapper, PreserveBoundaryLooksAtBothPairs)
{
    TopoMesh mesh;
    jitteredGrid(mesh, 4);
    // The boundary of the grid, told by position: x or y is 0 or 12.
    const auto outside = [](TopoMeshVertex v) {
        const Point& p = v.point();
        return p.x == 0 || p.y == 0 || p.x == 12 || p.y == 12;
    };
    int allowed = 0, vetoed = 0;
    for (TopoMeshEdge e : mesh.edges()) {
        if (!e.twin())
            continue;
        const bool ends = outside(e.vertex()) && outside(e.endVertex());
        const bool corners = outside(e.prev().vertex()) && outside(e.twin().prev().vertex());
        EXPECT_EQ(allows(&MeshEdgeSwapper::preserveBoundary, e), !ends && !corners);
        (ends || corners ? vetoed : allowed) += 1;
    }
    EXPECT_GT(allowed, 0);
    EXPECT_GT(vetoed, 0);
}

TEST(MeshEdgeSwapper, EveryCriterionIsAskedAfterAVeto)
{
    TopoMesh mesh;
    const TopoMeshEdge thin = quad(mesh, Point(0, 0, 0), Point(4, 0, 0), Point(2, 0.5, 0), Point(2, -0.5, 0));
    MeshEdgeSwapper swapper;
    Recorder first, second;
    first.vetoAll = true;
    first.connectTo(swapper);
    connect(swapper, &MeshEdgeSwapper::minimizeOppositeAngleSum);
    second.connectTo(swapper);
    EXPECT_FALSE(swapper.shouldSwap(thin));
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(second.asked, 1);
    EXPECT_TRUE(second.sawVeto) << "the flag is shared by all criteria of one question";
}

TEST(MeshEdgeSwapper, EdgeSetPassAsksBothHalves)
{
    TopoMesh mesh;
    const TopoMeshEdge thin = quad(mesh, Point(0, 0, 0), Point(4, 0, 0), Point(2, 0.5, 0), Point(2, -0.5, 0));
    MeshEdgeSwapper swapper;
    Recorder recorder;
    recorder.connectTo(swapper);
    connect(swapper, &MeshEdgeSwapper::minimizeOppositeAngleSum);
    const kpGeom::TopoMeshEdgeSet both {thin, thin.twin(), thin.next()};
    // The first half flips; the second then sees the flipped edge, whose flip back would raise the sum.
    EXPECT_EQ(kpGeom::meshSwapEdgesOnce(mesh, both, swapper), 1);
    EXPECT_EQ(recorder.asked, 2) << "both halves are asked, the boundary half-edge is not";
    EXPECT_EQ(kpGeom::meshSwapEdgesOnce(mesh, kpGeom::TopoMeshEdgeSet {}, swapper), 0);
    EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
}

TEST(MeshEdgeSwapper, RepeatedAngleSumFlipsGiveDelaunayTriangulation)
{
    using Fixture = std::vector<TopoMeshVertex> (*)(TopoMesh&, unsigned);
    const struct {
        const char* name;
        Fixture make;
        unsigned seed;
        int minPasses; // counting the last, which flips nothing
    } cases[] = {{"jittered grid", &jitteredGrid, 1, 2}, {"another jittered grid", &jitteredGrid, 2, 2},
        {"fan on an ellipse", &ellipseFan, 0, 10}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TopoMesh mesh;
        row.make(mesh, row.seed);
        NoticeCount notices(mesh);
        MeshEdgeSwapper swapper;
        connect(swapper, &MeshEdgeSwapper::minimizeOppositeAngleSum);

        // The copy keeps the list orders and links, so single passes on it take the same course.
        TopoMesh copy(mesh);
        int passes = 0, sum = 0;
        for (int flips = 1; flips > 0; ++passes)
            sum += flips = kpGeom::meshSwapEdgesOnce(copy, swapper);
        EXPECT_GE(passes, row.minPasses);

        EXPECT_EQ(kpGeom::meshSwapEdgesRepeatedly(mesh, swapper), sum);
        EXPECT_EQ(notices.count, 1) << "one notice at the end of the run";
        EXPECT_EQ(kpGeom::meshSwapEdgesRepeatedly(mesh, swapper), 0);
        EXPECT_EQ(notices.count, 1) << "no notice when nothing flips";
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
        EXPECT_EQ(kpTest::eulerCharacteristic(mesh), 1);

        // Every edge is locally Delaunay: no opposite corner inside the circle of the other triangle.
        for (TopoMeshEdge e : mesh.edges()) {
            if (e.twin()) {
                EXPECT_FALSE(insideCircumcircle(e.vertex().point(), e.endVertex().point(), e.prev().vertex().point(),
                    e.twin().prev().vertex().point()));
            }
        }
    }
}

TEST(MeshEdgeSwapper, RepeatedPassesEnd)
{
    // A criterion that allows everything flips every edge in every pass; NaN corners leave every angle-sum
    // comparison false. Both runs must end.
    TopoMesh cycling;
    jitteredGrid(cycling, 7);
    MeshEdgeSwapper anything;
    Recorder allowAll;
    allowAll.connectTo(anything);
    const int flips = kpGeom::meshSwapEdgesRepeatedly(cycling, anything);
    EXPECT_GT(flips, kpGeom::maxSwapPasses);
    EXPECT_EQ(kpTest::checkTopoMesh(cycling), "");

    TopoMesh broken;
    const auto v = jitteredGrid(broken, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < v.size(); i += 5)
        broken.setPoint(v[i], Point(nan, nan, nan));
    MeshEdgeSwapper angles;
    connect(angles, &MeshEdgeSwapper::minimizeOppositeAngleSum);
    connect(angles, &MeshEdgeSwapper::preserveFeatures);
    kpGeom::meshSwapEdgesRepeatedly(broken, angles);
    EXPECT_EQ(kpTest::checkTopoMesh(broken), "");
}

TEST(MeshEdgeSwapper, SameWayTwinIsNoQuadrilateral)
{
    // The second triangle is wound like the first along their shared side, so twin linking pairs two half-edges
    // that run the same way. Even a criterion that allows everything flips nothing there.
    TopoMesh mesh;
    const TopoMeshVertex a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0));
    const TopoMeshVertex c = mesh.allocVertex(Point(0.5, 1, 0)), d = mesh.allocVertex(Point(0.5, -1, 0));
    mesh.allocTriangle(a, b, c);
    mesh.allocTriangle(a, b, d);
    kpGeom::meshTwin(mesh);
    ASSERT_TRUE(TopoMesh::findEdge(a, b).twin());
    MeshEdgeSwapper swapper;
    Recorder allowAll;
    allowAll.connectTo(swapper);
    EXPECT_EQ(kpGeom::meshSwapEdgesRepeatedly(mesh, swapper), 0);
    kpTest::TopoMeshCheckOptions sameWay;
    sameWay.allowSameWayTwins = true;
    sameWay.requireSingleFans = false;
    EXPECT_EQ(kpTest::checkTopoMesh(mesh, sameWay), "");
}
