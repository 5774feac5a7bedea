/*
 * Checks polylines whose vertices pair a point with a parameter: evaluation, length, closure,
 * bounding box and refused input. The 3D cases take their vertices from one helper and pass them
 * on as a count and a pointer, while the 2D case grows a polygon vertex by vertex or from two
 * lists. Parameters may repeat along a polyline but may not decrease.
 */
#include <kpMesh/Polyline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using namespace kpGeom;
using kpLinear::Point;
using kpLinear::Point2;

// The unit square from the origin, counter-clockwise and closed, with parameters 0 to 4 (or as given).
std::vector<PolylineVertex> square(const std::vector<double>& params = {0, 1, 2, 3, 4})
{
    const Point corners[] = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0), Point(0, 0, 0)};
    std::vector<PolylineVertex> vertices;
    // The index into params is unchecked, so a caller's list needs at least five entries.
    for (int i = 0; i < 5; ++i)
        vertices.push_back({corners[i], params[i]});
    return vertices;
}

TEST(Polyline, EvaluatesByParameter)
{
    // Uneven parameters: a point's parameter is interpolated along its segment.
    const std::vector<PolylineVertex> vertices = square({0, 1, 3, 3.5, 5.5});
    const Polyline polyline(int(vertices.size()), vertices.data());
    for (const PolylineVertex& v : vertices)
        EXPECT_EQ(polyline.eval(v.param), v.point);
    // At t = 2.5 the segment spans parameters 1 to 3, so the point lies (2.5 - 1) / 2 = 0.75 along
    // the second side. Values outside 0 to 5.5 give the nearer end point, and both ends are the
    // origin here.
    const struct {
        double t;
        Point expected;
    } cases[] = {
        {0.25, Point(0.25, 0, 0)},
        {2.5, Point(1, 0.75, 0)},
        {3.25, Point(0.5, 1, 0)},
        {5, Point(0, 0.25, 0)},
        {-1, Point(0, 0, 0)},
        {7, Point(0, 0, 0)},
    };
    for (const auto& [t, expected] : cases)
        EXPECT_TRUE(kpLinear::equivalent(polyline.eval(t), expected, 1e-15)) << "t = " << t;
    EXPECT_EQ(polyline.getDomain().min(), 0);
    EXPECT_EQ(polyline.getDomain().max(), 5.5);
}

TEST(Polyline, MeasuresLengthBetweenParameters)
{
    const std::vector<PolylineVertex> vertices = square({0, 1, 3, 3.5, 5.5});
    const Polyline polyline(int(vertices.size()), vertices.data());
    EXPECT_DOUBLE_EQ(polyline.getLength(0, 5.5), 4);
    // The interval is cut to the domain, so this measures 0 to 5.5.
    EXPECT_DOUBLE_EQ(polyline.getLength(-10, 10), 4);
    // From a quarter of the first side to the middle of the third.
    EXPECT_DOUBLE_EQ(polyline.getLength(0.25, 3.25), 0.75 + 1 + 0.5);
    // Swapped parameters give the same positive length.
    EXPECT_DOUBLE_EQ(polyline.getLength(3.25, 0.25), 0.75 + 1 + 0.5);
    EXPECT_DOUBLE_EQ(polyline.getLength(2, 2), 0);

    // A vertex repeated with its parameter adds no length and breaks nothing.
    std::vector<PolylineVertex> repeated = vertices;
    // The parameters become 0, 1, 3, 3, 3.5, 5.5. Interpolating across the repeated pair would
    // divide zero by zero.
    repeated.insert(repeated.begin() + 2, repeated[2]);
    const Polyline withRepeat(int(repeated.size()), repeated.data());
    EXPECT_DOUBLE_EQ(withRepeat.getLength(0, 5.5), 4);
    EXPECT_EQ(withRepeat.eval(1), Point(1, 0, 0));
}

TEST(Polyline, ClosedByPosition)
{
    std::vector<PolylineVertex> vertices = square();
    EXPECT_TRUE(Polyline(5, vertices.data()).getClosed());
    EXPECT_FALSE(Polyline(4, vertices.data()).getClosed());
    // The end points coincide here too, but two vertices do not make a closed polyline.
    const PolylineVertex twice[] = {{Point(1, 1, 1), 0}, {Point(1, 1, 1), 1}};
    EXPECT_FALSE(Polyline(2, twice).getClosed());
    EXPECT_FALSE(Polyline().getClosed());
}

