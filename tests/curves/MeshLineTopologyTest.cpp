/*
 * Checks how MeshLineTopology pairs stretches of neighbouring boundary loops into seams, using
 * rectangles whose seams are known in advance. A seam appears as two edges, one on each boundary,
 * that are twins of each other; edges on a boundary form a ring, and the ends of open seams meet
 * in vertices. The tests build a TopologyAlg on a mesh, call compute with a tolerance, then walk
 * the result through EdgeIterator or the links between edges, points and vertices. Further cases
 * cover loops without seams, seams too short to keep, strips that are refused, and a vertex used
 * by itself.
 */
#include "LineMeshes.h"

#include <kpGeom/curves/MeshLineTopology.h>

#include <gtest/gtest.h>

#include <set>

using namespace kpTest;
using Topology = kpGeom::MeshLineTopology;

namespace {

constexpr double spacing = 0.01;
// Five times the sample spacing, and well above the 0.01 gaps between the rectangles below, so
// facing sides count as close.
constexpr double tolerance = 0.05;

// Every edge once from the iterator, each the twin of its twin, on the boundary it is listed under.
int walkEdges(Topology::TopologyAlg& topology)
{
    std::set<const Topology::Edge*> seen;
    for (Topology::EdgeIterator it(topology); it.valid(); it.next()) {
        const kp::Reference<Topology::Edge> edge = it.getEdge();
        // The insert fails if the iterator returns an edge it has already given, so the size
        // returned at the end counts distinct edges: two for one seam.
        EXPECT_TRUE(seen.insert(edge.get()).second);
        EXPECT_EQ(edge->getBoundary(), it.getBoundary());
        EXPECT_EQ(edge->getTwin()->getTwin(), edge);
        // A seam joins two different boundaries; a loop is never its own partner.
        EXPECT_NE(edge->getTwin()->getBoundary(), edge->getBoundary());
    }
    return static_cast<int>(seen.size());
}

TEST(MeshLineTopology, OneBoundaryHasNoSeam)
{
    // A narrow neck: two stretches of the one loop run 0.02 apart, and still form no seam.
    Loop neck = rectangle(0, 0, 1, 0.02, spacing);
    for (const auto& [name, mesh] :
        {named("square", lineMesh({rectangle(0, 0, 1, 1, spacing)})), named("neck", lineMesh({neck}))}) {
        SCOPED_TRACE(name);
        Topology::TopologyAlg topology(*mesh);
        EXPECT_EQ(topology.getNumEdges(), 0); // asked before compute: counted then and kept
        // Finding no seam is still a success.
        EXPECT_TRUE(topology.compute(tolerance));
        EXPECT_EQ(topology.getFirstEdgeOnBoundary(0), nullptr);
        EXPECT_EQ(topology.getNumEdges(), 0);
        EXPECT_EQ(topology.getNumVertices(), 0);
        ASSERT_EQ(topology.getOrientation().size(), 1);
        EXPECT_FALSE(topology.getOrientation().test(0));
        // With no edges the iterator must be at its end from the start.
        EXPECT_FALSE(Topology::EdgeIterator(topology).valid());
    }
}

TEST(MeshLineTopology, WholeLoopsGlueIntoCircularEdges)
{
    // The same square twice, sampled differently, wound opposite ways.
    MeshRef mesh = lineMesh({rectangle(0, 0, 1, 1, spacing), rectangle(0, 0, 1, 1, 0.013, true, 0.001)});
    Topology::TopologyAlg topology(*mesh);
    EXPECT_TRUE(topology.compute(tolerance));
    // One seam all the way round, seen once from each square.
    EXPECT_EQ(walkEdges(topology), 2);
    EXPECT_EQ(topology.getNumEdges(), 2);
    EXPECT_EQ(topology.getNumVertices(), 0);
    for (int b = 0; b < 2; ++b) {
        const kp::Reference<Topology::Edge> edge = topology.getFirstEdgeOnBoundary(b);
        ASSERT_TRUE(edge);
        EXPECT_TRUE(edge->isCircular());
        EXPECT_FALSE(edge->isTwinReversed());
        // A circular edge closes on itself: it starts and ends at one point, is its own successor
        // on the boundary, and has no vertex, as no seam end exists to make one.
        EXPECT_EQ(edge->getFirstPoint(), edge->getSecondPoint());
        EXPECT_EQ(edge->getFirstPoint()->getIndex(), 0);
        EXPECT_EQ(edge->getNextOnBoundary(), edge);
        EXPECT_FALSE(edge->getFirstVertex());
        EXPECT_FALSE(topology.getOrientation().test(b));
    }
}

// Two squares side by side, 0.01 apart along x = 1: one seam from (1, 0) to (1, 1).
TEST(MeshLineTopology, SquaresSideBySideShareOneSeam)
{
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "second square wound the same way along the seam" : "opposite ways");
        // Wound the default way, the second square runs down its left side while the first runs up
        // its right side, so the twins are not reversed. The clockwise flag makes both run up,
        // which reverses the twin and must set the second orientation bit.
        MeshRef mesh = lineMesh({rectangle(0, 0, 1, 1, spacing), rectangle(1.01, 0, 2, 1, spacing, clockwise)});
        Topology::TopologyAlg topology(*mesh);
        EXPECT_TRUE(topology.compute(tolerance));
        EXPECT_EQ(walkEdges(topology), 2);
        EXPECT_EQ(topology.getNumVertices(), 2);
        const kp::Reference<Topology::Edge> edge = topology.getFirstEdgeOnBoundary(0);
        ASSERT_TRUE(edge);
        EXPECT_TRUE(edge->isLinear());
        EXPECT_EQ(edge->isTwinReversed(), clockwise);
        // Boundary 0 runs up the seam: from (1, 0) to (1, 1).
        EXPECT_NEAR(edge->getFirstPoint()->getPosition().x, 1, 1e-9);
        // The seam may stop a little short of the corner or run round it, so its ends get a slack
        // of 0.1 along y, while x must lie on the side itself.
        EXPECT_NEAR(edge->getFirstPoint()->getPosition().y, 0, 2 * tolerance);
        EXPECT_NEAR(edge->getSecondPoint()->getPosition().y, 1, 2 * tolerance);
        for (const auto& vertex : {edge->getFirstVertex(), edge->getSecondVertex()}) {
            EXPECT_EQ(vertex->getDegree(), 1);
            // Halfway between the sides at x = 1 and x = 1.01; the slack of 0.006 accepts x from
            // 0.999 to 1.011.
            EXPECT_NEAR(vertex->getPosition().x, 1.005, 0.006);
        }
        // The twin's first point lies at this edge's second vertex when the boundaries run opposite ways.
        const kp::Reference<Topology::Edge> twin = edge->getTwin();
        EXPECT_EQ(clockwise ? twin->getFirstVertex() : twin->getSecondVertex(), edge->getFirstVertex());
        // Only the second square turns: the first keeps its direction, and half the bits are not inverted.
        EXPECT_FALSE(topology.getOrientation().test(0));
        EXPECT_EQ(topology.getOrientation().test(1), clockwise);
    }
}

