/*
 * Checks interpolation through sampled points in two ways: with an object that takes float samples
 * and is switched between methods by a hint, and with static kernels that work on plain double
 * arrays. Several tests sample a known polynomial and compare the result with the polynomial
 * itself at the samples, between them and beyond both ends. This works because a method must
 * return a polynomial within its degree unchanged, up to rounding. The other tests cover linear
 * segments, replaced samples, an unknown hint and rejected samples.
 */
#include <kpGeom/kernel/InterpolateAlg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using kpGeom::InterpolateAlg;
using kpLinear::Point2Flt;

namespace {

using Function = std::function<double(double)>;

struct Method {
    const char* name;
    InterpolateAlg::EInterpolationHint hint;
};

// The order matters: cubicMethods takes the first three entries and
// PolynomialMethodsReproduceTheirDegree picks entries 1 and 2 by index, so inserting an entry
// earlier changes what both of them run.
const std::vector<Method> allMethods = {{"not-a-knot spline", InterpolateAlg::eCubicSpline},
    {"Neville", InterpolateAlg::eNeville}, {"Newton", InterpolateAlg::eNewton}, {"linear", InterpolateAlg::eLinear}};
const std::vector<Method> cubicMethods(allMethods.begin(), allMethods.begin() + 3);

// Small dyadic abscissae and integer coefficients: every sample is exact in float.
double cubic(double t)
{
    return ((0.5 * t - 2) * t + 1) * t - 3;
}
// The derivative of cubic, so the two must change together: the clamped spline takes its end
// slopes from here. At t = -1 it gives 1.5 + 4 + 1 = 6.5.
double cubicSlope(double t)
{
    return (1.5 * t - 4) * t + 1;
}

// Both coordinates are narrowed to float, so a test with a tolerance near 1e-10 needs samples that
// float holds exactly; a rounding error of about 6e-8 of the value would already exceed it.
kp::vector<Point2Flt> sampled(const std::vector<double>& xs, const Function& f)
{
    kp::vector<Point2Flt> samples;
    for (double x : xs)
        samples.push_back(Point2Flt(static_cast<float>(x), static_cast<float>(f(x))));
    return samples;
}

// The points where a method is checked: the samples, between them and beyond both ends.
std::vector<double> probes(const std::vector<double>& xs)
{
    // Reading front and back requires at least one sample. For {0, 1, 2, 3} the result is -0.75,
    // 4.25, 0, 0.3, 1, 1.3, 2, 2.3, 3.
    std::vector<double> ts = {xs.front() - 0.75, xs.back() + 1.25};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ts.push_back(xs[i]);
        if (i + 1 < xs.size())
            ts.push_back(xs[i] + 0.3 * (xs[i + 1] - xs[i]));
    }
    return ts;
}

} // namespace

TEST(InterpolateAlg, CubicMethodsReproduceACubic)
{
    // With seven samples Neville and Newton may use a polynomial of degree up to six, so its terms
    // above the cubic have to cancel out.
    for (const std::vector<double>& xs :
        {std::vector<double> {0, 1, 2, 3}, {-1, 0.5, 2, 3.25}, {-2, -1.5, 0, 0.25, 1, 2.5, 4}}) {
        SCOPED_TRACE(std::to_string(xs.size()) + " samples");
        InterpolateAlg interpolation;
        // The samples are set once and only the hint changes afterwards, so switching methods must
        // work without another setInput.
        interpolation.setInput(sampled(xs, cubic));
        for (const Method& method : cubicMethods) {
            SCOPED_TRACE(method.name);
            interpolation.setInterpolationHint(method.hint);
            for (double t : probes(xs))
                EXPECT_NEAR(interpolation.evaluate(t), cubic(t), 1e-10) << t;
        }
    }
}

TEST(InterpolateAlg, PolynomialMethodsReproduceTheirDegree)
{
    // Six samples determine a quintic.
    const Function quintic = [](double t) { return t * t * t * t * t - 3 * t * t + 2; };
    const std::vector<double> xs = {-1.5, -1, 0, 0.5, 1.25, 2};
    InterpolateAlg interpolation;
    interpolation.setInput(sampled(xs, quintic));
    // The spline is left out because its cubic pieces cannot follow a quintic.
    for (const Method& method : {allMethods[1], allMethods[2]}) {
        SCOPED_TRACE(method.name);
        interpolation.setInterpolationHint(method.hint);
        for (double t : probes(xs))
            EXPECT_NEAR(interpolation.evaluate(t), quintic(t), 1e-9) << t;
    }
}

TEST(InterpolateAlg, SplineMatchesSamplesOfAnyFunction)
{
    const std::vector<double> xs = {0, 0.25, 1, 1.5, 2.75, 3, 4.5, 5};
    // The sine is rounded to float here, so the loop compares with the stored s.y and not with the
    // sine. No hint is set: the test relies on the spline being the default method.
    const kp::vector<Point2Flt> samples = sampled(xs, [](double t) { return std::sin(3 * t); });
    InterpolateAlg interpolation;
    interpolation.setInput(samples);
    for (const Point2Flt& s : samples)
        EXPECT_NEAR(interpolation.evaluate(s.x), s.y, 1e-12) << s.x;
}

