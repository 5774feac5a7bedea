#pragma once

#include <kpGeom/kernel/Interpolate2D.h>
#include <kpGeom/kernel/Smooth2D.h>

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// Smooths a stream of 2D points with a `Smooth2D` and walks the smoothed path with an inner `Interpolate2D`,
/// by default a `FltInterpolate2D` with carry-over: a pen stroke, smoothed and then sampled at an even spacing.
///
/// The smoothed points of an input go to the inner walker only as the caller pulls, so nothing is buffered
/// beyond the last input. The fraction of a pulled point is where it lies between the last two inputs, from 0
/// to 1; a point left over from before the last input has fraction 0. An input with a coordinate that is not
/// finite is ignored. An object is used by one thread at a time.
class KPGEOM_API SmoothInterpolate2D : public Interpolate2D {
public:
    /// Smooths into n points per input (see `Smooth2D` for rate and damping).
    /// @throws std::invalid_argument if n < 1
    explicit SmoothInterpolate2D(int n = 6, float rate = 0.9f, float damping = 0.921f);

    /// As above, walking the smoothed path with `inner`, which should have received no point yet.
    /// @throws std::invalid_argument if n < 1 or `inner` is null
    SmoothInterpolate2D(int n, float rate, float damping, kp::Reference<Interpolate2D> inner);

    /// Takes the next input into the smoother; its smoothed points reach the inner walker as the caller pulls.
    void add_point(const kpLinear::Point2Flt& p) override;

    /// The inner walker's jump to the end of the smoothed path, given the smoothed points one by one while it
    /// fails; false when it still fails with all of them.
    bool interpolate(kpLinear::Point2Flt& out, float* fraction = nullptr) override;

    /// The inner walker's step, given the smoothed points one by one while it fails; false when it still fails
    /// with all of them. A step that is not positive (0, negative or NaN) gives false at once, and hands the inner
    /// walker nothing.
    bool interpolate(float step, kpLinear::Point2Flt& out, float* fraction = nullptr) override;

    /// The inner walker's direction.
    bool dir(kpLinear::Vector2Flt& out) const override { return inner_->dir(out); }

    /// The last point pulled; the first input before any.
    void current(kpLinear::Point2Flt& out) const override { out = current_; }

private:
    template <class Pull> bool pullSmoothed(Pull pull, kpLinear::Point2Flt& out, float* fraction);

    Smooth2D smoother_;
    kp::Reference<Interpolate2D> inner_;
    // The smoothed points of the last input handed to the inner walker so far.
    int fed_ = 0;
    float inverseN_;
    kpLinear::Point2Flt current_ {};
    bool first_ = true;
};

} // namespace kpGeom