TEST(Polyline, KeepsItsBoxThroughChanges)
{
    std::vector<PolylineVertex> vertices = square();
    Polyline polyline(int(vertices.size()), vertices.data());
    EXPECT_EQ(polyline.getBoundingBox().max(), Point(1, 1, 0));
    polyline.getVertex(2).point = Point(3, 2, -1);
    // The point was changed through a reference, so this call must come before the box is read
    // again.
    polyline.modified();
    EXPECT_EQ(polyline.getBoundingBox().min(), Point(0, 0, -1));
    EXPECT_EQ(polyline.getBoundingBox().max(), Point(3, 2, 0));
    // A null pointer is accepted when the count is 0, unlike the count of 2 refused in the next
    // test.
    polyline.initialize(0, nullptr);
    EXPECT_TRUE(polyline.getBoundingBox().isEmpty());
    EXPECT_EQ(polyline.eval(1), Point(0, 0, 0));
    EXPECT_EQ(polyline.getLength(0, 1), 0);
}

TEST(Polyline, RefusesParametersThatDecrease)
{
    std::vector<PolylineVertex> vertices = square({0, 1, 0.5, 3, 4});
    EXPECT_THROW(Polyline(int(vertices.size()), vertices.data()), std::invalid_argument);
    // Every ordered comparison with NaN is false, so checking only for next < previous would let
    // it through.
    vertices = square({0, 1, std::nan(""), 3, 4});
    EXPECT_THROW(Polyline(int(vertices.size()), vertices.data()), std::invalid_argument);
    Polyline polyline(3, square().data());
    EXPECT_THROW(polyline.initialize(-1, nullptr), std::invalid_argument);
    EXPECT_THROW(polyline.initialize(2, nullptr), std::invalid_argument);
    // Both refused calls leave the three earlier vertices in place.
    EXPECT_EQ(polyline.getNumVertices(), 3);
}

TEST(Polyline2d, BuildsPolygonsVertexByVertex)
{
    Polyline2d triangle;
    const Point2 corners[] = {Point2(0, 0), Point2(4, 0), Point2(0, 3)};
    for (const Point2& p : corners) {
        triangle.appendVertex(p);
        EXPECT_FALSE(triangle.getClosed());
    }
    // No parameter is given, so each vertex takes its index, and this one gets 3.
    triangle.appendVertex(triangle.getFirstVertex().point);
    EXPECT_TRUE(triangle.getClosed());
    ASSERT_EQ(triangle.getNumVertices(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(triangle.getVertex(i).param, i);
    // The parameter i + t lies at fraction t of edge i.
    EXPECT_EQ(triangle.eval(1.5), Point2(2, 1.5));
    EXPECT_EQ(triangle.eval(2.5), Point2(0, 1.5));
    EXPECT_EQ(triangle.getBoundingBox().min(), Point2(0, 0));
    EXPECT_EQ(triangle.getBoundingBox().max(), Point2(4, 3));
    // 2.5 is below the last parameter, 3. The refused vertex is not added: the count is still 4
    // after the swap below.
    EXPECT_THROW(triangle.appendVertex(Point2(1, 1), 2.5), std::invalid_argument);

    const Polyline2d fromLists(
        kp::vector<Point2> {Point2(0, 0), Point2(2, 0), Point2(2, 2), Point2(0, 0)}, kp::vector<double> {1, 2, 3, 4});
    EXPECT_TRUE(fromLists.getClosed());
    // The last edge spans parameters 3 to 4, so 3.5 is its midpoint.
    EXPECT_EQ(fromLists.eval(3.5), Point2(1, 1));
    EXPECT_THROW(Polyline2d(kp::vector<Point2> {Point2(0, 0)}, kp::vector<double> {}), std::invalid_argument);

    Polyline2d swapped;
    swapped.swap(triangle);
    EXPECT_EQ(swapped.getNumVertices(), 4);
    EXPECT_EQ(triangle.getNumVertices(), 0);
}

} // namespace
