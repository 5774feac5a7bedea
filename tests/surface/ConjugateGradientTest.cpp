#include <gtest/gtest.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpLinear/Tolerances.h>

#include <PoolSize.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace kpGeom;

namespace {

using Dense = std::vector<std::vector<double>>;
using Solver = ConjugateGradient;

enum class Preconditioning { none, diagonal, incompleteCholesky };

void precondition(Solver& solver, Preconditioning kind)
{
    if (kind == Preconditioning::diagonal)
        solver.initDiagonalPreconditioner();
    else if (kind == Preconditioning::incompleteCholesky)
        solver.initIncompleteCholeskyPreconditioner();
}

NVector vectorOf(const std::vector<double>& values)
{
    NVector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = values[i];
    return v;
}

// A weighted Laplacian on a w by h grid plus a positive diagonal: symmetric, positive definite, an M-matrix
// whose rows are assembled in an irregular column order, as a mesh's are.
void assembleGrid(SparseMatrix& A, int w, int h)
{
    const auto id = [w](int x, int y) { return y * w + x; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = id(x, y);
            A.addToElement(i, i, 0.01 * (1 + (x * 7 + y * 3) % 5));
            for (const auto& [dx, dy] : {std::pair {1, 0}, std::pair {0, 1}}) {
                if (x + dx >= w || y + dy >= h)
                    continue;
                const int j = id(x + dx, y + dy);
                const double weight = 1.0 + 0.5 * ((x + 2 * y + dx) % 3);
                A.addToElement(j, i, -weight);
                A.addToElement(i, i, weight);
                A.addToElement(i, j, -weight);
                A.addToElement(j, j, weight);
            }
        }
    }
}

// Hole fairing's x, y and z and flattening's u and v are interleaved copies of one scalar system: the grid system
// of `assembleGrid` with `lanes` rows per grid vertex (just the grid system for one lane), lane c of vertex i in row
// lanes·i + c, whose entries repeat with the lane added to their columns. With `coupled` and more than one lane, every
// eleventh vertex also couples its lane 0 with lane 1 of its right neighbour, so that the rows of both vertices are no
// copies of each other; with `padded`, the lane 0 row of every vertex ends in an explicit zero at the column of a
// vertex far away, which changes none of its sums but makes its rows no copies either.
void assembleInterleavedGrid(SparseMatrix& A, int w, int h, int lanes, bool coupled, bool padded)
{
    SparseMatrix scalar(w * h);
    assembleGrid(scalar, w, h);
    for (int i = 0; i < scalar.size(); ++i) {
        for (int c = 0; c < lanes; ++c) {
            for (const SparseElement& e : scalar.row(i))
                A.addToElement(lanes * i + c, lanes * e.column + c, e.value);
        }
        if (coupled && lanes > 1 && i % 11 == 5 && i % w + 1 < w) {
            const int u = lanes * i;
            const int v = lanes * (i + 1) + 1;
            A.addToElement(u, v, -0.25);
            A.addToElement(v, u, -0.25);
            A.addToElement(u, u, 0.25);
            A.addToElement(v, v, 0.25);
        }
    }
    if (padded) {
        for (int i = 0; i < scalar.size(); ++i)
            A.addToElement(lanes * i, lanes * ((i + scalar.size() / 2) % scalar.size()), 0.0);
    }
}

// Runs until done or `limit` calls; returns the last status.
Solver::Status run(Solver& solver, double tolerance, double epsilon, int limit)
{
    Solver::Status status = Solver::Continue;
    for (int k = 0; k < limit && !status.isDone(); ++k)
        status = solver.iterate(tolerance, epsilon);
    return status;
}

// Dense Gaussian elimination with partial pivoting: the reference solution.
std::vector<double> solveDense(Dense a, std::vector<double> b)
{
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k)
            s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

Dense toDense(const SparseMatrix& m)
{
    Dense dense(m.size(), std::vector<double>(m.size(), 0.0));
    for (int i = 0; i < m.size(); ++i) {
        for (const SparseElement& e : m.row(i))
            dense[i][e.column] += e.value;
    }
    return dense;
}

} // namespace

TEST(ConjugateGradient, OneUnknownTakesOneStepThenHitsTheLimitBeforeConvergence)
{
    for (const Preconditioning kind : {Preconditioning::none, Preconditioning::diagonal}) {
        Solver solver(1);
        solver.A().addToElement(0, 0, 2.0);
        precondition(solver, kind);
        solver.initialize(vectorOf({4}), NVector(1));
        EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::Continue);
        EXPECT_EQ(solver.x()[0], 2.0);
        EXPECT_EQ(solver.getResidualNormSquared(), 0.0);
        // Converged as well, but the limit is tested first.
        EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::IterationLimit);
        EXPECT_EQ(solver.getIteration(), 2);
    }
}

