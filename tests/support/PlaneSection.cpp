/*
 * Turns plane and straight-line cuts of an indexed mesh into sequences of surface coordinates, and
 * checks how a mesh's triangles connect. The plane section works from one signed distance per
 * vertex: a crossed triangle gives a segment, and segments are chained by the vertex or edge their
 * ends lie on, not by comparing positions. The straight curve instead splits a line at the
 * triangle sides it meets in x and y, then looks up the triangle under each piece. The two checks
 * read vertex indices and no positions, so distinct vertices at one place count as unconnected.
 */
#include "PlaneSection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace kpTest {

using kpGeom::CompactMesh;
using kpGeom::MeshCoord;

namespace {

kpLinear::Point position(const CompactMesh& mesh, int v)
{
    const kpGeom::MeshVertex& p = mesh.getVertices()[v];
    return kpLinear::Point(p[0], p[1], p[2]);
}

// A point of the section: a vertex on the plane (b = -1) or the crossing of edge (a, b), a < b, at s from a.
struct SectionPoint {
    int a = -1;
    int b = -1;
    double s = 0.0;
    // Leaves out s: the vertex pair alone identifies the point, so neighbouring triangles agree on
    // it without comparing floating-point values.
    auto key() const { return std::pair(a, b); }
};

// Expresses p by its weights on the corners of t, which must have p's vertices among its corners.
// For corners (7, 2, 5) and a point at s = 0.25 on edge (2, 5), the weights are 0, 0.75 and 0.25.
MeshCoord coordOn(const CompactMesh& mesh, int t, const SectionPoint& p)
{
    const kpGeom::MeshTriangle& tri = mesh.getTriangles()[t];
    double w[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        if (tri[k] == p.a)
            w[k] = p.b < 0 ? 1.0 : 1.0 - p.s;
        if (p.b >= 0 && tri[k] == p.b)
            w[k] = p.s;
    }
    return MeshCoord(t, w[0], w[1], w[2]);
}

} // namespace

double SectionPlane::distance(const kpLinear::Point& p) const
{
    // Subtracting the origin makes the vector that dot needs. The result is positive on the side
    // the normal points to: normal (0, 0, 1) and offset 2 give 3 for a point at z = 5.
    return kpLinear::dot(normal, p - kpLinear::Point(0.0, 0.0, 0.0)) - offset;
}

