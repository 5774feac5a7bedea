#pragma once

#include <kp/Export.h>
#include <kpGeom/surface/SparseMatrix.h>

#include <cstdint>
#include <memory>

namespace kpUtil {
class ThreadTeam;
}

// The preconditioned conjugate-gradient solver of the sparse symmetric positive definite systems of the
// field-based algorithms (hole fairing, region cutting, deformation, flattening).

namespace kpGeom {

/// z = M⁻¹·r for a preconditioning matrix M that approximates the system matrix.
class KPGEOM_API Preconditioner {
public:
    Preconditioner() = default;
    Preconditioner(const Preconditioner&) = default;
    Preconditioner& operator=(const Preconditioner&) = default;
    virtual ~Preconditioner();

    /// Writes M⁻¹·r into `z`, which must already hold as many values as `r`.
    virtual void applyInverse(const NVector& r, NVector& z) const = 0;
};

/// The inverse diagonal (Jacobi). A missing or zero diagonal entry gives an infinite factor, which then reaches
/// the solution: nothing is checked.
class KPGEOM_API DiagonalPreconditioner : public Preconditioner {
public:
    /// Copies 1 / A(i, i) for every row: later changes of A are not seen. Linear in the stored entries.
    explicit DiagonalPreconditioner(const SparseMatrix& A);

    /// z[i] = r[i] / A(i, i) for every index of `r`.
    void applyInverse(const NVector& r, NVector& z) const override;
    /// 1 / A(i, i) for every row, as copied.
    const NVector& inverseDiagonal() const { return inverseDiagonal_; }

private:
    NVector inverseDiagonal_;
};

/// The incomplete Cholesky factor without fill-in: M = Uᵀ·U with U of exactly the pattern of the upper triangle
/// of A, so its memory and its application cost those of A. Building it costs, per row, the row's length times
/// the lengths of the earlier rows that store its column. A pivot that is not positive is not caught: it gives
/// NaN or infinite factors. An M-matrix always has positive pivots.
class KPGEOM_API IncompleteCholeskyPreconditioner : public Preconditioner {
public:
    /// Factors what A holds now (its upper triangle, as A is symmetric): later changes of A are not seen.
    explicit IncompleteCholeskyPreconditioner(const SparseMatrix& A);

    /// Forward substitution with Uᵀ, then backward substitution with U.
    void applyInverse(const NVector& r, NVector& z) const override;

private:
    // Row i of upper_ has the pattern of row i of A's upper triangle; row j of lower_ holds (i, U(i, j)) for
    // every stored U(i, j), in increasing i: the columns of U, that is Uᵀ by rows.
    kp::vector<kp::vector<SparseElement>> lower_;
    kp::vector<kp::vector<SparseElement>> upper_;
};

/// Solves A·x = b for a sparse symmetric positive definite A, one step per call of `iterate`.
///
/// Order of use: construct with the size; assemble `A()`; optionally create a preconditioner (after A is final,
/// since it copies what A holds); `initialize`; call `iterate` until its status `isDone` or the caller's own
/// call limit; read `x()`. `initialize` may be called again to restart with the same matrix. The steps use a
/// packed copy of A taken by `initialize`: a change of A after it is seen from the next `initialize` on.
///
/// One step costs one matrix-vector product, two or three dot products, three vector updates and one
/// preconditioner application, and allocates nothing; every 50th step also recomputes the true residual b − A·x.
/// A system of two or three interleaved copies of one scalar system, the coordinates of a vertex in consecutive
/// rows that hold the same values at columns shifted by the coordinate (hole fairing's x, y and z, flattening's u
/// and v), has each entry read once for all its copies, with the same result bit for bit.
///
/// A system of more than 32768 unknowns shares the product and the vector updates of a step among the shared
/// pool's threads in chunks of 4096 rows, on as many of the `kpUtil::ThreadPool::numThreads` that `initialize` finds
/// as take the chunks in the fewest rounds. Each chunk's sums are taken in a fixed order of its own and the chunks'
/// sums are added in chunk order: the result is the same, bit for bit, on every thread count, and differs from one
/// sum over all rows only by rounding. Smaller systems run on the calling thread, each sum over all rows from the last
/// down. The incomplete Cholesky substitutions run on the calling thread.
class KPGEOM_API ConjugateGradient {
public:
    /// The result of one step.
    enum StatusCode {
        /// p·A·p is below zero: A is not positive definite. At the first step x has already moved; later not.
        NegativeCurvature = -1,
        /// A step was taken and the tolerance is not yet met.
        Continue = 0,
        /// The residual met the tolerance before the step; only the call count changed.
        Converged = 1,
        /// The call count exceeds the number of unknowns; only the call count changed. Tested first.
        IterationLimit = 2,
        /// |p·A·p| is below epsilon (see `iterate`); only the product A·p was formed.
        DirectionBreakdown = 3,
        /// |r·z| of the previous step is below epsilon; x and the residual have been updated.
        ResidualBreakdown = 4,
    };

    /// A step's `StatusCode`, and whether it ends the solve.
    class Status {
    public:
        Status(StatusCode code) : code_(code) { }
        StatusCode code() const { return code_; }
        /// True for every code but `Continue`.
        bool isDone() const { return code_ != Continue; }

    private:
        StatusCode code_;
    };

    /// A system of n unknowns: A without entries, all vectors n zeros, no preconditioner.
    explicit ConjugateGradient(int n);
    ~ConjugateGradient();
    ConjugateGradient(const ConjugateGradient&) = delete;
    ConjugateGradient& operator=(const ConjugateGradient&) = delete;

