#include <kpGeom/kernel/InterpolateAlg.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kpGeom {

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

/// Solves the tridiagonal system of m rows whose row i reads lower_{i-1}·z_{i-1} + diagonal_i·z_i +
/// upper_i·z_{i+1} = rhs_i, by elimination without pivoting (the spline systems are diagonally dominant).
/// `rhs` becomes z; `diagonal` and `upper` are overwritten.
void tridiagonal(int m, const double* lower, double* diagonal, double* upper, double* rhs)
{
    for (int i = 0; i + 1 < m; ++i) {
        upper[i] /= diagonal[i];
        diagonal[i + 1] -= lower[i] * upper[i];
    }
    rhs[0] /= diagonal[0];
    for (int i = 1; i < m; ++i)
        rhs[i] = (rhs[i] - lower[i - 1] * rhs[i - 1]) / diagonal[i];
    for (int i = m - 2; i >= 0; --i)
        rhs[i] -= upper[i] * rhs[i + 1];
}

kp::vector<double> intervalWidths(int n, const double* x)
{
    kp::vector<double> h(n - 1);
    for (int i = 0; i + 1 < n; ++i)
        h[i] = x[i + 1] - x[i];
    return h;
}

/// The equations of a cubic spline with continuous second derivative at the inner samples: row k, for c_{k+1},
/// is h_k·c_k + 2·(h_k + h_{k+1})·c_{k+1} + h_{k+1}·c_{k+2} = 3·(slope_{k+1} - slope_k). Only the diagonal and
/// the right side are written; the caller couples the rows.
void innerSplineRows(int n, const double* y, const kp::vector<double>& h, double* diagonal, double* rhs)
{
    for (int k = 0; k + 2 < n; ++k) {
        diagonal[k] = 2 * (h[k] + h[k + 1]);
        rhs[k] = 3 / h[k + 1] * (y[k + 2] - y[k + 1]) - 3 / h[k] * (y[k + 1] - y[k]);
    }
}

/// Given the second-order coefficients c, the first- and third-order ones of each piece that make it meet the
/// samples at both ends.
void completePieces(int n, const double* y, const kp::vector<double>& h, double* b, const double* c, double* d)
{
    for (int i = 0; i + 1 < n; ++i) {
        d[i] = (c[i + 1] - c[i]) / (3 * h[i]);
        b[i] = (y[i + 1] - y[i]) / h[i] - h[i] * (2 * c[i] + c[i + 1]) / 3;
    }
}

/// The index of the piece for t: interval j - 1, where j is the first of 1 .. n - 2 with x_j > t, or n - 1.
/// Requires n >= 2.
int pieceOf(int n, const double* x, double t)
{
    return static_cast<int>(std::upper_bound(x + 1, x + n - 1, t) - x) - 1;
}

} // namespace

void InterpolateAlg::setInput(const kp::vector<kpLinear::Point2Flt>& samples)
{
    for (int i = 0; i < samples.size(); ++i) {
        const bool increasing = i == 0 || samples[i - 1].x < samples[i].x;
        if (!std::isfinite(samples[i].x) || !increasing)
            throw std::invalid_argument("InterpolateAlg::setInput: the x values of samples must increase strictly");
    }
    samples_ = samples;
    release();
}

void InterpolateAlg::release()
{
    for (kp::vector<double>* array : {&x_, &y_, &newton_, &b_, &c_, &d_})
        *array = kp::vector<double>();
}

double InterpolateAlg::evaluate(double t)
{
    const int n = sampleCount();
    if (x_.size() != n) {
        x_.resize(n);
        y_.resize(n);
        for (int i = 0; i < n; ++i) {
            x_[i] = samples_[i].x;
            y_[i] = samples_[i].y;
        }
    }
    switch (hint_) {
    case eNeville:
        return neville(n, x_.data(), y_.data(), t);
    case eNewton:
        if (newton_.size() != n) {
            newton_.resize(n);
            divdiff(n, x_.data(), y_.data(), newton_.data());
        }
        return nf_eval(n, x_.data(), newton_.data(), t);
    case eLinear:
        return simpleLinear(n, x_.data(), y_.data(), t);
    default:
        if (c_.size() != n) {
            b_.resize(n);
            c_.resize(n);
            d_.resize(n);
            cubic_nak(n, x_.data(), y_.data(), b_.data(), c_.data(), d_.data());
        }
        return spline_eval(n, x_.data(), y_.data(), b_.data(), c_.data(), d_.data(), t);
    }
}

