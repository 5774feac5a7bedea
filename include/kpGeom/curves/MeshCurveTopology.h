#pragma once

#include <kp/Export.h>
#include <kp/Functional.h>
#include <kp/List.h>
#include <kp/Map.h>
#include <kp/Reference.h>
#include <kp/UnorderedMap.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TopoMeshPoint.h>

#include <cstdint>
#include <deque>
#include <utility>

// A network of curves drawn on a half-edge mesh: the curves as lists of shared surface points, and the places
// where curves end, meet or cross as intersection points that know every curve through them. It is what the cut
// along curves takes (`meshCut`).

namespace kpGeom {

/// The curves drawn on a `TopoMesh`, linked into a network.
///
/// A curve is a list of shared surface points (`kp::Reference<TopoMeshPoint>`); two references denote the same
/// point only when they hold the same object, never by value. Building the network cleans and links the curves of
/// the caller's list in place, in this order:
/// - of two curves that start or end along the same first segment (both points within the tolerance), the earlier
///   is erased, and so is a curve without points;
/// - every curve end becomes an intersection point (`IPoint`); a curve of more than two points whose ends lie at
///   the same place is closed (its last position then holds its first point's object), and a curve of one or two
///   points whose ends lie at the same place is erased;
/// - open ends at the same place are merged into one object, the first curve's;
/// - where two curve segments cross inside a face, where a segment along a mesh edge crosses segments in the faces of
///   that edge, and where curves pass through one mesh vertex, all curves come to share one point object, which is
///   inserted into each curve that has no point there.
/// Two points are at the same place when they share a face (or are one mesh location) and their positions are
/// within the tolerance.
///
/// Afterwards every entry of an `IPoint` names a curve and a position in it that holds the `IPoint`'s object, and
/// the first and last point of every curve are keys of the map. Surviving curves keep their relative order.
///
/// The network works on the caller's mesh and curve list, which must outlive it; it changes the list (erases
/// curves, inserts points, replaces references) but never the mesh. The intersection points are found by their
/// object and iterated in the order they were made (the curve ends first, then the crossings as the search finds
/// them), so that order is the same in every run. Building costs, per face, the square of the number of curve
/// segments in it; there is no spatial index.
class KPGEOM_API MeshCurveTopology {
public:
    using Point = kp::Reference<TopoMeshPoint>;
    using Curve = kp::list<Point>;
    using Curves = kp::list<Curve>;

    /// Hashes point references by the identity of the held object, the one by which they compare equal.
    struct ByIdentity {
        std::uint64_t operator()(const Point& p) const { return kp::hash<const TopoMeshPoint*>()(p.get()); }
    };

    /// A place where curves end, meet or cross: its point, and each (curve, position) at which it occurs. One
    /// curve may be listed twice: a closed curve lists its first and its last position.
    class KPGEOM_API IPoint {
    public:
        using Entry = std::pair<Curve*, Curve::iterator>;

        IPoint() = default;
        /// The intersection point at `point`, on no curve yet.
        explicit IPoint(Point point) : point_(std::move(point)) { }

        /// Lists `position` of `curve`, after the entries already listed; nothing is checked.
        void addCurve(Curve& curve, Curve::iterator position) { curves_.push_back(Entry(&curve, position)); }
        /// The entry of the curve's first position, or its last one.
        void addCurve(Curve& curve, bool first);
        int getDegree() const { return curves_.size(); }

        /// The shared point, and its (curve, position) entries in the order they were added.
        const Point& getPoint() const { return point_; }
        kp::list<Entry>& getCurves() { return curves_; }
        const kp::list<Entry>& getCurves() const { return curves_; }

    private:
        friend class MeshCurveTopology;
        Point point_;
        kp::list<Entry> curves_;
    };

    /// The intersection points by object, iterated in the order they were made.
    using IPoints = kp::unordered_map<Point, IPoint, ByIdentity>;

    /// Builds the network of `curves` on `mesh` as described above; `tolerance` is a distance in the mesh's units.
    MeshCurveTopology(TopoMesh& mesh, Curves& curves, double tolerance);
    /// Works on the same mesh and caller's list, with a copy of the intersection points.
    MeshCurveTopology(const MeshCurveTopology& other) = default;
    MeshCurveTopology& operator=(const MeshCurveTopology&) = delete;
    ~MeshCurveTopology();

