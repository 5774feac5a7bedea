/*
 * Smooths a stream of 2D points by running one damped follower per axis, each carrying position,
 * velocity and acceleration from one input to the next. Each accepted add_point fills the buffers
 * that interpolate then drains, so unread points are lost once another is accepted. The first
 * accepted point only sets the start position and yields nothing.
 */
#include <kpGeom/kernel/Smooth2D.h>

#include <cmath>
#include <stdexcept>

namespace kpGeom {

int Smooth2D::ScalarSmoother::follow(float target, int count, float* out)
{
    if (!started_ || count <= 0) {
        position_ = target;
        started_ = true;
        return 0;
    }
    const float pull = (target - position_) * gain_ + velocity_;
    const float finalVelocity = (1 - damping_) * pull;
    // Adding the same increment to the acceleration at every substep, the velocity after `count` of them has
    // gained count·acceleration plus (1 + 2 + ... + count) increments: solved for the final velocity.
    const float substepSum = static_cast<float>(count) * static_cast<float>(count + 1) / 2;
    // From rest with gain and damping 0.5, target 8 and count 2, finalVelocity is 2, increment
    // 2/3, and the outputs are 2/3 and 8/3.
    const float increment = (finalVelocity - velocity_ - count * acceleration_) / substepSum;
    for (int i = 0; i < count; ++i) {
        acceleration_ += increment;
        velocity_ += acceleration_;
        position_ += velocity_;
        out[i] = position_;
    }
    return count;
}

Smooth2D::Smooth2D(float rate, float damping, int n) : x_(rate, damping), y_(rate, damping)
{
    if (n < 1)
        throw std::invalid_argument("Smooth2D: n must be at least 1");
    xs_.resize(n);
    ys_.resize(n);
}

void Smooth2D::add_point(const kpLinear::Point2Flt& p)
{
    // A NaN let through would persist in position_ and spoil later outputs.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    produced_ = x_.follow(p.x, pointsPerInput(), xs_.data());
    y_.follow(p.y, pointsPerInput(), ys_.data());
    readIndex_ = 0;
}

bool Smooth2D::interpolate(kpLinear::Point2Flt& out)
{
    if (readIndex_ >= produced_)
        return false;
    out = kpLinear::Point2Flt(xs_[readIndex_], ys_[readIndex_]);
    ++readIndex_;
    return true;
}

} // namespace kpGeom
