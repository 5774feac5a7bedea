#include "CollarFrames.h"

#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Tolerances.h>
#include <kpUtil/Ordering.h>

#include <algorithm>

namespace kpGeom::collar {

namespace {

using kpLinear::Normal;
using kpLinear::Vector;

/// The first three corners of a face, from its first half-edge.
struct Corners {
    TopoMeshVertex v[3];

    explicit Corners(TopoMeshFace f)
    {
        const TopoMeshEdge e = f.edge();
        v[0] = e.vertex();
        v[1] = e.next().vertex();
        v[2] = e.next().next().vertex();
    }
    const kpLinear::Point& operator[](int k) const { return v[k].point(); }
};

/// The faces of the half-edges leaving `v`, in fan order.
template <class F> void forFacesAround(TopoMeshVertex v, F f)
{
    for (TopoMeshEdge spoke : v.outgoing())
        if (spoke.face())
            f(spoke.face());
}

/// The unit normal of a face in its winding; invalid for a null or degenerate face.
Normal faceNormal(TopoMeshFace f)
{
    if (!f)
        return Normal();
    const Corners c(f);
    return Normal(cross(c[2] - c[1], c[0] - c[1]));
}

/// The direction in the face of `e`, perpendicular to it, towards the face: for a boundary half-edge, into the mesh.
Normal edgeInward(TopoMeshEdge e)
{
    if (!e)
        return Normal();
    return Normal(cross(faceNormal(e.face()), e.endVertex().point() - e.vertex().point()));
}

/// The blend of the inward directions of the two boundary edges at a boundary vertex.
Normal vertexInward(TopoMeshVertex v)
{
    TopoMeshEdge in, out;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out);
    return Normal(Vector(edgeInward(in)) + Vector(edgeInward(out)));
}

/// Whether the boundary bends at `v`: its two edges are not parallel within 1 − `angle`.
bool isCorner(TopoMeshVertex v, double angle)
{
    TopoMeshEdge in, out;
    TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out);
    if (!in || !out)
        return false;
    const Normal ahead(out.endVertex().point() - v.point());
    const Normal behind(v.point() - in.vertex().point());
    return !kpLinear::isParallel(ahead, behind, 1.0 - angle);
}

/// The inward direction at a point of a boundary path: a vertex's blend, or on an edge the blend of its two ends
/// by the point's weights, an end that is a corner taking the edge's own direction.
Normal pointInward(const TopoMeshPoint& p, double cornerAngle)
{
    if (p.getKind() == TopoMeshPoint::Vertex)
        return vertexInward(p.getVertex());
    const TopoMeshEdge e = p.getEdge();
    if (!e)
        return Normal();
    const auto directionAt = [&](TopoMeshVertex x) {
        return isCorner(x, cornerAngle) ? edgeInward(e) : vertexInward(x);
    };
    double startWeight = 0.0;
    double endWeight = 0.0;
    p.getEdgeWeights(startWeight, endWeight);
    return Normal(kpLinear::combine(startWeight, directionAt(e.vertex()), endWeight, directionAt(e.endVertex())));
}

/// Minus the component of the summed face normals around `v` that is perpendicular to `inward`.
Normal vertexBackNormal(TopoMeshVertex v, const Normal& inward)
{
    Vector sum = Vector::zero;
    forFacesAround(v, [&](TopoMeshFace f) { sum += Vector(faceNormal(f)); });
    return Normal(cross(inward, cross(inward, sum)));
}

/// The back normal at a point of a boundary path: at a vertex its own; on an edge the component perpendicular to
/// `inward` of the sum of the back normals of its two ends.
Normal pointBackNormal(const TopoMeshPoint& p, const Normal& inward)
{
    if (p.getKind() == TopoMeshPoint::Vertex)
        return vertexBackNormal(p.getVertex(), inward);
    const TopoMeshEdge e = p.getEdge();
    if (!e)
        return Normal();
    const Vector start(vertexBackNormal(e.vertex(), vertexInward(e.vertex())));
    const Vector end(vertexBackNormal(e.endVertex(), vertexInward(e.endVertex())));
    return Normal(cross(cross(inward, start + end), inward));
}

