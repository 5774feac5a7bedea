#include <kpGeom/kernel/TriangleIntersect.h>

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Range.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Vector;

namespace {

// Twice the triangle's area along its normal; zero for a triangle without area. Its coordinates are exact for
// corners on a coarse grid, which is why sides are decided on it rather than on the unit normal.
Vector areaVector(const Point& a, const Point& b, const Point& c)
{
    return cross(c - b, a - b);
}

// A point where a triangle meets a plane, named on the triangle by t·corner i + (1 − t)·corner j.
struct ContactPoint {
    Point point;
    double t;
    int edge[2];
};

struct PlaneContact {
    int kind = TrianglePlaneContact::none;
    ContactPoint first {};
    ContactPoint second {};
};

// A triangle and the signed distances of its corners from a plane.
class PlaneCut {
public:
    PlaneCut(const Point& a, const Point& b, const Point& c, const double (&distance)[3])
        : corners_ {&a, &b, &c}, distance_ {distance[0], distance[1], distance[2]}
    {
    }

    // Where the triangle meets the plane, a corner nearer than `tolerance` lying in it.
    PlaneContact contact(double tolerance) const
    {
        if (std::isnan(distance_[0]) || std::isnan(distance_[1]) || std::isnan(distance_[2]))
            return {};
        int side[3];
        for (int i = 0; i < 3; ++i)
            side[i] = std::abs(distance_[i]) < tolerance ? 0 : (distance_[i] > 0) - (distance_[i] < 0);
        const int sum = side[0] + side[1] + side[2];
        if (std::abs(sum) == 3)
            return {};
        if (std::abs(sum) == 2) {
            const int k = side[0] == 0 ? 0 : (side[1] != 0 ? 2 : 1);
            return {TrianglePlaneContact::corner, corner(k), {}};
        }
        const int offPlane = std::abs(side[0]) + std::abs(side[1]) + std::abs(side[2]);
        switch (offPlane) {
        case 0:
            return {TrianglePlaneContact::inPlane, {}, {}};
        case 1: {
            // The edge between the two corners in the plane, taken in corner order.
            const int off = side[0] != 0 ? 0 : (side[1] != 0 ? 1 : 2);
            return {TrianglePlaneContact::segment, corner(off == 0 ? 1 : 0), corner(off == 2 ? 1 : 2)};
        }
        case 2: {
            // A corner in the plane, and the plane through the opposite edge.
            const int k = side[0] == 0 ? 0 : (side[1] == 0 ? 1 : 2);
            return {TrianglePlaneContact::segment, corner(k), crossing(next(k), next(next(k)))};
        }
        default: {
            // The corner alone on its side is the one whose side differs from the sum's.
            const int alone = side[0] != sum ? 0 : (side[1] != sum ? 1 : 2);
            return {TrianglePlaneContact::segment, crossing(previous(alone), alone), crossing(alone, next(alone))};
        }
        }
    }

private:
    static int next(int k) { return k == 2 ? 0 : k + 1; }
    static int previous(int k) { return k == 0 ? 2 : k - 1; }

    ContactPoint corner(int k) const { return {*corners_[k], 1.0, {k, k}}; }

    // The crossing on the edge walked from corner `from` to corner `to`, which lie on opposite sides.
    ContactPoint crossing(int from, int to) const
    {
        const double t = distance_[from] / (distance_[from] - distance_[to]);
        return {kpLinear::combine(1 - t, *corners_[from], t, *corners_[to]), t, {to, from}};
    }

