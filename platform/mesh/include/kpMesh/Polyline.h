#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpLinear/Range.h>

#include <cassert>

namespace kpGeom {

/// A vertex of a `Polyline`: its position, then its parameter.
struct PolylineVertex {
    kpLinear::Point point;
    double param;
};

/// A vertex of a `Polyline2d`: its position, then its parameter.
struct Polyline2dVertex {
    kpLinear::Point2 point;
    double param;
};

/// A curve in space through a list of vertices, each with a parameter. Shared through `kp::Reference`.
///
/// The parameters never decrease along the polyline, and the point at fraction f of segment i, from vertex i to
/// vertex i + 1, has the parameter t_i + (t_(i+1) − t_i)·f. The polyline is closed when it has at least three
/// vertices and its last vertex lies exactly where its first does.
class KPGEOM_API Polyline : public kp::ReferenceCount {
public:
    Polyline() = default;
    /// The polyline of the `count` records of `vertices`.
    ///
    /// @throws std::invalid_argument as `initialize`
    Polyline(int count, const PolylineVertex* vertices);

    /// Replaces all vertices by the `count` records of `vertices`.
    ///
    /// @throws std::invalid_argument if `count` is negative, `vertices` is null while `count` is positive, or a
    ///         parameter is below the one before it or is NaN; the polyline is then unchanged
    void initialize(int count, const PolylineVertex* vertices);

    int getNumVertices() const { return vertices_.size(); }
    const PolylineVertex& getVertex(int i) const
    {
        assert(i >= 0 && i < vertices_.size());
        return vertices_[i];
    }
    /// Vertex i, to be changed in place; call `modified` once the changes are done. The parameters must keep
    /// from decreasing.
    PolylineVertex& getVertex(int i)
    {
        assert(i >= 0 && i < vertices_.size());
        return vertices_[i];
    }
    /// Takes note of changes made through `getVertex`: updates the bounding box.
    void modified();

    /// Whether the polyline is closed: at least three vertices, the last at exactly the first one's position.
    bool getClosed() const;
    /// The box of all vertices (NaN coordinates left out); empty without vertices. Kept up to date by
    /// `initialize` and `modified`, so it costs nothing to ask.
    const kpLinear::Range3d& getBoundingBox() const { return box_; }
    /// The parameters of the first and the last vertex; empty without vertices.
    kpLinear::Range1d getDomain() const;

    /// The point at parameter t, t clamped to the domain. At a vertex's parameter it is that vertex exactly (the
    /// last of several vertices that share it). The origin for a polyline without vertices. O(log n).
    kpLinear::Point eval(double t) const;
    /// The length of the polyline between parameters t0 and t1, in either order; a segment whose two parameters are
    /// equal adds nothing. O(log n + the segments between).
    double getLength(double t0, double t1) const;

private:
    kp::vector<PolylineVertex> vertices_;
    kpLinear::Range3d box_;
};

/// A curve in the plane through a list of vertices, each with a parameter; a value type.
///
/// The parameters never decrease, and the point at fraction f of edge i has the parameter t_i + (t_(i+1) − t_i)·f.
/// A polygon is a closed polyline: it stores its first vertex again as its last (a triangle has four vertices),
/// and `getClosed` is true once at least three vertices end where they began, exactly.
class KPGEOM_API Polyline2d {
public:
    Polyline2d() = default;
    /// The polyline through `points` with the parameters `params`, one per point.
    ///
    /// @throws std::invalid_argument if the two differ in size, or a parameter is below the one before it or is
    ///         NaN
    Polyline2d(const kp::vector<kpLinear::Point2>& points, const kp::vector<double>& params);

    /// Appends a vertex with parameter `param`.
    ///
    /// @throws std::invalid_argument if `param` is below the last vertex's parameter or is NaN
    void appendVertex(const kpLinear::Point2& point, double param);
    /// Appends a vertex whose parameter is one more than the last vertex's, or 0 for the first vertex, so that a
    /// polygon built this way has the parameters 0, 1, 2, ...
    void appendVertex(const kpLinear::Point2& point);

    int getNumVertices() const { return vertices_.size(); }
    const Polyline2dVertex& getVertex(int i) const
    {
        assert(i >= 0 && i < vertices_.size());
        return vertices_[i];
    }
    const Polyline2dVertex& getFirstVertex() const
    {
        assert(!vertices_.empty());
        return vertices_[0];
    }

    /// Whether the polyline is closed: at least three vertices, the last at exactly the first one's position.
    bool getClosed() const;
    /// The box of all vertices (NaN coordinates left out); empty without vertices. O(n).
    kpLinear::Range2d getBoundingBox() const;

    /// The point at parameter t, t clamped to the domain. At a vertex's parameter it is that vertex exactly (the
    /// last of several vertices that share it). The origin for a polyline without vertices. O(log n).
    kpLinear::Point2 eval(double t) const;

    void swap(Polyline2d& other) noexcept { vertices_.swap(other.vertices_); }
    friend void swap(Polyline2d& a, Polyline2d& b) noexcept { a.swap(b); }

private:
    kp::vector<Polyline2dVertex> vertices_;
};

} // namespace kpGeom
