#include <PlaneSection.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/curves/MeshCurveTopology.h>

#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

using Curves = MeshCurveTopology::Curves;
using Curve = MeshCurveTopology::Curve;

// A flat grid of cells on [0, 1]², as a half-edge mesh, and surface coordinates on it by position.
struct FlatGrid {
    explicit FlatGrid(int cells) : mesh(kpTest::grid(cells, cells))
    {
        meshAdjTris(*mesh, adjacency);
        mesh->getSelectedTriangles().setAll();
        mesh->getSelectedVertices().setAll();
        rep = std::make_unique<MeshConvertRep>(*mesh, adjacency);
        topo = &rep->extract();
    }

    // The coordinate of (x, y) on the first triangle that holds it.
    TopoMeshCoord at(double x, double y) const
    {
        const kpLinear::Point p(x, y, 0);
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            MeshCoord c;
            c.project(t, mesh->getVertices(), mesh->getTriangles(), p);
            if (kpLinear::distance(c.evaluate(mesh->getVertices(), mesh->getTriangles()), p) < 1e-12)
                return rep->copy(c);
        }
        return TopoMeshCoord();
    }
    std::deque<TopoMeshCoord> along(std::initializer_list<std::pair<double, double>> points) const
    {
        std::deque<TopoMeshCoord> coords;
        for (auto [x, y] : points)
            coords.push_back(at(x, y));
        return coords;
    }
    // A straight curve with a coordinate wherever it enters a triangle or passes a vertex.
    std::deque<TopoMeshCoord> straight(double x0, double y0, double x1, double y1) const
    {
        std::deque<TopoMeshCoord> coords;
        for (const MeshCoord& c : kpTest::straightCurve(*mesh, kpLinear::Point(x0, y0, 0), kpLinear::Point(x1, y1, 0)))
            coords.push_back(rep->copy(c));
        return coords;
    }

    kpTest::MeshRef mesh;
    MeshAdjTris adjacency;
    std::unique_ptr<MeshConvertRep> rep;
    TopoMesh* topo = nullptr;
};

const double tolerance = 1e-6;

std::vector<int> sizes(const Curves& curves)
{
    std::vector<int> result;
    for (const Curve& c : curves)
        result.push_back(c.size());
    return result;
}

// Every entry of every intersection point names a position that holds the point, and every curve end is one.
void expectInvariants(MeshCurveTopology& network)
{
    for (auto& [point, ipoint] : network.getIPoints()) {
        EXPECT_EQ(ipoint.getPoint(), point);
        for (const auto& [curve, position] : ipoint.getCurves())
            EXPECT_EQ(*position, point);
    }
    for (const Curve& c : network.getCurves()) {
        EXPECT_NE(network.getIPoint(c.front()), nullptr);
        EXPECT_NE(network.getIPoint(c.back()), nullptr);
    }
}

bool contains(const Curve& curve, const MeshCurveTopology::Point& p)
{
    return std::find(curve.begin(), curve.end(), p) != curve.end();
}

} // namespace