    /// The system matrix, for assembly.
    SparseMatrix& A() { return A_; }
    const NVector& x() const { return x_; }

    /// Replaces the preconditioner by the inverse diagonal of A as it is now.
    void initDiagonalPreconditioner();
    /// Replaces the preconditioner by the incomplete Cholesky factor of A as it is now.
    void initIncompleteCholeskyPreconditioner();

    /// Starts from `x0` on the right-hand side `b`: r = b − A·x0, the first direction is the preconditioned r,
    /// and the call count is 0. The convergence test measures the residual against the length of b, or against
    /// 1 when b·b is below `kpLinear::epsilonTol`.
    /// @throws std::invalid_argument if `b` or `x0` does not have the size of the system
    void initialize(const NVector& b, const NVector& x0);

    /// One step, its tests in this order: the call count exceeds the number of unknowns (`IterationLimit`, so
    /// n steps are possible and the next call answers the limit even when the n-th converged); |r|² is at most
    /// tolerance²·|b|² (`Converged`); p·A·p < 0 after the first step (`NegativeCurvature`); |p·A·p| below
    /// epsilon (`DirectionBreakdown`); the step is taken and p·A·p < 0 at the first step (`NegativeCurvature`);
    /// |r·z| of the previous step below epsilon (`ResidualBreakdown`).
    ///
    /// The convergence test is relative to b, the two breakdown tests are absolute: p·A·p and r·z grow with the
    /// square of b and x0, so a caller whose system may come at any scale scales it to suit its epsilon.
    Status iterate(double tolerance, double epsilon);

    /// The number of `iterate` calls since `initialize`.
    int getIteration() const { return iteration_; }
    /// |r|² of the current residual (the recursively updated one between the true-residual steps).
    double getResidualNormSquared() const { return rr_; }
    /// |r| / |b| (|r| when b·b is below `kpLinear::epsilonTol`).
    double getConvergenceValue() const;
    /// The largest |b[i] − (A·x)[i]|, computed afresh. Allocates one vector.
    double getResidualInfinityNorm() const;

private:
    // A system of more unknowns than this has its rows cut into chunks of chunkRows, the last one shorter: the
    // unit of work of the team's threads and of the partial sums. A smaller one is a single chunk: its steps are
    // short enough for one thread, and its sums run over all rows from the last down.
    static constexpr int sharedSize = 32768;
    static constexpr int chunkRows = 4096;

    int chunkBegin(int chunk) const { return chunk * chunkRows; }
    int chunkEnd(int chunk) const { return chunk + 1 == numChunks_ ? x_.size() : (chunk + 1) * chunkRows; }
    template <class Chunk> void forEachChunk(Chunk&& chunk);
    double sumOfChunks(int slot) const;
    void pack();
    int laneRowsFor(int lanes) const;
    bool isLaneGroup(int row, int lanes) const;
    void appendBlock(int row, int rows);
    template <class Source, class Sums> Sums forEachBlockDown(int chunk, const Source& x, Sums sums) const;
    template <class Source> double productAndDot(const Source& x, NVector& y, int chunk) const;
    void residual(const NVector& x, NVector& r);
    void settleDirection();

    int iteration_ = 0;
    SparseMatrix A_;
    // A as `initialize` found it, in blocks of rows one after another. A block is one row, its entries in stored
    // order, or a group of rows whose entries hold the same values in the same order and whose columns are those
    // of the group's first row plus the row's place in the group: the rows of the coordinates of one vertex in a
    // system of interleaved copies (x, y and z of hole fairing, u and v of flattening away from the boundary). A
    // group stores its first row's entries once, and a step reads each of them once for all its rows. Block k
    // holds the rows from blockRow_[k] to blockRow_[k + 1] and the entries from blockStart_[k] to
    // blockStart_[k + 1]; no block crosses a chunk's end, and chunk c has the blocks from chunkBlock_[c] to
    // chunkBlock_[c + 1].
    kp::vector<int> blockRow_;
    kp::vector<int> blockStart_;
    kp::vector<int> columns_;
    kp::vector<double> values_;
    kp::vector<int> chunkBlock_;
    // Whether all the columns of block k lie in the rows of its chunk, for systems of more than one chunk.
    kp::vector<std::uint8_t> blockIsLocal_;
    // The rows of a group: 2 or 3 when the packing found interleaved copies, 1 otherwise.
    int lanes_ = 1;
    int numChunks_ = 1;
    // Two partial sums per chunk, in chunk order.
    kp::vector<double> partials_;
    // The threads that share the chunks of a step when the system has more than one chunk and the pool more
    // than one thread; null otherwise.
    std::unique_ptr<kpUtil::ThreadTeam> team_;
    NVector b_;
    NVector x_;
    NVector p_;
    NVector r_;
    NVector q_;
    NVector z_;
    // With the inverse diagonal on a system of several chunks, a step leaves its new direction z + beta_·p to the
    // pass of the next step's product, which forms it into pNext_ (n values then, none otherwise) and swaps it
    // with p_. directionPending_ says that p_ still holds the old direction.
    NVector pNext_;
    double beta_ = 0.0;
    bool directionPending_ = false;
    double rho_ = 0.0;
    double bb_ = 1.0;
    double rr_ = 0.0;
    std::unique_ptr<Preconditioner> preconditioner_;
    // The preconditioner when it is the inverse diagonal, which a step then applies in the same sweep as the
    // residual update; null otherwise.
    const DiagonalPreconditioner* diagonal_ = nullptr;
};

} // namespace kpGeom
