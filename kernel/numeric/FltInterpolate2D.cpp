#include <kpGeom/kernel/FltInterpolate2D.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

void FltInterpolate2D::add_point(const kpLinear::Point2Flt& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    ++count_;
    if (count_ == 1) {
        end_ = current_ = p;
        return;
    }
    if (carryOver_) {
        carry_ = remaining_;
        current_ = end_;
    }
    start_ = current_;
    end_ = p;
    length_ = static_cast<float>(distance(kpLinear::Point2(end_), kpLinear::Point2(start_)));
    if (length_ > 0) {
        inverseLength_ = 1 / length_;
        direction_ = (end_ - start_) * inverseLength_;
    } else {
        length_ = inverseLength_ = 0;
        direction_ = {};
    }
    // Backing up by the carry along the new segment unfolds the corner: the next step of full length then ends
    // as far past the corner as the previous segment fell short of a step.
    if (carryOver_)
        current_ -= carry_ * direction_;
    remaining_ = length_ + carry_;
}

void FltInterpolate2D::startWalk()
{
    first_ = false;
    current_ += carry_ * direction_;
    remaining_ -= carry_;
    carry_ = 0;
}

bool FltInterpolate2D::interpolate(kpLinear::Point2Flt& out, float* fraction)
{
    if (count_ < 2)
        return false;
    if (first_) {
        startWalk();
        out = current_;
        if (fraction)
            *fraction = 0;
        return true;
    }
    if (!(remaining_ > 0))
        return false;
    current_ = end_;
    remaining_ = carry_ = 0;
    out = current_;
    if (fraction)
        *fraction = 1;
    return true;
}

bool FltInterpolate2D::interpolate(float step, kpLinear::Point2Flt& out, float* fraction)
{
    // A step of 0 would give the same point for ever, a negative one would walk backwards and NaN nowhere.
    if (!(step > 0) || count_ < 2)
        return false;
    if (first_) {
        startWalk();
    } else {
        const float move = std::max(carry_, step);
        const float left = remaining_ - move;
        // A step lost in the rounding of a very long segment would repeat one point for ever.
        if (!(remaining_ >= step) || !(left < remaining_))
            return false;
        carry_ = 0;
        current_ += move * direction_;
        remaining_ = left;
    }
    out = current_;
    if (fraction)
        *fraction = fractionDone();
    return true;
}

bool FltInterpolate2D::dir(kpLinear::Vector2Flt& out) const
{
    if (count_ < 2 || length_ == 0)
        return false;
    out = direction_;
    return true;
}

} // namespace kpGeom
