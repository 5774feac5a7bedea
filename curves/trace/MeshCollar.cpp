#include <kpGeom/curves/MeshCollar.h>

#include "CollarFrames.h"

#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/BitVector.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

using collar::Path;

namespace {

/// A coordinate this close to a vertex or an edge lies on it.
constexpr double snapTolerance = 1e-6;

/// The half-edge copy of the region of the mesh that one query looks at.
struct CollarRegion {
    std::unique_ptr<MeshConvertRep> rep;
    TopoMesh* topo = nullptr;
};

double pathLength(const Path& path)
{
    double length = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i)
        length += kpLinear::distance(path[i - 1].getPosition(), path[i].getPosition());
    return length;
}

/// Whether b comes right after a when walking along the boundary's half-edges: both on one edge with a nearer its
/// start, a on an edge that ends at b, a at the start of b's edge, or a boundary edge from a to b.
bool follows(const TopoMeshPoint& a, const TopoMeshPoint& b)
{
    using Kind = TopoMeshPoint::Kind;
    if (a.getKind() == Kind::Edge && b.getKind() == Kind::Edge) {
        double aStart = 0, aEnd = 0, bStart = 0, bEnd = 0;
        a.getEdgeWeights(aStart, aEnd);
        b.getEdgeWeights(bStart, bEnd);
        return a.getEdge() == b.getEdge() && aStart > bStart;
    }
    if (a.getKind() == Kind::Edge && b.getKind() == Kind::Vertex)
        return a.getEdge().endVertex() == b.getVertex();
    if (a.getKind() == Kind::Vertex && b.getKind() == Kind::Edge)
        return b.getEdge().vertex() == a.getVertex();
    if (a.getKind() == Kind::Vertex && b.getKind() == Kind::Vertex) {
        // Only a boundary edge: an edge through the mesh between two boundary vertices is no step along the loop.
        const TopoMeshEdge e = TopoMesh::findEdge(a.getVertex(), b.getVertex());
        return e && !e.twin();
    }
    return false;
}

/// The boundary path from a to b in the walking direction: a, the boundary vertices between, b.
Path boundaryPath(const TopoMeshPoint& a, const TopoMeshPoint& b, bool forward, int loopLength)
{
    using Kind = TopoMeshPoint::Kind;
    if (a.getKind() == Kind::Vertex && b.getKind() == Kind::Vertex && a.getVertex() == b.getVertex())
        return {};
    if (forward ? follows(a, b) : follows(b, a))
        return {a, b};
    const TopoMeshVertex first =
        a.getKind() == Kind::Vertex ? a.getVertex() : (forward ? a.getEdge().endVertex() : a.getEdge().vertex());
    const TopoMeshVertex last =
        b.getKind() == Kind::Vertex ? b.getVertex() : (forward ? b.getEdge().vertex() : b.getEdge().endVertex());
    Path path;
    if (a.getKind() != Kind::Vertex)
        path.push_back(a);
    // Once round the loop at most: b may lie on another loop than a, and the walk then never meets it.
    TopoMeshVertex v = first;
    for (int step = 0; v && v != last && step < loopLength; ++step) {
        path.emplace_back(v, v.edge().face());
        TopoMeshEdge in, out;
        TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out);
        v = forward ? (out ? out.endVertex() : TopoMeshVertex()) : (in ? in.vertex() : TopoMeshVertex());
        if (v == first)
            break;
    }
    path.emplace_back(last);
    if (b.getKind() != Kind::Vertex)
        path.push_back(b);
    return path;
}

/// The point at q on the mesh edge of the path's segment from A to B.
TopoMeshPoint pointOnSegment(const TopoMeshPoint& a, const TopoMeshPoint& b, const kpLinear::Point& q)
{
    using Kind = TopoMeshPoint::Kind;
    TopoMeshEdge e;
    if (a.getKind() == Kind::Edge)
        e = a.getEdge();
    else if (a.getKind() == Kind::Face || b.getKind() != Kind::Vertex)
        e = b.getEdge();
    else if (!(e = TopoMesh::findEdge(a.getVertex(), b.getVertex())))
        e = TopoMesh::findEdge(b.getVertex(), a.getVertex());
    if (!e || !e.face())
        return b;
    const kpLinear::Point& start = e.vertex().point();
    const kpLinear::Point& end = e.endVertex().point();
    const double span = kpLinear::distance(start, end);
    const double w = span > 0 ? kpLinear::distance(q, end) / span : 1.0;
    TopoMeshCoord coord;
    coord.face = e.face();
    int k = 0;
    for (TopoMeshEdge side = e.face().edge(); side != e && k < 3; side = side.next())
        ++k;
    if (k < 3) {
        coord.weights[k] = w;
        coord.weights[(k + 1) % 3] = 1.0 - w;
    }
    return TopoMeshPoint(coord, kpLinear::epsilonTol);
}

/// Steps along a path at equal arc length.
class PathWalker {
public:
    PathWalker(const Path& path, double step) : path_(&path), next_(1), current_(path.front()), step_(step) { }

