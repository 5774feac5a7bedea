#include <kpGeom/kernel/PolylineOverlap.h>

#include "PolylineSegment.h"

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace kpGeom {

using kpLinear::ParamLine;
using kpLinear::Point;
using kpLinear::Range1d;
using kpLinear::Range3d;

namespace {

constexpr double epsilon = kpLinear::epsilonTol;
// The part of B's domain that a run may skip between two matches.
constexpr double gapFraction = 0.1;
// A run of the outer search shorter than this on B's parameter counts for nothing.
constexpr double tinyRange = 1e-6;
// A pair matches when its ends lie nearer than this multiple of the radius.
constexpr double distanceMargin = 1.1;

// Stretches of a piece of A and of B that run alongside each other: their parameters (b1 below b0 where B runs
// against A), the area between them and the larger distance between their ends.
struct Match {
    double a0, a1;
    double b0, b1;
    double area;
    double distance;
};

// Consecutive matches strung together: the parameters they cover on A and on B and the direction of B along A.
//
// Where direction may change within a run, its direction is the one that covers more of B. At a corner of B sharper
// than a right angle, a piece of A along one leg also matches a sliver of the other leg, running the other way; were
// the first match to decide, such a sliver could turn the whole run.
class OverlapRun {
public:
    OverlapRun(const Polyline& b, bool sameDirection, bool ignoreTiny)
        : b_(&b), sameDirection_(sameDirection), ignoreTiny_(ignoreTiny)
    {
        reset();
    }

    void reset()
    {
        rangeA_.setUnbounded();
        rangeB_.setUnbounded();
        maxDistance_ = -1;
        area_ = 0;
        length_ = -1;
        firstUp_ = true;
        upLength_ = 0;
        downLength_ = 0;
        gapLimit_ = gapFraction * b_->getDomain().size();
    }

    // Adds the match unless it breaks the run: by B's direction turning, when that is asked for, or by a gap on B.
    bool extend(const Match& match)
    {
        const bool up = match.b1 > match.b0;
        const Range1d onB(match.b0, match.b1);
        if (isEmpty()) {
            rangeA_.set(match.a0, match.a1);
            rangeB_ = onB;
            firstUp_ = up;
            area_ = match.area;
            maxDistance_ = match.distance;
        } else {
            if ((sameDirection_ && up != increasing()) || kpLinear::distance(rangeB_, onB) > gapLimit_)
                return false;
            rangeA_.include(match.a0);
            rangeA_.include(match.a1);
            rangeB_.include(onB);
            area_ += match.area;
            maxDistance_ = std::max(maxDistance_, match.distance);
        }
        (up ? upLength_ : downLength_) += onB.size();
        length_ = -1;
        return true;
    }

    // The length along B; measured once.
    double length()
    {
        if (length_ < 0) {
            if (isEmpty() || (ignoreTiny_ && rangeB_.size() < tinyRange))
                length_ = 0;
            else
                length_ = b_->getLength(rangeB_.min(), rangeB_.max());
        }
        return length_;
    }

    bool isEmpty() const { return rangeA_.isEmpty(); }
    const Range1d& rangeA() const { return rangeA_; }
    const Range1d& rangeB() const { return rangeB_; }
    double area() const { return area_; }
    double maxDistance() const { return maxDistance_; }
    // Whether B's parameter rises along the run: the direction covering more of B, the first match's on a tie.
    bool increasing() const { return upLength_ > downLength_ || (upLength_ == downLength_ && firstUp_); }

    // The run as one match, B's parameters in its direction.
    Match asMatch() const
    {
        const bool up = increasing();
        return {rangeA_.min(), rangeA_.max(), up ? rangeB_.min() : rangeB_.max(), up ? rangeB_.max() : rangeB_.min(),
            area_, maxDistance_};
    }

private:
    const Polyline* b_;
    bool sameDirection_;
    bool ignoreTiny_;
    double maxDistance_ = -1;
    double area_ = 0;
    Range1d rangeA_;
    Range1d rangeB_;
    double length_ = -1;
    bool firstUp_ = true;
    double upLength_ = 0;
    double downLength_ = 0;
    double gapLimit_ = 0;
};

// Strings a sequence of matches and gaps into runs and keeps the one longest on B.
class LongestRun {
public:
    LongestRun(const Polyline& b, bool sameDirection, bool ignoreTiny)
        : current_(b, sameDirection, ignoreTiny), best_(current_)
    {
    }

    // A match extends the current run when it can and starts a new one otherwise; a gap closes the run.
    void feed(const std::optional<Match>& match)
    {
        if (match && current_.extend(*match))
            return;
        const double length = current_.length();
        if (length > 0 && length > bestLength_)
            keepCurrent(length);
        current_.reset();
        if (match)
            current_.extend(*match);
    }

    // Closes the last run, which is kept also when it has no length, should no run before it have any.
    void finish()
    {
        const double length = current_.length();
        if (length > bestLength_)
            keepCurrent(length);
    }

    const OverlapRun& best() const { return best_; }
    double bestLength() const { return bestLength_; }

private:
    void keepCurrent(double length)
    {
        best_ = current_;
        bestLength_ = length;
    }

    OverlapRun current_;
    OverlapRun best_;
    double bestLength_ = -1;
};

// A segment shorter than the zero (a repeated vertex) runs alongside nothing and lies between its neighbours on
// the polyline: a run passes over it. A segment that is not finite is no such segment, and breaks the run.
bool hasNoLength(const PolylineSegment& segment)
{
    return kpLinear::distance(segment.start().point, segment.end().point) < epsilon;
}

// The first and the last segment of the polyline with length: where its ends lie, repeated vertices aside.
struct EndSegments {
    int first;
    int last;

    explicit EndSegments(const Polyline& polyline)
    {
        const int m = polyline.getNumVertices();
        first = 0;
        while (first + 1 < m && hasNoLength(PolylineSegment(polyline, first)))
            ++first;
        last = m - 2;
        while (last > first && hasNoLength(PolylineSegment(polyline, last)))
            --last;
    }

    bool holds(int segment) const { return segment == first || segment == last; }
};

// A segment of A as the pair test reads it: its line from 0 to 1, the same line with the distance as parameter,
// and its length.
struct SegmentLines {
    ParamLine line;
    ParamLine unit;
    double length;
};

// A matched pair as fractions: s on A's segment, u on B's.
struct PairFractions {
    double s0, s1;
    double u0, u1;
    double area;
    double distance;
};

// The fractions of A's segment that lie within r of B's line, or nothing.
std::optional<Range1d> fractionsNearLine(
    const SegmentLines& a, const ParamLine& lineB, const kpLinear::Line& axis, double r)
{
    double c1 = 0;
    double c2 = 0;
    switch (kpLinear::intersectCylinder(a.unit, axis, r, c1, c2)) {
    case 0: {
        // Parallel lines, or A missing the cylinder, which leaves B's start farther than r from A's line as well.
        double f0 = 0;
        const Point onA = kpLinear::project(lineB.origin, a.line, f0);
        if (!(kpLinear::distance(lineB.origin, onA) <= r))
            return std::nullopt;
        return Range1d(f0, kpLinear::projectParam(lineB.eval(1), a.line));
    }
    case 2:
        return Range1d(c1 / a.length, c2 / a.length);
    default:
        // A line that only touches the cylinder runs alongside B nowhere.
        return std::nullopt;
    }
}

// Whether a pair end may move along `line` to its end e: the probe point lies within r of that end, and the moving
// point lies nearer the end than both `length` and `gap`.
bool reachesEnd(
    const ParamLine& line, double e, const Point& probe, const Point& moving, double length, double gap, double r)
{
    const Point end = line.eval(e);
    const double move = kpLinear::distance(moving, end);
    return kpLinear::distance(probe, end) <= r && move < length && move < gap;
}

// One end of a matched pair: the fractions and points on A and on B, their distance, and the fractions of the
// segments' ends that it lies towards.
struct PairEnd {
    double& s;
    double& u;
    Point& pointA;
    Point& pointB;
    double distance;
    double endOfA;
    double endOfB;
};

// Near the ends of the polylines, a pair end that reached the end of one segment but falls short of the other's
// is taken on to it, when that end lies within r.
void snapToSegmentEnd(
    const PairEnd& end, const SegmentLines& a, const ParamLine& lineB, double lengthA, double lengthB, double r)
{
    if (!(end.distance < r))
        return;
    const bool aAtEnd = std::abs(end.s - end.endOfA) < epsilon;
    const bool bAtEnd = std::abs(end.u - end.endOfB) < epsilon;
    if (aAtEnd && !bAtEnd) {
        if (reachesEnd(lineB, end.endOfB, end.pointA, end.pointB, lengthB, end.distance, r)) {
            end.u = end.endOfB;
            end.pointB = lineB.eval(end.u);
        }
    } else if (bAtEnd && !aAtEnd) {
        if (reachesEnd(a.line, end.endOfA, end.pointB, end.pointA, lengthA, end.distance, r)) {
            end.s = end.endOfA;
            end.pointA = a.line.eval(end.s);
        }
    }
}

// The stretch of A's segment that runs within r of the segment of B along lineB (0 to 1), clipped to B's segment.
std::optional<PairFractions> matchPair(const SegmentLines& a, const ParamLine& lineB, double r, bool nearPolylineEnd)
{
    const kpLinear::Normal alongB(lineB.direction);
    if (!alongB.isValid())
        return std::nullopt;
    const std::optional<Range1d> near = fractionsNearLine(a, lineB, kpLinear::Line(lineB.origin, alongB), r);
    if (!near)
        return std::nullopt;
    const Range1d rangeA = kpLinear::intersect(*near, Range1d(0, 1), epsilon);
    if (rangeA.size() < epsilon)
        return std::nullopt;

    const double sStart = rangeA.min();
    const double sEnd = rangeA.max();
    const double uStart = kpLinear::projectParam(a.line.eval(sStart), lineB);
    const double uEnd = kpLinear::projectParam(a.line.eval(sEnd), lineB);
    const Range1d rangeU(uStart, uEnd);
    if (!rangeU.intersects(Range1d(0, 1), 0) || rangeU.size() < epsilon)
        return std::nullopt;

    // Clipped to B's segment along the line from (uStart, sStart) to (uEnd, sEnd).
    const auto sAt = [&](double u) { return sStart + (sEnd - sStart) * (u - uStart) / (uEnd - uStart); };
    double s0 = sStart;
    double s1 = sEnd;
    double u0 = std::clamp(uStart, 0.0, 1.0);
    double u1 = std::clamp(uEnd, 0.0, 1.0);
    if (u0 != uStart)
        s0 = sAt(u0);
    if (u1 != uEnd)
        s1 = sAt(u1);
    if (std::abs(s1 - s0) < epsilon)
        return std::nullopt;

    Point pointA0 = a.line.eval(s0);
    Point pointA1 = a.line.eval(s1);
    Point pointB0 = lineB.eval(u0);
    Point pointB1 = lineB.eval(u1);
    const double d0 = kpLinear::distance(pointA0, pointB0);
    const double d1 = kpLinear::distance(pointA1, pointB1);
    if (nearPolylineEnd) {
        const bool up = u1 > u0;
        const double lengthA = kpLinear::distance(pointA0, pointA1);
        const double lengthB = kpLinear::distance(pointB0, pointB1);
        snapToSegmentEnd({s0, u0, pointA0, pointB0, d0, 0, up ? 0.0 : 1.0}, a, lineB, lengthA, lengthB, r);
        snapToSegmentEnd({s1, u1, pointA1, pointB1, d1, 1, up ? 1.0 : 0.0}, a, lineB, lengthA, lengthB, r);
    }
    const double distance = std::max(d0, d1);
    if (!(distance < distanceMargin * r))
        return std::nullopt;
    return PairFractions {s0, s1, u0, u1, kpLinear::distance(pointB0, pointB1) * (d0 + d1) / 2, distance};
}

// The longest run of B's segments that match the segment of A, as one match.
std::optional<Match> matchSegment(const PolylineSegment& segmentA, const Polyline& b, const EndSegments& endsOfB,
    PolylineBBoxCache& boxesOfB, double tol, bool sameDirection, bool endSegment)
{
    const Point& a0 = segmentA.start().point;
    const Point& a1 = segmentA.end().point;
    const Range3d boxA(a0, a1);
    const double length = kpLinear::distance(a0, a1);
    if (!boxA.intersects(b.getBoundingBox(), tol) || !(length >= epsilon))
        return std::nullopt;
    const SegmentLines linesA {segmentA.line(), ParamLine(a0, (a1 - a0) / length), length};

    LongestRun runs(b, sameDirection, false);
    const int m = b.getNumVertices();
    for (int j = 0; j + 1 < m; ++j) {
        // Segments of B that keep away from A leave the run as it is.
        if (!boxesOfB.getSegmentBBox(j).intersects(boxA, tol))
            continue;
        const PolylineSegment segmentB(b, j);
        if (hasNoLength(segmentB))
            continue;
        const bool nearPolylineEnd = endSegment || endsOfB.holds(j);
        const std::optional<PairFractions> pair = matchPair(linesA, segmentB.line(), tol - epsilon, nearPolylineEnd);
        if (pair)
            runs.feed(Match {segmentA.paramAt(pair->s0), segmentA.paramAt(pair->s1), segmentB.paramAt(pair->u0),
                segmentB.paramAt(pair->u1), pair->area, pair->distance});
        else
            runs.feed(std::nullopt);
    }
    runs.finish();
    if (runs.best().isEmpty())
        return std::nullopt;
    return runs.best().asMatch();
}

// The range with each end taken to the end of the domain when their points lie nearer than snapTol.
Range1d snapToDomain(const Polyline& polyline, const Range1d& range, double snapTol)
{
    const Range1d domain = polyline.getDomain();
    double low = range.min();
    double high = range.max();
    if (kpLinear::distance(polyline.eval(low), polyline.eval(domain.min())) < snapTol)
        low = domain.min();
    if (kpLinear::distance(polyline.eval(high), polyline.eval(domain.max())) < snapTol)
        high = domain.max();
    return Range1d(low, high);
}

} // namespace

bool overlap(const Polyline& a, const Polyline& b, PolylineBBoxCache& boxesOfB, double tol, double snapTol,
    bool sameDirection, Range1d& rangeA, Range1d& rangeB, double& area, double& maxDistance, double& length,
    bool& reversed)
{
    if (boxesOfB.getPolyline() != &b)
        throw std::invalid_argument("overlap: boxesOfB is not a cache of b");
    if (!a.getBoundingBox().intersects(b.getBoundingBox(), tol))
        return false;

    LongestRun runs(b, sameDirection, true);
    const EndSegments endsOfA(a);
    const EndSegments endsOfB(b);
    const int n = a.getNumVertices();
    for (int i = 0; i + 1 < n; ++i) {
        const PolylineSegment segmentA(a, i);
        if (hasNoLength(segmentA))
            continue;
        runs.feed(matchSegment(segmentA, b, endsOfB, boxesOfB, tol, sameDirection, endsOfA.holds(i)));
    }
    runs.finish();
    if (!(runs.bestLength() > 0))
        return false;

    const OverlapRun& best = runs.best();
    rangeA = snapToDomain(a, best.rangeA(), snapTol);
    rangeB = snapToDomain(b, best.rangeB(), snapTol);
    area = best.area();
    maxDistance = best.maxDistance();
    length = runs.bestLength();
    reversed = !best.increasing();
    return true;
}

bool overlap(const Polyline& a, const Polyline& b, double tol, double snapTol, bool sameDirection, Range1d& rangeA,
    Range1d& rangeB, double& area, double& maxDistance, double& length, bool& reversed)
{
    PolylineBBoxCache boxesOfB(b);
    return overlap(a, b, boxesOfB, tol, snapTol, sameDirection, rangeA, rangeB, area, maxDistance, length, reversed);
}

} // namespace kpGeom
