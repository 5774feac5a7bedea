/*
 * Checks the walkers that turn a stream of input points into output points. FltInterpolate2D steps
 * along straight segments at a given spacing, Smooth2D turns each input after the first into n
 * substeps of a damped motion, and SmoothInterpolate2D feeds those substeps to an inner walker.
 * The protocol is the same throughout: add a point, then call interpolate until it returns false,
 * because the position and any leftover distance persist between inputs. Expected values come from
 * worked paths, from a closed form, and from running two objects side by side.
 */
#include <kpGeom/kernel/FltInterpolate2D.h>
#include <kpGeom/kernel/Smooth2D.h>
#include <kpGeom/kernel/SmoothInterpolate2D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using kpGeom::FltInterpolate2D;
using kpGeom::Smooth2D;
using kpGeom::SmoothInterpolate2D;
using kpLinear::Point2Flt;
using Vector2Flt = kpLinear::Vector2Flt;

namespace {

// One result of interpolate: the point, and how far along the current input segment it lies, from
// 0 to 1.
struct Pulled {
    Point2Flt point;
    float fraction;
};

// Drains the walker through the base class, so it serves both kinds of walker. A second call
// without a new input gives nothing; after a new input it gives just the points that input adds.
std::vector<Pulled> pullAll(kpGeom::Interpolate2D& walker, float step)
{
    std::vector<Pulled> pulled;
    Point2Flt p;
    // A value outside 0..1, so a walker that fails to write the fraction shows up in the checks.
    float fraction = -1;
    while (walker.interpolate(step, p, &fraction))
        pulled.push_back({p, fraction});
    return pulled;
}

void expectPoints(const std::vector<Pulled>& pulled, const std::vector<Point2Flt>& expected)
{
    // A fatal check, because the loop below indexes pulled by the size of expected.
    ASSERT_EQ(pulled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(pulled[i].point.x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(pulled[i].point.y, expected[i].y, 1e-5) << i;
    }
}

/// The distance along the polyline to its point nearest p.
double arcLength(const std::vector<Point2Flt>& polyline, const Point2Flt& p)
{
    double best = std::numeric_limits<double>::max();
    double bestArc = 0;
    double arc = 0;
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        const kpLinear::Point2 a(polyline[i]);
        const kpLinear::Point2 b(polyline[i + 1]);
        const double length = distance(a, b);
        // Projects p onto the segment and clamps to its ends. A repeated point makes a segment of
        // length 0, where the division would give NaN, so t is 0 there.
        const double t = length > 0 ? std::clamp(dot(kpLinear::Point2(p) - a, b - a) / (length * length), 0.0, 1.0) : 0;
        const double d = distance(kpLinear::Point2(p), combine(1 - t, a, t, b));
        // Strictly less, so of two equally near segments the earlier one counts. At a shared
        // corner both give the same arc length.
        if (d < best) {
            best = d;
            bestArc = arc + t * length;
        }
        arc += length;
    }
    // The result means something only for a point on the path, so a distant one fails the calling
    // test.
    EXPECT_LT(best, 1e-4) << "a point off the path";
    return bestArc;
}

} // namespace

TEST(FltInterpolate2D, WorkedWalkAroundACorner)
{
    for (bool carryOver : {true, false}) {
        SCOPED_TRACE(carryOver ? "carry-over" : "no carry-over");
        FltInterpolate2D walker(carryOver);
        walker.add_point({0, 0});
        walker.add_point({10, 0});
        const std::vector<Pulled> first = pullAll(walker, 3);
        expectPoints(first, {{0, 0}, {3, 0}, {6, 0}, {9, 0}});
        // Each step of 3 covers 0.3 of the segment of length 10.
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_NEAR(first[i].fraction, 0.3 * static_cast<double>(i), 1e-6) << i;

        walker.add_point({10, 10});
        const std::vector<Pulled> second = pullAll(walker, 3);
        if (carryOver) {
            // 1 left before the corner, 2 after it.
            expectPoints(second, {{10, 2}, {10, 5}, {10, 8}});
            // The fraction refers to the new segment: 2 of its 10 units.
            EXPECT_NEAR(second[0].fraction, 0.2, 1e-6);
        } else {
            // Without carry-over the walk does not go round the corner. It heads straight from the
            // last point given, (9, 0), to the new input, and a full step of 3 is measured from
            // there.
            ASSERT_FALSE(second.empty());
            const Point2Flt p = second[0].point;
            EXPECT_NEAR(distance(p, Point2Flt(9, 0)), 3, 1e-5);
            EXPECT_NEAR(cross(p - Point2Flt(9, 0), Point2Flt(10, 10) - Point2Flt(9, 0)), 0, 1e-4)
                << "on the way from (9, 0) to (10, 10)";
        }
    }
}

