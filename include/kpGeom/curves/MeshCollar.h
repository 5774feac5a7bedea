#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshCurve.h>

namespace kpGeom {

class MeshCollarImpl;

/// Measures and samples paths on the surface of a mesh, with the frame of the surface across the path at each
/// sample: a stretch of a boundary loop between two surface coordinates, or a curve, or the stretch of a curve
/// between two coordinates. A caller builds a band along the path (a collar) from the frames.
///
/// Each query works on a half-edge copy of the mesh around the path (`MeshConvertRep`: the triangles with two
/// corners on the loop, or on the curve's triangles, and two rings more), made and dropped within the query, so a
/// query costs about the size of that region. The mesh, the adjacency and the boundaries are referred to, not
/// copied: they must describe the mesh and stay unchanged while the object is used. Copies share everything.
///
/// A boundary path runs from a to b along the loop, forward (the way the loop's half-edges run, with the mesh on
/// the left) or backward. A coordinate within 1e-6 of a vertex or an edge lies on it; a boundary query needs both
/// a and b on a vertex or an edge of the loop. The walk from a's side to b's goes once round the loop at most: when
/// it does not meet b (b on another loop), it ends back where it started.
class KPGEOM_API MeshCollar {
public:
    /// The options of `getPoints`.
    struct Params {
        /// Whether the boundary form fills in the curvature of each point.
        bool computeCurvature = false;
        /// Whether a boundary path is resampled into as many steps as it has points; otherwise into `numPoints`.
        bool usePathPointCount = true;
        /// The number of steps when `usePathPointCount` is false; below 1 the path is taken as it is.
        int numPoints = 0;
        /// A boundary vertex is a corner when its two edges are not parallel within 1 − `cornerAngle` (the absolute
        /// cosine of their angle is below it). 10 degrees, in radians.
        double cornerAngle = 0.17453292519943295;
    };

    /// The surface across the path at one of its points.
    struct Point {
        kpLinear::Point position;
        /// Opposite to the surface normal; at a boundary point, perpendicular to `inward`.
        kpLinear::Normal backNormal;
        /// In the surface, across the path: into the mesh at a boundary point, whichever way the path runs; on the
        /// left of the walking direction at a curve point, seen from the surface's front.
        kpLinear::Normal inward;
        /// An estimate of the curvature of the surface's section across the path at a boundary point: the
        /// curvature, at its start, of the quadratic curve through the point, the middle and the farthest of the
        /// points where the plane across the path cuts the triangles nearby. On evenly spaced section points of a
        /// circle of radius R it is about 1/(2R), not 1/R; it is 0 for a straight section and 0 unless asked for.
        double curvature = 0.0;
    };

    /// Refers to the mesh, its `MeshAdjTris` and its `MeshBoundaries`.
    /// @throws std::invalid_argument if `adjTris` has another vertex count than `mesh`
    MeshCollar(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries);
    /// Shares the other's references; the copy must not outlive it.
    MeshCollar(const MeshCollar& other);
    MeshCollar& operator=(const MeshCollar&) = delete;
    ~MeshCollar();

    /// The length of the boundary path from a to b along loop `boundary`: 0 when both lie on one vertex.
    /// @throws std::invalid_argument if `boundary` is not a loop or names a vertex that the mesh does not have, or a
    ///         or b does not lie on a boundary of the mesh
    double getDistance(const MeshCoord& a, const MeshCoord& b, int boundary, bool forward) const;

    /// Appends one point per coordinate of `curve`, in order, with `inward` from the direction to the next
    /// coordinate at the first and from the previous one elsewhere. The options are not used. A curve of one
    /// coordinate gives one point whose `inward` is invalid.
    /// @throws std::invalid_argument if a coordinate names no triangle of the mesh
    void getPoints(const Params& params, const MeshCurve& curve, kp::vector<Point>& out) const;

    /// Appends the points of the stretch of `curve` between the positions of a and b, found on the curve's segments
    /// nearest them, in the curve's direction whichever comes first: a and b themselves where they fall between
    /// coordinates, then the coordinates between. Nothing when a and b coincide. The options are not used.
    /// @throws std::invalid_argument as the form above, or if a or b names no triangle of the mesh
    void getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, const MeshCurve& curve,
        kp::vector<Point>& out) const;

    /// Replaces the contents of `out` by the points of the boundary path from a to b, resampled at equal steps of
    /// arc length as `params` says: n steps give n + 1 points, a's and b's positions included, and a step that
    /// falls within half a step of b gives way to b. At a vertex the frame blends those of its two edges, unless it
    /// is a corner, where a point on an edge next to it takes that edge's own; at the ends of the path the frame is
    /// that of the edge the path takes. With `computeCurvature` each point gets its section curvature.
    /// @throws std::invalid_argument as `getDistance`
    void getPoints(const MeshCoord& a, const MeshCoord& b, const Params& params, int boundary, bool forward,
        kp::vector<Point>& out) const;

private:
    kp::ImplHolder<MeshCollarImpl> impl_;
};

} // namespace kpGeom