void InterpolateAlg::cubic_nak(int n, const double* x, const double* y, double* b, double* c, double* d)
{
    if (n <= 0)
        return;
    if (n == 1) {
        c[0] = 0;
        return;
    }
    const kp::vector<double> h = intervalWidths(n, x);
    if (n == 2) {
        c[0] = c[1] = 0;
    } else if (n == 3) {
        // With three samples not-a-knot only asks that the two pieces be one cubic, which leaves a family; its
        // member of least degree is the parabola, whose c is the second divided difference throughout.
        const double curvature = ((y[2] - y[1]) / h[1] - (y[1] - y[0]) / h[0]) / (x[2] - x[0]);
        c[0] = c[1] = c[2] = curvature;
    } else {
        // Unknowns c_1 .. c_{n-2}; c_0 and c_{n-1} follow from equal third derivatives on the two end pieces,
        // and substituting them folds into the first and last rows.
        const int m = n - 2;
        kp::vector<double> lower(m - 1);
        kp::vector<double> diagonal(m);
        kp::vector<double> upper(m - 1);
        double* inner = c + 1;
        innerSplineRows(n, y, h, diagonal.data(), inner);
        for (int k = 0; k + 1 < m; ++k)
            lower[k] = upper[k] = h[k + 1];
        const double startRatio = h[0] / h[1];
        const double endRatio = h[n - 2] / h[n - 3];
        diagonal[0] += h[0] + h[0] * startRatio;
        diagonal[m - 1] += h[n - 2] + h[n - 2] * endRatio;
        upper[0] -= h[0] * startRatio;
        lower[m - 2] -= h[n - 2] * endRatio;
        tridiagonal(m, lower.data(), diagonal.data(), upper.data(), inner);
        c[0] = (1 + startRatio) * c[1] - startRatio * c[2];
        c[n - 1] = (1 + endRatio) * c[n - 2] - endRatio * c[n - 3];
    }
    completePieces(n, y, h, b, c, d);
}

void InterpolateAlg::cubic_clamped(
    int n, const double* x, const double* y, double* b, double* c, double* d, double slopeStart, double slopeEnd)
{
    if (n <= 0)
        return;
    if (n == 1) {
        c[0] = 0;
        return;
    }
    const kp::vector<double> h = intervalWidths(n, x);
    kp::vector<double> lower(n - 1);
    kp::vector<double> diagonal(n);
    kp::vector<double> upper(n - 1);
    for (int i = 0; i + 1 < n; ++i)
        lower[i] = upper[i] = h[i];
    innerSplineRows(n, y, h, diagonal.data() + 1, c + 1);
    diagonal[0] = 2 * h[0];
    diagonal[n - 1] = 2 * h[n - 2];
    c[0] = 3 / h[0] * (y[1] - y[0]) - 3 * slopeStart;
    c[n - 1] = 3 * slopeEnd - 3 / h[n - 2] * (y[n - 1] - y[n - 2]);
    tridiagonal(n, lower.data(), diagonal.data(), upper.data(), c);
    completePieces(n, y, h, b, c, d);
}

double InterpolateAlg::spline_eval(
    int n, const double* x, const double* y, const double* b, const double* c, const double* d, double t)
{
    if (n <= 0)
        return noValue;
    if (n == 1)
        return y[0];
    const int i = pieceOf(n, x, t);
    const double s = t - x[i];
    return ((s * d[i] + c[i]) * s + b[i]) * s + y[i];
}

void InterpolateAlg::divdiff(int n, const double* x, const double* y, double* coef)
{
    for (int i = 0; i < n; ++i)
        coef[i] = y[i];
    for (int j = 1; j < n; ++j)
        for (int i = n - 1; i >= j; --i)
            coef[i] = (coef[i] - coef[i - 1]) / (x[i] - x[i - j]);
}

double InterpolateAlg::nf_eval(int n, const double* x, const double* coef, double t)
{
    if (n <= 0)
        return noValue;
    double r = coef[n - 1];
    for (int i = n - 2; i >= 0; --i)
        r = r * (t - x[i]) + coef[i];
    return r;
}

double InterpolateAlg::neville(int n, const double* x, const double* y, double t)
{
    if (n <= 0)
        return noValue;
    kp::vector<double> q(y, y + n);
    for (int j = 1; j < n; ++j)
        for (int i = n - 1; i >= j; --i)
            q[i] = ((t - x[i - j]) * q[i] - (t - x[i]) * q[i - 1]) / (x[i] - x[i - j]);
    return q[n - 1];
}

double InterpolateAlg::simpleLinear(int n, const double* x, const double* y, double t)
{
    if (n <= 0)
        return noValue;
    if (n == 1)
        return y[0];
    const int i = pieceOf(n, x, t);
    return simpleLinear(x[i], y[i], x[i + 1], y[i + 1], t);
}

} // namespace kpGeom
