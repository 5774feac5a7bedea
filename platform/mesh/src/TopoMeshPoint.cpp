/*
 * Locates a point on a triangle mesh and classifies it as lying on a vertex, on an edge or inside
 * a face. A world point is projected onto a face to give three corner weights, and those weights
 * are evaluated back to a position, which then snaps to a corner or side within a tolerance.
 * Weights follow the order of the face's half-edges, so each step reads the corners through the
 * same helper. The queries at the end compare two classified points by topology first and position
 * second.
 */
#include <kpMesh/TopoMeshPoint.h>

#include <kpLinear/Line.h>
#include <kpMesh/MeshCoord.h>

#include <algorithm>

namespace kpGeom {

namespace {

// The first three corners of a face, from its first half-edge on.
struct Corners {
    TopoMeshEdge edges[3];
    int count = 0;

    // A null face leaves count at 0, so callers check count before they ask for a position.
    explicit Corners(TopoMeshFace f)
    {
        if (!f)
            return;
        for (TopoMeshEdge e : f.edges()) {
            edges[count++] = e;
            if (count == 3)
                break;
        }
    }
    const kpLinear::Point& position(int k) const { return edges[k].vertex().point(); }
};

// The place of half-edge e among the first three of its face, or -1.
int placeOf(const Corners& corners, TopoMeshEdge e)
{
    for (int k = 0; k < corners.count; ++k)
        if (corners.edges[k] == e)
            return k;
    return -1;
}

// The faces a point lies on, in a fixed order: around a vertex, the two of an edge, or the one face.
kp::vector<TopoMeshFace> facesOf(const TopoMeshPoint& p)
{
    kp::vector<TopoMeshFace> faces;
    switch (p.getKind()) {
    case TopoMeshPoint::Vertex:
        for (TopoMeshEdgeVertexIterator walk(p.getVertex(), true); walk; walk.next())
            faces.push_back(walk.current().face());
        break;
    // A boundary edge has no twin and yields one face, and a null edge yields none.
    case TopoMeshPoint::Edge:
        if (p.getEdge()) {
            faces.push_back(p.getEdge().face());
            if (p.getEdge().twin())
                faces.push_back(p.getEdge().twin().face());
        }
        break;
    case TopoMeshPoint::Face:
        if (p.getFace())
            faces.push_back(p.getFace());
        break;
    }
    return faces;
}

} // namespace

// The face is stored last, so after a null face or a failed projection the coordinate stays as
// default-constructed.
void TopoMeshCoord::setFromPoint(TopoMeshFace f, const kpLinear::Point& p)
{
    *this = TopoMeshCoord();
    const Corners corners(f);
    if (corners.count < 3)
        return;
    MeshCoordBase nearest;
    if (!nearest.projectBase(corners.position(0), corners.position(1), corners.position(2), p))
        return;
    for (int k = 0; k < 3; ++k)
        weights[k] = nearest.getWeight(k);
    face = f;
}

// Without three corners the result is the origin, which a caller can't tell from a real point
// there; test the face first.
kpLinear::Point TopoMeshCoord::evaluate() const
{
    const Corners corners(face);
    if (corners.count < 3)
        return kpLinear::Point(0.0, 0.0, 0.0);
    return kpLinear::combine(
        weights[0], corners.position(0), weights[1], corners.position(1), weights[2], corners.position(2));
}

TopoMeshPoint::TopoMeshPoint(const TopoMeshCoord& coord, double tolerance) : face_(coord.face)
{
    std::copy(coord.weights, coord.weights + 3, weights_);
    position_ = coord.evaluate();
    const Corners corners(coord.face);
    if (corners.count < 3) {
        face_ = TopoMeshFace();
        return;
    }
    // A corner within the tolerance wins over an edge; of several, the nearest, and the first on ties.
    int nearestCorner = -1;
    double nearestDistance = tolerance;
    for (int k = 0; k < 3; ++k) {
        const double d = kpLinear::distance(position_, corners.position(k));
        // The tolerance is inclusive. With tolerance 0.01, a first corner at 0.01 is taken, a
        // second at 0.01 doesn't replace it, and one at 0.004 does.
        if (d <= nearestDistance && (nearestCorner < 0 || d < nearestDistance)) {
            nearestCorner = k;
            nearestDistance = d;
        }
    }
    // Corners are settled before sides because a point close to a corner is just as close to the
    // sides that meet there. The assignment replaces position and weights too, so the point moves
    // onto the vertex.
    if (nearestCorner >= 0) {
        *this = TopoMeshPoint(corners.edges[nearestCorner].vertex(), coord.face);
        return;
    }
    int nearestEdge = -1;
    double nearestParam = 0.0;
    nearestDistance = tolerance;
    for (int k = 0; k < 3; ++k) {
        const kpLinear::ParamLine side(corners.position(k), corners.position((k + 1) % 3));
        // Clamping keeps the foot on the side itself, not on the line's extension beyond its ends.
        const double t = std::clamp(kpLinear::projectParam(position_, side), 0.0, 1.0);
        const kpLinear::Point foot = side.eval(t);
        const double d = kpLinear::distance(position_, foot);
        if (d <= nearestDistance && (nearestEdge < 0 || d < nearestDistance)) {
            nearestEdge = k;
            nearestDistance = d;
            nearestParam = t;
        }
    }
    // The parameter runs from the side's start to its end, so 0.25 becomes start weight 0.75 and
    // end weight 0.25.
    if (nearestEdge >= 0) {
        *this = TopoMeshPoint(corners.edges[nearestEdge], coord.face, 1.0 - nearestParam, nearestParam);
        return;
    }
    kind_ = Face;
}

// If v isn't a corner of f, no weight is set, though the position is still that of v.
TopoMeshPoint::TopoMeshPoint(TopoMeshVertex v, TopoMeshFace f) : kind_(Vertex), vertex_(v), face_(f)
{
    if (v)
        position_ = v.point();
    const Corners corners(f);
    for (int k = 0; k < corners.count; ++k)
        if (corners.edges[k].vertex() == v)
            weights_[k] = 1.0;
}

TopoMeshPoint::TopoMeshPoint(TopoMeshEdge e, TopoMeshFace f, double startWeight, double endWeight)
    : kind_(Edge), edge_(e), face_(f), edgeWeights_ {startWeight, endWeight}
{
    if (!e)
        return;
    position_ = kpLinear::combine(startWeight, e.vertex().point(), endWeight, e.endVertex().point());
    const Corners corners(f);
    const int k = placeOf(corners, e);
    // The end weight goes to the next corner, wrapping round: for the third half-edge, weights
    // 0.75 and 0.25 land in slots 2 and 0. When e isn't among the face's first three half-edges,
    // as with its twin from the neighbouring face, only the edge weights and position are set.
    if (k >= 0) {
        weights_[k] = startWeight;
        weights_[(k + 1) % 3] = endWeight;
    }
}

TopoMeshPoint::~TopoMeshPoint() = default;

void TopoMeshPoint::getEdgeWeights(double& startWeight, double& endWeight) const
{
    startWeight = edgeWeights_[0];
    endWeight = edgeWeights_[1];
}

// Two points may share several faces; the first in this point's own order wins, so swapping the
// points can give a different face. A null face means they share none.
TopoMeshFace TopoMeshPoint::adjacent(const TopoMeshPoint& other) const
{
    const kp::vector<TopoMeshFace> theirs = facesOf(other);
    for (TopoMeshFace f : facesOf(*this))
        if (std::find(theirs.begin(), theirs.end(), f) != theirs.end())
            return f;
    return TopoMeshFace();
}

bool TopoMeshPoint::equivalent(const TopoMeshPoint& other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Vertex:
        return vertex_ == other.vertex_;
    case Edge:
        // Either half-edge of a pair matches. Positions are compared instead of edge weights,
        // since the twin runs the other way and would hold 0.75 and 0.25 as 0.25 and 0.75.
        return (edge_ == other.edge_ || (edge_ && edge_.twin() == other.edge_)) && position_ == other.position_;
    case Face:
        return face_ == other.face_ && position_ == other.position_;
    }
    return false;
}

bool TopoMeshPoint::onBoundary() const
{
    switch (kind_) {
    case Vertex:
        return vertex_ && vertex_.onBoundary();
    case Edge:
        return edge_ && !edge_.twin();
    case Face:
        return false;
    }
    return false;
}

} // namespace kpGeom