TEST(ConjugateGradient, ZeroRightHandSideFromZeroIsConvergedAtOnce)
{
    Solver solver(2);
    assembleGrid(solver.A(), 2, 1);
    solver.initialize(NVector(2), NVector(2));
    EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::Converged);
    EXPECT_EQ(solver.x()[0], 0.0);
    EXPECT_EQ(solver.getConvergenceValue(), 0.0);
}

TEST(ConjugateGradient, SolvesAGridSystemWithEachPreconditioner)
{
    const int w = 9;
    const int h = 7;
    const int n = w * h;
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::sin(0.7 * i) + (i % 4 == 0 ? 1.0 : 0.0);
    Solver reference(n);
    assembleGrid(reference.A(), w, h);
    ASSERT_TRUE(reference.A().isSymmetric());
    ASSERT_TRUE(reference.A().isMMatrix());
    const std::vector<double> expected = solveDense(toDense(reference.A()), b);

    for (const Preconditioning kind :
        {Preconditioning::none, Preconditioning::diagonal, Preconditioning::incompleteCholesky}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Solver solver(n);
        assembleGrid(solver.A(), w, h);
        precondition(solver, kind);
        solver.initialize(vectorOf(b), NVector(n));
        const Solver::Status status = run(solver, 1e-12, 1e-30, 10 * n);
        EXPECT_EQ(status.code(), Solver::Converged);
        EXPECT_LE(solver.getConvergenceValue(), 1e-12);
        EXPECT_LT(solver.getResidualInfinityNorm(), 1e-9);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(solver.x()[i], expected[i], 1e-8);
        if (kind == Preconditioning::incompleteCholesky) {
            // A factor close to the matrix needs far fewer steps than the unknowns.
            EXPECT_LT(solver.getIteration(), n / 2);
        }
    }
}

// The steps written out with the matrix and vector operations one by one, without the tests that stop a solve:
// what the solver's own sweeps must reproduce to the last bit.
struct PlainSteps {
    const SparseMatrix& A;
    std::unique_ptr<Preconditioner> M;
    NVector b, x, r, p, q, z;
    double rho = 0.0;
    int step = 0;

    PlainSteps(const SparseMatrix& matrix, Preconditioning kind, const NVector& rhs)
        : A(matrix), b(rhs), x(rhs.size()), r(rhs.size()), p(rhs.size()), q(rhs.size()), z(rhs.size())
    {
        if (kind == Preconditioning::diagonal)
            M = std::make_unique<DiagonalPreconditioner>(A);
        else if (kind == Preconditioning::incompleteCholesky)
            M = std::make_unique<IncompleteCholeskyPreconditioner>(A);
        A.getVectorMinusMatrixTimesVector(b, x, r);
        if (M)
            M->applyInverse(r, p);
        else
            p = r;
        rho = r.dot(p);
    }
    // Returns |r|² after the step.
    double next()
    {
        A.getMatrixTimesVector(p, q);
        const double alpha = rho / p.dot(q);
        x.setToVectorPlusScalarTimesVector(x, alpha, p);
        if (++step % 50 == 0)
            A.getVectorMinusMatrixTimesVector(b, x, r);
        else
            r.setToVectorPlusScalarTimesVector(r, -alpha, q);
        const double rr = r.dot(r);
        double rhoNew = rr;
        if (M) {
            M->applyInverse(r, z);
            rhoNew = r.dot(z);
        }
        p.setToVectorPlusScalarTimesVector(M ? z : r, rhoNew / rho, p);
        rho = rhoNew;
        return rr;
    }
};

