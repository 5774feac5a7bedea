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

#include <kp/Double2.h>
#include <kp/Double4.h>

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
// Weighs the apexes from `t` on `V::width` at a time, as long as as many are left, without a table of forbidden
// diagonals; returns the first apex not weighed. Each lane does the operations of `ApexScan::triangle` in the same
// order; a minimum std::min(a, b) is min(b, a) of the lanes, NaNs and signed zeros included. The apexes are then
// judged in increasing order.
//
// A lane also skips the divisions where one of its parts' smallest cosines lies below the best value so far: its
// total is at most that part's value (or NaN), which the best only grows away from, so it cannot win whatever its
// triangle's cosine is.
template <class V> int weighApexes(ApexScan& s, int t, int apexes)
{
    const V ax = V::broadcast(s.ax), ay = V::broadcast(s.ay), az = V::broadcast(s.az);
    const V acx = V::broadcast(s.acx), acy = V::broadcast(s.acy), acz = V::broadcast(s.acz);
    const V half = V::broadcast(0.5);
    const V tiny = V::broadcast(kpLinear::epsilonTol);
    const V margin = V::broadcast(clearMargin);
    const V largest = V::broadcast(maxLength);
    const V folded = V::broadcast(-1.0);
    const V clear = V::broadcast(std::numeric_limits<double>::infinity());
    for (; t + V::width <= apexes; t += V::width) {
        const V abx = ax - V::load(s.bx + t), aby = ay - V::load(s.by + t), abz = az - V::load(s.bz + t);
        const V nx = half * (aby * acz - abz * acy);
        const V ny = half * (abz * acx - abx * acz);
        const V nz = half * (abx * acy - aby * acx);
        const V length = sqrt((nx * nx + ny * ny) + nz * nz);
        const V lx = V::load(s.leftX + t), ly = V::load(s.leftY + t), lz = V::load(s.leftZ + t);
        const V rx = V::load(s.rightX + t), ry = V::load(s.rightY + t), rz = V::load(s.rightZ + t);
        const V lc = V::load(s.leftCosine + t), rc = V::load(s.rightCosine + t);
        const V bound = (min(rc, lc) + margin) * length;
        const V leftScaled = (nx * lx + ny * ly) + nz * lz;
        const V rightScaled = (nx * rx + ny * ry) + nz * rz;
        const V bestCosine = V::broadcast(s.best.minCosine);
        const auto isClear = ((lc < bestCosine) | (rc < bestCosine)) |
            ((length <= largest) & ((leftScaled >= bound) & (rightScaled >= bound)));
        V cosine = clear;
        if (!isClear.all()) {
            const V ux = nx / length, uy = ny / length, uz = nz / length;
            const V leftDot = (ux * lx + uy * ly) + uz * lz;
            const V rightDot = (ux * rx + uy * ry) + uz * rz;
            cosine = select(isClear, clear, min(rightDot, leftDot));
        }
        cosine = select(length < tiny, folded, cosine);
        const V totalArea = V::load(s.rightArea + t) + (V::load(s.leftArea + t) + length);
        const V totalCosine = min(min(cosine, lc), rc);
        // Mostly no apex of the group beats the best so far, which `isBetter` on all lanes at once shows; else they
        // are judged one by one, each against what the one before left.
        const auto beatsBest =
            (totalCosine > bestCosine) | ((totalCosine == bestCosine) & (totalArea < V::broadcast(s.best.area)));
        if (beatsBest.any()) {
            double area[V::width], minCosine[V::width];
            totalArea.store(area);
            totalCosine.store(minCosine);
            for (int lane = 0; lane < V::width; ++lane)
                s.consider(t + lane, {area[lane], minCosine[lane]});
        }
    }
    return t;
}
#endif

#ifdef KPGEOM_AVX
// `weighApexes` four apexes at a time from the first, compiled for AVX.
KPGEOM_AVX_FUNCTION [[gnu::flatten]] int weighApexesWithAvx(ApexScan& s, int apexes)
{
    return weighApexes<kp::Double4>(s, 0, apexes);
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
                t = weighApexesWithAvx(scan, apexes);
#endif
#ifdef KPGEOM_SSE2
            t = weighApexes<kp::Double2>(scan, t, apexes);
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
