#include <kpGeom/surface/ConjugateGradient.h>

#include <kpLinear/Tolerances.h>
#include <kpUtil/ThreadPool.h>
#include <kpUtil/ThreadTeam.h>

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
    diagonal_ = nullptr;
    auto diagonal = std::make_unique<DiagonalPreconditioner>(A_);
    diagonal_ = diagonal.get();
    preconditioner_ = std::move(diagonal);
}

void ConjugateGradient::initIncompleteCholeskyPreconditioner()
{
    preconditioner_.reset();
    diagonal_ = nullptr;
    preconditioner_ = std::make_unique<IncompleteCholeskyPreconditioner>(A_);
}

// Row i of the packed matrix times x, summed in the row's stored order.
double ConjugateGradient::rowTimes(int i, const NVector& x) const
{
    double sum = 0.0;
    for (int k = rowStart_[i]; k < rowStart_[i + 1]; ++k) {
        assert(0 <= columns_[k] && columns_[k] < x.size());
        sum += values_[k] * x[columns_[k]];
    }
    return sum;
}

template <class Chunk> void ConjugateGradient::forEachChunk(Chunk&& chunk)
{
    if (team_) {
        team_->run(numChunks_, chunk);
    } else {
        for (int c = 0; c < numChunks_; ++c)
            chunk(c);
    }
}

// The sum of the chunks' partial sums in slot `slot`, from the last chunk down: for one chunk its own sum.
double ConjugateGradient::sumOfChunks(int slot) const
{
    double sum = partials_[(numChunks_ - 1) * 2 + slot];
    for (int c = numChunks_ - 2; c >= 0; --c)
        sum += partials_[c * 2 + slot];
    return sum;
}

// y = A·x over the rows [begin, end), and returns x·y over them summed from the last index down as
// `NVector::dot` sums: the rows are taken in that order, so the sum follows the product instead of reading both
// vectors again.
double ConjugateGradient::productAndDot(const NVector& x, NVector& y, int begin, int end) const
{
    const int* start = rowStart_.data();
    const int* columns = columns_.data();
    const double* values = values_.data();
    double dot = 0.0;
    for (int i = end - 1; i >= begin;) {
        const int length = start[i + 1] - start[i];
        if (i == begin || start[i] - start[i - 1] != length) {
            y[i] = rowTimes(i, x);
            dot += x[i] * y[i];
            --i;
            continue;
        }
        // Two rows of one length, the rows of the two coordinates of a vertex usually: their sums are
        // independent chains of additions, which then overlap.
        const int* c1 = columns + start[i];
        const double* v1 = values + start[i];
        const int* c0 = columns + start[i - 1];
        const double* v0 = values + start[i - 1];
        double sum1 = 0.0;
        double sum0 = 0.0;
        for (int k = 0; k < length; ++k) {
            assert(0 <= c1[k] && c1[k] < x.size() && 0 <= c0[k] && c0[k] < x.size());
            sum1 += v1[k] * x[c1[k]];
            sum0 += v0[k] * x[c0[k]];
        }
        y[i] = sum1;
        dot += x[i] * sum1;
        y[i - 1] = sum0;
        dot += x[i - 1] * sum0;
        i -= 2;
    }
    return dot;
}

// r = b − A·x with the packed rows.
void ConjugateGradient::residual(const NVector& x, NVector& r)
{
    forEachChunk([&](int c) {
        const int end = chunkEnd(c);
        for (int i = chunkBegin(c); i < end; ++i)
            r[i] = b_[i] - rowTimes(i, x);
    });
}

