/*
 * Checks the intersection of two polygons, and of a sector with a polygon, against clipping by
 * half planes. Tables fix the reported kinds and the exact vertex lists; random convex shapes are
 * then compared by area, orientation and the position of their corners, because the same polygon
 * may start at another vertex. `intersect` and `intersectSector` turn the results into closed
 * point lists. Both fill the output with one marker point beforehand, which tells a result left
 * alone from one that was cleared.
 */
#include "PlanarShapes.h"

#include <kpGeom/kernel/ConvexHull2d.h>
#include <kpGeom/kernel/PointInPolygon.h>
#include <kpGeom/kernel/PolygonIntersection.h>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace planar;
using kpGeom::EPolygonsIntersection;
using kpGeom::ESectorPolygonIntersection;
using kpGeom::Polyline2d;

// The outcome of one polygon intersection. The ring is a closed point list, empty when the
// polygons are disjoint, or the marker point when the input is refused.
struct Common {
    EPolygonsIntersection kind = kpGeom::ePolygonsInvalid;
    kp::vector<Point2> ring;
};

Common intersect(const kp::vector<Point2>& first, const kp::vector<Point2>& second)
{
    // The marker (-9, -9) lies outside all polygons of these tests. It must survive invalid input
    // and must be gone after any other outcome, disjoint polygons included.
    Polyline2d result = polyline({Point2(-9, -9)});
    Common common;
    kpGeom::intersectPolygons(polyline(first), polyline(second), common.kind, result, 1e-9);
    common.ring = pointsOf(result);
    return common;
}

// Counter-clockwise from the lower left corner. The expected lists depend on this order, as they
// are compared vertex by vertex.
kp::vector<Point2> square(double x0, double y0, double x1, double y1)
{
    return closed({Point2(x0, y0), Point2(x1, y0), Point2(x1, y1), Point2(x0, y1)});
}