// A square on the left, one on the right and a bar across both tops: three seams meet at (1, 1).
TEST(MeshLineTopology, ThreeBoundariesMeetInOneVertex)
{
    MeshRef mesh = lineMesh(
        {rectangle(0, 0, 1, 1, spacing), rectangle(1.01, 0, 2, 1, spacing), rectangle(0, 1.01, 2, 1.5, spacing)});
    Topology::TopologyAlg topology(*mesh);
    EXPECT_TRUE(topology.compute(tolerance));
    // Three seams, left with right, left with bar and right with bar, give two edges each.
    EXPECT_EQ(walkEdges(topology), 6);
    EXPECT_EQ(topology.getNumVertices(), 4);
    std::multiset<int> degrees;
    // Several edges share a vertex, so this set lets each one add its degree once.
    std::set<const Topology::Vertex*> vertices;
    for (Topology::EdgeIterator it(topology); it.valid(); it.next())
        for (const auto& vertex : {it.getEdge()->getFirstVertex(), it.getEdge()->getSecondVertex()})
            if (vertices.insert(vertex.get()).second) {
                degrees.insert(vertex->getDegree());
                if (vertex->getDegree() == 3) {
                    EXPECT_NEAR(vertex->getPosition().x, 1.005, 0.02);
                    EXPECT_NEAR(vertex->getPosition().y, 1.005, 0.02);
                }
            }
    // The outer ends near (1, 0), (0, 1) and (2, 1) have one seam each and the junction has three.
    // The sum of 6 matches three seams with two ends each.
    EXPECT_EQ(degrees, (std::multiset<int> {1, 1, 1, 3}));
    // The two seams of each boundary meet at one Point.
    for (int b = 0; b < 3; ++b) {
        const kp::Reference<Topology::Edge> first = topology.getFirstEdgeOnBoundary(b);
        const kp::Reference<Topology::Edge> second = first->getNextOnBoundary();
        ASSERT_NE(first, second);
        EXPECT_EQ(second->getNextOnBoundary(), first);
        // Either order is accepted, because which of the two edges comes first on a boundary is
        // not part of the check.
        EXPECT_TRUE(
            first->getSecondPoint() == second->getFirstPoint() || second->getSecondPoint() == first->getFirstPoint());
    }
    EXPECT_EQ(topology.getOrientation().count(), 0);
}