TEST(ConjugateGradient, StepsAreTheMatrixAndVectorOperationsBitForBit)
{
    // Grid rows hold three to five entries, so neighbouring rows are of equal and of unequal lengths. The larger
    // grids, of 9,000 and 3,600 unknowns, are still solved on one thread. Interleaved copies of the grid system
    // are read once for all their lanes, where the coupled vertices are read row by row.
    struct Case {
        int w;
        int h;
        int lanes;
    };
    for (const auto& [w, h, lanes] :
        {Case {13, 9, 1}, Case {100, 90, 1}, Case {13, 9, 2}, Case {13, 9, 3}, Case {40, 30, 3}}) {
        SCOPED_TRACE(testing::Message() << w << " by " << h << " in " << lanes << " lanes");
        const int n = lanes * w * h;
        NVector b(n);
        for (int i = 0; i < n; ++i)
            b[i] = std::cos(1.3 * i) + (i % 5 == 0 ? 0.5 : 0.0);
        for (const Preconditioning kind :
            {Preconditioning::none, Preconditioning::diagonal, Preconditioning::incompleteCholesky}) {
            SCOPED_TRACE(static_cast<int>(kind));
            Solver solver(n);
            assembleInterleavedGrid(solver.A(), w, h, lanes, true, false);
            const auto compare = [&](int steps) {
                precondition(solver, kind);
                solver.initialize(b, NVector(n));
                PlainSteps plain(solver.A(), kind, b);
                for (int k = 1; k <= steps; ++k) {
                    ASSERT_EQ(solver.iterate(0.0, 0.0).code(), Solver::Continue) << "step " << k;
                    ASSERT_EQ(solver.getResidualNormSquared(), plain.next()) << "step " << k;
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(solver.x()[i], plain.x[i]) << "step " << k << ", unknown " << i;
                }
            };
            // Past the true-residual step at 50, then once more after the matrix changed: a restart takes it up.
            compare(60);
            solver.A().addToElement(3, 3, 0.75);
            solver.A().addToElement(n - 2, n - 2, 0.25);
            compare(60);
        }
    }
}

TEST(ConjugateGradient, IncompleteCholeskyIsTheFactorOfTheStoredPattern)
{
    // The preconditioner against a dense elimination restricted to the pattern of the upper triangle; any entry
    // outside the pattern would change M, any missed row above would change the factor.
    const int w = 5;
    const int h = 4;
    const int n = w * h;
    SparseMatrix A(n);
    assembleGrid(A, w, h);
    const Dense a = toDense(A);
    Dense u(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j)
            u[i][j] = a[i][j];
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) {
            for (int j = i; j < n; ++j) {
                if (u[i][j] != 0.0)
                    u[i][j] -= u[k][i] * u[k][j];
            }
        }
        const double d = std::sqrt(u[i][i]);
        u[i][i] = d;
        for (int j = i + 1; j < n; ++j)
            u[i][j] /= d;
    }
    Dense m(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k)
                m[i][j] += u[k][i] * u[k][j];
        }
    }

    const IncompleteCholeskyPreconditioner preconditioner(A);
    std::vector<double> r(n);
    for (int i = 0; i < n; ++i)
        r[i] = std::cos(1.3 * i);
    NVector z(n);
    preconditioner.applyInverse(vectorOf(r), z);
    const std::vector<double> expected = solveDense(m, r);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(z[i], expected[i], 1e-9 * std::abs(expected[i]) + 1e-12);
}

TEST(ConjugateGradient, IncompleteCholeskyOfADiagonalMatrixSolvesInOneStep)
{
    Solver solver(3);
    const std::vector<double> diagonal {4, 0.25, 9};
    for (int i = 0; i < 3; ++i)
        solver.A().addToElement(i, i, diagonal[i]);
    solver.initIncompleteCholeskyPreconditioner();
    solver.initialize(vectorOf({2, 1, -3}), vectorOf({1, 1, 1}));
    EXPECT_EQ(solver.iterate(1e-12, 1e-12).code(), Solver::Continue);
    EXPECT_EQ(solver.x()[0], 0.5);
    EXPECT_EQ(solver.x()[1], 4.0);
    EXPECT_DOUBLE_EQ(solver.x()[2], -1.0 / 3.0);
    EXPECT_EQ(solver.iterate(1e-12, 1e-12).code(), Solver::Converged);
}

TEST(ConjugateGradient, NegativeCurvatureMovesXOnlyAtTheFirstStep)
{
    {
        Solver solver(1);
        solver.A().addToElement(0, 0, -2.0);
        solver.initialize(vectorOf({4}), NVector(1));
        EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::NegativeCurvature);
        EXPECT_EQ(solver.x()[0], -2.0);
    }
    {
        // diag(4, −1) with b = (1, 1): the first direction (1, 1) has p·A·p = 3, the second one is negative.
        Solver solver(2);
        solver.A().addToElement(0, 0, 4.0);
        solver.A().addToElement(1, 1, -1.0);
        solver.initialize(vectorOf({1, 1}), NVector(2));
        EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::Continue);
        const double x0 = solver.x()[0];
        const double x1 = solver.x()[1];
        EXPECT_DOUBLE_EQ(x0, 2.0 / 3.0);
        EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::NegativeCurvature);
        EXPECT_EQ(solver.x()[0], x0);
        EXPECT_EQ(solver.x()[1], x1);
    }
}

