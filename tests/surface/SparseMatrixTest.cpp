/*
 * Checks a square sparse matrix and its companion vector on matrices small enough to work out by
 * hand. Most matrix tests assemble their input from a dense table, run one operation and compare
 * the result with a dense table or a plain loop over one. Entry counts are checked separately,
 * because a dense table cannot tell a stored zero from an absent entry. The tests share only a
 * constant table and build their own matrices and vectors, so they can run in any order.
 */
#include <DecimalCommaLocale.h>
#include <gtest/gtest.h>
#include <kpGeom/surface/SparseMatrix.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

using Dense = std::vector<std::vector<double>>;

// Assembles the non-zero entries of `dense` row by row, last column first, so that stored order differs from
// column order.
SparseMatrix fromDense(const Dense& dense)
{
    const int n = static_cast<int>(dense.size());
    SparseMatrix m(n);
    for (int i = 0; i < n; ++i) {
        for (int j = n - 1; j >= 0; --j) {
            // Zeros are skipped, so nnz() of the result equals the count of non-zero values. A
            // test that needs a stored zero has to call addToElement itself.
            if (dense[i][j] != 0.0)
                m.addToElement(i, j, dense[i][j]);
        }
    }
    return m;
}

// Adds entries up instead of assigning them, so a column stored twice in a row shows as a wrong
// sum and is not hidden by the last one.
Dense toDense(const SparseMatrix& m)
{
    Dense dense(m.size(), std::vector<double>(m.size(), 0.0));
    for (int i = 0; i < m.size(); ++i) {
        for (const SparseElement& e : m.row(i))
            dense[i][e.column] += e.value;
    }
    return dense;
}

NVector vectorOf(const std::vector<double>& values)
{
    NVector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = values[i];
    return v;
}

// The zero pattern is unsymmetric too: (0, 1) holds -1 while (1, 0) is empty, so mixing up rows
// and columns changes the result.
const Dense unsymmetric {
    {4, -1, 0, 2},
    {0, 3, 0, 0},
    {-2, 0, 5, 1},
    {0, 7, 0, -6},
};

} // namespace

TEST(SparseMatrix, AssemblySumsIntoOneEntryAndStoresExplicitZeros)
{
    SparseMatrix m(3);
    m.addToElement(1, 2, 1.5);
    m.addToElement(1, 0, -1.0);
    m.addToElement(1, 2, 2.0);
    m.addToElement(0, 1, 0.0);
    // Three entries: (1, 2), (1, 0) and the explicit zero at (0, 1). The second addition to (1, 2)
    // makes no new one.
    EXPECT_EQ(m.nnz(), 3);
    ASSERT_EQ(m.row(1).size(), 2);
    // First addition decides the order; the sum stays in place.
    EXPECT_EQ(m.row(1)[0].column, 2);
    EXPECT_EQ(m.row(1)[0].value, 3.5);
    EXPECT_EQ(m.row(1)[1].column, 0);

    // The 42 is a marker: a stored zero overwrites it, while a missing entry returns false and
    // leaves it alone.
    double v = 42.0;
    EXPECT_TRUE(m.getElement(0, 1, v));
    EXPECT_EQ(v, 0.0);
    v = 42.0;
    EXPECT_FALSE(m.getElement(2, 2, v));
    EXPECT_EQ(v, 42.0);
    EXPECT_EQ(m.getElement(2, 2), 0.0);

    // Resizes as well as clears: the 3 × 3 matrix becomes 2 × 2 with no entries, explicit zeros
    // included.
    m.setToZero(2);
    EXPECT_EQ(m.size(), 2);
    EXPECT_EQ(m.nnz(), 0);
}

TEST(SparseMatrix, ARowHandedWholeReplacesTheRowInItsOrder)
{
    SparseMatrix m(3);
    m.addToElement(1, 1, 9.0);
    m.addToElement(1, 0, 9.0);
    m.addToElement(2, 1, 4.0);
    kp::vector<SparseElement> entries;
    entries.emplace_back(2, -1.0);
    entries.emplace_back(0, 0.0);
    entries.emplace_back(1, 2.5);
    m.setRow(1, std::move(entries));
    // The three handed entries, zero included, replace the two of row 1; with the untouched entry
    // of row 2 that makes four.
    EXPECT_EQ(m.nnz(), 4);
    ASSERT_EQ(m.row(1).size(), 3);
    const int columns[] = {2, 0, 1};
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(m.row(1)[e].column, columns[e]);
    double v = 42.0;
    EXPECT_TRUE(m.getElement(1, 0, v));
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(m.getElement(1, 1), 2.5);
    EXPECT_EQ(m.getElement(2, 1), 4.0);
    // Later assembly adds to the handed entries.
    m.addToElement(1, 2, 3.0);
    EXPECT_EQ(m.getElement(1, 2), 2.0);
    EXPECT_EQ(m.row(1).size(), 3);
}

