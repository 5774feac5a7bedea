#include <kpGeom/kernel/SmoothInterpolate2D.h>

#include <kpGeom/kernel/FltInterpolate2D.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace kpGeom {

namespace {

int checkedPointsPerInput(int n)
{
    if (n < 1)
        throw std::invalid_argument("SmoothInterpolate2D: n must be at least 1");
    return n;
}

} // namespace

SmoothInterpolate2D::SmoothInterpolate2D(int n, float rate, float damping)
    : SmoothInterpolate2D(n, rate, damping, kp::makeReference<FltInterpolate2D>(true))
{
}

SmoothInterpolate2D::SmoothInterpolate2D(int n, float rate, float damping, kp::Reference<Interpolate2D> inner)
    : smoother_(rate, damping, checkedPointsPerInput(n)),
      inner_(std::move(inner)),
      inverseN_(1.0f / static_cast<float>(n))
{
    if (!inner_)
        throw std::invalid_argument("SmoothInterpolate2D: inner must not be null");
}

void SmoothInterpolate2D::add_point(const kpLinear::Point2Flt& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    smoother_.add_point(p);
    fed_ = 0;
    if (first_) {
        current_ = p;
        first_ = false;
    }
}

template <class Pull> bool SmoothInterpolate2D::pullSmoothed(Pull pull, kpLinear::Point2Flt& out, float* fraction)
{
    float innerFraction = 0;
    while (!pull(*inner_, out, &innerFraction)) {
        kpLinear::Point2Flt next;
        if (!smoother_.interpolate(next))
            return false;
        inner_->add_point(next);
        ++fed_;
    }
    // Smoothed point k of an input lies k + 1 substeps of n past the previous input, so the segment that ends at
    // it spans k / n to (k + 1) / n.
    if (fraction)
        *fraction = std::max(0.0f, (static_cast<float>(fed_ - 1) + innerFraction) * inverseN_);
    current_ = out;
    return true;
}

bool SmoothInterpolate2D::interpolate(kpLinear::Point2Flt& out, float* fraction)
{
    return pullSmoothed([](Interpolate2D& inner, kpLinear::Point2Flt& point,
                            float* innerFraction) { return inner.interpolate(point, innerFraction); },
        out, fraction);
}

bool SmoothInterpolate2D::interpolate(float step, kpLinear::Point2Flt& out, float* fraction)
{
    // No inner walker goes anywhere by such a step: the smoothed points wait for a step that does.
    if (!(step > 0))
        return false;
    return pullSmoothed([step](Interpolate2D& inner, kpLinear::Point2Flt& point,
                            float* innerFraction) { return inner.interpolate(step, point, innerFraction); },
        out, fraction);
}

} // namespace kpGeom
