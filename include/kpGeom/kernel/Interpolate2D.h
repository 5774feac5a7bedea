#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// A walker along the path that a stream of 2D points traces, such as a pen stroke: the points come in one at a
/// time with `add_point`, and the caller pulls points along the path until the walker has none left, then gives
/// the next input.
///
/// Where a pulled point lies is told by its fraction, from 0 to 1 along the stretch of path that the last input
/// added. An object is used by one thread at a time.
class KPGEOM_API Interpolate2D : public kp::ReferenceCount {
public:
    /// Appends a point to the path.
    virtual void add_point(const kpLinear::Point2Flt& p) = 0;

    /// Jumps to the end of the path received so far. Returns false, with `out` and `fraction` untouched, when
    /// there is nowhere to go.
    virtual bool interpolate(kpLinear::Point2Flt& out, float* fraction = nullptr) = 0;

    /// Moves `step` further along the path. Returns false, with `out` and `fraction` untouched, when less than a
    /// step of received path is left.
    virtual bool interpolate(float step, kpLinear::Point2Flt& out, float* fraction = nullptr) = 0;

    /// The unit direction of the path at the current position; false when it has none.
    virtual bool dir(kpLinear::Vector2Flt& out) const = 0;

    /// The position of the last point pulled.
    virtual void current(kpLinear::Point2Flt& out) const = 0;
};

} // namespace kpGeom