CoordCurves planeSection(const CompactMesh& mesh, const SectionPlane& plane, double onPlane)
{
    const int n = mesh.getNumVertices();
    std::vector<double> d(n);
    for (int v = 0; v < n; ++v) {
        d[v] = plane.distance(position(mesh, v));
        // Snapping to exactly zero lets the tests below compare with 0.0, and keeps a vertex on
        // the plane from also producing crossings on its edges.
        if (std::abs(d[v]) <= onPlane)
            d[v] = 0.0;
    }
    // One segment per triangle that the plane crosses; an edge lying on the plane is taken once.
    struct Segment {
        SectionPoint p, q;
        int triangle;
    };
    std::vector<Segment> segments;
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> seen;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& tri = mesh.getTriangles()[t];
        // A corner on the plane is added once, as the start of its side, and a crossing needs both
        // ends off the plane. So one point means the plane only touches a corner, three mean the
        // triangle lies in the plane, and two make a segment.
        std::vector<SectionPoint> points;
        for (int k = 0; k < 3; ++k) {
            const int a = tri[k], b = tri[(k + 1) % 3];
            if (d[a] == 0.0)
                points.push_back({a, -1, 0.0});
            if (d[a] * d[b] < 0) {
                // Measuring from the lower index gives both triangles at an edge the same key and
                // the same s. Distances 1 at lo and -3 at hi give s = 1 / 4.
                const int lo = std::min(a, b), hi = std::max(a, b);
                points.push_back({lo, hi, d[lo] / (d[lo] - d[hi])});
            }
        }
        if (points.size() != 2)
            continue;
        const auto first = points[0].key(), second = points[1].key();
        // Two triangles sharing an edge that lies on the plane yield the same two keys, perhaps in
        // reverse order; sorting the pair makes them equal and drops the second.
        if (!seen.insert({std::min(first, second), std::max(first, second)}).second)
            continue;
        segments.push_back({points[0], points[1], t});
    }
    // The segments that end at each section point: one at the end of an open curve, two along a
    // simple curve.
    std::map<std::pair<int, int>, std::vector<int>> at;
    for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
        at[segments[i].p.key()].push_back(i);
        at[segments[i].q.key()].push_back(i);
    }
    std::vector<bool> used(segments.size(), false);
    CoordCurves curves;
    // Walks from a section point over unused segments until none is left at the current one. Each
    // point is written in the triangle of the segment that leaves it, and the last point in the
    // triangle of the segment that reached it, so neighbouring coordinates share a triangle.
    const auto chainFrom = [&](std::pair<int, int> start) {
        Coords coords;
        std::pair<int, int> current = start;
        int lastTriangle = -1;
        SectionPoint lastPoint;
        for (;;) {
            int next = -1;
            for (int s : at[current])
                if (!used[s]) {
                    next = s;
                    break;
                }
            if (next < 0)
                break;
            used[next] = true;
            const Segment& s = segments[next];
            // Segments have no common direction, so the end that matches the current key is the
            // one to leave from.
            const bool forward = s.p.key() == current;
            const SectionPoint& from = forward ? s.p : s.q;
            lastPoint = forward ? s.q : s.p;
            coords.push_back(coordOn(mesh, s.triangle, from));
            lastTriangle = s.triangle;
            current = lastPoint.key();
        }
        if (lastTriangle >= 0)
            coords.push_back(coordOn(mesh, lastTriangle, lastPoint));
        return coords;
    };
    // Open curves go first, from a free end; started in the middle, one would come out in two
    // pieces. The used flag keeps its other end from starting it again.
    for (auto& [key, list] : at)
        if (list.size() == 1 && !used[list[0]])
            curves.push_back(chainFrom(key));
    // What remains has no free end left to start from, so a simple loop may start at any of its
    // points and ends when the walk is back there.
    for (auto& [key, list] : at)
        if (std::any_of(list.begin(), list.end(), [&](int s) { return !used[s]; }))
            curves.push_back(chainFrom(key));
    return curves;
}

Coords straightCurve(const CompactMesh& mesh, const kpLinear::Point& a, const kpLinear::Point& b)
{
    // The parameters along a→b where the line meets a vertex or crosses a triangle side.
    const kpLinear::Vector ab = b - a;
    const auto cross2 = [](kpLinear::Vector u, kpLinear::Vector v) { return u.x * v.y - u.y * v.x; };
    std::vector<double> ts {0.0, 1.0};
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const kpLinear::Point p = position(mesh, mesh.getTriangles()[t][k]);
            const kpLinear::Point q = position(mesh, mesh.getTriangles()[t][(k + 1) % 3]);
            const double denom = cross2(ab, q - p);
            // A side parallel to the line has no single crossing; where the line runs along it,
            // its end vertices are found through the other sides that meet there.
            if (std::abs(denom) < 1e-15)
                continue;
            // Solves a + s·ab = p + u·(q - p). For a = (0, 0), b = (2, 0) and a side from (1, -1)
            // to (1, 1), denom is 4 and both s and u are 0.5. The slack on u keeps crossings at a
            // vertex despite rounding.
            const double s = cross2(p - a, q - p) / denom; // along a→b
            const double u = cross2(p - a, ab) / denom; // along p→q
            if (s > 0 && s < 1 && u >= -1e-12 && u <= 1 + 1e-12)
                ts.push_back(s);
        }
    std::sort(ts.begin(), ts.end());
    // A shared side or a vertex is met once per triangle around it; nearly equal parameters become
    // one, which avoids pieces of no length.
    ts.erase(std::unique(ts.begin(), ts.end(), [](double x, double y) { return y - x < 1e-12; }), ts.end());
    const auto at = [&](double s) { return a + s * ab; };
    // The triangle that holds a point, found by brute force; its coordinate there.
    const auto triangleOf = [&](const kpLinear::Point& p) {
        MeshCoord best;
        double bestDistance = 1e300;
        for (int t = 0; t < mesh.getNumTriangles(); ++t) {
            MeshCoord c;
            if (!c.project(t, mesh.getVertices(), mesh.getTriangles(), p))
                continue;
            const double dist = kpLinear::distance(c.evaluate(mesh.getVertices(), mesh.getTriangles()), p);
            if (dist < bestDistance - 1e-12) {
                bestDistance = dist;
                best = c;
            }
        }
        return best.getTriangle();
    };
    Coords coords;
    int lastTriangle = -1;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        // The middle of a piece decides its triangle, as its ends lie on sides or vertices that
        // several triangles share. If the piece runs along a side, the 1e-12 margin gives the tie
        // to the lower triangle index.
        const int t = triangleOf(at(0.5 * (ts[i] + ts[i + 1])));
        MeshCoord c;
        c.project(t, mesh.getVertices(), mesh.getTriangles(), at(ts[i]));
        coords.push_back(c);
        lastTriangle = t;
    }
    // The loop writes the start of each piece, so the end of the last one is added here, from b
    // itself.
    MeshCoord c;
    c.project(lastTriangle, mesh.getVertices(), mesh.getTriangles(), b);
    coords.push_back(c);
    return coords;
}

