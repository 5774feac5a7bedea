#include <kpGeom/surface/BoundaryMakeConvex.h>

#include <kpGeom/core/MeshCache.h>
#include <kpGeom/kernel/PolygonTriangulation.h>
#include <kpLinear/Plane.h>
#include <kpMesh/MeshModification.h>

#include <limits>
#include <vector>

namespace kpGeom {

namespace {

/// pi/8: corners that turn away by 22.5 degrees or less stay.
constexpr double zeDuzoAngleLimit = 0.39269908169872414;
constexpr int zeDuzoPassLimit = 2;
/// Only loops longer than this are treated.
constexpr int zeDuzoMinLength = 32;

/// A corner still kept: its position in the loop and the plane it was judged in by the first pass.
struct Corner {
    int position;
    kpLinear::ParamPlane plane;
};

/// The plane of the triangle in which `cur` follows `prev`, spanned from `prev` by the edge and the third corner;
/// the degenerate plane when no triangle around `prev` has that edge (the loop runs against the winding there).
kpLinear::ParamPlane cornerPlane(const CompactMesh& mesh, const MeshAdjTris& adjTris, int prev, int cur)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    const MeshVertex* vertices = mesh.getVertices();
    const auto around = adjTris.triangles(prev);
    for (auto t = around.rbegin(); t != around.rend(); ++t) {
        const MeshTriangle& triangle = triangles[*t];
        for (int c = 0; c < 3; ++c)
            if (triangle[c] == prev && triangle[(c + 1) % 3] == cur) {
                const kpLinear::Point origin = vertices[prev].asPoint();
                return kpLinear::ParamPlane(origin, vertices[cur].asPoint() - origin,
                    vertices[triangle[(c + 2) % 3]].asPoint() - origin, false);
            }
    }
    return {};
}

/// Whether the boundary turns away from the triangle at a corner by more than `angleLimit`: in the corner's plane,
/// whose second direction points into the triangle, the outgoing edge lies on the far side of the incoming one.
bool isConcave(
    const kpLinear::Vector& in, const kpLinear::Vector& out, const kpLinear::ParamPlane& plane, double angleLimit)
{
    const kpLinear::Point2 a = kpLinear::projectParam(plane.origin() + in, plane);
    const kpLinear::Point2 b = kpLinear::projectParam(plane.origin() + out, plane);
    const double turn = kpLinear::angle(kpLinear::Normal(in), kpLinear::Normal(out));
    return a.x * b.y - a.y * b.x < 0 && turn > angleLimit;
}

int makeBoundaryConvex(
    CompactMesh& mesh, MeshCache& cache, int loop, double angleLimit, int passLimit, kp::vector<int>& kept)
{
    const kp::Reference<const MeshBoundaries> boundaries = cache.getBoundaries(mesh);
    // The list may have been rebuilt for a mesh that earlier loops changed, and hold fewer loops.
    if (loop >= boundaries->size())
        return 0;
    const kp::Reference<const MeshAdjTris> adjTris = cache.getAdjTris(mesh);
    const int* loopVertices = boundaries->getStart(loop);
    const int length = boundaries->getLength(loop);
    const MeshVertex* vertices = mesh.getVertices();
    const auto position = [&](int k) { return vertices[loopVertices[k]].asPoint(); };

    std::vector<Corner> corners;
    corners.reserve(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k)
        corners.push_back({k, {}});

    std::vector<Corner> stay;
    for (int pass = 0;;) {
        if (corners.empty())
            return -1;
        stay.clear();
        bool dropped = false;
        const int count = static_cast<int>(corners.size());
        int prev = corners.back().position;
        int cur = corners.front().position;
        kpLinear::Vector in = position(cur) - position(prev);
        for (int k = 0; k < count; ++k) {
            const int next = corners[(k + 1) % count].position;
            const kpLinear::Vector out = position(next) - position(cur);
            const kpLinear::ParamPlane plane =
                pass == 0 ? cornerPlane(mesh, *adjTris, loopVertices[prev], loopVertices[cur]) : corners[k].plane;
            if (isConcave(in, out, plane, angleLimit))
                dropped = true;
            else
                stay.push_back({cur, plane});
            in = out;
            prev = cur;
            cur = next;
        }
        corners.swap(stay);
        ++pass;
        if (!dropped || pass >= passLimit)
            break;
    }
    if (corners.empty())
        return -1;

    // The pockets are triangulated before the mesh grows, so that the new slots are written in one go.
    kp::vector<MeshTriangle> added;
    kp::vector<kpLinear::Point> polygon;
    kp::vector<int> pocketVertices;
    kp::vector<int> triangulation;
    const int count = static_cast<int>(corners.size());
    for (int k = 0; k < count; ++k) {
        const int from = corners[k].position;
        const int to = corners[(k + 1) % count].position;
        const int size = (to - from + length + 1) % length;
        if (size <= 2)
            continue;
        polygon.clear();
        pocketVertices.clear();
        for (int i = 0; i < size; ++i) {
            const int vertex = loopVertices[(from + i) % length];
            pocketVertices.push_back(vertex);
            polygon.push_back(vertices[vertex].asPoint());
        }
        triangulatePolygon(polygon, triangulation, nullptr, nullptr);
        for (int t = 0; t + 2 < triangulation.size(); t += 3)
            added.push_back({{pocketVertices[triangulation[t + 2]], pocketVertices[triangulation[t + 1]],
                pocketVertices[triangulation[t]]}});
    }
    kp::vector<int> keptVertices;
    keptVertices.reserve(corners.size());
    for (const Corner& corner : corners)
        keptVertices.push_back(loopVertices[corner.position]);

    const int first = mesh.getNumTriangles();
    mesh.resizeTriangleArray(first + static_cast<int>(added.size()));
    MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < added.size(); ++t)
        triangles[first + t] = added[t];
    kept.swap(keptVertices);
    MeshModification notice(mesh, MeshModification::structureChanged);
    mesh.modified(notice);
    return 0;
}

} // namespace

int meshBoundaryMakeConvex(CompactMesh& mesh, kp::vector<int>& kept)
{
    SimpleMeshCache cache;
    if (cache.getBoundaries(mesh)->size() != 1)
        return -1;
    return makeBoundaryConvex(mesh, cache, 0, 0.0, std::numeric_limits<int>::max(), kept);
}

int meshBoundaryMakeConvexForZeDuzo(CompactMesh& mesh, kp::vector<int>& kept)
{
    SimpleMeshCache cache;
    const kp::Reference<const MeshBoundaries> atCall = cache.getBoundaries(mesh);
    int result = 0;
    for (int i = 0; i < atCall->size() && result == 0; ++i)
        if (atCall->getLength(i) > zeDuzoMinLength)
            result = makeBoundaryConvex(mesh, cache, i, zeDuzoAngleLimit, zeDuzoPassLimit, kept);
    return result;
}

} // namespace kpGeom