    const Point* corners_[3];
    double distance_[3];
};

// The stretch of `line` that the triangle (a, b, c) covers, `line` lying in the plane through `onPlane` across
// `normal` (of any length). False when the triangle meets that plane in one point at most.
bool coverOnLine(const Point& a, const Point& b, const Point& c, const Vector& normal, const Point& onPlane,
    const kpLinear::Line& line, kpLinear::Range1d& cover)
{
    const double distance[3] = {dot(normal, a - onPlane), dot(normal, b - onPlane), dot(normal, c - onPlane)};
    const PlaneContact contact = PlaneCut(a, b, c, distance).contact(0);
    switch (contact.kind) {
    case TrianglePlaneContact::segment:
        cover.set(projectParam(contact.first.point, line), projectParam(contact.second.point, line));
        return true;
    case TrianglePlaneContact::inPlane:
        // Only rounding puts a whole triangle into a plane that crosses its own.
        cover.set(projectParam(a, line));
        cover.include(projectParam(b, line));
        cover.include(projectParam(c, line));
        return true;
    default:
        return false;
    }
}

// The squared distance from p to the segment ab, formed so that a whole-number result comes out exact.
double distance2ToSegment(const Point& p, const Point& a, const Point& b)
{
    const Vector edge = b - a;
    const Vector offset = p - a;
    const double along = dot(offset, edge);
    if (along <= 0)
        return offset.length2();
    const double length2 = edge.length2();
    if (along >= length2)
        return distance2(p, b);
    return cross(edge, offset).length2() / length2;
}

// The squared distance from p to the closed triangle (a, b, c); a triangle without area is its edges.
double distance2ToTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const Vector area = areaVector(a, b, c);
    const double area2 = area.length2();
    const auto insideOf = [&](const Point& from, const Point& to) {
        return dot(cross(to - from, p - from), area) >= 0;
    };
    if (area2 > 0 && insideOf(a, b) && insideOf(b, c) && insideOf(c, a)) {
        const double height = dot(area, p - a);
        return height * height / area2;
    }
    return std::min({distance2ToSegment(p, a, b), distance2ToSegment(p, b, c), distance2ToSegment(p, c, a)});
}

} // namespace

kpLinear::Normal triNormal(const Point& a, const Point& b, const Point& c)
{
    const kpLinear::Normal normal(areaVector(a, b, c));
    return normal.isValid() ? normal : kpLinear::Normal::zAxis;
}

bool intersect(const Point& a0, const Point& a1, const Point& a2, const Point& b0, const Point& b1, const Point& b2,
    Point& p, Point& q)
{
    const Vector areaA = areaVector(a0, a1, a2);
    const Vector areaB = areaVector(b0, b1, b2);
    const kpLinear::Normal normalA(areaA);
    const kpLinear::Normal normalB(areaB);
    if (!normalA.isValid() || !normalB.isValid())
        return false;
    bool planesMeet = false;
    const kpLinear::Line line =
        kpLinear::intersect(kpLinear::Plane(a0, normalA), kpLinear::Plane(b0, normalB), planesMeet);
    if (!planesMeet)
        return false;
    kpLinear::Range1d coverA;
    kpLinear::Range1d coverB;
    if (!coverOnLine(a0, a1, a2, areaB, b0, line, coverA) || !coverOnLine(b0, b1, b2, areaA, a0, line, coverB))
        return false;
    // Triangles that touch in one point give covers that meet in one value, up to the rounding of the crossings.
    const kpLinear::Range1d common = kpLinear::intersect(coverA, coverB, 0.0);
    if (!(common.size() > kpLinear::epsilonTol))
        return false;
    p = line.eval(common.min());
    q = line.eval(common.max());
    return true;
}

int intersect(const double* plane, const Point& a, const Point& b, const Point& c, double tolerance, Point& p1,
    double& t1, int (&e1)[2], Point& p2, double& t2, int (&e2)[2])
{
    const auto signedDistance = [plane](const Point& x) {
        return plane[0] * x.x + plane[1] * x.y + plane[2] * x.z + plane[3];
    };
    const double distance[3] = {signedDistance(a), signedDistance(b), signedDistance(c)};
    const PlaneContact contact = PlaneCut(a, b, c, distance).contact(tolerance);
    const auto write = [](const ContactPoint& from, Point& point, double& t, int(&edge)[2]) {
        point = from.point;
        t = from.t;
        edge[0] = from.edge[0];
        edge[1] = from.edge[1];
    };
    if (contact.kind == TrianglePlaneContact::corner || contact.kind == TrianglePlaneContact::segment)
        write(contact.first, p1, t1, e1);
    if (contact.kind == TrianglePlaneContact::segment)
        write(contact.second, p2, t2, e2);
    return contact.kind;
}

int intersect(
    const double* plane, const Point& a, const Point& b, const Point& c, double tolerance, Point& p1, Point& p2)
{
    double t1 = 0;
    double t2 = 0;
    int e1[2];
    int e2[2];
    return intersect(plane, a, b, c, tolerance, p1, t1, e1, p2, t2, e2);
}

bool sphereTriIntersect(const Sphere& sphere, const Point& a, const Point& b, const Point& c)
{
    if (!(sphere.radius > 0))
        return false;
    return distance2ToTriangle(sphere.centre, a, b, c) < sphere.radius * sphere.radius;
}

} // namespace kpGeom