    bool valid() const { return valid_; }
    const TopoMeshPoint& current() const { return current_; }

    void advance()
    {
        const Path& path = *path_;
        if (next_ >= path.size()) {
            valid_ = false;
            return;
        }
        double walked = 0.0;
        while (next_ < path.size()) {
            const TopoMeshPoint& node = path[next_];
            const double d = kpLinear::distance(current_.getPosition(), node.getPosition());
            if (walked + d >= step_) {
                const double t = (step_ - walked) / d;
                const kpLinear::Point q = kpLinear::combine(1.0 - t, current_.getPosition(), t, node.getPosition());
                current_ = pointOnSegment(path[next_ - 1], node, q);
                break;
            }
            walked += d;
            current_ = node;
            ++next_;
        }
        if (next_ + 1 == path.size() &&
            kpLinear::distance(current_.getPosition(), path.back().getPosition()) < 0.5 * step_) {
            current_ = path.back();
            ++next_;
        }
    }

private:
    const Path* path_;
    bool valid_ = true;
    std::size_t next_;
    TopoMeshPoint current_;
    double step_;
};

/// The path in as many equal steps as the options ask for; unchanged when it has no length or no step is asked.
void resamplePath(Path& path, const MeshCollar::Params& params)
{
    const int steps = params.usePathPointCount ? static_cast<int>(path.size()) : params.numPoints;
    const double length = pathLength(path);
    if (path.size() < 2 || !(length > 0) || steps < 1)
        return;
    Path resampled;
    for (PathWalker walker(path, length / steps); walker.valid(); walker.advance())
        resampled.push_back(walker.current());
    path.swap(resampled);
}

/// Where p falls on the path: the segment nearest it (the first of equals) and how far along, 1 at the segment's
/// start and 0 at its end.
void nearestSegment(const Path& path, const kpLinear::Point& p, std::size_t& segment, double& ratio)
{
    segment = 0;
    ratio = 0.0;
    double best = 0.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const kpLinear::Point& start = path[i].getPosition();
        const kpLinear::Point& end = path[i + 1].getPosition();
        const kpLinear::Point c = kpLinear::ParamLine(start, end).projectBounded(p, 0.0, 1.0);
        const double d = distance2(p, c);
        if (i == 0 || d < best) {
            best = d;
            segment = i;
            const double span = distance2(start, end);
            ratio = span > 0 ? std::sqrt(distance2(c, end) / span) : 1.0;
        }
    }
}

/// Drops the path's points before p (found on its nearest segment), and starts it at p unless p is a point of it.
void cutFront(Path& path, const TopoMeshPoint& p)
{
    std::size_t segment = 0;
    double ratio = 0.0;
    nearestSegment(path, p.getPosition(), segment, ratio);
    const bool atStart = std::abs(ratio - 1.0) < kpLinear::epsilonTol;
    const bool atEnd = std::abs(ratio) < kpLinear::epsilonTol;
    const std::size_t drop = std::min(path.size(), segment + (atStart ? 0 : 1));
    path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(drop));
    if (!atStart && !atEnd)
        path.insert(path.begin(), p);
}

/// The stretch of the path between a and b, in the path's direction whichever of them comes first.
void trimCurveToSpan(TopoMeshPoint a, TopoMeshPoint b, Path& path)
{
    if (kpLinear::equivalent(a.getPosition(), b.getPosition(), kpLinear::epsilonTol)) {
        path.clear();
        return;
    }
    std::size_t segmentA = 0, segmentB = 0;
    double ratioA = 0.0, ratioB = 0.0;
    nearestSegment(path, a.getPosition(), segmentA, ratioA);
    nearestSegment(path, b.getPosition(), segmentB, ratioB);
    if (segmentB < segmentA || (segmentB == segmentA && ratioB > ratioA))
        std::swap(a, b);
    cutFront(path, a);
    std::reverse(path.begin(), path.end());
    cutFront(path, b);
    std::reverse(path.begin(), path.end());
}

} // namespace

