/*
 * Checks how a position becomes a point on a mesh: a TopoMeshCoord is set from a face and a
 * position, and a TopoMeshPoint made from it with a tolerance settles on a vertex, an edge or the
 * face. The tests share a square in which b lies on lower alone, d on upper alone, and the
 * diagonal on both. The expected common faces and boundary answers follow from that layout.
 */
#include <kpMesh/TopoMeshPoint.h>
#include <kpMesh/TwinLinking.h>

#include <gtest/gtest.h>

namespace {

using namespace kpGeom;
using kpLinear::Point;

// Two triangles over the unit square, sharing the diagonal from (0, 0) to (1, 1).
struct Square {
    TopoMesh mesh;
    TopoMeshVertex a, b, c, d;
    TopoMeshFace lower, upper;

    Square()
    {
        a = mesh.allocVertex(Point(0, 0, 0));
        b = mesh.allocVertex(Point(1, 0, 0));
        c = mesh.allocVertex(Point(1, 1, 0));
        d = mesh.allocVertex(Point(0, 1, 0));
        lower = mesh.allocTriangle(a, b, c);
        upper = mesh.allocTriangle(a, c, d);
        // The diagonal runs from c to a in lower and from a to c in upper, so these two pair up;
        // the four sides stay without a twin.
        meshTwin(mesh);
    }
};

TEST(TopoMeshPoint, SnapsToACornerFirstThenToAnEdge)
{
    const Square square;
    constexpr double tolerance = 0.01;
    struct Case {
        const char* name;
        Point position;
        TopoMeshPoint::Kind kind;
        Point snapped;
    };
    // The fourth case fixes the order: (0.009, 0.001) is 0.001 from edge ab but about 0.00906 from
    // a, and the corner still wins. On the diagonal, the snapped coordinate is the mean of 0.6 and
    // 0.595.
    const Case cases[] = {
        {"near corner b", Point(0.995, 0.004, 0), TopoMeshPoint::Vertex, Point(1, 0, 0)},
        {"near edge ab", Point(0.5, 0.008, 0), TopoMeshPoint::Edge, Point(0.5, 0, 0)},
        {"near the diagonal", Point(0.6, 0.595, 0), TopoMeshPoint::Edge, Point(0.5975, 0.5975, 0)},
        {"near a corner and an edge", Point(0.009, 0.001, 0), TopoMeshPoint::Vertex, Point(0, 0, 0)},
        {"inside", Point(0.7, 0.2, 0), TopoMeshPoint::Face, Point(0.7, 0.2, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopoMeshCoord coord;
        coord.setFromPoint(square.lower, c.position);
        ASSERT_TRUE(coord.valid());
        EXPECT_LT(kpLinear::distance(coord.evaluate(), c.position), 1e-12);
        const TopoMeshPoint p(coord, tolerance);
        EXPECT_EQ(p.getKind(), c.kind);
        EXPECT_LT(kpLinear::distance(p.getPosition(), c.snapped), 1e-12);
        const TopoMeshCoord back = p.getCoord();
        EXPECT_LT(kpLinear::distance(back.evaluate(), p.getPosition()), 1e-12) << "the weights follow the position";
    }
}

TEST(TopoMeshPoint, ProjectsOntoTheClosedTriangle)
{
    const Square square;
    TopoMeshCoord coord;
    // Dropped to the plane this is (2, -1, 0), outside the triangle, whose nearest point is corner
    // b.
    coord.setFromPoint(square.lower, Point(2, -1, 3));
    EXPECT_EQ(coord.evaluate(), Point(1, 0, 0));
    coord.setFromPoint(TopoMeshFace(), Point(0, 0, 0));
    EXPECT_FALSE(coord.valid());
}

TEST(TopoMeshPoint, NeighboursShareFaces)
{
    const Square square;
    const TopoMeshEdge diagonal = TopoMesh::findEdge(square.a, square.c);
    const TopoMeshPoint onDiagonal(diagonal, diagonal.face(), 0.5, 0.5);
    const TopoMeshPoint atB(square.b, square.lower);
    const TopoMeshPoint atD(square.d);
    TopoMeshCoord inside;
    inside.setFromPoint(square.upper, Point(0.2, 0.7, 0));
    const TopoMeshPoint inUpper(inside, 0.01);

    EXPECT_EQ(onDiagonal.getPosition(), Point(0.5, 0.5, 0));
    // The point was made with one face of the diagonal, yet it must share lower with b and upper
    // with d.
    EXPECT_EQ(atB.adjacent(onDiagonal), square.lower);
    EXPECT_EQ(atD.adjacent(onDiagonal), square.upper);
    EXPECT_EQ(inUpper.adjacent(atD), square.upper);
    EXPECT_FALSE(atB.adjacent(atD)) << "b and d lie on no common face";

    // The same place seen from the twin half-edge is the same mesh location.
    const TopoMeshPoint fromTwin(diagonal.twin(), diagonal.twin().face(), 0.5, 0.5);
    EXPECT_TRUE(fromTwin.equivalent(onDiagonal));
    EXPECT_FALSE(fromTwin.equivalent(atB));
    EXPECT_TRUE(atB.onBoundary());
    // Both ends of the diagonal are boundary vertices, but its midpoint is not on the boundary.
    EXPECT_FALSE(onDiagonal.onBoundary());
    EXPECT_TRUE(TopoMeshPoint(TopoMesh::findEdge(square.a, square.b), square.lower, 0.3, 0.7).onBoundary());

    double start = 0, end = 0;
    onDiagonal.getEdgeWeights(start, end);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(end, 0.5);
}

// A point object is moved by assigning a new point into it; whoever holds a reference sees the move.
TEST(TopoMeshPoint, MovesInPlaceForEveryHolder)
{
    const Square square;
    kp::Reference<TopoMeshPoint> held(new TopoMeshPoint(square.a));
    const kp::Reference<TopoMeshPoint> alsoHeld = held;
    *held = TopoMeshPoint(square.c);
    EXPECT_EQ(alsoHeld->getVertex(), square.c);
    // Assignment must leave the target's own count alone: held and alsoHeld are still its two
    // holders.
    EXPECT_EQ(alsoHeld->refCount(), 2);
}

} // namespace