TEST(ConjugateGradient, EveryFiftiethStepUsesTheTrueResidual)
{
    // A long chain without preconditioner converges slowly, so both kinds of step occur.
    const int n = 400;
    Solver solver(n);
    assembleGrid(solver.A(), n, 1);
    std::vector<double> b(n, 0.0);
    b[0] = 1.0;
    b[n / 2] = -2.0;
    solver.initialize(vectorOf(b), NVector(n));
    const auto trueResidual2 = [&] {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            double ax = 0.0;
            for (const SparseElement& e : solver.A().row(i))
                ax += e.value * solver.x()[e.column];
            sum += (b[i] - ax) * (b[i] - ax);
        }
        return sum;
    };
    for (int step = 1; step <= 100; ++step) {
        ASSERT_EQ(solver.iterate(0.0, 0.0).code(), Solver::Continue);
        const double drift = std::abs(solver.getResidualNormSquared() / trueResidual2() - 1.0);
        if (step % 50 == 0) {
            EXPECT_LT(drift, 1e-13) << "step " << step;
        }
        // The recursive residual has drifted visibly by then, so the check above sees the replacement.
        if (step == 99) {
            EXPECT_GT(drift, 1e-12);
        }
    }
}

TEST(ConjugateGradient, ResidualAtTheExactSolutionIsZero)
{
    Solver solver(2);
    solver.A().addToElement(0, 0, 2.0);
    solver.A().addToElement(0, 1, -1.0);
    solver.A().addToElement(1, 0, -1.0);
    solver.A().addToElement(1, 1, 2.0);
    solver.initialize(vectorOf({1, 1}), vectorOf({1, 1}));
    EXPECT_EQ(solver.getResidualInfinityNorm(), 0.0);
    EXPECT_EQ(solver.iterate(1e-10, 1e-10).code(), Solver::Converged);
}

TEST(ConjugateGradient, RejectsVectorsOfAnotherSize)
{
    Solver solver(3);
    assembleGrid(solver.A(), 3, 1);
    EXPECT_THROW(solver.initialize(NVector(2), NVector(3)), std::invalid_argument);
    EXPECT_THROW(solver.initialize(NVector(3), NVector(4)), std::invalid_argument);
}

TEST(ConjugateGradient, BreakdownsAndAShortRightHandSideAreMeasuredAbsolutely)
{
    // b·b below epsilonTol counts as 1: the tolerance then bounds |r| itself, and |r| = 1e-6 meets 1e-5.
    {
        Solver solver(2);
        solver.A().addToElement(0, 0, 1.0);
        solver.A().addToElement(1, 1, 1.0);
        solver.initialize(vectorOf({1e-6, 0}), NVector(2));
        EXPECT_EQ(solver.iterate(1e-5, 0.0).code(), Solver::Converged);
        EXPECT_DOUBLE_EQ(solver.getConvergenceValue(), 1e-6);
    }
    // p·A·p against epsilon itself: 2e-20 breaks down before x moves; with b a million times longer, 2e-8 does not.
    for (const auto& [scale, expected] :
        {std::pair {1.0, Solver::DirectionBreakdown}, std::pair {1e6, Solver::Continue}}) {
        SCOPED_TRACE(scale);
        Solver solver(2);
        solver.A().addToElement(0, 0, 1e-20);
        solver.A().addToElement(1, 1, 1e-20);
        solver.initialize(vectorOf({scale, scale}), NVector(2));
        EXPECT_EQ(solver.iterate(0.0, 1e-10).code(), expected);
        EXPECT_EQ(solver.x()[0], expected == Solver::Continue ? scale * 1e20 : 0.0);
    }
    // On 4·I with b = (1, 1) the first step solves the system and leaves r·z = 2 from before it: an epsilon of 3
    // then stops with x already updated, one of 1 goes on to convergence.
    for (const auto& [epsilon, expected] :
        {std::pair {3.0, Solver::ResidualBreakdown}, std::pair {1.0, Solver::Continue}}) {
        SCOPED_TRACE(epsilon);
        Solver solver(2);
        solver.A().addToElement(0, 0, 4.0);
        solver.A().addToElement(1, 1, 4.0);
        solver.initialize(vectorOf({1, 1}), NVector(2));
        EXPECT_EQ(solver.iterate(0.0, epsilon).code(), expected);
        EXPECT_EQ(solver.x()[0], 0.25);
        EXPECT_EQ(solver.x()[1], 0.25);
        EXPECT_EQ(solver.getResidualNormSquared(), 0.0);
        if (expected == Solver::Continue) {
            EXPECT_EQ(solver.iterate(0.0, epsilon).code(), Solver::Converged);
        }
    }
    EXPECT_TRUE(Solver::Status(Solver::ResidualBreakdown).isDone());
    EXPECT_TRUE(Solver::Status(Solver::DirectionBreakdown).isDone());
}

