#pragma once

#include <kpLinear/Line.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// Segment i of a polyline, from vertex i to vertex i + 1, as the polyline queries read it: a line with the fraction
/// 0 at the first vertex and 1 at the second, along which the polyline's parameter is interpolated.
class PolylineSegment {
public:
    PolylineSegment(const Polyline& polyline, int i)
        : start_(polyline.getVertex(i)), end_(polyline.getVertex(i + 1)), line_(start_.point, end_.point)
    {
    }

    const PolylineVertex& start() const { return start_; }
    const PolylineVertex& end() const { return end_; }
    const kpLinear::ParamLine& line() const { return line_; }

    /// The polyline's parameter at fraction f.
    double paramAt(double f) const { return start_.param + (end_.param - start_.param) * f; }

    /// The point at fraction f with its parameter; from 1 on the end vertex and up to 0 the start vertex, exactly.
    PolylineVertex clampedAt(double f) const
    {
        if (f <= 0)
            return start_;
        if (f >= 1)
            return end_;
        return {line_.eval(f), paramAt(f)};
    }

private:
    const PolylineVertex& start_;
    const PolylineVertex& end_;
    kpLinear::ParamLine line_;
};

} // namespace kpGeom