TEST(FltInterpolate2D, CarryOverKeepsTheSpacingAlongThePath)
{
    // Corners of every kind, a repeated point and segments shorter than a step.
    const std::vector<Point2Flt> polyline = {{0, 0}, {7.5f, 0}, {7.5f, 4}, {7.5f, 4}, {3, 9}, {3.5f, 9.2f}, {4, 9},
        {-6, -2}, {-6, -1}, {-5.5f, -1}, {20, 30}};
    for (float step : {0.7f, 2.5f}) {
        SCOPED_TRACE(step);
        FltInterpolate2D walker;
        std::vector<Pulled> pulled;
        // Each input is drained before the next is added. Adding them all first would start the
        // walk at the last segment, as FirstReadAfterManyPointsLiesOnThePath shows.
        for (const Point2Flt& p : polyline) {
            walker.add_point(p);
            for (const Pulled& q : pullAll(walker, step)) {
                pulled.push_back(q);
                EXPECT_GE(q.fraction, -1e-6);
                EXPECT_LE(q.fraction, 1 + 1e-6);
            }
        }
        ASSERT_GT(pulled.size(), 10u);
        // The first point given is the start of the path itself, not one step along it.
        double previous = arcLength(polyline, pulled[0].point);
        EXPECT_NEAR(previous, 0, 1e-6);
        double total = 0;
        for (std::size_t i = 1; i < polyline.size(); ++i)
            total += distance(kpLinear::Point2(polyline[i - 1]), kpLinear::Point2(polyline[i]));
        for (std::size_t i = 1; i < pulled.size(); ++i) {
            const double arc = arcLength(polyline, pulled[i].point);
            // The spacing is measured along the path, not as a straight distance, so it holds
            // across corners and across segments shorter than a step.
            EXPECT_NEAR(arc - previous, step, 2e-4) << i;
            previous = arc;
        }
        EXPECT_LT(total - previous, step) << "the walk stops less than a step from the end";
    }
}

TEST(FltInterpolate2D, JumpsToTheNewestPoint)
{
    FltInterpolate2D walker;
    Point2Flt p;
    float fraction = -1;
    walker.add_point({1, 1});
    EXPECT_FALSE(walker.interpolate(p, &fraction)) << "one point is no path";
    walker.add_point({4, 5});
    // Without a step, interpolate first gives the start with fraction 0, then the newest point
    // with fraction 1, then nothing until another input arrives.
    ASSERT_TRUE(walker.interpolate(p, &fraction));
    EXPECT_EQ(p, Point2Flt(1, 1));
    EXPECT_EQ(fraction, 0);
    ASSERT_TRUE(walker.interpolate(p, &fraction));
    EXPECT_EQ(p, Point2Flt(4, 5));
    EXPECT_EQ(fraction, 1);
    EXPECT_FALSE(walker.interpolate(p, &fraction));
    walker.add_point({4, 8});
    // The fraction is optional; a null pointer is accepted.
    ASSERT_TRUE(walker.interpolate(p, nullptr));
    EXPECT_EQ(p, Point2Flt(4, 8));
    Point2Flt at;
    walker.current(at);
    EXPECT_EQ(at, Point2Flt(4, 8));
    Vector2Flt direction;
    ASSERT_TRUE(walker.dir(direction));
    // The direction has unit length, although the last segment, (4, 5) to (4, 8), is 3 long.
    EXPECT_EQ(direction, Vector2Flt(0, 1));
}

TEST(FltInterpolate2D, RepeatedPointHasNoDirection)
{
    FltInterpolate2D walker(false);
    Vector2Flt direction;
    walker.add_point({2, 3});
    EXPECT_FALSE(walker.dir(direction));
    walker.add_point({2, 3});
    EXPECT_FALSE(walker.dir(direction));
    // A segment of no length still gives its start on the first read.
    expectPoints(pullAll(walker, 1), {{2, 3}});
    walker.add_point({2, 3});
    // The start has been given by now, and another repeat adds no distance to walk.
    EXPECT_TRUE(pullAll(walker, 1).empty());
    walker.add_point({2, 5});
    EXPECT_TRUE(walker.dir(direction));
    // Steps count from (2, 3), which was given before, and the end of the segment is included when
    // a step lands on it exactly.
    expectPoints(pullAll(walker, 1), {{2, 4}, {2, 5}});
}

TEST(FltInterpolate2D, FirstReadAfterManyPointsLiesOnThePath)
{
    // Points that came before the first read leave a carry; the walk starts at the last segment.
    FltInterpolate2D walker;
    for (const Point2Flt& p : {Point2Flt(0, 0), Point2Flt(10, 0), Point2Flt(10, 10)})
        walker.add_point(p);
    const std::vector<Pulled> pulled = pullAll(walker, 4);
    expectPoints(pulled, {{10, 0}, {10, 4}, {10, 8}});
    EXPECT_NEAR(pulled[0].fraction, 0, 1e-6);
}

