/*
 * Builds test meshes out of separately meshed patches and measures how their boundaries lie
 * against one another. The shapes either gather patches in a `Patchwork`, which appends flat
 * position and index arrays and turns them into a mesh at the end, or fill such arrays directly.
 * The checks start from the sides used by exactly one triangle, group them into loops by walking
 * round their end vertices, and then compare them by position. Vertex numbers therefore decide
 * what is joined, while coordinates and a tolerance decide what coincides.
 */
#include "MeshedApart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <utility>

namespace kpTest {

using kpLinear::Point;
using kpLinear::Vector;

void Patchwork::addPatch(const Point& origin, const Vector& u, const Vector& v, int nu, int nv, bool reversed)
{
    // Positions are flat x, y, z triples, so the size over 3 is the number the next vertex gets.
    // It must be read before the loop below appends.
    const int first = static_cast<int>(positions_.size() / 3);
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            // Both cell counts must be at least 1, since 0 / 0 would give NaN. At i = nu the ratio
            // is exactly 1, so the last column lands on origin + u without accumulated error,
            // which the exact matching in `mesh(shared)` relies on.
            const Point p = origin + (static_cast<double>(i) / nu) * u + (static_cast<double>(j) / nv) * v;
            positions_.insert(positions_.end(), {float(p.x), float(p.y), float(p.z)});
        }
    const auto at = [&](int i, int j) { return first + j * (nu + 1) + i; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // With one cell and `first` = 0, a, b, c, d are 0, 1, 3, 2: the triangles are (0, 1,
            // 3), (0, 3, 2), or reversed (1, 0, 3), (3, 0, 2), the same diagonal with the first
            // two corners of each swapped.
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (reversed)
                indices_.insert(indices_.end(), {b, a, c, c, a, d});
            else
                indices_.insert(indices_.end(), {a, b, c, a, c, d});
        }
}

// Takes over positions and triangles and no other array of `mesh`. Everything is copied, so a
// temporary mesh may be passed.
void Patchwork::add(const kpGeom::CompactMesh& mesh, bool reversed)
{
    const int first = static_cast<int>(positions_.size() / 3);
    const kpGeom::MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < mesh.getNumVertices(); ++k)
        positions_.insert(positions_.end(), {vertices[k].x, vertices[k].y, vertices[k].z});
    const kpGeom::MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const int a = first + triangles[t][0], b = first + triangles[t][1], c = first + triangles[t][2];
        if (reversed)
            indices_.insert(indices_.end(), {b, a, c});
        else
            indices_.insert(indices_.end(), {a, b, c});
    }
}

MeshRef Patchwork::mesh() const
{
    return MeshRef(new kpGeom::CompactMesh(positions_, indices_));
}

// Renumbers the vertices into fresh arrays: the first vertex found at a shared point is kept,
// later ones there are dropped and their triangles redirected to it. The gathered patches stay
// unchanged, so more can be added afterwards.
MeshRef Patchwork::mesh(const std::vector<Point>& shared) const
{
    const int n = static_cast<int>(positions_.size() / 3);
    std::vector<int> index(n);
    std::vector<float> positions;
    std::map<int, int> first; // per shared point, its one vertex
    for (int v = 0; v < n; ++v) {
        const float* p = &positions_[3 * v];
        // The shared point is rounded to float just as `addPatch` rounds its vertices. Compared in
        // double, a point such as 2/3 would never equal its stored float.
        const auto at = std::find_if(shared.begin(), shared.end(),
            [p](const Point& q) { return p[0] == float(q.x) && p[1] == float(q.y) && p[2] == float(q.z); });
        if (at != shared.end()) {
            // The -1 is a placeholder, replaced below by the new number before any later vertex
            // can read it.
            const auto [slot, added] = first.try_emplace(static_cast<int>(at - shared.begin()), -1);
            if (!added) {
                index[v] = slot->second;
                continue;
            }
            slot->second = static_cast<int>(positions.size() / 3);
        }
        index[v] = static_cast<int>(positions.size() / 3);
        positions.insert(positions.end(), p, p + 3);
    }
    std::vector<int> indices(indices_.size());
    std::transform(indices_.begin(), indices_.end(), indices.begin(), [&index](int v) { return index[v]; });
    return MeshRef(new kpGeom::CompactMesh(positions, indices));
}