TEST(MeshLineTopology, ShortSeamsAreDropped)
{
    // The squares touch over 0.06 only, less than twice the tolerance.
    MeshRef mesh = lineMesh({rectangle(0, 0, 1, 1, spacing), rectangle(1.01, 0.97, 2, 2, spacing)});
    Topology::TopologyAlg topology(*mesh);
    // Dropping a seam is no failure, so compute still returns true. The gap is only 0.01, so it is
    // the length and not the distance that rules this seam out.
    EXPECT_TRUE(topology.compute(tolerance));
    EXPECT_EQ(topology.getNumEdges(), 0);
}

TEST(MeshLineTopology, RejectsStripsThatAreNotBoundaries)
{
    MeshRef shared = lineMesh({rectangle(0, 0, 1, 1, 0.25)});
    shared->getLineStrips().writePoints()[1] = 0; // a vertex twice
    shared->getLineStrips().invalidate();
    // The constructor itself must throw. The variable needs its name:
    // Topology::TopologyAlg(*shared) as a statement would declare a pointer called shared and
    // construct nothing.
    EXPECT_THROW(Topology::TopologyAlg topology(*shared), std::invalid_argument);
}

} // namespace

namespace {

TEST(MeshLineTopology, EdgesAndVerticesLinkBothWays)
{
    // The layout with a three-way junction, so that some vertices are shared by edges of different
    // seams.
    MeshRef mesh = lineMesh(
        {rectangle(0, 0, 1, 1, spacing), rectangle(1.01, 0, 2, 1, spacing), rectangle(0, 1.01, 2, 1.5, spacing)});
    Topology::TopologyAlg topology(*mesh);
    EXPECT_TRUE(topology.compute(tolerance));
    EXPECT_EQ(topology.getNumBoundaries(), 3);
    int edges = 0;
    for (Topology::EdgeIterator it(topology); it.valid(); it.next()) {
        const kp::Reference<Topology::Edge> edge = it.getEdge();
        ++edges;
        // Next and previous must undo each other in both directions, or a walk round the boundary
        // would depend on its direction.
        EXPECT_EQ(edge->getNextOnBoundary()->getPrevOnBoundary(), edge);
        EXPECT_EQ(edge->getPrevOnBoundary()->getNextOnBoundary(), edge);
        EXPECT_EQ(*edge->getFirstPointPtr(), edge->getFirstPoint());
        EXPECT_EQ(*edge->getSecondPointPtr(), edge->getSecondPoint());
        for (const auto& vertex : {edge->getFirstVertex(), edge->getSecondVertex()}) {
            // At the junction this may be an edge of another seam than the one being visited, so
            // the check is only that it ends at this vertex, at either end.
            const kp::Reference<Topology::Edge> made = vertex->getFirstEdge();
            ASSERT_TRUE(made);
            EXPECT_TRUE(made->getFirstVertex() == vertex || made->getSecondVertex() == vertex);
        }
    }
    EXPECT_EQ(edges, 6);
}

TEST(MeshLineTopology, VertexAveragesItsPositionsAndCountsEdgeEnds)
{
    Topology::Vertex vertex(nullptr);
    vertex.addEdgePoint({0, 0, 0});
    vertex.addEdgePoint({2, 0, 0});
    // Two edge points make one degree, as a seam brings one end from each of its twin edges.
    EXPECT_EQ(vertex.getDegree(), 1);
    vertex.addVertexPoint({1, 3, 0});
    EXPECT_EQ(vertex.getDegree(), 1) << "a plain position is no edge end";
    EXPECT_NEAR(vertex.getPosition().x, 1.0, 1e-12);
    // All three positions weigh the same: y is (0 + 0 + 3) / 3 = 1, whereas averaging the edge
    // pair first would give 1.5. For x both ways give 1, so y is the telling check.
    EXPECT_NEAR(vertex.getPosition().y, 1.0, 1e-12);
    EXPECT_EQ(vertex.getPosition().z, 0.0);
}

} // namespace