TEST(FltInterpolate2D, StreamsThatCouldNeverEnd)
{
    FltInterpolate2D walker;
    walker.add_point({0, 0});
    walker.add_point({1, 0});
    // A step that is not positive gives no point, and leaves the walk where it was.
    Point2Flt p(7, 7);
    float fraction = 7;
    for (float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(walker.interpolate(step, p, &fraction)) << step;
        // When interpolate returns false it leaves both outputs alone, so the marker values 7
        // survive.
        EXPECT_EQ(p, Point2Flt(7, 7));
        EXPECT_EQ(fraction, 7);
    }

    // A point that is not finite is ignored.
    walker.add_point({std::numeric_limits<float>::infinity(), 0});
    walker.add_point({0, std::numeric_limits<float>::quiet_NaN()});
    // The walk still runs from (0, 0) to (1, 0): neither the rejected steps nor the two ignored
    // inputs moved it or changed its segment.
    expectPoints(pullAll(walker, 0.5f), {{0, 0}, {0.5f, 0}, {1, 0}});

    // A step that no longer changes the distance left in float.
    walker.add_point({1, 1e9f});
    EXPECT_LT(pullAll(walker, 1).size(), 2000u);
}

TEST(Smooth2D, FirstInputPlacesLaterOnesGiveNPoints)
{
    // From rest at p0, the second input's pull is (1 - damping)·(p1 - p0)/rate as final velocity, reached by an
    // acceleration growing by the same increment a at each substep: velocity a·j(j + 1)/2 after substep j, and
    // position p0 + a·k(k + 1)(k + 2)/6 after k of them.
    const float rate = 0.8f;
    const float damping = 0.9f;
    for (int n : {1, 4, 6}) {
        SCOPED_TRACE(n);
        Smooth2D smoother(rate, damping, n);
        Point2Flt p;
        smoother.add_point({1, 2});
        EXPECT_FALSE(smoother.interpolate(p));
        smoother.add_point({5, -2});
        // For n = 4 the final velocity is 0.1·4/0.8 = 0.5 and the increment 0.5/10 = 0.05. The
        // first substep then moves x by 0.05, and after the fourth the total is 0.05·4·5·6/6 = 1,
        // so x is 2.
        const double finalVelocityX = (1 - damping) * 4 / rate;
        const double increment = finalVelocityX / (n * (n + 1) / 2.0);
        for (int k = 1; k <= n; ++k) {
            ASSERT_TRUE(smoother.interpolate(p)) << k;
            const double moved = increment * k * (k + 1) * (k + 2) / 6;
            EXPECT_NEAR(p.x, 1 + moved, 1e-5) << k;
            // The input moves by (4, -4), so y mirrors x.
            EXPECT_NEAR(p.y, 2 - moved, 1e-5) << k;
        }
        EXPECT_FALSE(smoother.interpolate(p));
        // By now the smoother is in motion, and the number of points per input is still n,
        // whatever the distance.
        for (int input = 0; input < 3; ++input) {
            smoother.add_point({6, static_cast<float>(input)});
            int produced = 0;
            while (smoother.interpolate(p))
                ++produced;
            EXPECT_EQ(produced, n);
        }
    }
    EXPECT_THROW(Smooth2D(0.9f, 0.9f, 0), std::invalid_argument);
}

TEST(Smooth2D, ConstantInputStaysPut)
{
    Smooth2D smoother;
    Point2Flt p;
    for (int input = 0; input < 4; ++input) {
        smoother.add_point({3, -7});
        while (smoother.interpolate(p))
            EXPECT_EQ(p, Point2Flt(3, -7));
    }
    smoother.add_point({std::numeric_limits<float>::quiet_NaN(), 0});
    EXPECT_FALSE(smoother.interpolate(p)) << "an input that is not finite is ignored";
    // The input after the ignored one behaves as if NaN had never arrived; had it entered the
    // position or velocity, each later point would be NaN as well.
    smoother.add_point({3, -7});
    ASSERT_TRUE(smoother.interpolate(p));
    EXPECT_EQ(p, Point2Flt(3, -7));
}