MeshRef cubeFaces(const std::array<int, 6>& cells, double gap, const std::array<bool, 6>& reversed)
{
    // Origin and two sides of each face, ordered so that u × v points out of the cube.
    struct Face {
        Point origin;
        Vector u, v;
    };
    const Face faces[6] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    Patchwork patches;
    for (int k = 0; k < 6; ++k) {
        const Face& f = faces[k];
        // Pulled in by `gap` on each side: the patch spans [gap, 1 - gap] of the face.
        const Point origin = f.origin + gap * f.u + gap * f.v;
        // With gap = 0.1 a patch starts 0.1 in along both sides and is 0.8 long. The gap must stay
        // below 0.5, where the sides shrink to nothing.
        patches.addPatch(origin, (1 - 2 * gap) * f.u, (1 - 2 * gap) * f.v, cells[k], cells[k], reversed[k]);
    }
    return patches.mesh();
}

MeshRef hemisphere(int slices, int rings, bool north)
{
    std::vector<float> positions;
    std::vector<int> indices;
    const double sign = north ? 1.0 : -1.0;
    positions.insert(positions.end(), {0.0f, 0.0f, float(sign)});
    for (int r = 1; r <= rings; ++r) {
        // The last ring reaches the equator, where the cosine comes out as a tiny value rather
        // than exactly 0. Northern and southern rims of equal resolution thus match within a
        // tolerance, not bit for bit.
        const double polar = std::numbers::pi / 2 * r / rings;
        for (int s = 0; s < slices; ++s) {
            const double azimuth = 2 * std::numbers::pi * s / slices;
            positions.insert(positions.end(),
                {float(std::sin(polar) * std::cos(azimuth)), float(std::sin(polar) * std::sin(azimuth)),
                    float(sign * std::cos(polar))});
        }
    }
    // The pole is vertex 0 whatever s is. The remainder closes each ring: with 4 slices, at(2, 4)
    // is at(2, 0) = 5.
    const auto at = [&](int r, int s) { return r == 0 ? 0 : 1 + (r - 1) * slices + (s % slices); };
    // Counter-clockwise seen from outside in the north; the south is its mirror image, wound the other way.
    const auto triangle = [&](int a, int b, int c) {
        if (north)
            indices.insert(indices.end(), {a, b, c});
        else
            indices.insert(indices.end(), {a, c, b});
    };
    // Round the pole a cell has just one triangle, since its two upper corners would be the same
    // vertex.
    for (int s = 0; s < slices; ++s)
        triangle(at(0, 0), at(1, s), at(1, s + 1));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < slices; ++s) {
            triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    return MeshRef(new kpGeom::CompactMesh(positions, indices));
}

MeshRef squaresSharingCorners()
{
    const Vector x(1, 0, 0), y(0, 1, 0);
    Patchwork squares;
    squares.addPatch({0, 0, 0}, x, y, 3, 4);
    squares.addPatch({1, 0, 0}, x, y, 5, 4);
    squares.addPatch({1, 1, 0}, x, y, 5, 2);
    squares.addPatch({0, 1, 0}, x, y, 3, 2);
    // The patches bring 20 + 30 + 18 + 12 = 80 vertices. The centre merges four into one and each
    // of the other points two into one, which leaves 73.
    return squares.mesh({{1, 1, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}});
}