void ConjugateGradient::initialize(const NVector& b, const NVector& x0)
{
    const int n = std::max(A_.size(), 0);
    if (b.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: b does not have the size of the system");
    if (x0.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: x0 does not have the size of the system");
    rowStart_.assign(1, 0);
    columns_.clear();
    values_.clear();
    rowStart_.reserve(n + 1);
    columns_.reserve(A_.nnz());
    values_.reserve(A_.nnz());
    for (int i = 0; i < n; ++i) {
        for (const SparseElement& e : A_.row(i)) {
            columns_.push_back(e.column);
            values_.push_back(e.value);
        }
        rowStart_.push_back(columns_.size());
    }
    numChunks_ = n > sharedSize ? (n + chunkRows - 1) / chunkRows : 1;
    partials_.assign(2 * numChunks_, 0.0);
    const int numThreads = std::min(kpUtil::ThreadPool::get().numThreads(), numChunks_);
    if (numThreads < 2)
        team_.reset();
    else if (!team_ || team_->numThreads() != numThreads)
        team_ = std::make_unique<kpUtil::ThreadTeam>(numThreads);
    b_ = b;
    x_ = x0;
    residual(x_, r_);
    if (preconditioner_)
        preconditioner_->applyInverse(r_, p_);
    else
        p_ = r_;
    rho_ = r_.dot(p_);
    rr_ = r_.dot(r_);
    bb_ = b_.dot(b_);
    // A right-hand side of (almost) no length has nothing to be relative to: the tolerance then bounds |r| itself.
    if (bb_ < kpLinear::epsilonTol)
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

    forEachChunk([&](int c) { partials_[c * 2] = productAndDot(p_, q_, chunkBegin(c), chunkEnd(c)); });
    const double pq = sumOfChunks(0);
    if (pq < 0.0 && iteration_ > 1)
        return NegativeCurvature;
    if (epsilon > std::abs(pq))
        return DirectionBreakdown;

    const double alpha = rho_ / pq;
    const bool trueResidual = iteration_ % trueResidualPeriod == 0;
    double* x = x_.data();
    double* r = r_.data();
    const double* p = p_.data();
    const double* q = q_.data();
    // Only the first direction can get here with negative curvature; x has moved along it.
    if (pq < 0.0 || trueResidual) {
        forEachChunk([&](int c) {
            for (int i = chunkEnd(c) - 1; i >= chunkBegin(c); --i)
                x[i] = x[i] + alpha * p[i];
        });
        if (pq < 0.0)
            return NegativeCurvature;
        residual(x_, r_);
    }

    // The updates of x and r, |r|² and, for the inverse diagonal, r·z, all element by element from the last
    // index down as `NVector::dot` sums: one sweep over the vectors, each value and sum as the separate
    // operations give it.
    const double* inverseDiagonal = diagonal_ ? diagonal_->inverseDiagonal().data() : nullptr;
    assert(!diagonal_ || diagonal_->inverseDiagonal().size() >= x_.size());
    forEachChunk([&](int c) {
        const int begin = chunkBegin(c);
        int i = chunkEnd(c) - 1;
        double rr[4] = {0.0, 0.0, 0.0, 0.0};
        double rz[4] = {0.0, 0.0, 0.0, 0.0};
        if (numChunks_ > 1 && inverseDiagonal && !trueResidual) {
            // The usual step of a system of several chunks sums its rows in four lanes, from the chunk's last row
            // down, row i in lane (end − 1 − i) mod 4 while whole groups of four last, the rest in lane 0; then
            // the lanes in order: four chains of additions instead of one.
            for (; i - 3 >= begin; i -= 4) {
                for (int lane = 0; lane < 4; ++lane) {
                    const int k = i - lane;
                    x[k] = x[k] + alpha * p[k];
                    r[k] = r[k] + -alpha * q[k];
                    rr[lane] += r[k] * r[k];
                    rz[lane] += r[k] * (inverseDiagonal[k] * r[k]);
                }
            }
        }
        for (; i >= begin; --i) {
            if (!trueResidual) {
                x[i] = x[i] + alpha * p[i];
                r[i] = r[i] + -alpha * q[i];
            }
            rr[0] += r[i] * r[i];
            if (inverseDiagonal)
                rz[0] += r[i] * (inverseDiagonal[i] * r[i]);
        }
        partials_[c * 2] = ((rr[0] + rr[1]) + rr[2]) + rr[3];
        partials_[c * 2 + 1] = ((rz[0] + rz[1]) + rz[2]) + rz[3];
    });
    rr_ = sumOfChunks(0);
    if (epsilon > std::abs(rho_))
        return ResidualBreakdown;

    double rhoNew = rr_;
    const double* z = r;
    if (diagonal_) {
        rhoNew = sumOfChunks(1);
    } else if (preconditioner_) {
        preconditioner_->applyInverse(r_, z_);
        rhoNew = r_.dot(z_);
        z = z_.data();
    }
    const double beta = rhoNew / rho_;
    rho_ = rhoNew;
    // p = z + beta·p, the inverse diagonal's z formed where it is used.
    double* pNext = p_.data();
    forEachChunk([&](int c) {
        const int begin = chunkBegin(c);
        if (inverseDiagonal) {
            for (int i = chunkEnd(c) - 1; i >= begin; --i)
                pNext[i] = inverseDiagonal[i] * r[i] + beta * pNext[i];
        } else {
            for (int i = chunkEnd(c) - 1; i >= begin; --i)
                pNext[i] = z[i] + beta * pNext[i];
        }
    });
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
