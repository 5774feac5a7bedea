#pragma once

#include <kpGeom/kernel/Interpolate2D.h>

#include <kp/Export.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// Walks the polyline of the received points at the spacing the caller asks for.
///
/// The first read after construction (once two points have come) returns the start of the walk without moving:
/// the first point, or the start of the last segment when more points came before it. Each later step moves
/// along the last segment, from the previous input to the newest. With carry-over, what was left of the
/// previous segment when a new point came counts towards the next step, so a walk at a fixed step keeps its
/// spacing, measured along the path, around every corner. That needs every segment to be walked to its end,
/// until `interpolate` returns false: the rest of a segment left with more than a step to go is skipped, the
/// next step landing exactly on the corner. Without carry-over each new segment runs from the current position
/// straight to the new point, cutting the corner.
///
/// The fraction of a point is how far along the last segment it lies, from 0 to 1; 0 on a segment of length 0.
/// A point with a coordinate that is not finite is ignored. Each call costs O(1).
class KPGEOM_API FltInterpolate2D : public Interpolate2D {
public:
    /// A walker without points, with or without carry-over.
    explicit FltInterpolate2D(bool carryOver = true) : carryOver_(carryOver) { }

    /// Makes `p` the newest point: the last segment runs to it from the previous point (with carry-over) or
    /// from the current position (without).
    void add_point(const kpLinear::Point2Flt& p) override;

    /// Jumps to the newest point, with fraction 1; false when fewer than two points have come or the walk is
    /// there already. The first read returns the start instead, with fraction 0.
    bool interpolate(kpLinear::Point2Flt& out, float* fraction = nullptr) override;

    /// Moves `step` along the last segment (or onto it from the corner, with carry-over). False, with nothing
    /// changed, when `step` is not positive (0, negative or NaN), when fewer than two points have come or less than
    /// `step` is left of the segment; also when the segment is so long that a step no longer changes the distance
    /// left in float, since the walk would otherwise never end.
    bool interpolate(float step, kpLinear::Point2Flt& out, float* fraction = nullptr) override;

    /// The unit direction of the last segment; false when fewer than two points have come or it has length 0.
    bool dir(kpLinear::Vector2Flt& out) const override;

    /// The current position of the walk: the first point before any read.
    void current(kpLinear::Point2Flt& out) const override { out = current_; }

private:
    /// The first read reports the start of the walk: the start of the last segment, whatever was carried onto it.
    void startWalk();
    float fractionDone() const { return length_ > 0 ? 1 - inverseLength_ * remaining_ : 0; }

    int count_ = 0;
    kpLinear::Point2Flt start_ {};
    kpLinear::Point2Flt end_ {};
    kpLinear::Point2Flt current_ {};
    float length_ = 0;
    float inverseLength_ = 0;
    // Distance from the current position to the segment end; with carry-over the current position may lie
    // behind the segment start, on the line through it.
    float remaining_ = 0;
    kpLinear::Vector2Flt direction_ {};
    // Distance left of the previous segment when this one began.
    float carry_ = 0;
    bool first_ = true;
    bool carryOver_;
};

} // namespace kpGeom