MeshRef slitBesideARectangle()
{
    const Vector x(1, 0, 0), y(0, 1, 0);
    Patchwork squares;
    squares.addPatch({0, 0, 0}, x, y, 3, 3);
    squares.addPatch({0, 1, 0}, x, y, 3, 3);
    Patchwork patches;
    // The squares are joined before the rectangle is added. In one `Patchwork`, the rectangle's
    // own vertex at (0, 1, 0) would be merged with theirs and it would no longer be a separate
    // component.
    patches.add(*squares.mesh({{0, 1, 0}, {2.0 / 3.0, 1, 0}, {1, 1, 0}}));
    patches.addPatch({-1, 0, 0}, x, 2 * y, 3, 6);
    return patches.mesh();
}

MeshRef squaresAndACrossing(double angle)
{
    const Vector x(1, 0, 0), y(0, 1, 0);
    Patchwork patches;
    patches.addPatch({0, 0, 0}, x, y, 4, 4);
    patches.addPatch({1, 0, 0}, x, y, 6, 4);
    const Vector along(std::cos(angle), std::sin(angle), 0);
    // The bottom side is centred on (0.5, 1, 0), reaching 0.3 each way. At angle 0 it runs from x
    // = 0.2 to 0.8 with vertices 0.2 apart, against 0.25 on the square, so the two overlap without
    // matching end to end.
    patches.addPatch(Point(0.5, 1, 0) - 0.3 * along, 0.6 * along, Vector(0, 0, 0.5), 3, 2);
    return patches.mesh();
}