int components(const CompactMesh& mesh)
{
    std::vector<int> parent(mesh.getNumVertices());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int v) {
        // Path halving: each visited vertex is linked to its grandparent, which shortens later
        // searches without changing any root.
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    // Vertices without a triangle would be roots of their own, so only triangle corners are
    // counted.
    std::set<int> used;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& tri = mesh.getTriangles()[t];
        for (int k = 0; k < 3; ++k) {
            used.insert(tri[k]);
            parent[find(tri[k])] = find(tri[(k + 1) % 3]);
        }
    }
    std::set<int> roots;
    for (int v : used)
        roots.insert(find(v));
    return static_cast<int>(roots.size());
}

std::string checkManifoldOriented(const CompactMesh& mesh)
{
    std::ostringstream problem;
    std::map<std::pair<int, int>, int> directed;
    std::map<int, std::vector<std::pair<int, int>>> link; // per vertex, the opposite side of each triangle
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& tri = mesh.getTriangles()[t];
        for (int k = 0; k < 3; ++k) {
            const int a = tri[k], b = tri[(k + 1) % 3], c = tri[(k + 2) % 3];
            if (a == b)
                return problem << "triangle " << t << " repeats a corner", problem.str();
            // One use per direction also limits a side to two triangles, and two neighbours that
            // run the same way along it fail here.
            if (++directed[{a, b}] > 1)
                return problem << "side " << a << "-" << b << " is used twice in one direction", problem.str();
            link[a].push_back({b, c});
        }
    }
    // The triangles around a vertex make one fan when their opposite sides chain into one path or one cycle.
    for (auto& [v, sides] : link) {
        // No entry is overwritten: b follows v in one triangle at most, since side v-b was found
        // only once in that direction.
        std::map<int, int> next;
        std::map<int, int> incoming;
        for (auto [b, c] : sides) {
            next[b] = c;
            ++incoming[c];
        }
        // An open fan has to be walked from the vertex no side leads into, or the sides before the
        // start are missed: (6, 7) and (5, 6) start at 5.
        int start = sides.front().first;
        for (auto [b, c] : sides)
            if (!incoming.count(b))
                start = b;
        int count = 0;
        for (int x = start; next.count(x) && count <= static_cast<int>(sides.size()); x = next[x])
            if (++count == static_cast<int>(sides.size()))
                break;
        if (count != static_cast<int>(sides.size()))
            return problem << "the triangles around vertex " << v << " make more than one fan", problem.str();
    }
    return "";
}

} // namespace kpTest
