#include <kpGeom/surface/ConjugateGradient.h>

#include <kpLinear/Tolerances.h>
#include <kpUtil/ThreadPool.h>
#include <kpUtil/ThreadTeam.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include <kp/Double2.h>
#include <kp/Double4.h>

// The product of a system of three interleaved copies (hole fairing's x, y and z) also has an AVX form: the three lanes
// of a group in one register instead of a pair and a single.

namespace kpGeom {

namespace {

// The recursively updated residual drifts from b − A·x by rounding; it is replaced by the true one this often.
constexpr int trueResidualPeriod = 50;

// The interleaved copies of a scalar system that the packing recognises: the u and v of flattening, the x, y and z
// of hole fairing.
constexpr int fewestLanes = 2;
constexpr int mostLanes = 3;

// The values that a product multiplies, as they stand in a vector.
struct Values {
    static constexpr bool formsSomeBlocks = false;

    const double* x;
    int size;

    template <class V> V load(int column) const { return V::load(x + column); }
    template <class V, int Count> V loadFirst(int column) const { return V::template loadFirst<Count>(x + column); }
    double at(int column) const { return x[column]; }
};

// The values of the next direction p' = d·r + beta·p of the inverse diagonal d, formed from p, d and r as they are
// read, with the operations that form p' in a vector and so with the same bits.
struct FormedDirection {
    const double* p;
    double beta;
    const double* d;
    const double* r;
    int size;

    template <class V> V load(int column) const
    {
        return V::load(d + column) * V::load(r + column) + V::broadcast(beta) * V::load(p + column);
    }
    double at(int column) const { return d[column] * r[column] + beta * p[column]; }
};

// The next direction while a pass forms it: a chunk has written its own rows to `own` and reads them there for the
// blocks marked in `local`, whose columns all lie in its rows; the other blocks also read rows of chunks that are
// being written, and form their values instead.
struct NextDirection {
    static constexpr bool formsSomeBlocks = true;

    Values own;
    FormedDirection formed;
    const std::uint8_t* local;
    int size;

