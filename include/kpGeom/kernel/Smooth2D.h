#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// Smooths a stream of 2D points, such as a pen stroke, into n points per input.
///
/// Each coordinate follows its input like a damped spring: every input after the first moves it in n substeps
/// whose acceleration changes evenly, so that its velocity ends at the share `1 - damping` of the pull towards
/// the input (the distance left, times 1 / `rate`, plus the velocity it had). The first input only places the
/// smoothed point there and produces nothing; each later one produces exactly n points, which `interpolate`
/// hands out until the next input replaces them. A larger rate follows the input more slowly; rate 0 stops
/// pulling. Both coordinates run the same linear scheme, so inputs along a straight line give points on it.
///
/// An input with a coordinate that is not finite is ignored. `add_point` costs O(n), `interpolate` O(1). An
/// object is used by one thread at a time.
class KPGEOM_API Smooth2D : public kp::ReferenceCount {
public:
    /// @throws std::invalid_argument if n < 1
    explicit Smooth2D(float rate = 0.9f, float damping = 0.921f, int n = 6);

    /// Takes the next input and replaces the smoothed points not yet handed out by its n points (none for the
    /// first input).
    void add_point(const kpLinear::Point2Flt& p);

    /// The next smoothed point of the last input; false when all have been handed out.
    bool interpolate(kpLinear::Point2Flt& out);

    /// n, the number of smoothed points of every input after the first.
    int pointsPerInput() const { return xs_.size(); }

private:
    class ScalarSmoother {
    public:
        ScalarSmoother(float rate, float damping) : gain_(rate != 0 ? 1 / rate : 0), damping_(damping) { }
        /// Follows `target` in `count` substeps, writing the positions to `out`; returns the number written,
        /// 0 for the first target, which only places the smoother.
        int follow(float target, int count, float* out);

    private:
        float gain_;
        float damping_;
        float velocity_ = 0;
        float acceleration_ = 0;
        float position_ = 0;
        bool started_ = false;
    };

    ScalarSmoother x_;
    ScalarSmoother y_;
    kp::vector<float> xs_;
    kp::vector<float> ys_;
    int readIndex_ = 0;
    int produced_ = 0;
};

} // namespace kpGeom
