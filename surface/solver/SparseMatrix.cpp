/*
 * Stores a square matrix as one list of column and value entries per row, next to a dense vector
 * type, with the products, checks and factorization that use them. A position without an entry
 * reads as zero, and entries within a row may stand in any order. Building by addToElement keeps
 * one entry per column, while setRow and getUpperTriangular store what they are given. Sizes and
 * row indices are guarded by asserts, so callers must size output vectors before the product
 * methods write to them.
 */
#include <kpGeom/surface/SparseMatrix.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace kpGeom {

namespace {

// Entries equal within this are symmetric: an absolute bound, as assembly sums the same few terms both ways.
constexpr double symmetryTol = 1e-6;

// The entry of `row` for `column`, searched from the end: assembly finds the entries it added last first.
template <class Row> auto findEntry(Row& row, int column) -> decltype(row.data())
{
    for (int k = row.size() - 1; k >= 0; --k) {
        if (row[k].column == column)
            return row.data() + k;
    }
    return nullptr;
}

double rowTimesVector(const kp::vector<SparseElement>& row, const NVector& x)
{
    double sum = 0.0;
    for (const SparseElement& e : row) {
        assert(0 <= e.column && e.column < x.size());
        sum += e.value * x[e.column];
    }
    return sum;
}

} // namespace

void NVector::setToZero(int n)
{
    values_.setSize(n);
    std::fill(values_.begin(), values_.end(), 0.0);
}

// Runs over this vector's length; a longer `o` has its tail ignored.
double NVector::dot(const NVector& o) const
{
    assert(o.size() >= size());
    double sum = 0.0;
    for (int i = size() - 1; i >= 0; --i)
        sum += values_[i] * o[i];
    return sum;
}

// An empty vector gives 0, and a NaN element is passed over because std::max keeps its first
// argument when the comparison is false.
double NVector::infinityNorm() const
{
    double largest = 0.0;
    for (double v : values_)
        largest = std::max(largest, std::abs(v));
    return largest;
}

void NVector::setToVectorPlusScalarTimesVector(const NVector& a, double s, const NVector& b)
{
    assert(a.size() >= size() && b.size() >= size());
    // Element by element, so `a` or `b` may be this vector.
    for (int i = size() - 1; i >= 0; --i)
        values_[i] = a[i] + s * b[i];
}

std::ostream& operator<<(std::ostream& out, const NVector& v)
{
    out << "(";
    for (int i = 0; i < v.size(); ++i)
        out << v[i] << " ";
    return out << ")";
}

void SparseMatrix::setToZero(int n)
{
    // A negative n is kept as the size but makes no rows, so loops up to size_ do nothing.
    size_ = n;
    rows_.clear();
    rows_.resize(std::max(n, 0));
}

// Adding 1.5 twice at (0, 2) leaves one entry of 3.0. A zero value still creates an entry, which
// nnz counts; the column is not checked here.
void SparseMatrix::addToElement(int i, int j, double v)
{
    assert(0 <= i && i < size_);
    kp::vector<SparseElement>& row = rows_[i];
    if (SparseElement* e = findEntry(row, j))
        e->value += v;
    else
        row.emplace_back(j, v);
}

// Replaces the whole row without merging: with a column listed twice, products would add both
// entries but getElement would return only the last.
void SparseMatrix::setRow(int i, kp::vector<SparseElement> entries)
{
    assert(0 <= i && i < size_);
    rows_[i] = std::move(entries);
}

double SparseMatrix::getElement(int i, int j) const
{
    assert(0 <= i && i < size_);
    const SparseElement* e = findEntry(rows_[i], j);
    return e ? e->value : 0.0;
}

// Tells a stored zero from an absent entry, which the other overload cannot; `v` is left untouched
// when there is none.
bool SparseMatrix::getElement(int i, int j, double& v) const
{
    assert(0 <= i && i < size_);
    const SparseElement* e = findEntry(rows_[i], j);
    if (!e)
        return false;
    v = e->value;
    return true;
}

int SparseMatrix::nnz() const
{
    int count = 0;
    for (const auto& row : rows_)
        count += row.size();
    return count;
}