    double at(int row) const { return own.at(row); }
};

// The running sums of a group of `Lanes` rows that share their entries' values: lane c adds value·x[column + c]
// for each entry in turn, from 0.0, as its row on its own is summed. The lanes lie in a whole register of `V`, then
// a single lane left over in a plain double, or more in a register that loads only those, so that the group of the
// last unknowns never reads past the end of x.
template <int Lanes, class V> class LaneSums {
public:
    static_assert(Lanes >= 1 && Lanes <= mostLanes);

    template <class Source> void add(const Source& x, int column, double value)
    {
        if constexpr (whole)
            full_ = full_ + x.template load<V>(column) * V::broadcast(value);
        if constexpr (rest == 1)
            last_ += value * x.at(column + Lanes - 1);
        else if constexpr (rest > 1)
            part_ = part_ + x.template loadFirst<V, rest>(column + whole * V::width) * V::broadcast(value);
    }
    void store(double* sums) const
    {
        if constexpr (whole)
            full_.store(sums);
        if constexpr (rest == 1)
            sums[Lanes - 1] = last_;
        else if constexpr (rest > 1)
            part_.template storeFirst<rest>(sums + whole * V::width);
    }

private:
    static constexpr int whole = Lanes / V::width;
    static constexpr int rest = Lanes % V::width;
    static_assert(whole <= 1);

    V full_ = V::broadcast(0.0);
    V part_ = V::broadcast(0.0);
    double last_ = 0.0;
};

// Calls sums(row, rows, rowSums) for the blocks first to last − 1 of the packed rows, from the last block down, with
// the sums of its rows times x (rowSums[c] for row + c). Every block has `Lanes` rows or one. Two neighbouring blocks
// of as many rows are summed together, as independent chains of additions that overlap, and handed over the upper
// first; returns `sums` as the calls leave it. The lanes of a block are summed in registers of `V`.
template <int Lanes, class V, class Source, class Blocks>
Blocks forEachBlockDownIn(const int* blockRow, const int* start, const int* columns, const double* values, int first,
    int last, const Source& source, Blocks sums)
{
    double sums1[mostLanes];
    double sums0[mostLanes];
    // Block k, and with `paired` block k − 1 of as many rows beside it.
    const auto sumBlocks = [&]<int Rows>(const auto& x, int k, bool paired) {
        const int row = blockRow[k];
        const int* c1 = columns + start[k];
        const double* v1 = values + start[k];
        const int length1 = start[k + 1] - start[k];
        assert(std::all_of(c1, c1 + length1, [&](int j) { return 0 <= j && j + Rows <= source.size; }));
        if (!paired) {
            LaneSums<Rows, V> lanes1;
            for (int e = 0; e < length1; ++e)
                lanes1.add(x, c1[e], v1[e]);
            lanes1.store(sums1);
            sums(row, Rows, sums1);
            return;
        }
        const int* c0 = columns + start[k - 1];
        const double* v0 = values + start[k - 1];
        const int length0 = start[k] - start[k - 1];
        assert(std::all_of(c0, c0 + length0, [&](int j) { return 0 <= j && j + Rows <= source.size; }));
        LaneSums<Rows, V> lanes1;
        LaneSums<Rows, V> lanes0;
        const int both = std::min(length1, length0);
        for (int e = 0; e < both; ++e) {
            lanes1.add(x, c1[e], v1[e]);
            lanes0.add(x, c0[e], v0[e]);
        }
        for (int e = both; e < length1; ++e)
            lanes1.add(x, c1[e], v1[e]);
        for (int e = both; e < length0; ++e)
            lanes0.add(x, c0[e], v0[e]);
        lanes1.store(sums1);
        lanes0.store(sums0);
        sums(row, Rows, sums1);
        sums(row - Rows, Rows, sums0);
    };
    const auto step = [&]<int Rows>(int k) {
        const bool paired = k != first && blockRow[k] - blockRow[k - 1] == Rows;
        if constexpr (Source::formsSomeBlocks) {
            if (source.local[k] && (!paired || source.local[k - 1]))
                sumBlocks.template operator()<Rows>(source.own, k, paired);
            else
                sumBlocks.template operator()<Rows>(source.formed, k, paired);
        } else {
            sumBlocks.template operator()<Rows>(source, k, paired);
        }
        return paired ? 2 : 1;
    };
    for (int k = last - 1; k >= first;) {
        if (Lanes > 1 && blockRow[k + 1] - blockRow[k] == Lanes)
            k -= step.template operator()<Lanes>(k);
        else
            k -= step.template operator()<1>(k);
    }
    return sums;
}

#ifdef KPGEOM_AVX
// `forEachBlockDownIn` for three lanes with everything it calls compiled for AVX.
template <class Blocks>
KPGEOM_AVX_FUNCTION [[gnu::flatten]] Blocks forEachTripleBlockDownWithAvx(const int* blockRow, const int* start,
    const int* columns, const double* values, int first, int last, const Values& x, Blocks sums)
{
    return forEachBlockDownIn<3, kp::Double4>(blockRow, start, columns, values, first, last, x, sums);
}
#endif

// x[i] = x[i] + alpha·p[i] over [begin, end).
void advance(double* x, double alpha, const double* p, int begin, int end)
{
    const kp::Double2 a = kp::Double2::broadcast(alpha);
    int i = begin;
    for (; i + 1 < end; i += 2)
        (a * kp::Double2::load(p + i) + kp::Double2::load(x + i)).store(x + i);
    for (; i < end; ++i)
        x[i] = alpha * p[i] + x[i];
}

// The residual's sweep over [begin, end): r[i] = r[i] + negativeAlpha·q[i] when `update`, then |r|² and, with the
// inverse diagonal d, r·(d·r), each summed from the last row down in one chain as `NVector::dot` sums.
void sweepInOneLane(double* x, double alpha, const double* p, double* r, const double* q, const double* d, bool update,
    int begin, int end, double& rr, double& rz)
{
    const kp::Double2 a = kp::Double2::broadcast(alpha);
    const kp::Double2 negativeA = kp::Double2::broadcast(-alpha);
    int i = end - 1;
    for (; i - 1 >= begin; i -= 2) {
        kp::Double2 ri = kp::Double2::load(r + i - 1);
        if (update) {
            (kp::Double2::load(p + i - 1) * a + kp::Double2::load(x + i - 1)).store(x + i - 1);
            ri = negativeA * kp::Double2::load(q + i - 1) + ri;
            ri.store(r + i - 1);
        }
        const kp::Double2 squares = ri * ri;
        rr += squares.high();
        rr += squares.low();
        if (d) {
            const kp::Double2 scaled = ri * (kp::Double2::load(d + i - 1) * ri);
            rz += scaled.high();
            rz += scaled.low();
        }
    }
    if (i == begin) {
        if (update) {
            x[i] = p[i] * alpha + x[i];
            r[i] = -alpha * q[i] + r[i];
        }
        rr += r[i] * r[i];
        if (d)
            rz += r[i] * (d[i] * r[i]);
    }
}

// The same sweep, with the inverse diagonal d and the update, summed in four lanes: from the last row down, row i in
// lane (end − 1 − i) mod 4 while whole groups of four last, the rest in lane 0; then the lanes in order. Four chains
// of additions instead of one, for the chunks of a large system.
void sweepInFourLanes(double* x, double alpha, const double* p, double* r, const double* q, const double* d, int begin,
    int end, double& rr, double& rz)
{
    const double negativeAlpha = -alpha;
    const kp::Double2 a = kp::Double2::broadcast(negativeAlpha);
    const kp::Double2 step = kp::Double2::broadcast(alpha);
    // Lanes 1 and 0 in the low and high element of the first pair, lanes 3 and 2 in the second's.
    kp::Double2 squares[2] = {kp::Double2::broadcast(0.0), kp::Double2::broadcast(0.0)};
    kp::Double2 scaled[2] = {kp::Double2::broadcast(0.0), kp::Double2::broadcast(0.0)};
    int i = end - 1;
    for (; i - 3 >= begin; i -= 4) {
        for (int half = 0; half < 2; ++half) {
            const int k = i - 1 - 2 * half;
            (kp::Double2::load(p + k) * step + kp::Double2::load(x + k)).store(x + k);
            const kp::Double2 rk = a * kp::Double2::load(q + k) + kp::Double2::load(r + k);
            rk.store(r + k);
            squares[half] = rk * rk + squares[half];
            scaled[half] = rk * (kp::Double2::load(d + k) * rk) + scaled[half];
        }
    }
    double rr0 = squares[0].high();
    double rz0 = scaled[0].high();
    for (; i >= begin; --i) {
        x[i] = p[i] * alpha + x[i];
        r[i] = negativeAlpha * q[i] + r[i];
        rr0 = r[i] * r[i] + rr0;
        rz0 = r[i] * (d[i] * r[i]) + rz0;
    }
    rr = ((rr0 + squares[0].low()) + squares[1].high()) + squares[1].low();
    rz = ((rz0 + scaled[0].low()) + scaled[1].high()) + scaled[1].low();
}

// p[i] = z[i] + beta·p[i] over [begin, end), with z = d·r for the inverse diagonal d (null: z as given).
void nextDirection(double* p, double beta, const double* z, const double* d, const double* r, int begin, int end)
{
    const kp::Double2 b = kp::Double2::broadcast(beta);
    int i = begin;
    for (; i + 1 < end; i += 2) {
        const kp::Double2 pi = kp::Double2::load(p + i);
        if (d)
            (kp::Double2::load(d + i) * kp::Double2::load(r + i) + b * pi).store(p + i);
        else
            (b * pi + kp::Double2::load(z + i)).store(p + i);
    }
    for (; i < end; ++i)
        p[i] = d ? d[i] * r[i] + beta * p[i] : beta * p[i] + z[i];
}

// next[i] = d[i]·r[i] + beta·p[i] over [begin, end), as `nextDirection` forms it in place.
void formDirection(double* next, const double* p, double beta, const double* d, const double* r, int begin, int end)
{
    const kp::Double2 b = kp::Double2::broadcast(beta);
    int i = begin;
    for (; i + 1 < end; i += 2)
        (kp::Double2::load(d + i) * kp::Double2::load(r + i) + b * kp::Double2::load(p + i)).store(next + i);
    for (; i < end; ++i)
        next[i] = d[i] * r[i] + beta * p[i];
}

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
    settleDirection();
    preconditioner_.reset();
    diagonal_ = nullptr;
    auto diagonal = std::make_unique<DiagonalPreconditioner>(A_);
    diagonal_ = diagonal.get();
    preconditioner_ = std::move(diagonal);
}

void ConjugateGradient::initIncompleteCholeskyPreconditioner()
{
    settleDirection();
    preconditioner_.reset();
    diagonal_ = nullptr;
    preconditioner_ = std::make_unique<IncompleteCholeskyPreconditioner>(A_);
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

// The rows of A as blocks (see `blockRow_`): in each chunk, the rows from its first on are taken as a group of as
// many lanes as recognised where they form one, one by one elsewhere.
void ConjugateGradient::pack()
{
    lanes_ = 1;
    int laneRows = 0;
    for (int k = mostLanes; k >= fewestLanes; --k) {
        const int rows = laneRowsFor(k);
        if (rows > laneRows) {
            lanes_ = k;
            laneRows = rows;
        }
    }
    blockRow_.assign(1, 0);
    blockStart_.assign(1, 0);
    columns_.clear();
    values_.clear();
    columns_.reserve(A_.nnz());
    values_.reserve(A_.nnz());
    chunkBlock_.assign(1, 0);
    for (int c = 0; c < numChunks_; ++c) {
        const int end = chunkEnd(c);
        for (int i = chunkBegin(c); i < end;) {
            const int rows = lanes_ > 1 && i % lanes_ == 0 && i + lanes_ <= end && isLaneGroup(i, lanes_) ? lanes_ : 1;
            appendBlock(i, rows);
            i += rows;
        }
        chunkBlock_.push_back(blockRow_.size() - 1);
    }
    assert(blockRow_.back() == x_.size());
    blockIsLocal_.clear();
    if (numChunks_ > 1) {
        blockIsLocal_.reserve(blockRow_.size() - 1);
        for (int c = 0; c < numChunks_; ++c) {
            for (int k = chunkBlock_[c]; k < chunkBlock_[c + 1]; ++k) {
                const int rows = blockRow_[k + 1] - blockRow_[k];
                const int* begin = columns_.data() + blockStart_[k];
                const int* end = columns_.data() + blockStart_[k + 1];
                blockIsLocal_.push_back(
                    std::all_of(begin, end, [&](int j) { return chunkBegin(c) <= j && j + rows <= chunkEnd(c); }));
            }
        }
    }
}

// The rows in the groups of `lanes` rows, from row 0 on, that form lane groups.
int ConjugateGradient::laneRowsFor(int lanes) const
{
    int rows = 0;
    for (int i = 0; i + lanes <= x_.size(); i += lanes) {
        if (isLaneGroup(i, lanes))
            rows += lanes;
    }
    return rows;
}

// Rows `row` to row + lanes − 1 hold the same values, bit for bit, in the same order, at the columns of the first
// row plus the row's place in the group.
bool ConjugateGradient::isLaneGroup(int row, int lanes) const
{
    const kp::vector<SparseElement>& first = A_.row(row);
    for (int c = 1; c < lanes; ++c) {
        const kp::vector<SparseElement>& other = A_.row(row + c);
        if (other.size() != first.size())
            return false;
        for (int e = 0; e < first.size(); ++e) {
            if (other[e].column != first[e].column + c ||
                std::bit_cast<std::uint64_t>(other[e].value) != std::bit_cast<std::uint64_t>(first[e].value))
                return false;
        }
    }
    return true;
}

// A block of `rows` rows from `row` on, with the entries of its first row.
void ConjugateGradient::appendBlock(int row, int rows)
{
    for (const SparseElement& e : A_.row(row)) {
        columns_.push_back(e.column);
        values_.push_back(e.value);
    }
    blockRow_.push_back(row + rows);
    blockStart_.push_back(columns_.size());
}

// Calls sums(row, rows, rowSums) for every block of `chunk`, from the last block down, with the sums of its rows
// times x, each in its row's stored order (rowSums[c] for row + c), and returns `sums` as the calls leave it. It is
// held by value, so that what it accumulates stays in registers: reached through a reference, a running sum would
// be stored and read again at every row, since any store of a row's value might change it.
template <class Source, class Sums>
Sums ConjugateGradient::forEachBlockDown(int chunk, const Source& x, Sums sums) const
{
    const int first = chunkBlock_[chunk];
    const int last = chunkBlock_[chunk + 1];
#ifdef KPGEOM_AVX
    if constexpr (std::is_same_v<Source, Values>) {
        if (lanes_ == 3 && kp::hasAvx())
            return forEachTripleBlockDownWithAvx(
                blockRow_.data(), blockStart_.data(), columns_.data(), values_.data(), first, last, x, sums);
    }
#endif
    if (lanes_ == 3)
        return forEachBlockDownIn<3, kp::Double2>(
            blockRow_.data(), blockStart_.data(), columns_.data(), values_.data(), first, last, x, sums);
    if (lanes_ == 2)
        return forEachBlockDownIn<2, kp::Double2>(
            blockRow_.data(), blockStart_.data(), columns_.data(), values_.data(), first, last, x, sums);
    return forEachBlockDownIn<1, kp::Double2>(
        blockRow_.data(), blockStart_.data(), columns_.data(), values_.data(), first, last, x, sums);
}

namespace {

// y = A·x row by row, and x·y summed as the rows come.
template <class Source> struct ProductAndDot {
    Source x;
    double* y;
    double dot = 0.0;

    void operator()(int row, int rows, const double* rowSums)
    {
        for (int c = rows - 1; c >= 0; --c) {
            y[row + c] = rowSums[c];
            dot += rowSums[c] * x.at(row + c);
        }
    }
};

} // namespace

// y = A·x over the rows of `chunk`, and returns x·y over them summed from the last row down as `NVector::dot`
// sums: the rows are taken in that order, so the sum follows the product instead of reading both vectors again.
template <class Source> double ConjugateGradient::productAndDot(const Source& x, NVector& y, int chunk) const
{
    return forEachBlockDown(chunk, x, ProductAndDot<Source> {x, y.data()}).dot;
}

void ConjugateGradient::settleDirection()
{
    if (!directionPending_)
        return;
    const double* inverseDiagonal = diagonal_->inverseDiagonal().data();
    forEachChunk([&](int c) {
        nextDirection(p_.data(), beta_, nullptr, inverseDiagonal, r_.data(), chunkBegin(c), chunkEnd(c));
    });
    directionPending_ = false;
}

// r = b − A·x with the packed rows.
void ConjugateGradient::residual(const NVector& x, NVector& r)
{
    forEachChunk([&](int c) {
        forEachBlockDown(c, Values {x.data(), x.size()}, [&](int row, int rows, const double* rowSums) {
            for (int k = 0; k < rows; ++k)
                r[row + k] = b_[row + k] - rowSums[k];
        });
    });
}

void ConjugateGradient::initialize(const NVector& b, const NVector& x0)
{
    const int n = std::max(A_.size(), 0);
    if (b.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: b does not have the size of the system");
    if (x0.size() != n)
        throw std::invalid_argument("ConjugateGradient::initialize: x0 does not have the size of the system");
    numChunks_ = n > sharedSize ? (n + chunkRows - 1) / chunkRows : 1;
    partials_.assign(2 * numChunks_, 0.0);
    pack();
    // As many threads as take the chunks in the fewest rounds: 20 chunks take two rounds on a pool of 15 threads as
    // on 10, where each thread has two chunks of its own and none waits for a round of its own.
    const int poolThreads = std::max(kpUtil::ThreadPool::get().numThreads(), 1);
    const int rounds = (numChunks_ + poolThreads - 1) / poolThreads;
    const int numThreads = (numChunks_ + rounds - 1) / rounds;
    if (numThreads < 2)
        team_.reset();
    else if (!team_ || team_->numThreads() != numThreads)
        team_ = std::make_unique<kpUtil::ThreadTeam>(numThreads);
    // The new direction is formed in the pass of the product that uses it where the inverse diagonal shares the
    // steps among threads: a step then takes two passes, not three, its values and sums the same.
    directionPending_ = false;
    pNext_.setToZero(numChunks_ > 1 && diagonal_ ? n : 0);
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

    const double* inverseDiagonal = diagonal_ ? diagonal_->inverseDiagonal().data() : nullptr;
    assert(!diagonal_ || diagonal_->inverseDiagonal().size() >= x_.size());
    const bool formsDirection = inverseDiagonal && pNext_.size() == x_.size();
    if (directionPending_) {
        forEachChunk([&](int c) {
            const int begin = chunkBegin(c);
            const int end = chunkEnd(c);
            formDirection(pNext_.data(), p_.data(), beta_, inverseDiagonal, r_.data(), begin, end);
            const NextDirection next {{pNext_.data(), x_.size()},
                {p_.data(), beta_, inverseDiagonal, r_.data(), x_.size()}, blockIsLocal_.data(), x_.size()};
            partials_[c * 2] = productAndDot(next, q_, c);
        });
        std::swap(p_, pNext_);
        directionPending_ = false;
    } else {
        forEachChunk([&](int c) { partials_[c * 2] = productAndDot(Values {p_.data(), p_.size()}, q_, c); });
    }
    const double pq = sumOfChunks(0);
    if (pq < 0.0 && iteration_ > 1)
        return NegativeCurvature;
    if (epsilon > std::abs(pq))
        return DirectionBreakdown;

    const double alpha = rho_ / pq;
    const bool trueResidual = iteration_ % trueResidualPeriod == 0;
    // Only the first direction can get here with negative curvature; x has moved along it.
    if (pq < 0.0 || trueResidual) {
        forEachChunk([&](int c) { advance(x_.data(), alpha, p_.data(), chunkBegin(c), chunkEnd(c)); });
        if (pq < 0.0)
            return NegativeCurvature;
        residual(x_, r_);
    }

    // The update of x and r, |r|² and, for the inverse diagonal, r·z in one sweep over the vectors, each value and
    // sum as the separate operations give it.
    const bool fourLanes = numChunks_ > 1 && inverseDiagonal && !trueResidual;
    forEachChunk([&](int c) {
        double rr = 0.0;
        double rz = 0.0;
        if (fourLanes) {
            sweepInFourLanes(
                x_.data(), alpha, p_.data(), r_.data(), q_.data(), inverseDiagonal, chunkBegin(c), chunkEnd(c), rr, rz);
        } else {
            sweepInOneLane(x_.data(), alpha, p_.data(), r_.data(), q_.data(), inverseDiagonal, !trueResidual,
                chunkBegin(c), chunkEnd(c), rr, rz);
            // As the four lanes are joined, with three empty ones.
            rr = ((rr + 0.0) + 0.0) + 0.0;
            rz = ((rz + 0.0) + 0.0) + 0.0;
        }
        partials_[c * 2] = rr;
        partials_[c * 2 + 1] = rz;
    });
    rr_ = sumOfChunks(0);
    if (epsilon > std::abs(rho_))
        return ResidualBreakdown;

    double rhoNew = rr_;
    const double* z = r_.data();
    if (diagonal_) {
        rhoNew = sumOfChunks(1);
    } else if (preconditioner_) {
        preconditioner_->applyInverse(r_, z_);
        rhoNew = r_.dot(z_);
        z = z_.data();
    }
    const double beta = rhoNew / rho_;
    rho_ = rhoNew;
    if (formsDirection) {
        beta_ = beta;
        directionPending_ = true;
        return Continue;
    }
    // p = z + beta·p, the inverse diagonal's z formed where it is used.
    forEachChunk(
        [&](int c) { nextDirection(p_.data(), beta, z, inverseDiagonal, r_.data(), chunkBegin(c), chunkEnd(c)); });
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