/// The surface normal at a curve point: the mean of the area-weighted normals of the three corners of its face.
Normal surfaceNormal(const TopoMeshPoint& p)
{
    const TopoMeshFace f = p.getFace();
    if (!f)
        return Normal();
    const Corners corners(f);
    Vector area[3] = {Vector::zero, Vector::zero, Vector::zero};
    for (int k = 0; k < 3; ++k)
        forFacesAround(corners.v[k], [&](TopoMeshFace around) {
            const Corners q(around);
            area[k] += cross(q[1] - q[0], q[2] - q[0]);
        });
    return Normal(kpLinear::combine(1.0 / 3, area[0], 1.0 / 3, area[1], 1.0 / 3, area[2]));
}

} // namespace

void boundaryPoints(const Path& path, bool forward, double cornerAngle, kp::vector<MeshCollar::Point>& out)
{
    out.clear();
    out.reserve(static_cast<int>(path.size()));
    const std::size_t last = path.size() - 1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const TopoMeshPoint& p = path[i];
        Normal inward;
        if (p.getKind() == TopoMeshPoint::Vertex && (i == 0 || i == last)) {
            // At an end the path leaves or reaches the vertex along one boundary edge: its frame is the edge's.
            TopoMeshEdge in, outgoing;
            TopoMeshBoundaryIterator::getPrevNextEdges(p.getVertex(), in, outgoing);
            const bool leaving = i == 0;
            inward = edgeInward(leaving == forward ? outgoing : in);
        } else {
            inward = pointInward(p, cornerAngle);
        }
        out.push_back({p.getPosition(), pointBackNormal(p, inward), inward, 0.0});
    }
}

void curvePoints(const Path& path, kp::vector<MeshCollar::Point>& out)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Normal back = -surfaceNormal(path[i]);
        const Vector d = i == 0 ? (path.size() > 1 ? path[1].getPosition() - path[0].getPosition() : Vector::zero)
                                : path[i].getPosition() - path[i - 1].getPosition();
        out.push_back({path[i].getPosition(), back, Normal(cross(d, back)), 0.0});
    }
}

void sectionCurvature(const Path& path, kp::vector<MeshCollar::Point>& points)
{
    kp::vector<TopoMeshFace> seeds;
    kp::vector<TopoMeshFace> nearby;
    std::vector<kpLinear::Point> section;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const TopoMeshPoint& p = path[i];
        MeshCollar::Point& c = points[static_cast<int>(i)];
        seeds.clear();
        if (p.getKind() == TopoMeshPoint::Vertex)
            forFacesAround(p.getVertex(), [&](TopoMeshFace f) { seeds.push_back(f); });
        else if (p.getFace())
            seeds.push_back(p.getFace());
        nearby.clear();
        for (TopoMeshFace seed : seeds)
            for (TopoMeshEdge e : seed.edges())
                forFacesAround(e.vertex(), [&](TopoMeshFace f) { nearby.push_back(f); });
        std::sort(nearby.begin(), nearby.end());
        nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());

        const kpLinear::Plane across(c.position, Normal(cross(c.backNormal, c.inward)));
        const double plane[4] = {across.normal.x(), across.normal.y(), across.normal.z(), across.calculateD()};
        section.assign(1, p.getPosition());
        for (TopoMeshFace f : nearby) {
            const Corners corners(f);
            kpLinear::Point s0, s1;
            if (intersect(plane, corners[0], corners[1], corners[2], kpLinear::epsilonTol, s0, s1) ==
                TrianglePlaneContact::segment) {
                section.push_back(s0);
                section.push_back(s1);
            }
        }
        c.curvature = curvatureOfSection(std::move(section));
        section.clear();
    }
}

double curvatureOfSection(std::vector<kpLinear::Point> points)
{
    if (points.empty())
        return 0.0;
    const kpLinear::Point first = points.front();
    std::sort(points.begin(), points.end(), [&first](const kpLinear::Point& a, const kpLinear::Point& b) {
        return kpUtil::totalLess(distance2(first, a), distance2(first, b));
    });
    std::vector<kpLinear::Point> kept;
    for (const kpLinear::Point& p : points)
        if (kept.empty() || !kpLinear::equivalent(p, kept.back(), kpLinear::epsilonTol))
            kept.push_back(p);
    if (kept.size() < 3)
        return 0.0;
    const kpLinear::Point& p0 = kept.front();
    const kpLinear::Point& pm = kept[kept.size() / 2];
    const kpLinear::Point& pl = kept.back();
    const Vector d1 = 2.0 * (pm - p0);
    const Vector d2 = 2.0 * (pl - pm);
    const double length = d1.length();
    if (!(length > 0))
        return 0.0;
    return cross(d1, d2 - d1).length() / (length * length * length);
}

} // namespace kpGeom::collar
