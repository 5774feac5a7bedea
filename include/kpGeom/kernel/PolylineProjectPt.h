#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// The point of a polyline nearest a given point, and the seam of a closed polyline. Results are the polyline's own
/// parameters.
///
/// The object points to the polyline, which must outlive it; a default object has none and behaves as a polyline
/// without vertices. Copies share the polyline.
class KPGEOM_API PolylineProjectPt {
public:
    PolylineProjectPt() = default;
    /// Queries `polyline`, which must outlive the object.
    explicit PolylineProjectPt(const Polyline& polyline);

    /// Queries `polyline` from now on, in place of the one before.
    void initialize(const Polyline& polyline);

    /// The parameter of the point of the polyline nearest q; of equally near segments the first wins. Linear in the
    /// vertices.
    ///
    /// @param closest receives the nearest point; left untouched when nothing is found
    /// @param distance receives the distance from q to it, or 1e150 when nothing is found
    /// @return the parameter, or −1 when nothing is found: with fewer than two vertices, or when coordinates that are
    ///         not finite leave no segment at a distance that can be measured
    double project(const kpLinear::Point& q) const;
    double project(const kpLinear::Point& q, kpLinear::Point& closest) const;
    double project(const kpLinear::Point& q, kpLinear::Point& closest, double& distance) const;

    /// Puts a parameter that sits on the seam of a closed polyline on the side of the other one, so that the
    /// stretch between p and q does not wrap. With t0 and tn the first and the last vertex's parameters:
    ///
    /// - when p is neither t0 nor tn and q is one of them, q becomes whichever of t0 and tn is nearer p;
    /// - when p is t0 or tn and q is neither, p becomes whichever is nearer q;
    ///
    /// tn on a tie. The comparisons with t0 and tn are exact.
    ///
    /// @return true when one of the two was set (possibly to its own value); false, with both unchanged, for an open
    ///         polyline, when neither or both sit on the seam
    bool adjust(double& p, double& q) const;

private:
    const Polyline* polyline_ = nullptr;
};

} // namespace kpGeom
