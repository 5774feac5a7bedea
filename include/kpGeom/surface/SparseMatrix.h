#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpMesh/Array.h>
#include <kpMesh/Remap.h>
#include <kpString/CString.h>

#include <cassert>
#include <iosfwd>

// The value types of the sparse symmetric systems that the field-based algorithms solve: one row per coordinate
// of a free vertex, a few entries per row (the vertex and its neighbours).

namespace kpGeom {

/// One stored entry of a `SparseMatrix` row: its column and value.
struct SparseElement {
    SparseElement() = default;
    SparseElement(int atColumn, double withValue) : column(atColumn), value(withValue) { }

    int column = -1;
    double value = 0.0;
};

/// A dense vector of doubles: the right-hand sides, solutions and work vectors of the solver.
///
/// Element access is unchecked (only asserted). A vector of size 0 holds no storage.
class KPGEOM_API NVector {
public:
    /// `n` zeros; nothing is allocated when n is below 1.
    explicit NVector(int n = 0) : values_(n) { }

    /// The number of values.
    int size() const { return values_.size(); }

    /// Requires 0 <= i < size().
    double& operator[](int i) { return values_[i]; }
    double operator[](int i) const { return values_[i]; }

    /// The values one after another, null for an empty vector.
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }

    /// Resizes to `n` (0 for n below 1) and sets every value to 0.0.
    void setToZero(int n);

    /// Σ this[i]·o[i] over this vector's indices, summed from the last index down; 0.0 for an empty vector.
    /// Requires o.size() >= size().
    double dot(const NVector& o) const;

    /// The largest absolute value; 0.0 for an empty vector.
    double infinityNorm() const;

    /// this[i] = a[i] + s·b[i] for every index of this vector, which keeps its size. `a` and `b` may be this
    /// vector itself. Requires a and b to be at least as long.
    void setToVectorPlusScalarTimesVector(const NVector& a, double s, const NVector& b);

private:
    Array<double> values_;
};

/// Writes "(" then every value in the stream's own number format followed by a blank, then ")".
KPGEOM_API std::ostream& operator<<(std::ostream& out, const NVector& v);

/// A square matrix stored row by row, each row a short list of (column, value) entries in the order in which
/// their columns were first added.
///
/// An entry that is not stored is zero; a stored entry may hold an explicit 0.0 and still counts as stored.
/// Assembly adds each contribution where it arises (`addToElement`), so repeated contributions to one entry are
/// summed. Lookups search one row from its end, which finds the entries that assembly touched last first; rows are
/// short, so that is cheap. Indices are not checked (only asserted); column indices are not checked against the
/// size at all. Products touch only stored entries; the dense operations (`choleskyFactorization`, `copyColumn`,
/// `toMmaString`, stream output) are for diagnostics on small systems.
class KPGEOM_API SparseMatrix {
public:
    /// `n` empty rows.
    explicit SparseMatrix(int n = 0) { setToZero(n); }

    /// Drops every entry and makes `n` empty rows (none for n below 1, and `size` then answers n). This is how a
    /// matrix is resized.
    void setToZero(int n);

    /// The n given to the last `setToZero`: the number of rows and columns when positive, none otherwise.
    int size() const { return size_; }

    /// The stored entries of row i in stored order. Requires 0 <= i < size().
    const kp::vector<SparseElement>& row(int i) const
    {
        assert(0 <= i && i < size_);
        return rows_[i];
    }

    /// Adds `v` to entry (i, j), appending the entry at the end of row i when it is not stored yet (also for
    /// v = 0.0, which then stores an explicit zero).
    void addToElement(int i, int j, double v);

    /// Makes `entries` row i, in their order, in place of what it held: what adding them one by one to an empty
    /// row would leave when no column occurs twice, without searching the row for each. Requires 0 <= i < size().
    void setRow(int i, kp::vector<SparseElement> entries);

    /// Entry (i, j), 0.0 when it is not stored.
    double getElement(int i, int j) const;
    /// True, with `v` set, when entry (i, j) is stored; false with `v` untouched otherwise.
    bool getElement(int i, int j, double& v) const;

    /// The number of stored entries, explicit zeros included.
    int nnz() const;

    /// Makes this matrix the submatrix of `m` without the rows and columns listed in `removed`, and fills `remap`
    /// from the indices of `m` to those of the result (−1 for a removed index); kept indices keep their order.
    /// Linear in the entries of `m` plus a sort of the list.
    /// @throws std::invalid_argument if `removed` lists an index twice or one outside [0, m.size())
    void copy(const SparseMatrix& m, const Array<int>& removed, Remap& remap);

    /// `out` becomes n zeros with the stored values of row i at their columns.
    void copyRow(int i, NVector& out) const;
    /// `out` becomes n values, entry (k, j) for every row k. Looks up every row.
    void copyColumn(int j, NVector& out) const;

    /// `out` is resized to n and becomes the transpose, its rows built in increasing row order of this matrix.
    void transpose(SparseMatrix& out) const;

    /// Appends every stored entry (i, j) with j >= i, in stored order, at the end of row i of `out`, which is not
    /// cleared and must already have at least n rows.
    void getUpperTriangular(SparseMatrix& out) const;

    /// y[i] = Σ value·x[j] over the stored entries of row i, summed in stored order. `y` keeps its size, which
    /// must be at least n; `x` must cover every stored column.
    void getMatrixTimesVector(const NVector& x, NVector& y) const;
    /// y[i] = v[i] − (the row sum above); `y` may be `v`.
    void getVectorMinusMatrixTimesVector(const NVector& v, const NVector& x, NVector& y) const;
    /// Σ u[i]·(row sum of row i with x); 0.0 for a matrix without rows.
    double vectorDotMatrixTimesVector(const NVector& u, const NVector& x) const;

    /// Every off-diagonal stored entry (i, j) differs from entry (j, i) by less than 1e-6 (absolute). The
    /// diagonal is not looked at; an empty matrix is symmetric.
    bool isSymmetric() const;

    /// A dense Cholesky factorisation succeeds (see `choleskyFactorization`). Cubic: a check for small systems.
    bool isPositiveDefinite() const;

    /// Every row that stores entries has a positive diagonal, no positive entry off the diagonal and a row sum
    /// that is not negative, and at least one row sum is positive. An empty matrix is no M-matrix.
    bool isMMatrix() const;

    /// Makes `L` the lower-triangular factor with A = L·Lᵀ, reading only the upper triangle of this matrix.
    /// Cubic in n: a check for small systems, not a solver.
    /// @return false at the first pivot that is not positive (L then holds the columns finished before it);
    ///         true for a matrix without rows
    bool choleskyFactorization(SparseMatrix& L) const;

    /// The matrix as a nested list, densely, every value with ten decimals: "{\n{1.0000000000,0.0000000000},\n"
    /// "{0.0000000000,1.0000000000}\n}" for the 2 by 2 identity, "{\n}" for an empty matrix.
    kpString::CString toMmaString() const;

    /// Kept for hosts that call it; has no effect.
    void dumpRowLengths() const { }

private:
    int size_ = 0;
    kp::vector<kp::vector<SparseElement>> rows_;
};

/// Writes "SparseMatrix{", then per row a line end (`std::endl`) and every value, absent ones as zero, with ten
/// decimals after one blank (negative values) or two (others); finally "\n}".
KPGEOM_API std::ostream& operator<<(std::ostream& out, const SparseMatrix& m);

} // namespace kpGeom