TEST(InterpolateAlg, LinearFollowsTheSegmentsAndExtendsTheEnds)
{
    const std::vector<double> xs = {0, 1, 3, 4};
    const std::vector<double> ys = {2, -1, 3, 1};
    kp::vector<Point2Flt> samples;
    for (std::size_t i = 0; i < xs.size(); ++i)
        samples.push_back(Point2Flt(static_cast<float>(xs[i]), static_cast<float>(ys[i])));
    InterpolateAlg interpolation;
    interpolation.setInput(samples);
    interpolation.setInterpolationHint(InterpolateAlg::eLinear);
    struct Case {
        double t;
        double y;
    };
    // The segments have slopes -3, 2 and -2. At 0.5 the value is 2 - 3 * 0.5 = 0.5. Outside, the
    // end segments run on: -1 gives 2 + 3 = 5 and 6 gives 1 - 2 * 2 = -3.
    for (const Case& c :
        {Case {1, -1}, Case {3, 3}, Case {0.5, 0.5}, Case {2, 1}, Case {3.5, 2}, Case {-1, 5}, Case {6, -3}}) {
        EXPECT_DOUBLE_EQ(interpolation.evaluate(c.t), c.y) << c.t;
    }
    // The arguments go point by point: the line through (1, 2) and (3, 6) has slope 2, so 2.5
    // gives 2 + 1.5 * 2 = 5. Passing both abscissae first would mean another line, with 7.5 at
    // that place.
    EXPECT_DOUBLE_EQ(InterpolateAlg::simpleLinear(1, 2, 3, 6, 2.5), 5);
}

TEST(InterpolateAlg, ClampedSplineWithTrueSlopesReproducesACubic)
{
    // Two samples make a single piece, fixed by two values and two slopes: -6.5 with slope 6.5 at
    // -1, and -5 with slope -1 at 2.
    for (const std::vector<double>& xs : {std::vector<double> {-1, 2}, {-1, 0, 0.5, 2, 3}}) {
        const int n = static_cast<int>(xs.size());
        SCOPED_TRACE(n);
        std::vector<double> ys;
        for (double x : xs)
            ys.push_back(cubic(x));
        std::vector<double> b(n), c(n), d(n);
        InterpolateAlg::cubic_clamped(
            n, xs.data(), ys.data(), b.data(), c.data(), d.data(), cubicSlope(xs.front()), cubicSlope(xs.back()));
        for (double t : probes(xs))
            EXPECT_NEAR(
                InterpolateAlg::spline_eval(n, xs.data(), ys.data(), b.data(), c.data(), d.data(), t), cubic(t), 1e-10)
                << t;
    }
}

TEST(InterpolateAlg, FewSamplesGiveThePolynomialThroughThem)
{
    // Below four samples every method is the interpolating polynomial: constant, line, parabola.
    const Function parabola = [](double t) { return 2 * t * t - t + 1; };
    const Function line = [](double t) { return 3 - 0.5 * t; };
    struct Case {
        const char* name;
        std::vector<double> xs;
        Function f;
    };
    for (const Case& c :
        {Case {"parabola", {-1, 0.5, 2}, parabola}, Case {"line", {1, 3}, line}, Case {"constant", {2}, line}}) {
        SCOPED_TRACE(c.name);
        InterpolateAlg interpolation;
        interpolation.setInput(sampled(c.xs, c.f));
        for (const Method& method : allMethods) {
            // Through three samples the linear method gives two segments, not the parabola: at
            // -0.55 it yields 3.1 where the parabola is 2.155.
            if (method.hint == InterpolateAlg::eLinear && c.xs.size() == 3)
                continue;
            SCOPED_TRACE(method.name);
            interpolation.setInterpolationHint(method.hint);
            for (double t : probes(c.xs)) {
                // A single sample carries no slope, so its value, 3 - 0.5 * 2 = 2, is expected at
                // every probe.
                const double expected = c.xs.size() == 1 ? c.f(c.xs[0]) : c.f(t);
                EXPECT_NEAR(interpolation.evaluate(t), expected, 1e-12) << t;
            }
        }
    }

    InterpolateAlg empty;
    for (const Method& method : allMethods) {
        empty.setInterpolationHint(method.hint);
        EXPECT_TRUE(std::isnan(empty.evaluate(0.5))) << method.name;
    }
}

