#include <kpGeom/kernel/PolygonTriangulation.h>

#include <kpLinear/Tolerances.h>
#include <kpMesh/BitVector.h>
#include <kpUtil/Progress.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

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

TriangulationCost combine(const TriangulationCost& a, const TriangulationCost& b)
{
    return {b.area + a.area, std::min(b.minCosine, a.minCosine)};
}

// Folds decide first, then area. Nothing else breaks a tie, so the earlier candidate stays.
bool isBetter(const TriangulationCost& a, const TriangulationCost& b)
{
    return a.minCosine > b.minCosine || (a.minCosine == b.minCosine && a.area < b.area);
}

// A candidate triangle: its value, judged against the normals on two of its sides, and its own unit normal
// (zero when it has no area or is forbidden).
struct Candidate {
    TriangulationCost cost;
    Vector normal;
};

Candidate triangleCost(const Point& a, const Point& b, const Point& c, const Vector& normalAB, const Vector& normalBC)
{
    const Vector area = 0.5 * cross(a - b, a - c);
    const double length = area.length();
    if (length < kpLinear::epsilonTol)
        return {{length, -1.0}, Vector::zero};
    const Vector unit = area / length;
    return {{length, std::min(dot(unit, normalAB), dot(unit, normalBC))}, unit};
}

constexpr Candidate forbiddenCandidate {TriangulationCost::invalid, Vector {}};

// The dynamic program over the vertex pairs (i, j), i < j: each pair keeps the best triangulation of the
// polygon's vertices from i to j, closed by the side (i, j).
class PolygonTriangulator {
public:
    PolygonTriangulator(const kp::vector<Point>& polygon, const BitVector* blocked, kpUtil::Progress* progress)
        : points_(polygon), n_(polygon.size()), blocked_(blocked), progress_(progress), offset_(n_)
    {
        // Pairs are stored by span, then by their first vertex.
        for (int span = 2; span < n_; ++span)
            offset_[span] = offset_[span - 1] + static_cast<std::size_t>(n_ - (span - 1));
        pairs_.resize(offset_[n_ - 1] + 1, PairEntry {TriangulationCost::identity, Vector::zero, -1});
        for (int span = 3; span < n_; ++span)
            totalCandidates_ += static_cast<std::int64_t>(n_ - span) * (span - 1);
    }

    // False when the progress was cancelled.
    bool solve()
    {
        for (int j = 2; j < n_; ++j) {
            const int i = j - 2;
            const Candidate ear = candidate(i, i + 1, j);
            pairs_[index(i, j)].cost = ear.cost;
            pairs_[index(i, j)].normal = ear.normal;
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
            const int k = step.j - step.i == 2 ? step.i + 1 : pairs_[index(step.i, step.j)].split;
            if (k != step.j - 1)
                pending.push_back({k, -1, step.j});
            pending.push_back({step.i, k, step.j});
            if (k != step.i + 1)
                pending.push_back({step.i, -1, k});
        }
    }

private:
    struct PairEntry {
        TriangulationCost cost;
        Vector normal; // of the triangle kept on the pair's side; zero for a polygon edge
        int split; // the apex of that triangle
    };

    std::size_t index(int i, int j) const { return offset_[j - i] + static_cast<std::size_t>(i); }

    // Whether the triangle (i, k, j) runs along a forbidden directed edge.
    bool isBlocked(int i, int k, int j) const
    {
        if (!blocked_)
            return false;
        const auto bit = [this](int from, int to) { return blocked_->test(from * n_ + to); };
        return bit(i, k) || bit(k, j) || bit(j, i);
    }

    Candidate candidate(int i, int k, int j) const
    {
        if (isBlocked(i, k, j))
            return forbiddenCandidate;
        return triangleCost(points_[i], points_[k], points_[j], pairs_[index(i, k)].normal, pairs_[index(k, j)].normal);
    }

    bool solvePair(int i, int j)
    {
        TriangulationCost best = TriangulationCost::invalid;
        int bestApex = i + 1;
        Vector bestNormal = Vector::zero;
        for (int k = i + 1; k < j; ++k) {
            const Candidate triangle = candidate(i, k, j);
            const TriangulationCost total =
                combine(combine(triangle.cost, pairs_[index(i, k)].cost), pairs_[index(k, j)].cost);
            if (isBetter(total, best)) {
                best = total;
                bestApex = k;
                bestNormal = triangle.normal;
            }
            if (!countCandidate())
                return false;
        }
        PairEntry& entry = pairs_[index(i, j)];
        entry.cost = best;
        entry.split = bestApex;
        entry.normal = bestNormal;
        return true;
    }

    // Polled only every so many candidates: asking costs more than a candidate does.
    bool countCandidate()
    {
        constexpr std::int64_t pollInterval = 1000;
        if (!progress_ || ++candidates_ % pollInterval != 0)
            return true;
        if (progress_->cancelled())
            return false;
        progress_->set(static_cast<double>(candidates_) / static_cast<double>(totalCandidates_));
        return true;
    }

    const kp::vector<Point>& points_;
    const int n_;
    const BitVector* blocked_;
    kpUtil::Progress* progress_;
    std::vector<std::size_t> offset_; // offset_[s]: the number of pairs of a span below s
    std::vector<PairEntry> pairs_;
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