// One coordinate sequence gives curves of shared points: repeated points dropped, a new curve wherever two
// consecutive coordinates share no face or one is off the mesh.
TEST(MeshCurveTopology, ConvertBuildsCurvesFromCoordinates)
{
    const FlatGrid g(4); // vertices every 0.25
    struct Case {
        const char* name;
        std::deque<TopoMeshCoord> coords;
        std::vector<int> sizes;
    };
    const double e = 0.3 * tolerance;
    const std::deque<TopoMeshCoord> across = g.straight(0.1, 0.1, 0.9, 0.3);
    const Case cases[] = {
        {"consecutive coordinates on common faces", across, {static_cast<int>(across.size())}},
        {"the same vertex twice", g.along({{0.25, 0.25}, {0.25, 0.25}, {0.5, 0.25}}), {2}},
        {"a slow drift inside a face keeps its first point",
            g.along({{0.3, 0.3}, {0.3 + e, 0.3}, {0.3 + 2 * e, 0.3}, {0.3 + 3 * e, 0.3}, {0.4, 0.3}}), {2}},
        {"a jump to a face that shares nothing", g.along({{0.1, 0.05}, {0.2, 0.1}, {0.8, 0.9}, {0.9, 0.95}}), {2, 2}},
        {"a coordinate off the mesh", g.along({{0.1, 0.05}, {0.2, 0.1}, {2.0, 2.0}, {0.22, 0.12}}), {2, 1}},
        {"no coordinate", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curves curves;
        curves.emplace_back(); // a curve already there is left alone
        MeshCurveTopology::convert(curves, c.coords, tolerance);
        std::vector<int> expected {0};
        expected.insert(expected.end(), c.sizes.begin(), c.sizes.end());
        EXPECT_EQ(sizes(curves), expected);
    }
    Curves curves;
    MeshCurveTopology::convert(curves, g.straight(0, 0.5, 1, 0.5), tolerance);
    ASSERT_EQ(curves.size(), 1u);
    for (const auto& p : curves.front())
        EXPECT_EQ(p->getKind(), TopoMeshPoint::Vertex); // along a row of edges: vertex to vertex
}

// Ends inside a face that meet nothing move to the face's border along their last segment; other ends stay.
TEST(MeshCurveTopology, ExtendCarriesLoneEndsToTheBorder)
{
    const FlatGrid g(1); // triangles (0,0)-(1,0)-(1,1) and (0,0)-(1,1)-(0,1)
    Curves curves;
    MeshCurveTopology::convert(curves, g.along({{0.5, 0.1}, {0.7, 0.3}}), tolerance); // ends inside one face
    MeshCurveTopology::convert(curves, g.along({{0.2, 0.6}, {0.3, 0.8}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{0.3, 0.8}, {0.1, 0.7}}), tolerance); // meets the curve above
    MeshCurveTopology::convert(curves, g.along({{0.6, 0.2}}), tolerance); // one point
    MeshCurveTopology::extend(curves, tolerance);
    auto c = curves.begin();
    // (0.5, 0.1) → (0.7, 0.3) runs on to the side x = 1 at (1, 0.6), and back to the side y = 0 at (0.4, 0).
    EXPECT_NEAR(kpLinear::distance(c->back()->getPosition(), kpLinear::Point(1, 0.6, 0)), 0, 1e-12);
    EXPECT_NEAR(kpLinear::distance(c->front()->getPosition(), kpLinear::Point(0.4, 0, 0)), 0, 1e-12);
    EXPECT_EQ(c->back()->getKind(), TopoMeshPoint::Edge);
    ++c;
    EXPECT_EQ(c->back()->getKind(), TopoMeshPoint::Face); // meets the next curve's first end
    EXPECT_NEAR(kpLinear::distance(c->front()->getPosition(), kpLinear::Point(0, 0.2, 0)), 0, 1e-12);
    ++c;
    EXPECT_EQ(c->front()->getKind(), TopoMeshPoint::Face);
    ++c;
    EXPECT_NEAR(kpLinear::distance(c->front()->getPosition(), kpLinear::Point(0.6, 0.2, 0)), 0, 1e-12);

    // A curve whose two ends lie at one place inside a face (the network will close it) is not extended, and
    // an end whose last segment has no length stays where it is.
    Curves closing;
    MeshCurveTopology::convert(closing, g.along({{0.5, 0.1}, {0.8, 0.2}, {0.7, 0.4}, {0.5, 0.1}}), tolerance);
    Curve& still = closing.emplace_back();
    const TopoMeshCoord inside = g.at(0.6, 0.3);
    still.push_back(new TopoMeshPoint(g.at(0.8, 0.1), tolerance));
    still.push_back(new TopoMeshPoint(inside, tolerance));
    still.push_back(new TopoMeshPoint(inside, tolerance));
    MeshCurveTopology::extend(closing, tolerance);
    EXPECT_EQ(closing.front().front()->getKind(), TopoMeshPoint::Face);
    EXPECT_EQ(closing.front().back()->getKind(), TopoMeshPoint::Face);
    EXPECT_EQ(still.back()->getPosition(), inside.evaluate());
}

// Construction cleans and links the curves: closing, dropping what is too short or overlaps, merging ends.
TEST(MeshCurveTopology, LinkingClosesMergesAndDrops)
{
    const FlatGrid g(4);
    Curves curves;
    MeshCurveTopology::convert(curves, g.along({{0.1, 0.05}, {0.2, 0.05}}), tolerance); // overlapped below
    MeshCurveTopology::convert(curves, g.along({{0.1, 0.05}, {0.2, 0.05}, {0.2, 0.2}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{0.6, 0.05}, {0.7, 0.1}, {0.65, 0.12}, {0.6, 0.05}}), tolerance);
    // Two point objects at one place: too short to close.
    Curve& tiny = curves.emplace_back();
    tiny.push_back(new TopoMeshPoint(g.at(0.4, 0.6), tolerance));
    tiny.push_back(new TopoMeshPoint(g.at(0.4, 0.6 + 0.5 * tolerance), tolerance));
    // Three curves that start at (0.6, 0.6).
    MeshCurveTopology::convert(curves, g.along({{0.6, 0.6}, {0.7, 0.6}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{0.6, 0.6}, {0.6, 0.7}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{0.6, 0.6}, {0.7, 0.7}}), tolerance);
    const Curve* second = &*std::next(curves.begin());
    MeshCurveTopology network(*g.topo, curves, tolerance);
    expectInvariants(network);
    ASSERT_EQ(sizes(curves), (std::vector<int> {3, 4, 2, 2, 2}));
    EXPECT_EQ(&curves.front(), second); // the earlier of the overlapping curves went
    const Curve& closed = *std::next(curves.begin());
    EXPECT_EQ(closed.front(), closed.back());
    EXPECT_EQ(network.getIPoint(closed.front())->getDegree(), 2);
    const auto star = std::next(curves.begin(), 2);
    EXPECT_EQ(star->front(), std::next(star)->front());
    EXPECT_EQ(star->front(), std::next(star, 2)->front());
    EXPECT_EQ(network.getIPoint(star->front())->getDegree(), 3);
    // The ends of the open curves, the closed curve's one point, the star's centre.
    EXPECT_EQ(network.getIPoints().size(), 2u + 1u + 1u + 3u);

    // Curves handed in already sharing an end object both stay listed at it.
    Curves shared;
    const MeshCurveTopology::Point meeting(new TopoMeshPoint(g.at(0.3, 0.4), tolerance));
    for (const auto& [x, y] : {std::pair(0.4, 0.45), std::pair(0.35, 0.3)}) {
        Curve& c = shared.emplace_back();
        c.push_back(meeting);
        c.push_back(new TopoMeshPoint(g.at(x, y), tolerance));
    }
    MeshCurveTopology sharing(*g.topo, shared, tolerance);
    expectInvariants(sharing);
    EXPECT_EQ(sharing.getIPoint(meeting)->getDegree(), 2);
}

// Crossings become one shared point: inside a face, next to an existing point, along an edge, at a vertex.
TEST(MeshCurveTopology, CrossingsShareOnePoint)
{
    const FlatGrid one(1);
    {
        SCOPED_TRACE("two segments crossing inside a face");
        // The second curve's points are made first, so that their addresses come first.
        Curves curves, second;
        MeshCurveTopology::convert(second, one.along({{0.9, 0.1}, {0.5, 0.4}}), tolerance);
        MeshCurveTopology::convert(curves, one.along({{0.5, 0.1}, {0.9, 0.5}}), tolerance);
        curves.splice(curves.end(), second);
        MeshCurveTopology network(*one.topo, curves, tolerance);
        expectInvariants(network);
        ASSERT_EQ(sizes(curves), (std::vector<int> {3, 3}));
        const auto& crossing = *std::next(curves.front().begin());
        EXPECT_EQ(*std::next(curves.back().begin()), crossing);
        EXPECT_EQ(network.getIPoint(crossing)->getDegree(), 2);
        EXPECT_NEAR(
            kpLinear::distance(crossing->getPosition(), kpLinear::Point(0.5 + 1.2 / 7, 0.1 + 1.2 / 7, 0)), 0, 1e-12);
        // The intersection points come in the order the network made them, whatever the objects' addresses.
        std::vector<const TopoMeshPoint*> order;
        for (const auto& [point, ipoint] : network.getIPoints())
            order.push_back(point.get());
        EXPECT_EQ(order,
            (std::vector<const TopoMeshPoint*> {curves.front().front().get(), curves.front().back().get(),
                curves.back().front().get(), curves.back().back().get(), crossing.get()}));
    }
    {
        SCOPED_TRACE("three segments crossing pairwise in one face");
        Curves curves;
        MeshCurveTopology::convert(curves, one.along({{0.3, 0.1}, {0.9, 0.4}}), tolerance);
        MeshCurveTopology::convert(curves, one.along({{0.8, 0.1}, {0.5, 0.4}}), tolerance);
        MeshCurveTopology::convert(curves, one.along({{0.6, 0.05}, {0.65, 0.6}}), tolerance);
        MeshCurveTopology network(*one.topo, curves, tolerance);
        expectInvariants(network);
        EXPECT_EQ(sizes(curves), (std::vector<int> {4, 4, 4}));
        EXPECT_EQ(network.getIPoints().size(), 6u + 3u);
    }
    {
        SCOPED_TRACE("a crossing within the tolerance of a point takes its place");
        Curves curves;
        // The second curve crosses the first 0.4 tolerances past its middle point.
        const double d = 0.4 * tolerance / std::sqrt(2.0);
        MeshCurveTopology::convert(curves, one.along({{0.5, 0.1}, {0.7, 0.3}, {0.9, 0.5}}), tolerance);
        MeshCurveTopology::convert(curves, one.along({{0.55 + d, 0.45 + d}, {0.85 + d, 0.15 + d}}), tolerance);
        const auto middle = *std::next(curves.front().begin());
        MeshCurveTopology network(*one.topo, curves, tolerance);
        expectInvariants(network);
        EXPECT_EQ(sizes(curves), (std::vector<int> {3, 3}));
        const auto& shared = *std::next(curves.front().begin());
        EXPECT_NE(shared, middle);
        EXPECT_EQ(*std::next(curves.back().begin()), shared);
        EXPECT_EQ(network.getIPoint(shared)->getDegree(), 2);
    }
    {
        SCOPED_TRACE("a curve through a point of another at tolerance zero");
        // Both segments of the second curve touch the first at that point up to rounding: one crossing there,
        // shared, and nothing a rounding error away from it.
        Curves curves;
        MeshCurveTopology::convert(curves, one.along({{0.5, 0.1}, {0.9, 0.5}}), 0);
        MeshCurveTopology::convert(curves, one.along({{0.9, 0.1}, {0.7, 0.3}, {0.6, 0.4}}), 0);
        MeshCurveTopology network(*one.topo, curves, 0);
        expectInvariants(network);
        ASSERT_EQ(sizes(curves), (std::vector<int> {3, 3}));
        const auto& touch = *std::next(curves.front().begin());
        EXPECT_EQ(*std::next(curves.back().begin()), touch);
        EXPECT_EQ(network.getIPoint(touch)->getDegree(), 2);
        EXPECT_NEAR(kpLinear::distance(touch->getPosition(), kpLinear::Point(0.7, 0.3, 0)), 0, 1e-9);
    }
    {
        SCOPED_TRACE("a curve that touches itself at tolerance zero");
        // Found by fuzzing: its fourth point lies on its second segment, and its last segment starts there. The
        // touch is one point that the curve passes twice; splitting at it must not go on for ever.
        Curves curves;
        MeshCurveTopology::convert(
            curves, one.along({{0.75, 0.1875}, {0, 0}, {0.5, 0.375}, {0.25, 0.1875}, {1, 0.25}}), 0);
        MeshCurveTopology network(*one.topo, curves, 0);
        expectInvariants(network);
        ASSERT_EQ(sizes(curves), (std::vector<int> {6}));
        const auto& touch = *std::next(curves.front().begin(), 2);
        EXPECT_EQ(*std::next(curves.front().begin(), 4), touch);
        EXPECT_EQ(network.getIPoint(touch)->getDegree(), 2);
        EXPECT_NEAR(kpLinear::distance(touch->getPosition(), kpLinear::Point(0.25, 0.1875, 0)), 0, 1e-9);
    }
    {
        SCOPED_TRACE("a segment along an edge and a curve across it");
        Curves curves;
        MeshCurveTopology::convert(curves, one.along({{0, 0}, {1, 1}}), tolerance); // the diagonal edge
        MeshCurveTopology::convert(curves, one.along({{0.7, 0.2}, {0.45, 0.45}, {0.2, 0.7}}), tolerance);
        MeshCurveTopology network(*one.topo, curves, tolerance);
        expectInvariants(network);
        ASSERT_EQ(sizes(curves), (std::vector<int> {3, 3}));
        EXPECT_EQ(*std::next(curves.front().begin()), *std::next(curves.back().begin()));
        EXPECT_EQ(network.getIPoint(*std::next(curves.front().begin()))->getDegree(), 2);
    }
    const FlatGrid two(2);
    {
        SCOPED_TRACE("two curves through one vertex");
        Curves curves;
        MeshCurveTopology::convert(curves, two.straight(0, 0.5, 1, 0.5), tolerance);
        MeshCurveTopology::convert(curves, two.straight(0.5, 0, 0.5, 1), tolerance);
        MeshCurveTopology network(*two.topo, curves, tolerance);
        expectInvariants(network);
        ASSERT_EQ(sizes(curves), (std::vector<int> {3, 3}));
        const auto& centre = *std::next(curves.front().begin());
        EXPECT_EQ(*std::next(curves.back().begin()), centre);
        EXPECT_EQ(network.getIPoint(centre)->getDegree(), 2);
        EXPECT_EQ(centre->getKind(), TopoMeshPoint::Vertex);
    }
}

// Dangling interior ends are cut back to the next intersection point; ends on the boundary never are.
TEST(MeshCurveTopology, TrimmingRemovesDanglingEnds)
{
    const FlatGrid g(1);
    Curves curves;
    // A chord from boundary to boundary, a curve crossing it that ends inside on one side, and a lone curve.
    MeshCurveTopology::convert(curves, g.along({{0.2, 0}, {0.6, 0.4}, {1, 0.8}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{1, 0.3}, {0.6, 0.3}, {0.4, 0.3}}), tolerance);
    MeshCurveTopology::convert(curves, g.along({{0.2, 0.5}, {0.3, 0.7}}), tolerance);
    MeshCurveTopology network(*g.topo, curves, tolerance);
    const auto crossing = *std::next(std::next(curves.begin())->begin(), 2);
    EXPECT_NEAR(kpLinear::distance(crossing->getPosition(), kpLinear::Point(0.5, 0.3, 0)), 0, 1e-12);
    ASSERT_EQ(network.getIPoint(crossing)->getDegree(), 2);
    network.trimInteriorEndPoints();
    expectInvariants(network);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves.front().size(), 4u); // the chord, with the crossing
    const Curve& cutBack = curves.back();
    EXPECT_EQ(cutBack.back(), crossing);
    EXPECT_EQ(cutBack.size(), 3u);
    EXPECT_TRUE(contains(curves.front(), crossing));
    EXPECT_EQ(network.getIPoint(crossing)->getDegree(), 2);

    // With nothing to meet, the curve goes entirely, and an empty list makes an empty network.
    Curves alone;
    MeshCurveTopology::convert(alone, g.along({{0.2, 0.5}, {0.3, 0.7}, {0.3, 0.8}}), tolerance);
    MeshCurveTopology lonely(*g.topo, alone, tolerance);
    lonely.trimInteriorEndPoints();
    EXPECT_TRUE(alone.empty());
    EXPECT_TRUE(lonely.getIPoints().empty());
    EXPECT_FALSE(MeshCurveTopologyIterator(alone).valid());
}