namespace {

Point positionOf(const kpGeom::CompactMesh& mesh, int v)
{
    const kpGeom::MeshVertex& p = mesh.getVertices()[v];
    return Point(p.x, p.y, p.z);
}

// The sides of exactly one triangle, as (from, to) in its winding, with the loop of each.
struct LoopSides {
    std::vector<std::pair<int, int>> sides;
    // Parallel to `sides`. The value is the index of one side that represents the loop, so labels
    // can be compared but are not consecutive.
    std::vector<int> loop;
};

// Counts the uses of each undirected side, keeps those used once, links each to its successor
// round its end vertex, and merges linked sides with union-find.
LoopSides boundaryLoopSides(const kpGeom::CompactMesh& mesh)
{
    const kpGeom::MeshTriangle* triangles = mesh.getTriangles();
    const int numTriangles = mesh.getNumTriangles();
    std::map<std::pair<int, int>, int> uses;
    std::map<std::pair<int, int>, int> triangleOf; // directed side, its first triangle
    for (int t = 0; t < numTriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
            triangleOf.try_emplace({a, b}, t);
        }
    // The a != b test excludes the collapsed side of a triangle that repeats a vertex.
    const auto boundary = [&uses](int a, int b) { return a != b && uses[{std::min(a, b), std::max(a, b)}] == 1; };
    const auto after = [triangles](int t, int v) {
        for (int k = 0; k < 3; ++k)
            if (triangles[t][k] == v)
                return triangles[t][(k + 1) % 3];
        return -1;
    };
    LoopSides result;
    std::map<std::pair<int, int>, int> sideIndex;
    for (int t = 0; t < numTriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            if (boundary(a, b) && sideIndex.try_emplace({a, b}, static_cast<int>(result.sides.size())).second)
                result.sides.push_back({a, b});
        }
    // Each side leads to the boundary side that leaves its end in the same fan: turn round the end, from face to
    // face across interior sides, until a boundary side.
    const int n = static_cast<int>(result.sides.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int i) {
        // Path halving: each step points a side at its grandparent, which keeps later searches
        // short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (int i = 0; i < n; ++i) {
        const auto [a, b] = result.sides[i];
        int c = after(triangleOf[{a, b}], b);
        // In the triangles (0, 1, 2), (0, 2, 3), side 1→2 first meets 2→0, which is interior;
        // triangle 1 holds 0→2, and there 3 follows 2, so 1→2 is joined to 2→3. The bound on turns
        // ends walks that would circle for ever, as on a triangle with a repeated vertex.
        for (int turns = 0; turns < numTriangles && c >= 0; ++turns) {
            if (boundary(b, c)) {
                if (const auto next = sideIndex.find({b, c}); next != sideIndex.end())
                    parent[root(i)] = root(next->second);
                break;
            }
            // A neighbour wound consistently runs the shared side the other way, as c→b. If none
            // does, the walk ends and this side gets no successor.
            const auto across = triangleOf.find({c, b});
            if (across == triangleOf.end())
                break;
            c = after(across->second, b);
        }
    }
    result.loop.resize(n);
    for (int i = 0; i < n; ++i)
        result.loop[i] = root(i);
    return result;
}

double distanceToSegment(const Point& p, const Point& a, const Point& b)
{
    const kpLinear::Vector ab = b - a;
    const double length2 = ab.length2();
    // Clamping keeps the nearest point between a and b. A segment of zero length gives t = 0, so
    // the distance to a.
    const double t = length2 > 0 ? std::clamp(kpLinear::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return kpLinear::distance(p, a + t * ab);
}

} // namespace

BoundaryPairs coincidentBoundaryPairs(const kpGeom::CompactMesh& mesh, double tolerance)
{
    const LoopSides loopSides = boundaryLoopSides(mesh);
    const auto& sides = loopSides.sides;
    // By the x of the midpoint: the sides of a pair lie within the tolerance of each other there.
    std::vector<int> order(sides.size());
    std::iota(order.begin(), order.end(), 0);
    const auto midX = [&](int i) {
        return 0.5 * (positionOf(mesh, sides[i].first).x + positionOf(mesh, sides[i].second).x);
    };
    std::sort(order.begin(), order.end(), [&](int i, int j) { return midX(i) < midX(j); });
    std::map<int, double> loopLength;
    for (std::size_t i = 0; i < sides.size(); ++i)
        loopLength[loopSides.loop[i]] +=
            kpLinear::distance(positionOf(mesh, sides[i].first), positionOf(mesh, sides[i].second));
    BoundaryPairs pairs;
    // If both ends agree within the tolerance, so do the midpoints, hence the scan can stop at the
    // first side too far along x. Starting y after x visits each pair once; three coincident sides
    // give three pairs.
    for (std::size_t x = 0; x < order.size(); ++x)
        for (std::size_t y = x + 1; y < order.size() && midX(order[y]) - midX(order[x]) <= tolerance; ++y) {
            const int i = order[x], j = order[y];
            const Point a0 = positionOf(mesh, sides[i].first), a1 = positionOf(mesh, sides[i].second);
            const Point b0 = positionOf(mesh, sides[j].first), b1 = positionOf(mesh, sides[j].second);
            // Patches facing the same way run their common side in opposite directions; if one is
            // turned over, the directions agree. Both cases count.
            const bool opposite = kpLinear::distance(a0, b1) <= tolerance && kpLinear::distance(a1, b0) <= tolerance;
            const bool same = kpLinear::distance(a0, b0) <= tolerance && kpLinear::distance(a1, b1) <= tolerance;
            if (!opposite && !same)
                continue;
            if (loopSides.loop[i] == loopSides.loop[j])
                ++pairs.within;
            else
                pairs.between.push_back(
                    {a0, a1, std::min(loopLength[loopSides.loop[i]], loopLength[loopSides.loop[j]])});
        }
    return pairs;
}

// Compares positions, so `mesh` may number its vertices differently from the mesh the sides came
// from. A shorter piece of a side still counts: for a side from x = 0 to 1, a boundary side from
// 0.25 to 0.5 on it leaves it open, while one from 0.5 to 1.5 does not at a small tolerance.
int openSides(const kpGeom::CompactMesh& mesh, const std::vector<BoundarySide>& sides, double tolerance)
{
    const LoopSides loopSides = boundaryLoopSides(mesh);
    int open = 0;
    for (const BoundarySide& side : sides)
        for (const auto& [a, b] : loopSides.sides)
            if (distanceToSegment(positionOf(mesh, a), side.from, side.to) <= tolerance &&
                distanceToSegment(positionOf(mesh, b), side.from, side.to) <= tolerance) {
                ++open;
                // One match is enough, so a side split into several open pieces is counted once.
                break;
            }
    return open;
}

} // namespace kpTest