TEST(IntersectPolygons, Cases)
{
    const kp::vector<Point2> big = square(0, 0, 4, 4);
    const kp::vector<Point2> small = square(1, 1, 2, 2);
    struct Case {
        const char* name;
        kp::vector<Point2> first;
        kp::vector<Point2> second;
        EPolygonsIntersection kind;
        kp::vector<Point2> result;
    };
    // A contained polygon comes out with its own vertices in its own order, and equal ones come
    // out as the first, even if the second runs the other way. Touching along an edge or at a
    // corner from outside counts as disjoint. In the overlap of corners the list starts at (4, 3),
    // where the first polygon enters the second.
    const Case cases[] = {
        {"a smaller square inside", big, small, kpGeom::eSecondInsideFirst, small},
        {"inside the other", small, big, kpGeom::eFirstInsideSecond, small},
        {"inside, touching from within", big, square(0, 1, 2, 3), kpGeom::eSecondInsideFirst, square(0, 1, 2, 3)},
        {"equal squares", big, square(0, 0, 4, 4), kpGeom::ePolygonsCoincide, big},
        {"equal, the other way round", big, reversed(big), kpGeom::ePolygonsCoincide, big},
        {"distant squares", big, square(10, 10, 12, 12), kpGeom::ePolygonsDisjoint, {}},
        {"sharing an edge from outside", big, square(4, 1, 6, 3), kpGeom::ePolygonsDisjoint, {}},
        {"sharing a corner", big, square(4, 4, 6, 6), kpGeom::ePolygonsDisjoint, {}},
        {"overlapping corners", big, square(3, 3, 6, 6), kpGeom::ePolygonsOverlap,
            closed({Point2(4, 3), Point2(4, 4), Point2(3, 4), Point2(3, 3)})},
        {"overlapping along a shared edge", big, square(2, 0, 6, 4), kpGeom::ePolygonsOverlap, {}},
        {"a triangle of three vertices", closed({Point2(0, 0), Point2(1, 0)}), big, kpGeom::ePolygonsInvalid,
            {Point2(-9, -9)}},
        {"a polygon without area", closed({Point2(0, 0), Point2(1, 0), Point2(2, 0)}), big, kpGeom::ePolygonsInvalid,
            {Point2(-9, -9)}},
        {"a coordinate that is not finite", closed({Point2(0, 0), Point2(NAN, 1), Point2(2, 0), Point2(2, 2)}), big,
            kpGeom::ePolygonsInvalid, {Point2(-9, -9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Common common = intersect(c.first, c.second);
        EXPECT_EQ(common.kind, c.kind);
        // An empty list means two things in the table: for disjoint squares it is the expected
        // result, for an overlap it says that the vertices are not compared here.
        if (c.kind != kpGeom::ePolygonsOverlap || !c.result.empty()) {
            EXPECT_EQ(common.ring, c.result);
        }
    }
    // The common part starts at the first's vertex 0 when it lies on it, else where the first enters the second.
    EXPECT_EQ(
        intersect(square(2, 0, 6, 4), big).ring, closed({Point2(2, 0), Point2(4, 0), Point2(4, 4), Point2(2, 4)}));
    // The common part is 2 wide and 4 high.
    EXPECT_NEAR(signedArea(intersect(big, square(2, 0, 6, 4)).ring), 8, 1e-12);
}

/// Checks `common` against the clipped common part of two convex polygons: the same area, each corner inside
/// both polygons, convex and running as the first does. Together these make it the same polygon.
void expectCommonPart(const kp::vector<Point2>& first, const kp::vector<Point2>& second, double scale)
{
    // The model needs both polygons convex. Their orientations may differ, as `clipConvex` takes
    // the side to keep from the sign of the clipping polygon's area.
    const kp::vector<Point2> clipped = clipConvex(first, second);
    const double expectedArea = clipped.empty() ? 0 : std::abs(signedArea(clipped));
    const Common common = intersect(first, second);
    // The boundary counts as held, so shared corners and edges don't spoil containment.
    const auto holds = [](const kp::vector<Point2>& ring, const Point2& p) {
        kpGeom::pointPolygonRelation relation = kpGeom::ePointOutside;
        kpGeom::isPointInPolygon(p, ring, relation, 1e-9);
        return relation != kpGeom::ePointOutside;
    };
    // Testing the corners is enough: if a convex polygon holds them all, it holds everything
    // between them.
    const bool firstInSecond =
        std::all_of(first.begin(), first.end(), [&](const Point2& p) { return holds(second, p); });
    const bool secondInFirst =
        std::all_of(second.begin(), second.end(), [&](const Point2& p) { return holds(first, p); });
    // This case comes first because equal polygons would satisfy each of the two containment
    // branches as well.
    if (firstInSecond && secondInFirst) {
        EXPECT_EQ(common.kind, kpGeom::ePolygonsCoincide);
        EXPECT_EQ(common.ring, first);
    } else if (secondInFirst) {
        EXPECT_EQ(common.kind, kpGeom::eSecondInsideFirst);
        EXPECT_EQ(common.ring, second);
    } else if (firstInSecond) {
        EXPECT_EQ(common.kind, kpGeom::eFirstInsideSecond);
        // Polygons that only touch can leave the model a segment or a point, since clipping keeps
        // points on the line. The small area decides, then, and not whether the clipped list is
        // empty.
        EXPECT_EQ(common.ring, first);
    } else if (expectedArea < 1e-12 * scale * scale) {
        EXPECT_EQ(common.kind, kpGeom::ePolygonsDisjoint);
        EXPECT_TRUE(common.ring.empty());
    } else {
        // Stops on a wrong kind, because the indices below rely on a ring that is not empty.
        ASSERT_EQ(common.kind, kpGeom::ePolygonsOverlap);
        EXPECT_NEAR(std::abs(signedArea(common.ring)), expectedArea, 1e-9 * scale * scale);
        // The product is positive only when both run the same way round.
        EXPECT_GT(signedArea(common.ring) * signedArea(first), 0);
        const double orientation = signedArea(first) > 0 ? 1 : -1;
        // Leaves out the closing repeat, so that the indices taken modulo n step over the seam
        // from the last corner to the first without a zero-length edge.
        const int n = common.ring.size() - 1;
        for (int i = 0; i < n; ++i) {
            const Point2& p = common.ring[i];
            EXPECT_TRUE(holds(first, p) && holds(second, p)) << "corner " << i;
            const Point2& q = common.ring[(i + 1) % n];
            const Point2& r = common.ring[(i + 2) % n];
            // Each turn has to go the first polygon's way or be straight. A cross product grows
            // with the square of the lengths, hence the bound with scale².
            EXPECT_GE(orientation * cross(q - p, r - q), -1e-9 * scale * scale) << "corner " << i;
        }
    }
}

kp::vector<Point2> withOrientation(const kp::vector<Point2>& counterClockwise, bool clockwise)
{
    // A closed list stays closed when reversed, as its first and last points are equal.
    return clockwise ? reversed(counterClockwise) : counterClockwise;
}

// On a grid convex polygons share corners, run along each other and touch at corners and edges.
TEST(IntersectPolygons, ConvexPolygonsAgreeWithClippingOnAGrid)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> coordinate(0, 4);
    const auto gridConvex = [&] {
        for (;;) {
            kp::vector<Point2> points;
            for (int i = 0; i < 3 + int(random() % 5); ++i)
                points.push_back(Point2(coordinate(random), coordinate(random)));
            kp::vector<Point2> hull;
            // Points that all lie on a line or coincide give no polygon, and a new set is drawn.
            if (kpGeom::convexHull2d(points, hull) && hull.size() >= 3)
                return closed(hull);
        }
    };
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        // The remainder picks the orientations: 0 makes both counter-clockwise, 1 both clockwise,
        // and 2 leaves the first counter-clockwise with a clockwise second.
        const bool clockwise = trial % 3 == 1;
        const kp::vector<Point2> first = withOrientation(gridConvex(), clockwise);
        const kp::vector<Point2> second = withOrientation(gridConvex(), clockwise != (trial % 3 == 2));
        expectCommonPart(first, second, 4);
    }
}

TEST(IntersectPolygons, ConvexPolygonsAgreeWithClippingOnRandomInput)
{
    std::mt19937 random(37);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 1000; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const bool clockwise = trial % 2 == 1;
        // The centres fall anywhere in a square of side 2, and the radii are 1 and 0.8, so the
        // pairs range from well apart to strongly overlapping.
        const kp::vector<Point2> first = withOrientation(
            closed(randomConvex(random, 3 + trial % 9, Point2(coordinate(random), coordinate(random)), 1)), clockwise);
        const kp::vector<Point2> second = withOrientation(
            closed(randomConvex(random, 3 + trial % 7, Point2(coordinate(random), coordinate(random)), 0.8)),
            clockwise);
        expectCommonPart(first, second, 2);
    }
}