TEST(MeshCurveTopology, IteratorWalksEveryPointCurveAfterCurve)
{
    // Three curves of distinct default points, the middle one empty.
    Curves curves;
    for (int k = 0; k < 3; ++k)
        curves.push_back(Curve());
    std::vector<const TopoMeshPoint*> expected;
    for (Curve* curve : {&curves.front(), &curves.back()})
        for (int k = 0; k < 3; ++k) {
            curve->push_back(MeshCurveTopology::Point(new TopoMeshPoint()));
            expected.push_back(curve->back().get());
        }
    std::vector<const TopoMeshPoint*> walked;
    std::vector<const Curve*> onCurves;
    for (MeshCurveTopologyIterator walk(curves); walk.valid(); walk.next()) {
        walked.push_back(walk.getIterator()->get());
        onCurves.push_back(&walk.getCurve());
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(onCurves,
        (std::vector<const Curve*> {
            &curves.front(), &curves.front(), &curves.front(), &curves.back(), &curves.back(), &curves.back()}));

    // An intersection point lists a curve's ends by position.
    MeshCurveTopology::IPoint end(curves.front().front());
    end.addCurve(curves.front(), true);
    end.addCurve(curves.back(), false);
    ASSERT_EQ(end.getDegree(), 2);
    EXPECT_EQ(end.getCurves().front().first, &curves.front());
    EXPECT_EQ(end.getCurves().front().second, curves.front().begin());
    EXPECT_EQ(end.getCurves().back().first, &curves.back());
    EXPECT_EQ(end.getCurves().back().second, std::prev(curves.back().end()));
}

TEST(MeshCurveTopology, SamePlaceNeedsASharedFaceAndTheTolerance)
{
    const FlatGrid g(2);
    const TopoMeshPoint a(g.at(0.2, 0.2), tolerance);
    const TopoMeshPoint near(g.at(0.2 + 1e-7, 0.2), tolerance);
    const TopoMeshPoint far(g.at(0.8, 0.8), tolerance);
    EXPECT_TRUE(MeshCurveTopology::equivalent(a, near, 1e-6));
    EXPECT_FALSE(MeshCurveTopology::equivalent(a, near, 1e-8));
    EXPECT_TRUE(MeshCurveTopology::equivalent(a, a, 0));
    EXPECT_FALSE(MeshCurveTopology::equivalent(a, far, 10)) << "no face holds both";
}