TEST(SparseMatrix, ProductsAndCopiesAgreeWithTheDenseMatrix)
{
    const SparseMatrix m = fromDense(unsymmetric);
    const NVector x = vectorOf({1.5, -2, 0.25, 3});
    const NVector u = vectorOf({-1, 0.5, 2, 1});
    // The reference product is {14, -6, 1.25, -32}. All inputs are short binary fractions, so the
    // sums are exact and the order of summation cannot matter.
    std::vector<double> ax(4, 0.0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            ax[i] += unsymmetric[i][j] * x[j];
    }

    NVector y(4);
    m.getMatrixTimesVector(x, y);
    NVector v = u;
    // The result may overwrite the vector it is subtracted from.
    m.getVectorMinusMatrixTimesVector(v, x, v);
    double uax = 0.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(y[i], ax[i]);
        EXPECT_DOUBLE_EQ(v[i], u[i] - ax[i]);
        uax += u[i] * ax[i];
    }
    EXPECT_DOUBLE_EQ(m.vectorDotMatrixTimesVector(u, x), uax);

    // The target starts with another size and an entry of its own; a transpose that kept the old 9
    // would give 13 instead of 4 at (0, 0).
    SparseMatrix t(1);
    t.addToElement(0, 0, 9.0);
    m.transpose(t);
    SparseMatrix upper(4);
    m.getUpperTriangular(upper);
    const Dense transposed = toDense(t);
    const Dense upperDense = toDense(upper);
    // Both start empty, so the copies have to size them before the loop reads four values.
    NVector row;
    NVector column;
    for (int i = 0; i < 4; ++i) {
        m.copyRow(i, row);
        m.copyColumn(i, column);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(transposed[i][j], unsymmetric[j][i]);
            EXPECT_EQ(upperDense[i][j], j >= i ? unsymmetric[i][j] : 0.0);
            EXPECT_EQ(row[j], unsymmetric[i][j]);
            EXPECT_EQ(column[j], unsymmetric[j][i]);
        }
    }
    // Four diagonal entries plus -1, 2 and 1 above the diagonal; zeros are not stored.
    EXPECT_EQ(upper.nnz(), 7);
}

TEST(SparseMatrix, SubmatrixCopyDropsTheListedRowsAndColumns)
{
    {
        SparseMatrix m = fromDense({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        SparseMatrix sub;
        Remap remap;
        // The remap takes old indices to new ones: 0 stays 0, 2 moves up to 1, and the dropped 1
        // maps to -1.
        sub.copy(m, Array<int> {1}, remap);
        EXPECT_EQ(toDense(sub), (Dense {{1, 3}, {7, 9}}));
        EXPECT_EQ(remap.domain(), 3);
        EXPECT_EQ(remap.range(), 2);
        EXPECT_EQ(remap(0), 0);
        EXPECT_EQ(remap(1), -1);
        EXPECT_EQ(remap(2), 1);
    }
    {
        // An unsorted list, and the matrix copied onto itself.
        SparseMatrix m = fromDense(unsymmetric);
        Remap remap;
        m.copy(m, Array<int> {3, 0}, remap);
        EXPECT_EQ(toDense(m), (Dense {{3, 0}, {0, 5}}));
        EXPECT_EQ(remap(1), 0);
        EXPECT_EQ(remap(2), 1);
        EXPECT_EQ(remap(3), -1);
    }
    // A duplicate, an index past the end and a negative one. The 1 × 1 matrix and remap made
    // beforehand show that a rejected list leaves both outputs as they were.
    for (const Array<int>& bad : {Array<int> {1, 1}, Array<int> {4}, Array<int> {-1}}) {
        SparseMatrix sub = fromDense({{2}});
        Remap remap(1, 1);
        EXPECT_THROW(sub.copy(fromDense(unsymmetric), bad, remap), std::invalid_argument);
        EXPECT_EQ(toDense(sub), (Dense {{2}}));
        EXPECT_EQ(remap.domain(), 1);
    }
}

TEST(SparseMatrix, SymmetryIsWithinAnAbsoluteMillionth)
{
    // The entry at (0, 1) is 2 and `mirror` is its counterpart at (1, 0); a mirror of 0 is not
    // stored at all, so 2 is compared with a missing entry.
    struct Case {
        const char* name;
        double mirror;
        bool symmetric;
    };
    for (const Case& c : {Case {"equal", 2.0, true}, Case {"just within", 2.0 + 0.9e-6, true},
             Case {"just outside", 2.0 + 1.1e-6, false}, Case {"mirror missing", 0.0, false}}) {
        SCOPED_TRACE(c.name);
        SparseMatrix m(2);
        m.addToElement(0, 0, 1.0);
        m.addToElement(1, 1, -5.0);
        m.addToElement(0, 1, 2.0);
        if (c.mirror != 0.0)
            m.addToElement(1, 0, c.mirror);
        EXPECT_EQ(m.isSymmetric(), c.symmetric);
    }
    EXPECT_TRUE(SparseMatrix().isSymmetric());
}

TEST(SparseMatrix, MMatrixNeedsOneStrictlyDominantRow)
{
    // Pinning raises the first diagonal entry from 1 to 2, so row 0 sums to 1 and the others to 0:
    // one strict row is enough. A strict row does not make up for a negative one, as in the case
    // where row 0 sums to -1 and row 2 to 1.
    const Dense laplacian {{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}};
    struct Case {
        const char* name;
        Dense dense;
        bool mMatrix;
    };
    for (const Case& c : {
             Case {"empty", {}, false},
             Case {"graph Laplacian, every row sum zero", laplacian, false},
             Case {"one row pinned", {{2, -1, 0}, {-1, 2, -1}, {0, -1, 1}}, true},
             Case {"positive off the diagonal", {{3, 1, 0}, {-1, 2, -1}, {0, -1, 1}}, false},
             Case {"negative row sum", {{1, -2, 0}, {-1, 2, -1}, {0, -1, 2}}, false},
             Case {"an empty row is skipped", {{2, 0, 0}, {0, 0, 0}, {0, 0, 1}}, true},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromDense(c.dense).isMMatrix(), c.mMatrix);
    }
    // A diagonal entry that holds an explicit zero is no positive diagonal.
    SparseMatrix zeroDiagonal = fromDense({{2, -1}, {-1, 2}});
    // Leaves a stored entry of value 0, which fromDense cannot produce.
    zeroDiagonal.addToElement(1, 1, -2.0);
    EXPECT_FALSE(zeroDiagonal.isMMatrix());
}

TEST(SparseMatrix, CholeskyFactorReproducesTheMatrixAndStopsAtABadPivot)
{
    {
        SparseMatrix L;
        ASSERT_TRUE(fromDense({{4}}).choleskyFactorization(L));
        EXPECT_EQ(toDense(L), (Dense {{2}}));
    }
    // The factor has rows {2}, {1, 2} and {-1, 1, 2}; for example, the last pivot is 6 - 1 - 1 =
    // 4, with root 2.
    const Dense spd {{4, 2, -2}, {2, 5, 1}, {-2, 1, 6}};
    SparseMatrix L;
    ASSERT_TRUE(fromDense(spd).choleskyFactorization(L));
    const Dense l = toDense(L);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double product = 0.0;
            for (int k = 0; k < 3; ++k)
                product += l[i][k] * l[j][k];
            EXPECT_NEAR(product, spd[i][j], 1e-12);
            if (j > i) {
                EXPECT_EQ(l[i][j], 0.0);
            }
        }
    }
    // The failing pivots are 1 - 1 = 0, 1 - 4 = -3 and -1, so zero is rejected like a negative
    // value.
    for (const Dense& bad : {Dense {{1, 1}, {1, 1}}, Dense {{1, 2}, {2, 1}}, Dense {{-1}}}) {
        EXPECT_FALSE(fromDense(bad).isPositiveDefinite());
    }
    EXPECT_TRUE(fromDense(spd).isPositiveDefinite());
    EXPECT_TRUE(SparseMatrix().isPositiveDefinite());
}