TEST(IntersectPolygons, APolygonThatIsNotConvex)
{
    // An L shape, and a square over its inner corner: the common part is an L of area 3.
    const kp::vector<Point2> ell =
        closed({Point2(0, 0), Point2(4, 0), Point2(4, 2), Point2(2, 2), Point2(2, 4), Point2(0, 4)});
    const Common common = intersect(ell, square(1, 1, 3, 3));
    EXPECT_EQ(common.kind, kpGeom::ePolygonsOverlap);
    // The square has area 4 and loses the unit square beyond the inner corner (2, 2), which leaves
    // 3. The 7 points below are the six corners of an L and the repeated first one.
    EXPECT_NEAR(signedArea(common.ring), 3, 1e-12);
    EXPECT_EQ(common.ring.size(), 7);
    // A bar across both arms of a U: two pieces; the first met along the first polygon comes out.
    const kp::vector<Point2> u = closed({Point2(0, 0), Point2(3, 0), Point2(3, 3), Point2(2, 3), Point2(2, 1),
        Point2(1, 1), Point2(1, 3), Point2(0, 3)});
    const Common pieces = intersect(u, square(-1, 2, 4, 2.5));
    EXPECT_EQ(pieces.kind, kpGeom::ePolygonsOverlap);
    // The bar cuts a piece 1 wide and 0.5 high from each arm. An area of 0.5 shows that a single
    // piece was returned; both together would give 1.
    EXPECT_NEAR(signedArea(pieces.ring), 0.5, 1e-12);
}

// The outcome of one sector intersection, with the parameter of each vertex beside its point:
// params[i] belongs to ring[i].
struct SectorCommon {
    ESectorPolygonIntersection kind = ESectorPolygonIntersection(0);
    kp::vector<Point2> ring;
    kp::vector<double> params;
};

SectorCommon intersectSector(const Point2& apex, const Vector2& d0, const Vector2& d1, const kp::vector<Point2>& ring)
{
    // The same marker as for polygons, but here it has to survive every outcome except an overlap,
    // a plain miss included.
    Polyline2d result = polyline({Point2(-9, -9)});
    SectorCommon common;
    kpGeom::isSectorPolygonIntersect(apex, d0, d1, polyline(ring), common.kind, result, 0);
    common.ring = pointsOf(result);
    for (int i = 0; i < result.getNumVertices(); ++i)
        common.params.push_back(result.getVertex(i).param);
    return common;
}