TEST(SmoothInterpolate2D, StraightStrokeGivesEvenPointsOnIt)
{
    // The line through (1, 2) with direction (3, 4) / 5, fed at uneven speed.
    const Point2Flt origin(1, 2);
    // Of unit length, so s is a distance along the line and the cross product below is the
    // distance from it.
    const Vector2Flt along(0.6f, 0.8f);
    const float step = 0.5f;
    SmoothInterpolate2D walker;
    std::vector<Pulled> pulled;
    float s = 0;
    for (int input = 0; input < 60; ++input) {
        walker.add_point(origin + s * along);
        // The inputs advance by 0.6, 1.1 and 1.6 in turn, so even output spacing cannot come from
        // even input.
        s += 0.6f + 0.5f * static_cast<float>(input % 3);
        for (const Pulled& q : pullAll(walker, step))
            pulled.push_back(q);
    }
    ASSERT_GT(pulled.size(), 20u);
    for (std::size_t i = 0; i < pulled.size(); ++i) {
        const Vector2Flt offset = pulled[i].point - origin;
        EXPECT_NEAR(cross(offset, along), 0, 1e-4) << i;
        EXPECT_GE(pulled[i].fraction, 0) << i;
        EXPECT_LE(pulled[i].fraction, 1) << i;
        if (i > 0) {
            // The smoothed path stays on the line, so the straight distance between neighbours
            // equals the distance walked.
            EXPECT_NEAR(distance(pulled[i].point, pulled[i - 1].point), step, 1e-4) << i;
        }
    }
    Point2Flt at;
    walker.current(at);
    // current gives the last point handed out, which trails the newest input.
    EXPECT_EQ(at, pulled.back().point);
    Vector2Flt direction;
    ASSERT_TRUE(walker.dir(direction));
    EXPECT_NEAR(dot(direction, along), 1, 1e-5);
}

TEST(SmoothInterpolate2D, FeedsTheSmoothedPointsToTheInnerWalker)
{
    // Jumping to the end of the smoothed path visits every smoothed point, in order.
    const std::vector<Point2Flt> inputs = {{0, 0}, {4, 1}, {5, 6}, {-2, 3}};
    const int n = 5;
    Smooth2D reference(0.9f, 0.921f, n);
    // The same settings as reference, but in another order: here the number of substeps comes
    // first, then rate and damping.
    SmoothInterpolate2D walker(n, 0.9f, 0.921f, kp::makeReference<FltInterpolate2D>(true));
    Point2Flt first;
    walker.add_point(inputs[0]);
    walker.current(first);
    // The first input places the walker at once, before any call to interpolate.
    EXPECT_EQ(first, inputs[0]);
    reference.add_point(inputs[0]);
    std::vector<Point2Flt> smoothed;
    // The first input gives no smoothed points, so the three others make 15 in all.
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        reference.add_point(inputs[i]);
        Point2Flt p;
        while (reference.interpolate(p))
            smoothed.push_back(p);
    }
    std::vector<Point2Flt> walked;
    std::vector<float> fractions;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        walker.add_point(inputs[i]);
        Point2Flt p;
        float fraction = -1;
        // The overload without a step jumps to the end of the inner segment, so each call should
        // use up one smoothed point.
        while (walker.interpolate(p, &fraction)) {
            walked.push_back(p);
            fractions.push_back(fraction);
        }
    }
    // The first read of the inner walker gives its start, the first smoothed point, once two have come.
    ASSERT_EQ(walked.size(), smoothed.size());
    for (std::size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i], smoothed[i]) << i;
    // The fraction is measured over the whole input, not over the inner segment: the second of 5
    // substeps ends at 2/5 = 0.4.
    EXPECT_FLOAT_EQ(fractions[1], 2.0f / n) << "smoothed point 1 of 5 ends two fifths past the input";
    EXPECT_FLOAT_EQ(fractions.back(), 1);

    EXPECT_THROW(SmoothInterpolate2D(0), std::invalid_argument);
    // The inner walker is required; a null one is refused at construction.
    EXPECT_THROW(SmoothInterpolate2D(4, 0.9f, 0.9f, nullptr), std::invalid_argument);
}

TEST(SmoothInterpolate2D, AStepThatIsNotPositiveGivesNoPointAndTakesNone)
{
    // Asked with a step of 0, a negative step or NaN, the walker gives nothing and keeps its smoothed points for
    // the next good step: it then walks as one that was never asked.
    const std::vector<Point2Flt> inputs = {{0, 0}, {4, 1}, {5, 6}};
    SmoothInterpolate2D asked;
    // Gets the same inputs as asked but no bad steps, and so supplies the expected walk.
    SmoothInterpolate2D fresh;
    for (const Point2Flt& input : inputs) {
        asked.add_point(input);
        fresh.add_point(input);
    }
    Point2Flt p(7, 7);
    for (float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(asked.interpolate(step, p)) << step;
        // p keeps its old value when no point is given.
        EXPECT_EQ(p, Point2Flt(7, 7));
    }
    const std::vector<Pulled> walked = pullAll(asked, 0.5f);
    const std::vector<Pulled> expected = pullAll(fresh, 0.5f);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(walked.size(), expected.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
        // Exact equality is right here, as both walkers do the same arithmetic on the same inputs.
        // A smoothed point lost to a bad step would shift the walk or shorten it.
        EXPECT_EQ(walked[i].point, expected[i].point) << i;
        EXPECT_EQ(walked[i].fraction, expected[i].fraction) << i;
    }
}