TEST(SparseMatrix, TextFormsAreDenseAndIgnoreTheLocale)
{
    // Must outlive every conversion below, so it is held in a named variable until the test ends.
    const kpTest::DecimalCommaLocale comma;
    EXPECT_EQ(SparseMatrix().toMmaString().str(), "{\n}");
    EXPECT_EQ(fromDense({{1, 0}, {0, 1}}).toMmaString().str(),
        "{\n{1.0000000000,0.0000000000},\n{0.0000000000,1.0000000000}\n}");

    std::ostringstream out;
    // Non-negative numbers get a blank in place of the sign, which keeps the columns aligned.
    out << fromDense({{-0.5, 0}, {0, 2}});
    EXPECT_EQ(out.str(), "SparseMatrix{\n -0.5000000000  0.0000000000\n  0.0000000000  2.0000000000\n}");

    std::ostringstream vector;
    vector << vectorOf({1, 2.5}) << NVector();
    EXPECT_EQ(vector.str(), "(1 2.5 )()");
}

TEST(NVector, ArithmeticAndAssignment)
{
    NVector a = vectorOf({1, -4, 2});
    const NVector b = vectorOf({0.5, 1, -1});
    EXPECT_EQ(a.dot(b), 0.5 - 4 - 2);
    EXPECT_EQ(a.infinityNorm(), 4.0);
    EXPECT_EQ(NVector().dot(NVector()), 0.0);
    EXPECT_EQ(NVector().infinityNorm(), 0.0);

    // In place on either argument.
    a.setToVectorPlusScalarTimesVector(a, 2.0, b);
    EXPECT_EQ(a[0], 2.0);
    EXPECT_EQ(a[1], -2.0);
    EXPECT_EQ(a[2], 0.0);
    // Here the output is the scaled argument: 0.5 - 2 = -1.5 and 1 + 2 = 3.
    a.setToVectorPlusScalarTimesVector(b, -1.0, a);
    EXPECT_EQ(a[0], -1.5);
    EXPECT_EQ(a[1], 3.0);

    // Self-assignment must keep the size and the values.
    NVector& self = a;
    a = self;
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a[1], 3.0);
    a = NVector();
    EXPECT_EQ(a.size(), 0);
    a.setToZero(2);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(a[1], 0.0);
}
