#include <kpGeom/kernel/PolygonTriangulation.h>

#include <kpLinear/Tolerances.h>
#include <kpMesh/BitVector.h>
#include <kpUtil/Progress.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <kp/Avx.h>

// The apexes of a pair are also weighed in AVX where the processor has it: four lanes instead of two.

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Vector;

namespace {

// The value of a triangulated stretch of the polygon: its area, then the smallest cosine between the normals of
// two of its triangles that share a side (a polygon edge counts as a side with a zero normal).
struct TriangulationCost {
    double area;
    double minCosine;

    // The value of a polygon edge, which holds no triangle.
    static const TriangulationCost identity;
    // The value of a forbidden triangle, and the value every search starts from.
    static const TriangulationCost invalid;
};

// Constants, ready before any code of the library runs.
constexpr TriangulationCost TriangulationCost::identity {0.0, 1.0};
constexpr TriangulationCost TriangulationCost::invalid {std::numeric_limits<double>::max(), -1.0};

// Folds decide first, then area. Nothing else breaks a tie, so the earlier candidate stays.
bool isBetter(const TriangulationCost& a, const TriangulationCost& b)
{
    return a.minCosine > b.minCosine || (a.minCosine == b.minCosine && a.area < b.area);
}

// Where the products of a triangle's normal before it is scaled (of length `length`, at most `maxLength`) with its
// sides' normals exceed (c + clearMargin)·length, its cosines exceed c whatever their rounding: that is some
// 1e-15 against this margin.
constexpr double clearMargin = 1e-9;
constexpr double maxLength = std::numeric_limits<double>::max();

// What the program keeps of the pairs (i, j), i < j, one array for each value. The inner loop over the apex k
// reads the pairs (i, k) of one first vertex and the pairs (k, j) of one last vertex, so each is kept twice: by
// first vertex, the pairs of vertex i side by side in increasing k, and by last vertex, the pairs of vertex j
// side by side in increasing k.
struct PairValues {
    explicit PairValues(std::size_t pairs)
        : area(pairs, TriangulationCost::identity.area),
          minCosine(pairs, TriangulationCost::identity.minCosine),
          normalX(pairs, 0.0),
          normalY(pairs, 0.0),
          normalZ(pairs, 0.0)
    {
    }

    void set(std::size_t at, const TriangulationCost& cost, const Vector& normal)
    {
        area[at] = cost.area;
        minCosine[at] = cost.minCosine;
        normalX[at] = normal.x;
        normalY[at] = normal.y;
        normalZ[at] = normal.z;
    }

    std::vector<double> area;
    std::vector<double> minCosine;
    // Of the triangle kept on the pair's side; zero for a polygon edge.
    std::vector<double> normalX, normalY, normalZ;
};

// The apexes of one pair (i, j), apex i + 1 + t at index t of each array, with the kept values of their sides, and
// the best apex so far.
struct ApexScan {
    double ax, ay, az; // vertex i
    double acx, acy, acz; // vertex i less vertex j
    const double *bx, *by, *bz; // the apexes
    const double *leftArea, *leftCosine, *leftX, *leftY, *leftZ; // the pairs (i, apex)
    const double *rightArea, *rightCosine, *rightX, *rightY, *rightZ; // the pairs (apex, j)
    TriangulationCost best = TriangulationCost::invalid;
    int bestAt = -1; // none yet

    void consider(int t, const TriangulationCost& total)
    {
        if (isBetter(total, best)) {
            best = total;
            bestAt = t;
        }
    }

