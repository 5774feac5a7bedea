#pragma once

#include <kp/Export.h>
#include <kpLinear/Line.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Plane.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// Where a pick line or a plane meets a polyline. Results are the polyline's own parameters, to be evaluated or
/// measured along it.
///
/// The object points to the polyline, which must outlive it; a default object has none, and every query on it finds
/// nothing. Copies share the polyline and copy the stored view matrix. Each query is linear in the vertices and
/// allocates nothing.
class KPGEOM_API PolylineIntersectPt {
public:
    /// Whether the candidate point `point`, at parameter `lineParam` on the pick line, may be picked.
    using PointAcceptTest = bool (*)(PolylineIntersectPt& query, double lineParam, const kpLinear::Point& point);

    PolylineIntersectPt() = default;
    /// Queries `polyline`, which must outlive the object.
    explicit PolylineIntersectPt(const Polyline& polyline);

    /// Queries `polyline` from now on, in place of the one before; the stored view matrix stays.
    void initialize(const Polyline& polyline);

    /// Finds the point of the polyline nearest the infinite pick line.
    ///
    /// Each segment offers its point nearest the line; the candidate whose squared distance from its foot on the
    /// line is smallest wins. Candidates whose squared distances lie within `kpLinear::epsilonTol` of each other are
    /// equally near, and of those the one whose foot lies nearer the line's origin wins. A segment that runs parallel
    /// to the line (squared sine below `kpLinear::perpendicular2Tol`) offers its point nearest the line's origin.
    ///
    /// @param lineParam receives the foot's parameter on `pick`: 0 at its origin, 1 at origin + direction
    /// @param polyParam receives the polyline's parameter at the point found
    /// @return false, with nothing written, for a polyline of fewer than two vertices
    bool intersect(const kpLinear::ParamLine& pick, double& lineParam, double& polyParam);
    /// As the plain form, taking only candidates whose foot on the pick line lies inside the view: the foot times
    /// `view` is a homogeneous point inside the clip volume, depth included. `view` is kept for `inViewTest`.
    bool intersect(
        const kpLinear::ParamLine& pick, const kpLinear::ProjMatrix& view, double& lineParam, double& polyParam);
    /// As the plain form; with `inFrontOnly`, taking only candidates whose foot lies in front of the line's origin
    /// (a positive line parameter).
    bool intersect(const kpLinear::ParamLine& pick, bool inFrontOnly, double& lineParam, double& polyParam);

    /// Finds where the polyline crosses the plane: of all crossings, the one nearest `reference` when it is given,
    /// else the one nearest the plane's point; the first of equally near crossings wins.
    ///
    /// A vertex on the plane is a crossing. A segment that runs parallel to the plane (squared cosine between it and
    /// the normal below `kpLinear::perpendicular2Tol`) has no crossing of its own, so a polyline that lies in the
    /// plane has none; neither has an invalid plane.
    ///
    /// @param polyParam receives the polyline's parameter at the crossing
    /// @param point receives the crossing
    /// @return whether there is a crossing; the outputs are written only then
    bool intersect(
        const kpLinear::Plane& plane, double& polyParam, kpLinear::Point& point, const kpLinear::Line* reference);

    /// Accepts a point in front of the pick line's origin: a positive `lineParam`.
    static bool inFrontTest(PolylineIntersectPt& query, double lineParam, const kpLinear::Point& point);
    /// Accepts a point that the view matrix last given to `intersect` maps inside the clip volume, depth included.
    static bool inViewTest(PolylineIntersectPt& query, double lineParam, const kpLinear::Point& point);

private:
    bool intersect(const kpLinear::ParamLine& pick, double& lineParam, double& polyParam, PointAcceptTest accept);

    const Polyline* polyline_ = nullptr;
    kpLinear::ProjMatrix view_;
};

} // namespace kpGeom