TEST(InterpolateAlg, NewSamplesReplaceEveryMethodsCoefficients)
{
    const std::vector<double> xs = {0, 1, 2, 3, 4};
    const Function other = [](double t) { return 1 - t * t * t; };
    InterpolateAlg interpolation;
    interpolation.setInput(sampled(xs, cubic));
    for (const Method& method : allMethods) {
        interpolation.setInterpolationHint(method.hint);
        // The result is dropped on purpose. Evaluating every method once makes it work with the
        // first samples, so anything it kept from them would show up below, for example as
        // cubic(1.5) = -4.3125.
        interpolation.evaluate(1.5);
    }
    interpolation.setInput(sampled(xs, other));
    for (const Method& method : allMethods) {
        SCOPED_TRACE(method.name);
        interpolation.setInterpolationHint(method.hint);
        // The linear method gives the middle of the chord, (0 - 7) / 2 = -3.5, while the others
        // give 1 - 3.375 = -2.375.
        const double expected = method.hint == InterpolateAlg::eLinear ? (other(1) + other(2)) / 2 : other(1.5);
        EXPECT_NEAR(interpolation.evaluate(1.5), expected, 1e-12);
    }
}

TEST(InterpolateAlg, UnknownHintMeansTheSpline)
{
    const std::vector<double> xs = {0, 1, 2, 3, 5};
    InterpolateAlg interpolation;
    // The exponential is not a polynomial, so the spline and Newton differ between the samples.
    // With samples of a cubic they would agree, and the last check could not show that the hint
    // has an effect.
    interpolation.setInput(sampled(xs, [](double t) { return std::exp(t / 2); }));
    const double spline = interpolation.evaluate(3.7);
    interpolation.setInterpolationHint(static_cast<InterpolateAlg::EInterpolationHint>(7));
    EXPECT_EQ(interpolation.evaluate(3.7), spline);
    interpolation.setInterpolationHint(InterpolateAlg::eNewton);
    EXPECT_NE(interpolation.evaluate(3.7), spline);
}

TEST(InterpolateAlg, RejectsSamplesThatDoNotIncrease)
{
    const float nan = std::nanf("");
    // The lists hold a repeated abscissa, a decreasing one and a NaN. Comparisons with NaN are
    // false, so a check that only looks for a decrease would let the third list through.
    for (const kp::vector<Point2Flt>& samples : {kp::vector<Point2Flt> {{0, 1}, {1, 2}, {1, 3}},
             kp::vector<Point2Flt> {{2, 0}, {1, 0}}, kp::vector<Point2Flt> {{0, 0}, {nan, 1}, {2, 2}}}) {
        InterpolateAlg interpolation;
        // Valid samples go in first, so that the evaluation after the throw can show that the
        // failed call left them in place.
        interpolation.setInput(sampled({0, 1, 2, 3}, cubic));
        EXPECT_THROW(interpolation.setInput(samples), std::invalid_argument);
        EXPECT_NEAR(interpolation.evaluate(2.5), cubic(2.5), 1e-10) << "the old samples stay";
    }
}

TEST(InterpolateAlg, KernelsOnPlainArraysReproduceACubic)
{
    // cubic(t) = 0.5 t³ - 2 t² + t - 3: its third divided difference and every spline piece's cubic term are 0.5.
    const std::vector<double> xs = {-1, 0, 0.5, 2, 3, 4.5};
    const int n = static_cast<int>(xs.size());
    std::vector<double> ys;
    for (double x : xs)
        ys.push_back(cubic(x));

    std::vector<double> b(n), c(n), d(n);
    InterpolateAlg::cubic_nak(n, xs.data(), ys.data(), b.data(), c.data(), d.data());
    // Piece i runs from xs[i] to xs[i + 1], so n samples give n - 1 pieces and the last entries of
    // b and d are not checked.
    for (int i = 0; i + 1 < n; ++i) {
        EXPECT_NEAR(d[i], 0.5, 1e-10) << "piece " << i;
        EXPECT_NEAR(b[i], cubicSlope(xs[i]), 1e-10) << "piece " << i;
    }

    // The divided differences may overwrite the samples.
    std::vector<double> coef = ys;
    InterpolateAlg::divdiff(n, xs.data(), coef.data(), coef.data());
    // The first coefficient is the first sample itself, hence the exact comparison. The
    // differences above the third vanish because the samples come from a cubic.
    EXPECT_EQ(coef[0], ys[0]);
    EXPECT_NEAR(coef[3], 0.5, 1e-12);
    EXPECT_NEAR(coef[4], 0.0, 1e-12);
    EXPECT_NEAR(coef[5], 0.0, 1e-12);

    for (double t : probes(xs)) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(InterpolateAlg::nf_eval(n, xs.data(), coef.data(), t), cubic(t), 1e-10);
        EXPECT_NEAR(InterpolateAlg::neville(n, xs.data(), ys.data(), t), cubic(t), 1e-10);
        EXPECT_NEAR(
            InterpolateAlg::spline_eval(n, xs.data(), ys.data(), b.data(), c.data(), d.data(), t), cubic(t), 1e-10);
    }
}