    // The triangle on apex t, judged against its sides' normals.
    TriangulationCost triangle(int t) const
    {
        // 0.5 · (a − b) × (a − c)
        const double abx = ax - bx[t], aby = ay - by[t], abz = az - bz[t];
        const double nx = 0.5 * (aby * acz - abz * acy);
        const double ny = 0.5 * (abz * acx - abx * acz);
        const double nz = 0.5 * (abx * acy - aby * acx);
        double length2 = nx * nx + ny * ny;
        length2 += nz * nz;
        const double length = std::sqrt(length2);
        if (length < kpLinear::epsilonTol)
            return {length, -1.0};
        if (const double bound = (std::min(leftCosine[t], rightCosine[t]) + clearMargin) * length;
            length <= maxLength && nx * leftX[t] + ny * leftY[t] + nz * leftZ[t] >= bound &&
            nx * rightX[t] + ny * rightY[t] + nz * rightZ[t] >= bound) {
            // Both cosines lie clearly above one part's smallest (which is at most 0 once the part holds a
            // triangle), as the products with the normal before it is scaled show: a minimum taken with a part's
            // value gives that value whatever the cosines are exactly, so they need no divisions.
            return {length, std::numeric_limits<double>::infinity()};
        }
        const double ux = nx / length, uy = ny / length, uz = nz / length;
        double leftDot = ux * leftX[t] + uy * leftY[t];
        leftDot += uz * leftZ[t];
        double rightDot = ux * rightX[t] + uy * rightY[t];
        rightDot += uz * rightZ[t];
        return {length, std::min(leftDot, rightDot)};
    }
};

#ifdef KPGEOM_SSE2
// Weighs the apexes from `t` on two at a time, as long as two are left, without a table of forbidden diagonals;
// returns the first apex not weighed. Each lane does the operations of `ApexScan::triangle` in the same order; a
// minimum std::min(a, b) is _mm_min_pd(b, a), NaNs and signed zeros included. The apexes are then judged in
// increasing order.
//
// A lane also skips the divisions where one of its parts' smallest cosines lies below the best value so far: its
// total is at most that part's value (or NaN), which the best only grows away from, so it cannot win whatever its
// triangle's cosine is.
int weighPairsOfApexes(ApexScan& s, int t, int apexes)
{
    const __m128d vax = _mm_set1_pd(s.ax), vay = _mm_set1_pd(s.ay), vaz = _mm_set1_pd(s.az);
    const __m128d vacx = _mm_set1_pd(s.acx), vacy = _mm_set1_pd(s.acy), vacz = _mm_set1_pd(s.acz);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d tiny = _mm_set1_pd(kpLinear::epsilonTol);
    const __m128d margin = _mm_set1_pd(clearMargin);
    const __m128d largest = _mm_set1_pd(maxLength);
    const __m128d folded = _mm_set1_pd(-1.0);
    const __m128d clear = _mm_set1_pd(std::numeric_limits<double>::infinity());
    for (; t + 1 < apexes; t += 2) {
        const __m128d abx = _mm_sub_pd(vax, _mm_loadu_pd(s.bx + t));
        const __m128d aby = _mm_sub_pd(vay, _mm_loadu_pd(s.by + t));
        const __m128d abz = _mm_sub_pd(vaz, _mm_loadu_pd(s.bz + t));
        const __m128d nx = _mm_mul_pd(half, _mm_sub_pd(_mm_mul_pd(aby, vacz), _mm_mul_pd(abz, vacy)));
        const __m128d ny = _mm_mul_pd(half, _mm_sub_pd(_mm_mul_pd(abz, vacx), _mm_mul_pd(abx, vacz)));
        const __m128d nz = _mm_mul_pd(half, _mm_sub_pd(_mm_mul_pd(abx, vacy), _mm_mul_pd(aby, vacx)));
        const __m128d length2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz));
        const __m128d length = _mm_sqrt_pd(length2);
        const __m128d lx = _mm_loadu_pd(s.leftX + t), ly = _mm_loadu_pd(s.leftY + t), lz = _mm_loadu_pd(s.leftZ + t);
        const __m128d rx = _mm_loadu_pd(s.rightX + t), ry = _mm_loadu_pd(s.rightY + t), rz = _mm_loadu_pd(s.rightZ + t);
        const __m128d lc = _mm_loadu_pd(s.leftCosine + t), rc = _mm_loadu_pd(s.rightCosine + t);
        const __m128d bound = _mm_mul_pd(_mm_add_pd(_mm_min_pd(rc, lc), margin), length);
        const __m128d leftScaled = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, lx), _mm_mul_pd(ny, ly)), _mm_mul_pd(nz, lz));
        const __m128d rightScaled = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, rx), _mm_mul_pd(ny, ry)), _mm_mul_pd(nz, rz));
        const __m128d bestCosine = _mm_set1_pd(s.best.minCosine);
        const __m128d isClear = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(lc, bestCosine), _mm_cmplt_pd(rc, bestCosine)),
            _mm_and_pd(_mm_cmple_pd(length, largest),
                _mm_and_pd(_mm_cmpge_pd(leftScaled, bound), _mm_cmpge_pd(rightScaled, bound))));
        __m128d cosine = clear;
        if (_mm_movemask_pd(isClear) != 3) {
            const __m128d ux = _mm_div_pd(nx, length), uy = _mm_div_pd(ny, length), uz = _mm_div_pd(nz, length);
            const __m128d leftDot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ux, lx), _mm_mul_pd(uy, ly)), _mm_mul_pd(uz, lz));
            const __m128d rightDot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ux, rx), _mm_mul_pd(uy, ry)), _mm_mul_pd(uz, rz));
            cosine = _mm_or_pd(_mm_and_pd(isClear, clear), _mm_andnot_pd(isClear, _mm_min_pd(rightDot, leftDot)));
        }
        const __m128d isTiny = _mm_cmplt_pd(length, tiny);
        cosine = _mm_or_pd(_mm_and_pd(isTiny, folded), _mm_andnot_pd(isTiny, cosine));
        const __m128d totalArea =
            _mm_add_pd(_mm_loadu_pd(s.rightArea + t), _mm_add_pd(_mm_loadu_pd(s.leftArea + t), length));
        const __m128d totalCosine = _mm_min_pd(_mm_min_pd(cosine, lc), rc);
        // Mostly neither apex beats the best so far, which `isBetter` on both lanes at once shows; else they are
        // judged one by one, the second against what the first left.
        const __m128d beatsBest = _mm_or_pd(_mm_cmpgt_pd(totalCosine, bestCosine),
            _mm_and_pd(_mm_cmpeq_pd(totalCosine, bestCosine), _mm_cmplt_pd(totalArea, _mm_set1_pd(s.best.area))));
        if (_mm_movemask_pd(beatsBest) != 0) {
            alignas(16) double area[2], minCosine[2];
            _mm_store_pd(area, totalArea);
            _mm_store_pd(minCosine, totalCosine);
            s.consider(t, {area[0], minCosine[0]});
            s.consider(t + 1, {area[1], minCosine[1]});
        }
    }
    return t;
}
#endif

