#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/MeshTypes.h>

#include <cassert>

namespace kpGeom {

/// A position on a triangle given by corner points: three barycentric weights of corners 0, 1 and 2. The point
/// is w0·c0 + w1·c1 + w2·c2.
class KPGEOM_API MeshCoordBase {
public:
    /// All weights 0: no position.
    MeshCoordBase() = default;
    MeshCoordBase(double w0, double w1, double w2) : weights_ {w0, w1, w2} { }

    /// The weight of corner 0, 1 or 2.
    double getWeight(int corner) const
    {
        assert(corner >= 0 && corner < 3);
        return weights_[corner];
    }
    void setWeights(double w0, double w1, double w2)
    {
        weights_[0] = w0;
        weights_[1] = w1;
        weights_[2] = w2;
    }

    /// Whether the weights name a point: all finite, with a sum within `weightSumTol` of 1. The coordinate with
    /// all weights 0 is not valid.
    bool valid() const;

    /// Sets the weights to those of the point of the closed triangle (a, b, c) nearest p: all in [0, 1], summing to
    /// 1. A triangle without area is taken as its three edges; where such a triangle gives its nearest point
    /// several weight triples, the first of the edges (a, b), (b, c), (c, a) that holds it gives them. False, with
    /// all weights 0, when a coordinate is not finite.
    bool projectBase(
        const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& p);

    /// What the projection of p onto the triangle (a, b, c) starts from: the sides from a, p from a, their dot
    /// products, and the normal with its squared length. A caller that bounds the distance from them first hands
    /// them on to `projectBase`.
    struct Setup {
        kpLinear::Vector e0, e1, w, normal;
        double d00, d01, d11, d20, d21, det;
    };
    static Setup setup(
        const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c, const kpLinear::Point& p)
    {
        Setup s;
        s.e0 = b - a;
        s.e1 = c - a;
        s.w = p - a;
        s.d00 = dot(s.e0, s.e0);
        s.d01 = dot(s.e0, s.e1);
        s.d11 = dot(s.e1, s.e1);
        s.normal = cross(s.e0, s.e1);
        s.det = s.normal.length2();
        s.d20 = dot(s.w, s.e0);
        s.d21 = dot(s.w, s.e1);
        return s;
    }
    /// `projectBase(a, b, c, p)` from `setup(a, b, c, p)`.
    bool projectBase(const Setup& start, const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c,
        const kpLinear::Point& p);

    /// The point w0·a + w1·b + w2·c.
    kpLinear::Point evaluateBase(const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& c) const;

    /// How far the sum of the weights of a valid coordinate may lie from 1.
    static constexpr double weightSumTol = 1e-6;

protected:
    double weights_[3] = {0, 0, 0};
};

/// A position on a triangle of a mesh: three barycentric weights of the triangle's corners 0, 1 and 2, in its
/// stored order, then the triangle index, -1 meaning none.
///
/// The operations take the mesh's vertex and triangle arrays; the triangle index must lie within the triangle
/// array, and its corners within the vertex array.
class KPGEOM_API MeshCoord : public MeshCoordBase {
public:
    /// The empty coordinate: weights 0, triangle -1.
    MeshCoord() = default;
    MeshCoord(int triangle, double w0, double w1, double w2) : MeshCoordBase(w0, w1, w2), triangle_(triangle) { }

    /// The triangle index, -1 for none; the index is not checked when set.
    int getTriangle() const { return triangle_; }

    /// Whether the coordinate names a point: a triangle, and valid weights.
    bool valid() const { return triangle_ >= 0 && MeshCoordBase::valid(); }
    /// Makes the coordinate empty.
    void clear() { *this = MeshCoord(); }

    /// Sets the coordinate to the point of the closed triangle `triangle` nearest p (see `projectBase`). False,
    /// leaving the empty coordinate, when `triangle` is negative or a coordinate is not finite.
    bool project(int triangle, const MeshVertex* vertices, const MeshTriangle* triangles, const kpLinear::Point& p);
    /// Places p on triangle `triangle`: the coordinate of the point of the closed triangle nearest p, as
    /// `project`. With triangle -1 (or a coordinate that is not finite) it leaves the empty coordinate.
    void setFromPoint(int triangle, const MeshVertex* vertices, const MeshTriangle* triangles, const kpLinear::Point& p)
    {
        project(triangle, vertices, triangles, p);
    }

    /// The point of the coordinate. Requires a triangle.
    kpLinear::Point evaluate(const MeshVertex* vertices, const MeshTriangle* triangles) const;

    /// Whether the point lies within distance `tol` of a corner of its triangle; `corner` receives the nearest such
    /// corner (the first of equally near ones). False for a coordinate that is not valid.
    ///
    /// A point near a corner is also near the two edges there: a caller that places points on vertices, edges or
    /// faces asks `onVertex` first and `onEdge` only when it fails.
    bool onVertex(const MeshVertex* vertices, const MeshTriangle* triangles, double tol, int& corner) const;
    /// Whether the point lies within distance `tol` of an edge of its triangle; `edge` receives the nearest such edge
    /// (the first of equally near ones). Edge e runs from corner e to corner (e + 1) mod 3. False for a coordinate
    /// that is not valid.
    bool onEdge(const MeshVertex* vertices, const MeshTriangle* triangles, double tol, int& edge) const;

    friend bool operator==(const MeshCoord& a, const MeshCoord& b)
    {
        return a.triangle_ == b.triangle_ && a.weights_[0] == b.weights_[0] && a.weights_[1] == b.weights_[1] &&
            a.weights_[2] == b.weights_[2];
    }

private:
    int triangle_ = -1;
};

} // namespace kpGeom
