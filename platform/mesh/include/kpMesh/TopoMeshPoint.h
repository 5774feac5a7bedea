#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpLinear/Point.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// A position on a triangle of a `TopoMesh`: the barycentric weights of the face's first three corners (from
/// its first half-edge on), then the face. The empty coordinate has zero weights and no face.
struct KPGEOM_API TopoMeshCoord {
    double weights[3] = {0.0, 0.0, 0.0};
    TopoMeshFace face;

    TopoMeshCoord() = default;
    TopoMeshCoord(TopoMeshFace f, double w0, double w1, double w2) : weights {w0, w1, w2}, face(f) { }

    /// The coordinate of the point of the closed triangle of `f` nearest `p`. A null face, or a face of fewer
    /// than three corners, leaves the empty coordinate.
    void setFromPoint(TopoMeshFace f, const kpLinear::Point& p);
    /// The position: the weighted corners; the origin for the empty coordinate.
    kpLinear::Point evaluate() const;
    bool valid() const { return static_cast<bool>(face); }
};

/// A point on a `TopoMesh`: at a vertex, on an edge, or inside a face, with its position. Curves on a mesh are
/// lists of shared points (`kp::Reference<TopoMeshPoint>`); moving a point assigns a new value into the
/// object, so that every holder sees it.
///
/// The weights are those of the face's first three corners, as in `TopoMeshCoord`; an edge point also knows
/// the weights of its edge's two ends.
class KPGEOM_API TopoMeshPoint : public kp::ReferenceCount {
public:
    enum Kind { Vertex = 0, Edge = 1, Face = 2 };

    /// A point nowhere: a face point without a face.
    TopoMeshPoint() = default;
    /// The point at `coord`, snapped within `tolerance` (a distance) to a corner first, then to an edge of the
    /// face; otherwise a face point. A snapped point moves onto the corner or the edge.
    TopoMeshPoint(const TopoMeshCoord& coord, double tolerance);
    /// The point at vertex `v`, seen from face `f` (which may be null).
    explicit TopoMeshPoint(TopoMeshVertex v, TopoMeshFace f = TopoMeshFace());
    /// The point on half-edge `e` of face `f` with weight `startWeight` at e's start and `endWeight` at its end.
    TopoMeshPoint(TopoMeshEdge e, TopoMeshFace f, double startWeight, double endWeight);
    ~TopoMeshPoint() override;

    /// Where the point lies; the vertex of a vertex point and the half-edge of an edge point; the face it is seen
    /// from, its three weights on that face, and its position.
    Kind getKind() const { return kind_; }
    TopoMeshVertex getVertex() const { return vertex_; }
    TopoMeshEdge getEdge() const { return edge_; }
    TopoMeshFace getFace() const { return face_; }
    const double* getWeights() const { return weights_; }
    TopoMeshCoord getCoord() const { return TopoMeshCoord(face_, weights_[0], weights_[1], weights_[2]); }
    const kpLinear::Point& getPosition() const { return position_; }

    /// The weights of an edge point's two ends: its half-edge's start and end.
    void getEdgeWeights(double& startWeight, double& endWeight) const;

    /// A face that both points lie on, or null: the faces around a vertex point, the two faces of an edge
    /// point's edge, the face of a face point, taken in that order.
    TopoMeshFace adjacent(const TopoMeshPoint& other) const;
    /// The same mesh location: the same vertex; or the same edge (either half) at the same position; or the same
    /// face at the same position.
    bool equivalent(const TopoMeshPoint& other) const;
    /// At a boundary vertex or on a boundary edge.
    bool onBoundary() const;

private:
    Kind kind_ = Face;
    TopoMeshVertex vertex_;
    TopoMeshEdge edge_;
    TopoMeshFace face_;
    double weights_[3] = {0.0, 0.0, 0.0};
    double edgeWeights_[2] = {0.0, 0.0};
    kpLinear::Point position_ {0.0, 0.0, 0.0};
};

} // namespace kpGeom
