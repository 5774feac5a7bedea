#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// A function y(x) given by samples, evaluated by one of four classical interpolations: a not-a-knot cubic
/// spline (the default), Neville's scheme or the Newton form of the interpolating polynomial, or straight
/// segments.
///
/// The coefficients that a method needs are built on its first evaluation, in O(n) for the spline and O(n²) for
/// the Newton form, and kept until the samples change; switching methods keeps them too. An evaluation then
/// costs O(log n) for the spline and the segments, O(n) for the Newton form and O(n²) for Neville. Outside the
/// samples the end pieces (the end segments, the polynomial) are extended. An object is used by one thread at a
/// time, evaluations included.
///
/// The kernels are public, for use on plain arrays of n samples whose x values increase strictly (with equal x
/// values they divide by zero). The not-a-knot spline needs 4 samples: for 3 it is the parabola and for 2 the
/// line through them, for 1 the constant, so that every method agrees with the interpolating polynomial of
/// degree n - 1 when n < 4. No sample at all gives NaN. The clamped cubic spline is offered only as a kernel.
class KPGEOM_API InterpolateAlg : public kp::ReferenceCount {
public:
    /// The method of `evaluate`. Values other than `eNeville`, `eNewton` and `eLinear` mean the spline.
    enum EInterpolationHint : int { eCubicSpline = 0, eNeville = 1, eNewton = 2, eLinear = 3 };

    /// Copies the samples (x in the first coordinate, y in the second) and drops every coefficient built.
    /// @throws std::invalid_argument if the x values are not finite and strictly increasing; the samples are
    ///         then unchanged
    void setInput(const kp::vector<kpLinear::Point2Flt>& samples);

    /// Chooses the method of later evaluations; coefficients already built stay.
    void setInterpolationHint(EInterpolationHint hint) { hint_ = hint; }

    /// y(t) by the chosen method, in double.
    double evaluate(double t);

    /// Fills b, c and d (n entries each; b and d use n - 1) with the not-a-knot cubic spline through the n
    /// samples: on piece i, from x_i to x_{i+1}, y_i + b_i·s + c_i·s² + d_i·s³ with s = t - x_i. Its third
    /// derivative is continuous at x_1 and x_{n-2}, so it reproduces any cubic. O(n).
    static void cubic_nak(int n, const double* x, const double* y, double* b, double* c, double* d);

    /// As `cubic_nak`, but with first derivative `slopeStart` at x_0 and `slopeEnd` at x_{n-1}. O(n).
    static void cubic_clamped(
        int n, const double* x, const double* y, double* b, double* c, double* d, double slopeStart, double slopeEnd);

    /// The spline of `cubic_nak` or `cubic_clamped` at t. Below x_1 the first piece is used, at or above x_{n-2}
    /// the last, otherwise the piece that contains t (the one that starts at t when t is a sample). O(log n).
    static double spline_eval(
        int n, const double* x, const double* y, const double* b, const double* c, const double* d, double t);

    /// Fills `coef` (n entries; it may be y itself) with the divided differences of the Newton form
    /// coef_0 + coef_1·(t - x_0) + coef_2·(t - x_0)·(t - x_1) + ... of the interpolating polynomial. O(n²).
    static void divdiff(int n, const double* x, const double* y, double* coef);

    /// The Newton form of `divdiff` at t. O(n).
    static double nf_eval(int n, const double* x, const double* coef, double t);

    /// The interpolating polynomial through the n samples at t, by Neville's scheme. O(n²).
    static double neville(int n, const double* x, const double* y, double t);

    /// The polyline through the samples at t, pieces chosen as in `spline_eval`: the end segments extend beyond
    /// the samples, and a sample's x gives its y. O(log n).
    static double simpleLinear(int n, const double* x, const double* y, double t);

    /// The line through (x0, y0) and (x1, y1) at t.
    static double simpleLinear(double x0, double y0, double x1, double y1, double t)
    {
        return y0 + (t - x0) * (y1 - y0) / (x1 - x0);
    }

private:
    int sampleCount() const { return samples_.size(); }
    void release();

    kp::vector<kpLinear::Point2Flt> samples_;
    EInterpolationHint hint_ = eCubicSpline;
    // Built on demand from the samples; empty until needed.
    kp::vector<double> x_;
    kp::vector<double> y_;
    kp::vector<double> newton_;
    kp::vector<double> b_;
    kp::vector<double> c_;
    kp::vector<double> d_;
};

} // namespace kpGeom