#ifdef KPGEOM_AVX
// `weighPairsOfApexes` four apexes at a time from the first, in AVX: the same operations lane by lane, the
// comparisons with the same predicates.
KPGEOM_AVX_FUNCTION int weighQuadsOfApexes(ApexScan& s, int apexes)
{
    const __m256d vax = _mm256_set1_pd(s.ax), vay = _mm256_set1_pd(s.ay), vaz = _mm256_set1_pd(s.az);
    const __m256d vacx = _mm256_set1_pd(s.acx), vacy = _mm256_set1_pd(s.acy), vacz = _mm256_set1_pd(s.acz);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d tiny = _mm256_set1_pd(kpLinear::epsilonTol);
    const __m256d margin = _mm256_set1_pd(clearMargin);
    const __m256d largest = _mm256_set1_pd(maxLength);
    const __m256d folded = _mm256_set1_pd(-1.0);
    const __m256d clear = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    int t = 0;
    for (; t + 3 < apexes; t += 4) {
        const __m256d abx = _mm256_sub_pd(vax, _mm256_loadu_pd(s.bx + t));
        const __m256d aby = _mm256_sub_pd(vay, _mm256_loadu_pd(s.by + t));
        const __m256d abz = _mm256_sub_pd(vaz, _mm256_loadu_pd(s.bz + t));
        const __m256d nx = _mm256_mul_pd(half, _mm256_sub_pd(_mm256_mul_pd(aby, vacz), _mm256_mul_pd(abz, vacy)));
        const __m256d ny = _mm256_mul_pd(half, _mm256_sub_pd(_mm256_mul_pd(abz, vacx), _mm256_mul_pd(abx, vacz)));
        const __m256d nz = _mm256_mul_pd(half, _mm256_sub_pd(_mm256_mul_pd(abx, vacy), _mm256_mul_pd(aby, vacx)));
        const __m256d length2 =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, nx), _mm256_mul_pd(ny, ny)), _mm256_mul_pd(nz, nz));
        const __m256d length = _mm256_sqrt_pd(length2);
        const __m256d lx = _mm256_loadu_pd(s.leftX + t), ly = _mm256_loadu_pd(s.leftY + t),
                      lz = _mm256_loadu_pd(s.leftZ + t);
        const __m256d rx = _mm256_loadu_pd(s.rightX + t), ry = _mm256_loadu_pd(s.rightY + t),
                      rz = _mm256_loadu_pd(s.rightZ + t);
        const __m256d lc = _mm256_loadu_pd(s.leftCosine + t), rc = _mm256_loadu_pd(s.rightCosine + t);
        const __m256d bound = _mm256_mul_pd(_mm256_add_pd(_mm256_min_pd(rc, lc), margin), length);
        const __m256d leftScaled =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, lx), _mm256_mul_pd(ny, ly)), _mm256_mul_pd(nz, lz));
        const __m256d rightScaled =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, rx), _mm256_mul_pd(ny, ry)), _mm256_mul_pd(nz, rz));
        const __m256d bestCosine = _mm256_set1_pd(s.best.minCosine);
        const __m256d isClear = _mm256_or_pd(
            _mm256_or_pd(_mm256_cmp_pd(lc, bestCosine, _CMP_LT_OS), _mm256_cmp_pd(rc, bestCosine, _CMP_LT_OS)),
            _mm256_and_pd(_mm256_cmp_pd(length, largest, _CMP_LE_OS),
                _mm256_and_pd(
                    _mm256_cmp_pd(leftScaled, bound, _CMP_GE_OS), _mm256_cmp_pd(rightScaled, bound, _CMP_GE_OS))));
        __m256d cosine = clear;
        if (_mm256_movemask_pd(isClear) != 15) {
            const __m256d ux = _mm256_div_pd(nx, length), uy = _mm256_div_pd(ny, length),
                          uz = _mm256_div_pd(nz, length);
            const __m256d leftDot =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ux, lx), _mm256_mul_pd(uy, ly)), _mm256_mul_pd(uz, lz));
            const __m256d rightDot =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ux, rx), _mm256_mul_pd(uy, ry)), _mm256_mul_pd(uz, rz));
            cosine = _mm256_blendv_pd(_mm256_min_pd(rightDot, leftDot), clear, isClear);
        }
        cosine = _mm256_blendv_pd(cosine, folded, _mm256_cmp_pd(length, tiny, _CMP_LT_OS));
        const __m256d totalArea =
            _mm256_add_pd(_mm256_loadu_pd(s.rightArea + t), _mm256_add_pd(_mm256_loadu_pd(s.leftArea + t), length));
        const __m256d totalCosine = _mm256_min_pd(_mm256_min_pd(cosine, lc), rc);
        const __m256d beatsBest = _mm256_or_pd(_mm256_cmp_pd(totalCosine, bestCosine, _CMP_GT_OS),
            _mm256_and_pd(_mm256_cmp_pd(totalCosine, bestCosine, _CMP_EQ_OQ),
                _mm256_cmp_pd(totalArea, _mm256_set1_pd(s.best.area), _CMP_LT_OS)));
        if (_mm256_movemask_pd(beatsBest) != 0) {
            alignas(32) double area[4], minCosine[4];
            _mm256_store_pd(area, totalArea);
            _mm256_store_pd(minCosine, totalCosine);
            for (int lane = 0; lane < 4; ++lane)
                s.consider(t + lane, {area[lane], minCosine[lane]});
        }
    }
    return t;
}
#endif