TEST(ConjugateGradient, ASystemOfSeveralChunksSolvesAlikeOnEveryThreadCount)
{
    // 34,200 unknowns: enough for the steps to be shared among the threads, in eight whole chunks of rows and
    // a short one.
    const int w = 190;
    const int h = 180;
    const int n = w * h;
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::cos(0.37 * i) + (i % 7 == 0 ? 2.0 : 0.0);
    for (const Preconditioning kind :
        {Preconditioning::none, Preconditioning::diagonal, Preconditioning::incompleteCholesky}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::vector<double> first;
        int firstSteps = 0;
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(threads);
            const kpTest::PoolSize pool(threads);
            Solver solver(n);
            assembleGrid(solver.A(), w, h);
            precondition(solver, kind);
            solver.initialize(b, NVector(n));
            EXPECT_EQ(run(solver, 1e-10, 1e-30, n).code(), Solver::Converged);
            // The residual computed afresh, not the recursive one: the solution solves the system.
            EXPECT_LE(solver.getResidualInfinityNorm(), 1e-9 * b.infinityNorm());
            std::vector<double> x(n);
            for (int i = 0; i < n; ++i)
                x[i] = solver.x()[i];
            if (first.empty()) {
                first = x;
                firstSteps = solver.getIteration();
                continue;
            }
            EXPECT_EQ(solver.getIteration(), firstSteps);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(x[i], first[i]) << "unknown " << i;
        }
    }
}

TEST(ConjugateGradient, InterleavedCopiesSolveAsTheirRowsOneByOneOnEveryThreadCount)
{
    // Large enough to be shared among the threads; 4096-row chunks cut some groups of three lanes in two.
    for (const auto& [lanes, side] : {std::pair {2, 130}, std::pair {3, 105}}) {
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        const int n = lanes * side * side;
        NVector b(n);
        for (int i = 0; i < n; ++i)
            b[i] = std::sin(0.11 * i) + (i % 9 == 0 ? 1.0 : 0.0);
        std::vector<double> first;
        int firstSteps = 0;
        for (const bool padded : {false, true}) {
            for (const int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << (padded ? "padded, " : "") << threads << " threads");
                const kpTest::PoolSize pool(threads);
                Solver solver(n);
                assembleInterleavedGrid(solver.A(), side, side, lanes, true, padded);
                solver.initDiagonalPreconditioner();
                solver.initialize(b, NVector(n));
                EXPECT_EQ(run(solver, 1e-10, 1e-30, n).code(), Solver::Converged);
                EXPECT_LE(solver.getResidualInfinityNorm(), 1e-9 * b.infinityNorm());
                if (first.empty()) {
                    first.assign(solver.x().data(), solver.x().data() + n);
                    firstSteps = solver.getIteration();
                    continue;
                }
                EXPECT_EQ(solver.getIteration(), firstSteps);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(solver.x()[i], first[i]) << "unknown " << i;
            }
        }
    }
}

TEST(ConjugateGradient, APreconditionerMadeBetweenStepsOfASharedSystemTakesOverTheLastDirection)
{
    // Shared among the threads, a step with the inverse diagonal leaves its new direction to be formed in the next
    // step's product; a preconditioner made between two steps must find that direction formed with the old one.
    const int w = 190;
    const int h = 180;
    const int n = w * h;
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::cos(0.37 * i) + (i % 7 == 0 ? 2.0 : 0.0);
    std::vector<double> first;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const kpTest::PoolSize pool(threads);
        Solver solver(n);
        assembleGrid(solver.A(), w, h);
        solver.initDiagonalPreconditioner();
        solver.initialize(b, NVector(n));
        ASSERT_EQ(run(solver, 0.0, 0.0, 20).code(), Solver::Continue);
        solver.initIncompleteCholeskyPreconditioner();
        EXPECT_EQ(run(solver, 1e-10, 1e-30, n).code(), Solver::Converged);
        EXPECT_LE(solver.getResidualInfinityNorm(), 1e-9 * b.infinityNorm());
        if (first.empty()) {
            first.assign(solver.x().data(), solver.x().data() + n);
            continue;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(solver.x()[i], first[i]) << "unknown " << i;
    }
}