class MeshCollarImpl : public kp::ImplBase {
public:
    MeshCollarImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries)
        : mesh_(&mesh), adjTris_(&adjTris), boundaries_(&boundaries)
    {
    }

    CollarRegion boundaryRegion(int loop) const
    {
        BitVector vertices(mesh_->getNumVertices());
        for (int v : (*boundaries_)[loop]) {
            if (v < 0 || v >= vertices.size())
                throw std::invalid_argument("MeshCollar: the boundaries do not describe the mesh");
            vertices.setBit(v);
        }
        return makeRegion(vertices);
    }

    CollarRegion curveRegion(const MeshCurve& curve, const MeshCoord* a, const MeshCoord* b) const
    {
        BitVector vertices(mesh_->getNumVertices());
        const auto seed = [&](const MeshCoord& coord) {
            for (int c = 0; c < 3; ++c)
                vertices.setBit(mesh_->getTriangles()[coord.getTriangle()][c]);
        };
        for (const MeshCoord& coord : curve.getCoords())
            seed(coord);
        // The ends of a span seed the region too, so that their faces are in it wherever they lie.
        if (a)
            seed(*a);
        if (b)
            seed(*b);
        return makeRegion(vertices);
    }

    TopoMeshPoint toTopoMeshPoint(const CollarRegion& region, const MeshCoord& coord) const
    {
        return TopoMeshPoint(region.rep->copy(coord), snapTolerance);
    }

    /// a and b on the boundary, in the walking direction.
    Path boundaryQuery(const MeshCoord& a, const MeshCoord& b, int boundary, bool forward, const char* operation,
        CollarRegion& region) const
    {
        if (boundary < 0 || boundary >= boundaries_->size())
            throw std::invalid_argument(std::string(operation) + ": boundary names no loop");
        checkCoord(a, operation, "a");
        checkCoord(b, operation, "b");
        region = boundaryRegion(boundary);
        const TopoMeshPoint pa = toTopoMeshPoint(region, a);
        const TopoMeshPoint pb = toTopoMeshPoint(region, b);
        // Where a point lies inside a face, the walk would have no vertex to start or end at.
        if (!pa.onBoundary())
            throw std::invalid_argument(std::string(operation) + ": a does not lie on a boundary");
        if (!pb.onBoundary())
            throw std::invalid_argument(std::string(operation) + ": b does not lie on a boundary");
        return boundaryPath(pa, pb, forward, boundaries_->getLength(boundary));
    }

    Path curvePath(const MeshCurve& curve, const CollarRegion& region) const
    {
        Path path;
        for (const MeshCoord& coord : curve.getCoords())
            path.push_back(toTopoMeshPoint(region, coord));
        return path;
    }

    void checkCurve(const MeshCurve& curve, const char* operation) const
    {
        for (const MeshCoord& coord : curve.getCoords())
            checkCoord(coord, operation, "curve");
    }

    void checkCoord(const MeshCoord& coord, const char* operation, const char* name) const
    {
        if (coord.getTriangle() < 0 || coord.getTriangle() >= mesh_->getNumTriangles())
            throw std::invalid_argument(std::string(operation) + ": " + name + " names no triangle of the mesh");
    }

private:
    /// The triangles with two selected corners and two rings around them, as a half-edge copy.
    CollarRegion makeRegion(BitVector& vertices) const
    {
        BitVector triangles(mesh_->getNumTriangles());
        MeshSelect select(*mesh_, *adjTris_, triangles, vertices);
        select.selectTrianglesFromVertices(2);
        select.selectTrianglesRecursive(true);
        select.selectTrianglesRecursive(true);
        select.selectVerticesFromTriangles();
        CollarRegion region;
        region.rep = std::make_unique<MeshConvertRep>(*mesh_, triangles, vertices, *adjTris_);
        region.topo = &region.rep->extract();
        return region;
    }

    const CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
    const MeshBoundaries* boundaries_;
};

MeshCollar::MeshCollar(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries)
    : impl_(new MeshCollarImpl(mesh, adjTris, boundaries))
{
    if (adjTris.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("MeshCollar: adjTris does not describe the mesh");
}

MeshCollar::MeshCollar(const MeshCollar& other) = default;

MeshCollar::~MeshCollar() = default;

double MeshCollar::getDistance(const MeshCoord& a, const MeshCoord& b, int boundary, bool forward) const
{
    CollarRegion region;
    return pathLength(impl_->boundaryQuery(a, b, boundary, forward, "MeshCollar::getDistance", region));
}

void MeshCollar::getPoints(const Params&, const MeshCurve& curve, kp::vector<Point>& out) const
{
    impl_->checkCurve(curve, "MeshCollar::getPoints");
    const CollarRegion region = impl_->curveRegion(curve, nullptr, nullptr);
    collar::curvePoints(impl_->curvePath(curve, region), out);
}

void MeshCollar::getPoints(
    const MeshCoord& a, const MeshCoord& b, const Params&, const MeshCurve& curve, kp::vector<Point>& out) const
{
    impl_->checkCurve(curve, "MeshCollar::getPoints");
    impl_->checkCoord(a, "MeshCollar::getPoints", "a");
    impl_->checkCoord(b, "MeshCollar::getPoints", "b");
    const CollarRegion region = impl_->curveRegion(curve, &a, &b);
    Path path = impl_->curvePath(curve, region);
    trimCurveToSpan(impl_->toTopoMeshPoint(region, a), impl_->toTopoMeshPoint(region, b), path);
    collar::curvePoints(path, out);
}

void MeshCollar::getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, int boundary, bool forward,
    kp::vector<Point>& out) const
{
    CollarRegion region;
    Path path = impl_->boundaryQuery(a, b, boundary, forward, "MeshCollar::getPoints", region);
    resamplePath(path, params);
    collar::boundaryPoints(path, forward, params.cornerAngle, out);
    if (params.computeCurvature)
        collar::sectionCurvature(path, out);
}

} // namespace kpGeom