// The dynamic program over the vertex pairs (i, j), i < j: each pair keeps the best triangulation of the
// polygon's vertices from i to j, closed by the side (i, j).
class PolygonTriangulator {
public:
    PolygonTriangulator(const kp::vector<Point>& polygon, const BitVector* blocked, kpUtil::Progress* progress)
        : n_(polygon.size()),
          blocked_(blocked && blocked->any() ? blocked : nullptr),
          progress_(progress),
          pairs_(static_cast<std::size_t>(n_) * (n_ - 1) / 2),
          byFirst_(pairs_),
          byLast_(pairs_),
          split_(pairs_, -1)
    {
        x_.reserve(n_);
        y_.reserve(n_);
        z_.reserve(n_);
        for (const Point& p : polygon) {
            x_.push_back(p.x);
            y_.push_back(p.y);
            z_.push_back(p.z);
        }
        for (int span = 3; span < n_; ++span)
            totalCandidates_ += static_cast<std::int64_t>(n_ - span) * (span - 1);
    }

    // False when the progress was cancelled.
    bool solve()
    {
        for (int j = 2; j < n_; ++j) {
            const int i = j - 2;
            Vector normal;
            const TriangulationCost ear = candidate(i, i + 1, j, normal);
            keep(i, j, ear, normal, -1);
        }
        for (int span = 3; span < n_; ++span)
            for (int i = 0; i + span < n_; ++i)
                if (!solvePair(i, i + span))
                    return false;
        return true;
    }