TEST(SectorPolygon, Cases)
{
    const kp::vector<Point2> unit = square(0, 0, 1, 1);
    struct Case {
        const char* name;
        Point2 apex;
        Vector2 d0;
        Vector2 d1;
        ESectorPolygonIntersection kind;
    };
    // In the first case the ray from (2, 0) along (-1, 1) passes through the square's corner (1,
    // 1) and the sector lies beyond it. In the second the sector is the quarter below the line y =
    // 0, and its last ray runs along the square's bottom edge. Neither shares any area with the
    // square.
    const Case cases[] = {
        {"grazing a corner", Point2(2, 0), Vector2(1, 1), Vector2(-1, 1), kpGeom::eSectorTouchesPolygon},
        {"along an edge from outside", Point2(-1, 0), Vector2(0, -1), Vector2(1, 0), kpGeom::eSectorTouchesPolygon},
        {"away from it", Point2(2, 0), Vector2(1, 0), Vector2(0, 1), kpGeom::eSectorMissesPolygon},
        {"over it", Point2(-1, -1), Vector2(1, 0), Vector2(0, 1), kpGeom::eSectorOverlapsPolygon},
        {"a short direction", Point2(-1, -1), Vector2(1e-11, 0), Vector2(0, 1), kpGeom::eDegenerateSector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SectorCommon common = intersectSector(c.apex, c.d0, c.d1, unit);
        EXPECT_EQ(common.kind, c.kind);
        if (c.kind != kpGeom::eSectorOverlapsPolygon) {
            EXPECT_EQ(common.ring, kp::vector<Point2> {Point2(-9, -9)});
        }
    }
    // Along an edge that has a vertex in its middle: three points on a line, still only a touch.
    const kp::vector<Point2> split = closed({Point2(0, 0), Point2(0.5, 0), Point2(1, 0), Point2(1, 1), Point2(0, 1)});
    EXPECT_EQ(intersectSector(Point2(-1, 0), Vector2(0, -1), Vector2(1, 0), split).kind, kpGeom::eSectorTouchesPolygon);
    EXPECT_EQ(intersectSector(Point2(0, 0), Vector2(1, 0), Vector2(0, 1), closed({Point2(0, 0), Point2(1, 0)})).kind,
        kpGeom::eDegeneratePolygon);

    // From inside a square, through its corner (1, 1) and out across its top: the triangle up to the apex, once.
    const SectorCommon corner = intersectSector(Point2(0, 0), Vector2(1, 1), Vector2(-1, 2), square(-1, -1, 1, 1));
    EXPECT_EQ(corner.kind, kpGeom::eSectorOverlapsPolygon);
    // The sector meets the top edge between (1, 1) and (-0.5, 1). The triangle with the apex has
    // base 1.5 and height 1, so its area is 0.75.
    EXPECT_DOUBLE_EQ(signedArea(corner.ring), 0.75);
    // Three corners and the closing repeat. The ray hits the square right at a vertex, which must
    // not appear twice.
    EXPECT_EQ(corner.ring.size(), 4);

    // The whole square in a quadrant: its corners, with the parameters 1 .. 5.
    const SectorCommon whole = intersectSector(Point2(-1, -1), Vector2(1, 0), Vector2(0, 1), unit);
    EXPECT_EQ(whole.ring, unit);
    // The closing vertex repeats the first point but not its parameter: it goes on to 5 instead of
    // returning to 1.
    EXPECT_EQ(whole.params, (kp::vector<double> {1, 2, 3, 4, 5}));
}

double areaOf(const kp::vector<Point2>& ring)
{
    return ring.empty() ? 0.0 : std::abs(signedArea(ring));
}

/// The areas of the pieces of a convex closed point list inside the sector, by clipping with half planes. A
/// convex sector, or a half plane, gives one piece. A reflex sector is the union of the half plane right of ray
/// 1's line and the one left of ray 0's line: one piece when their parts overlap, else two.
kp::vector<double> piecesInSector(
    const kp::vector<Point2>& ring, const Point2& apex, const Vector2& d0, const Vector2& d1)
{
    // The sign tells the kinds apart: positive for a sector narrower than a half plane, negative
    // for a reflex one. Zero with opposite directions is a half plane. The caller has to exclude
    // zero lengths and equal directions, which would end up in the reflex branch.
    const double opening = cross(d0, d1);
    if (opening == 0 && dot(d0, d1) < 0)
        return {areaOf(clipLeftOf(ring, apex, d0))};
    // Left of ray 0 and right of ray 1, the latter written as left of the reversed direction.
    if (opening > 0)
        return {areaOf(clipLeftOf(clipLeftOf(ring, apex, d0), apex, -d1))};
    const kp::vector<Point2> right1 = clipLeftOf(ring, apex, -d1);
    const kp::vector<Point2> left0 = clipLeftOf(ring, apex, d0);
    // The part in both half planes would be counted twice, so it is taken off once. For the square
    // from -1 to 1 with its centre as apex, d0 = (0, 1) and d1 = (1, 0), the halves y ≤ 0 and x ≤
    // 0 have area 2 each and share 1: 2 + 2 - 1 = 3, all but one quarter.
    const double overlap = right1.empty() ? 0 : areaOf(clipLeftOf(right1, apex, d0));
    if (overlap > 1e-9)
        return {areaOf(right1) + areaOf(left0) - overlap};
    // Without a shared part the wedge outside the sector separates the two areas. Either of them
    // may be 0 if the polygon lies on one side only.
    return {areaOf(right1), areaOf(left0)};
}

// Convex, reflex and half-plane sectors against convex polygons of either orientation, with apexes inside and
// outside: the common part has the clipped area, its corners lie in both, and it runs as the polygon does.
TEST(SectorPolygon, AgreesWithClippingOnAGridAndOnRandomInput)
{
    std::mt19937 random(41);
    std::uniform_int_distribution<int> gridCoordinate(-2, 2);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const bool onGrid = trial % 2 == 0;
        // Even trials draw integers, where rays often run through corners and along edges; odd
        // ones draw reals from -2 to 2.
        const auto draw = [&] { return onGrid ? double(gridCoordinate(random)) : 2 * coordinate(random); };
        kp::vector<Point2> corners;
        if (onGrid) {
            kp::vector<Point2> points;
            for (int i = 0; i < 6; ++i)
                points.push_back(Point2(draw(), draw()));
            if (!kpGeom::convexHull2d(points, corners) || corners.size() < 3)
                continue;
        } else {
            corners = randomConvex(random, 3 + trial % 8, Point2(coordinate(random), coordinate(random)), 1.5);
        }
        // Two trials in four are clockwise, one on the grid and one with random reals.
        const kp::vector<Point2> ring = withOrientation(closed(corners), trial % 4 >= 2);
        const Point2 apex(draw(), draw());
        const Vector2 d0(draw(), draw());
        const Vector2 d1 = trial % 7 == 0 ? -d0 : Vector2(draw(), draw());
        // Such pairs make no sector with an area, and `piecesInSector` has no branch for them.
        if (d0.length() == 0 || d1.length() == 0 || (cross(d0, d1) == 0 && dot(d0, d1) > 0))
            continue;
        const kp::vector<double> pieces = piecesInSector(ring, apex, d0, d1);
        const SectorCommon common = intersectSector(apex, d0, d1, ring);
        // If even the largest piece has no area the sector can at most touch the polygon. Whether
        // it touches or misses is left open.
        if (*std::max_element(pieces.begin(), pieces.end()) < 1e-9) {
            EXPECT_NE(common.kind, kpGeom::eSectorOverlapsPolygon);
            continue;
        }
        ASSERT_EQ(common.kind, kpGeom::eSectorOverlapsPolygon);
        // Positive only if the result runs the way the polygon does; a reversed one would give a
        // negative area and match no piece.
        const double area = signedArea(common.ring) * (signedArea(ring) > 0 ? 1 : -1);
        // Only one piece is returned when the sector cuts the polygon in two, and the test accepts
        // either.
        EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](double piece) {
            return std::abs(area - piece) < 1e-9;
        })) << area;
        // The factor drops the distance of a corner strictly inside, so only those outside are
        // held to the bound. On the boundary the winding number is unreliable, but the distance is
        // then about 0 and either factor passes.
        for (const Point2& p : common.ring)
            EXPECT_LT(distanceToBoundary(p, ring) * (windingNumber(p, ring) == 0 ? 1 : 0), 1e-9);
    }
}

} // namespace