void SparseMatrix::copy(const SparseMatrix& m, const Array<int>& removed, Remap& remap)
{
    // A matrix given a negative size has no rows.
    const int n = std::max(m.size_, 0);
    // A sorted copy lets the range check look at the two ends only and brings duplicates side by
    // side. Both checks come before any change, so a throw leaves this matrix and `remap` as they
    // were.
    kp::vector<int> sorted(removed.begin(), removed.end());
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty() && (sorted.front() < 0 || sorted.back() >= n))
        throw std::invalid_argument("SparseMatrix::copy: removed lists an index outside the matrix");
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw std::invalid_argument("SparseMatrix::copy: removed lists an index twice");

    // Right only because the indices are distinct and in range: n = 5 with removed {3, 1} keeps 3,
    // and the loop below maps 0 to 0, 2 to 1 and 4 to 2.
    const int kept = n - sorted.size();
    // `m` may be this matrix: its rows are read before this one is reset.
    SparseMatrix result(kept);
    remap.resize(n, kept);
    int cursor = 0;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        if (cursor < sorted.size() && sorted[cursor] == i)
            ++cursor;
        else
            remap.set(i, next++);
    }
    for (int i = 0; i < n; ++i) {
        // Removed indices were never set in the remap, and are recognised here by a negative
        // image.
        const int r = remap(i);
        if (r < 0)
            continue;
        const auto& row = m.rows_[i];
        for (int k = row.size() - 1; k >= 0; --k) {
            const int j = row[k].column;
            // Columns are not checked against the size: one outside it has no image and is dropped.
            const int c = 0 <= j && j < n ? remap(j) : -1;
            if (c >= 0)
                result.addToElement(r, c, row[k].value);
        }
    }
    *this = std::move(result);
}

void SparseMatrix::copyRow(int i, NVector& out) const
{
    out.setToZero(size_);
    for (const SparseElement& e : row(i))
        out[e.column] = e.value;
}

// Searches every row for the column, so it costs far more than copyRow.
void SparseMatrix::copyColumn(int j, NVector& out) const
{
    out.setToZero(size_);
    for (int i = 0; i < size_; ++i)
        out[i] = getElement(i, j);
}

// Each column index becomes a row index of `out`, so columns must lie inside the matrix. `out` is
// reset first and therefore cannot be this matrix.
void SparseMatrix::transpose(SparseMatrix& out) const
{
    assert(&out != this);
    out.setToZero(size_);
    for (int i = 0; i < size_; ++i) {
        for (const SparseElement& e : rows_[i])
            out.addToElement(e.column, i, e.value);
    }
}

// Appends to the rows of `out` without clearing them, so it must come in already sized and zeroed.
void SparseMatrix::getUpperTriangular(SparseMatrix& out) const
{
    assert(out.size_ >= size_ && &out != this);
    for (int i = 0; i < size_; ++i) {
        for (const SparseElement& e : rows_[i]) {
            if (e.column >= i)
                out.rows_[i].push_back(e);
        }
    }
}

// `y` must not be `x`: later rows would read elements already overwritten.
void SparseMatrix::getMatrixTimesVector(const NVector& x, NVector& y) const
{
    assert(y.size() >= size_);
    for (int i = 0; i < size_; ++i)
        y[i] = rowTimesVector(rows_[i], x);
}

// `y` may be `v`, as v[i] is read just before y[i] is written, but it must not be `x`.
void SparseMatrix::getVectorMinusMatrixTimesVector(const NVector& v, const NVector& x, NVector& y) const
{
    assert(y.size() >= size_ && v.size() >= size_);
    for (int i = 0; i < size_; ++i)
        y[i] = v[i] - rowTimesVector(rows_[i], x);
}

double SparseMatrix::vectorDotMatrixTimesVector(const NVector& u, const NVector& x) const
{
    double sum = 0.0;
    for (int i = 0; i < size_; ++i)
        sum += u[i] * rowTimesVector(rows_[i], x);
    return sum;
}