    // Appends the triangles of the whole polygon: for each pair, those of the part left of its apex, then the
    // triangle on the pair, then those of the part right of it.
    void emit(kp::vector<int>& triangles) const
    {
        struct Step {
            int i, k, j; // k < 0: the pair (i, j) is still to be split
        };
        std::vector<Step> pending {{0, -1, n_ - 1}};
        while (!pending.empty()) {
            const Step step = pending.back();
            pending.pop_back();
            if (step.k >= 0) {
                triangles.push_back(step.i);
                triangles.push_back(step.k);
                triangles.push_back(step.j);
                continue;
            }
            const int k = step.j - step.i == 2 ? step.i + 1 : split_[byFirst(step.i, step.j)];
            if (k != step.j - 1)
                pending.push_back({k, -1, step.j});
            pending.push_back({step.i, k, step.j});
            if (k != step.i + 1)
                pending.push_back({step.i, -1, k});
        }
    }

private:
    // The pairs (i, i + 1), (i, i + 2), ... lie side by side from here, for i < n - 1.
    std::size_t firstStart(int i) const
    {
        return static_cast<std::size_t>(i) * (2 * static_cast<std::size_t>(n_) - i - 1) / 2;
    }
    std::size_t byFirst(int i, int j) const { return firstStart(i) + (j - i - 1); }
    // The pairs (0, j), (1, j), ... lie side by side from here, for j > 0.
    static std::size_t lastStart(int j) { return static_cast<std::size_t>(j) * (j - 1) / 2; }
    std::size_t byLast(int i, int j) const { return lastStart(j) + i; }

    void keep(int i, int j, const TriangulationCost& cost, const Vector& normal, int split)
    {
        byFirst_.set(byFirst(i, j), cost, normal);
        byLast_.set(byLast(i, j), cost, normal);
        split_[byFirst(i, j)] = split;
    }

    // Whether the triangle (i, k, j) runs along a forbidden directed edge.
    bool isBlocked(int i, int k, int j) const
    {
        const auto bit = [this](int from, int to) { return blocked_->test(from * n_ + to); };
        return bit(i, k) || bit(k, j) || bit(j, i);
    }

    // The triangle (i, k, j), judged against the normals kept on its sides (i, k) and (k, j), and its unit
    // normal `normal` (zero when it has no area or is forbidden).
    TriangulationCost candidate(int i, int k, int j, Vector& normal) const
    {
        normal = Vector::zero;
        if (blocked_ && isBlocked(i, k, j))
            return TriangulationCost::invalid;
        const Point a(x_[i], y_[i], z_[i]);
        const Vector area = 0.5 * cross(a - Point(x_[k], y_[k], z_[k]), a - Point(x_[j], y_[j], z_[j]));
        const double length = area.length();
        if (length < kpLinear::epsilonTol)
            return {length, -1.0};
        normal = area / length;
        const std::size_t ik = byFirst(i, k);
        const std::size_t kj = byLast(k, j);
        const Vector normalAB(byFirst_.normalX[ik], byFirst_.normalY[ik], byFirst_.normalZ[ik]);
        const Vector normalBC(byLast_.normalX[kj], byLast_.normalY[kj], byLast_.normalZ[kj]);
        return {length, std::min(dot(normal, normalAB), dot(normal, normalBC))};
    }

