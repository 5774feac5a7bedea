#include <kpGeom/surface/ConjugateGradient.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

// The recursively updated residual drifts from b − A·x by rounding; it is replaced by the true one this often.
constexpr int trueResidualPeriod = 50;

// The stored value of `column` in a row of a triangular factor, 0.0 when absent.
double valueIn(const kp::vector<SparseElement>& row, int column)
{
    for (const SparseElement& e : row) {
        if (e.column == column)
            return e.value;
    }
    return 0.0;
}

// One row of a triangular solve: (value − Σ of the row's other entries times z) over the row's diagonal entry.
double substitute(const kp::vector<SparseElement>& row, int i, double value, const NVector& z)
{
    double divisor = 0.0;
    for (const SparseElement& e : row) {
        if (e.column == i)
            divisor = e.value;
        else
            value -= e.value * z[e.column];
    }
    return value / divisor;
}

} // namespace

Preconditioner::~Preconditioner() = default;

DiagonalPreconditioner::DiagonalPreconditioner(const SparseMatrix& A) : inverseDiagonal_(A.size())
{
    for (int i = 0; i < A.size(); ++i)
        inverseDiagonal_[i] = 1.0 / A.getElement(i, i);
}

void DiagonalPreconditioner::applyInverse(const NVector& r, NVector& z) const
{
    assert(z.size() >= r.size() && inverseDiagonal_.size() >= r.size());
    for (int i = 0; i < r.size(); ++i)
        z[i] = inverseDiagonal_[i] * r[i];
}

IncompleteCholeskyPreconditioner::IncompleteCholeskyPreconditioner(const SparseMatrix& A)
    : lower_(std::max(A.size(), 0)), upper_(std::max(A.size(), 0))
{
    const int n = A.size();
    for (int i = 0; i < n; ++i) {
        for (const SparseElement& e : A.row(i)) {
            if (e.column >= i)
                upper_[i].push_back(e);
        }
    }
    for (int i = 0; i < n; ++i) {
        // Row i of U loses U(k, i)·U(k, j) for every finished row k above it. Only the rows that store column i
        // contribute, and those are exactly the entries of row i of the lower factor so far, in increasing k: no
        // fill-in, and no visit of the rows that do not touch column i.
        kp::vector<SparseElement>& row = upper_[i];
        for (const SparseElement& above : lower_[i]) {
            const kp::vector<SparseElement>& rowAbove = upper_[above.column];
            for (SparseElement& e : row) {
                // An entry that holds exactly zero keeps it, as the full elimination would leave it.
                if (e.value != 0.0)
                    e.value -= above.value * valueIn(rowAbove, e.column);
            }
        }
        SparseElement* pivot = nullptr;
        for (SparseElement& e : row) {
            if (e.column == i) {
                pivot = &e;
                break;
            }
        }
        // Not tested: a negative pivot gives NaN, a zero or missing one infinite quotients.
        double d = 0.0;
        if (pivot) {
            pivot->value = std::sqrt(pivot->value);
            d = pivot->value;
        }
        for (SparseElement& e : row) {
            if (&e != pivot)
                e.value /= d;
        }
        for (const SparseElement& e : row) {
            // Columns are not checked against the size: one outside it has no row of the lower factor.
            if (0 <= e.column && e.column < n)
                lower_[e.column].emplace_back(i, e.value);
        }
    }
}

void IncompleteCholeskyPreconditioner::applyInverse(const NVector& r, NVector& z) const
{
    const int n = r.size();
    assert(z.size() >= n && lower_.size() >= n);
    for (int i = 0; i < n; ++i)
        z[i] = substitute(lower_[i], i, r[i], z);
    for (int i = n - 1; i >= 0; --i)
        z[i] = substitute(upper_[i], i, z[i], z);
}

ConjugateGradient::ConjugateGradient(int n) : A_(n), b_(n), x_(n), p_(n), r_(n), q_(n), z_(n) { }

ConjugateGradient::~ConjugateGradient() = default;

void ConjugateGradient::initDiagonalPreconditioner()
{
    preconditioner_.reset();
    preconditioner_ = std::make_unique<DiagonalPreconditioner>(A_);
}

void ConjugateGradient::initIncompleteCholeskyPreconditioner()
{
    preconditioner_.reset();
    preconditioner_ = std::make_unique<IncompleteCholeskyPreconditioner>(A_);
}

void ConjugateGradient::initialize(const NVector& b, const NVector& x0)
{
    const int n = std::max(A_.size(), 0);
    if (b.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: b does not have the size of the system");
    if (x0.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: x0 does not have the size of the system");
    b_ = b;
    x_ = x0;
    A_.getVectorMinusMatrixTimesVector(b_, x_, r_);
    if (preconditioner_)
        preconditioner_->applyInverse(r_, p_);
    else
        p_ = r_;
    rho_ = r_.dot(p_);
    rhoStart_ = std::abs(rho_);
    rr_ = r_.dot(r_);
    bb_ = b_.dot(b_);
    // A zero right-hand side has no length to be relative to: the tolerance then bounds |r| itself. Any other
    // right-hand side, however short, keeps the tolerance relative, or a small model would converge early.
    if (!(bb_ > 0.0))
        bb_ = 1.0;
    iteration_ = 0;
}

ConjugateGradient::Status ConjugateGradient::iterate(double tolerance, double epsilon)
{
    ++iteration_;
    if (iteration_ > x_.size())
        return IterationLimit;
    if (tolerance * tolerance * bb_ >= rr_)
        return Converged;

    A_.getMatrixTimesVector(p_, q_);
    const double pq = p_.dot(q_);
    if (pq < 0.0 && iteration_ > 1)
        return NegativeCurvature;
    // Both breakdown thresholds scale with the system: |p·A·p| against |r·z| bounds the step length alpha, and
    // r·z is measured against its start. An absolute threshold would stop a small model early.
    if (std::abs(pq) <= epsilon * std::abs(rho_))
        return DirectionBreakdown;

    const double alpha = rho_ / pq;
    x_.setToVectorPlusScalarTimesVector(x_, alpha, p_);
    // Only the first direction can get here with negative curvature; x has moved along it.
    if (pq < 0.0)
        return NegativeCurvature;

    if (iteration_ % trueResidualPeriod == 0)
        A_.getVectorMinusMatrixTimesVector(b_, x_, r_);
    else
        r_.setToVectorPlusScalarTimesVector(r_, -alpha, q_);
    rr_ = r_.dot(r_);
    if (std::abs(rho_) <= epsilon * rhoStart_)
        return ResidualBreakdown;

    double rhoNew = rr_;
    const NVector* z = &r_;
    if (preconditioner_) {
        preconditioner_->applyInverse(r_, z_);
        rhoNew = r_.dot(z_);
        z = &z_;
    }
    const double beta = rhoNew / rho_;
    rho_ = rhoNew;
    p_.setToVectorPlusScalarTimesVector(*z, beta, p_);
    return Continue;
}

double ConjugateGradient::getConvergenceValue() const
{
    return std::sqrt(rr_) / std::sqrt(bb_);
}

double ConjugateGradient::getResidualInfinityNorm() const
{
    NVector residual(b_.size());
    A_.getVectorMinusMatrixTimesVector(b_, x_, residual);
    return residual.infinityNorm();
}

} // namespace kpGeom