    /// The caller's curve list, as the network has cleaned it, and the intersection points by object.
    Curves& getCurves() { return *curves_; }
    IPoints& getIPoints() { return ipoints_; }
    /// The intersection point of that object, or null.
    IPoint* getIPoint(const Point& point);
    double getTolerance() const { return tolerance_; }
    TopoMesh& getMesh() const { return *mesh_; }

    /// Removes dangling ends: an open end inside the mesh (not on its boundary) that meets no other curve is cut
    /// back to the next intersection point along its curve; a curve left with one point is erased with it. Repeats
    /// until no end changes.
    void trimInteriorEndPoints();

    /// Whether two points are at the same place within `tolerance`: they share a face or are one mesh location,
    /// and their positions are within the tolerance.
    static bool equivalent(const TopoMeshPoint& a, const TopoMeshPoint& b, double tolerance);

    /// Appends to `curves` the curves of one sequence of surface coordinates: a new point object per coordinate,
    /// snapped within `tolerance` to a vertex or an edge; a point at the same place as the one built before it is
    /// dropped, and a new curve starts wherever two consecutive coordinates share no face. Curves already in the
    /// list are not touched; an empty sequence appends an empty curve.
    static void convert(Curves& curves, const std::deque<TopoMeshCoord>& coords, double tolerance);
    /// Moves every curve end that lies inside a face and meets no other curve end there forward, along the
    /// direction of its last segment, to the border of its face, so that a cut does not stop inside a triangle. An
    /// end whose last segment crosses no side line beyond it stays where it is.
    static void extend(Curves& curves, double tolerance);

private:
    struct Segment {
        Curve* curve = nullptr;
        Curve::iterator position;
    };
    using FaceBuckets = kp::map<TopoMeshFace, kp::list<Segment>>;

    void validateCurves();
    bool curvesOverlap(const Curve& c, const Curve& d) const;
    void createIPoints();
    void linkCurves();

    void deleteICurve(Curve& curve, Curve::iterator position);
    void deleteCurveIfDegenerate(Curves::iterator curve);
    /// Merges b into a: every curve position that held b holds a, and b's entries join a's.
    void mergeIPoints(const Point& a, const Point& b);
    bool mergeIPoints(Point* references, int i, int j);
    void trimForward(Curve& curve);
    void trimBackward(Curve& curve);

    void intersect();
    TopoMeshEdge isBoundarySegment(const Segment& s) const;
    bool intersect(kp::list<Segment>& bucket);
    Point intersect(const Segment& s1, const Segment& s2, double& reach) const;
    static bool intersect(const kpLinear::Point& a0, const kpLinear::Point& a1, const kpLinear::Point& b0,
        const kpLinear::Point& b1, kpLinear::Point& crossing, double& reach);
    Curve::iterator splitSegment(const Segment& s, bool& inserted, const Point& p, double snap);
    bool splitSegment(const Segment& s, kp::list<Segment>* bucket, const Point& p, double snap);
    void makeIntersectionIPoint(Curve& curve, Curve::iterator position, const Point& p);
    void findEdgeIntersections(FaceBuckets& buckets);
    void findEdgeIsectsOnFace(const Segment& s, TopoMeshFace f, FaceBuckets& buckets);
    void findVertexIntersections();

    static void extendSegment(const Point& a, const Point& b, double tolerance);
    static bool hasEquivalentEndPoint(const Point& p, const Curves& curves, double tolerance);

    TopoMesh* mesh_;
    Curves* curves_;
    IPoints ipoints_;
    double tolerance_;
};

/// Walks every point of every curve of a list, curve after curve, skipping curves without points.
class KPGEOM_API MeshCurveTopologyIterator {
public:
    /// Starts at the first point of the first curve that has one. The list must outlive the iterator, and the
    /// current curve and point must not be erased while it stands on them.
    explicit MeshCurveTopologyIterator(MeshCurveTopology::Curves& curves);

    /// True while a point is current.
    bool valid() const { return curve_ != curves_->end(); }
    /// Moves to the next point, on to the next curve that has points after a curve's last; only while valid.
    void next();
    /// The current curve, and the current point's position in it.
    MeshCurveTopology::Curve& getCurve() const { return *curve_; }
    MeshCurveTopology::Curve::iterator getIterator() const { return position_; }

private:
    void skipEmpty();

    MeshCurveTopology::Curves* curves_;
    MeshCurveTopology::Curves::iterator curve_;
    MeshCurveTopology::Curve::iterator position_;
};

} // namespace kpGeom