    // The best apex of the pair (i, j). The triangle's value is taken inline, the same arithmetic as `candidate`
    // in the same order, from the kept values of the apex's two sides as they lie side by side; only the apex
    // kept asks `candidate` again, for its normal.
    bool solvePair(int i, int j)
    {
        const int apexes = j - i - 1;
        const std::size_t left = firstStart(i); // the pair (i, i + 1 + t)
        const std::size_t right = lastStart(j) + i + 1; // the pair (i + 1 + t, j)
        ApexScan scan {x_[i], y_[i], z_[i], x_[i] - x_[j], y_[i] - y_[j], z_[i] - z_[j], x_.data() + i + 1,
            y_.data() + i + 1, z_.data() + i + 1, byFirst_.area.data() + left, byFirst_.minCosine.data() + left,
            byFirst_.normalX.data() + left, byFirst_.normalY.data() + left, byFirst_.normalZ.data() + left,
            byLast_.area.data() + right, byLast_.minCosine.data() + right, byLast_.normalX.data() + right,
            byLast_.normalY.data() + right, byLast_.normalZ.data() + right};
        int t = 0;
        if (!blocked_) {
#ifdef KPGEOM_AVX
            if (kp::hasAvx())
                t = weighQuadsOfApexes(scan, apexes);
#endif
#ifdef KPGEOM_SSE2
            t = weighPairsOfApexes(scan, t, apexes);
#endif
        }
        for (; t < apexes; ++t) {
            TriangulationCost triangle;
            if (blocked_ && isBlocked(i, i + 1 + t, j))
                triangle = TriangulationCost::invalid;
            else
                triangle = scan.triangle(t);
            // The triangle, then its left part, then its right part.
            scan.consider(t,
                {scan.rightArea[t] + (scan.leftArea[t] + triangle.area),
                    std::min(scan.rightCosine[t], std::min(scan.leftCosine[t], triangle.minCosine))});
        }
        const int bestApex = scan.bestAt >= 0 ? i + 1 + scan.bestAt : -1;
        Vector normal = Vector::zero;
        if (bestApex >= 0)
            candidate(i, bestApex, j, normal);
        keep(i, j, scan.best, normal, bestApex >= 0 ? bestApex : i + 1);
        return countCandidates(apexes);
    }

    // Polled only every so many candidates: asking costs more than a candidate does. The polls and values are
    // those of counting the candidates one by one.
    bool countCandidates(int count)
    {
        constexpr std::int64_t pollInterval = 1000;
        const std::int64_t before = candidates_;
        candidates_ += count;
        if (!progress_)
            return true;
        for (std::int64_t at = (before / pollInterval + 1) * pollInterval; at <= candidates_; at += pollInterval) {
            if (progress_->cancelled())
                return false;
            progress_->set(static_cast<double>(at) / static_cast<double>(totalCandidates_));
        }
        return true;
    }

    const int n_;
    const BitVector* blocked_; // null also when no bit is set
    kpUtil::Progress* progress_;
    std::vector<double> x_, y_, z_;
    std::size_t pairs_;
    PairValues byFirst_;
    PairValues byLast_;
    std::vector<int> split_; // by first vertex: the apex of the triangle kept on the pair's side
    std::int64_t candidates_ = 0;
    std::int64_t totalCandidates_ = 0;
};

} // namespace

bool triangulatePolygon(
    const kp::vector<Point>& polygon, kp::vector<int>& triangles, const BitVector* blocked, kpUtil::Progress* progress)
{
    const int n = polygon.size();
    if (n < 3)
        throw std::invalid_argument("triangulatePolygon: the polygon has fewer than 3 points");
    if (blocked && blocked->size() < static_cast<std::int64_t>(n) * n)
        throw std::invalid_argument("triangulatePolygon: blocked holds fewer than n * n bits");
    triangles.clear();
    PolygonTriangulator triangulator(polygon, blocked, progress);
    if (!triangulator.solve())
        return false;
    triangles.reserve(3 * (n - 2));
    triangulator.emit(triangles);
    return true;
}

} // namespace kpGeom