// Starts from stored entries only, which is enough: an entry present on one side alone is met
// there and compared with zero.
bool SparseMatrix::isSymmetric() const
{
    for (int i = 0; i < size_; ++i) {
        const auto& row = rows_[i];
        for (int k = row.size() - 1; k >= 0; --k) {
            const SparseElement& e = row[k];
            if (e.column == i)
                continue;
            // A column outside the matrix has no mirror entry to compare with; it reads as zero.
            const double mirror = 0 <= e.column && e.column < size_ ? getElement(e.column, i) : 0.0;
            // Negated so that a NaN difference counts as asymmetric.
            if (!(std::abs(e.value - mirror) < symmetryTol))
                return false;
        }
    }
    return true;
}

// Succeeds exactly when the factorization does. That reads only the diagonal and above, so
// symmetry has to be checked separately with isSymmetric.
bool SparseMatrix::isPositiveDefinite() const
{
    SparseMatrix factor;
    return choleskyFactorization(factor);
}

// Tests signs and row sums: stored diagonals positive, other entries not positive, no row sum
// negative and at least one positive. Rows (2, -1), (-1, 2, -1), (-1, 2) sum to 1, 0, 1 and pass;
// if all sums were 0 the result would be false.
bool SparseMatrix::isMMatrix() const
{
    if (size_ < 1)
        return false;
    bool strictlyDominant = false;
    for (int i = 0; i < size_; ++i) {
        const auto& row = rows_[i];
        if (row.empty())
            continue;
        double sum = 0.0;
        for (const SparseElement& e : row) {
            if (e.column == i ? !(e.value > 0.0) : e.value > 0.0)
                return false;
            sum += e.value;
        }
        if (sum < 0.0)
            return false;
        strictlyDominant = strictlyDominant || sum > 0.0;
    }
    return strictlyDominant;
}

// Fills the lower triangular L, with L times its transpose equal to this matrix, one column i at a
// time. For rows (4, 2) and (2, 5): L(0,0) = 2, L(1,0) = 2 / 2 = 1, L(1,1) = sqrt(5 - 1) = 2.
bool SparseMatrix::choleskyFactorization(SparseMatrix& L) const
{
    assert(&L != this);
    const int n = size_;
    L.setToZero(n);
    for (int i = 0; i < n; ++i) {
        // Starting at the diagonal puts L(i, i) in place before the entries below divide by it.
        for (int j = i; j < n; ++j) {
            double x = getElement(i, j);
            for (int k = i - 1; k >= 0; --k)
                x -= L.getElement(j, k) * L.getElement(i, k);
            if (j == i) {
                // A pivot that is zero, negative or NaN ends the work, leaving L partly filled.
                if (!(x > 0.0))
                    return false;
                L.addToElement(i, i, std::sqrt(x));
            } else {
                // Zero results are stored too, so a finished L holds its full lower triangle, n(n
                // + 1) / 2 entries.
                L.addToElement(j, i, x / L.getElement(i, i));
            }
        }
    }
    return true;
}

kpString::CString SparseMatrix::toMmaString() const
{
    std::string text = "{\n";
    for (int i = 0; i < size_; ++i) {
        text += "{";
        for (int j = 0; j < size_; ++j) {
            text += kpString::CString::format("%.10f", getElement(i, j)).str();
            if (j + 1 < size_)
                text += ",";
        }
        // Commas go between rows but not after the last; a matrix of size 0 gives just the outer
        // braces.
        text += i + 1 < size_ ? "},\n" : "}\n";
    }
    text += "}";
    return kpString::CString(std::move(text));
}

std::ostream& operator<<(std::ostream& out, const SparseMatrix& m)
{
    out << "SparseMatrix{";
    for (int i = 0; i < m.size(); ++i) {
        out << std::endl;
        for (int j = 0; j < m.size(); ++j) {
            // A negative number gets one leading space instead of two, its minus sign taking the
            // other place so that digits line up.
            const double v = m.getElement(i, j);
            // Formatted by the library, so the host's locale gives no decimal comma.
            out << (v < 0.0 ? " " : "  ") << kpString::CString::format("%.10f", v).c_str();
        }
    }
    return out << "\n}";
}

} // namespace kpGeom
