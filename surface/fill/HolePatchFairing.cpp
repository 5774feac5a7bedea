#include "HolePatchFairing.h"

#include <kp/UnorderedMap.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpLinear/Tolerances.h>
#include <kpUtil/Progress.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace kpGeom {

namespace {

/// Both the relative residual at which the solve has converged and the breakdown threshold.
constexpr double solverTolerance = kpLinear::epsilonTol;
/// Steps between two looks at the progress.
constexpr int pollInterval = 100;

/// The vertices that the system reads, numbered as they are first met: the free vertices first, in their order
/// (a vertex listed twice keeps its first place, as a search from the front would find it), then the others as
/// the rings reach them. A vertex's position, its place among the unknowns and its interior neighbours (the far
/// ends of its spokes that are not on the boundary, in spoke order) are looked up once: each vertex is in the
/// rings of several free vertices.
class FairingStencil {
public:
    explicit FairingStencil(const kp::vector<TopoMeshVertex>& free)
    {
        freeIds_.reserve(free.size());
        for (int i = 0; i < static_cast<int>(free.size()); ++i)
            freeIds_.push_back(idOf(free[i], i));
    }

    /// The vertex of free vertex i.
    int idOfFree(int i) const { return freeIds_[i]; }

    /// The place of vertex `id` among the free vertices, -1 for a vertex held fixed.
    int freeIndex(int id) const { return vertices_[id].freeIndex; }
    const kpLinear::Point& point(int id) const { return vertices_[id].point; }

    /// The interior neighbours of vertex `id`, in spoke order; `out` is cleared first.
    void neighbours(int id, kp::vector<int>& out)
    {
        out.clear();
        const auto [first, count] = neighbourRange(id);
        for (int k = 0; k < count; ++k)
            out.push_back(neighbours_[first + k]);
    }

    /// The same, valid until the next call that meets new vertices (`neighbours`, `neighbourRange`).
    std::pair<int, int> neighbourRange(int id)
    {
        if (vertices_[id].firstNeighbour < 0) {
            const int first = static_cast<int>(neighbours_.size());
            for (TopoMeshEdge spoke : vertices_[id].vertex.outgoing()) {
                const int end = idOf(spoke.endVertex(), -1);
                if (!vertices_[end].onBoundary)
                    neighbours_.push_back(end);
            }
            vertices_[id].firstNeighbour = first;
            vertices_[id].numNeighbours = static_cast<int>(neighbours_.size()) - first;
        }
        return {vertices_[id].firstNeighbour, vertices_[id].numNeighbours};
    }

    const int* neighbourData() const { return neighbours_.data(); }

private:
    struct Vertex {
        TopoMeshVertex vertex;
        kpLinear::Point point;
        int freeIndex;
        bool onBoundary;
        int firstNeighbour = -1; // in `neighbours_`; -1 until asked
        int numNeighbours = 0;
    };

    int idOf(TopoMeshVertex v, int freeIndex)
    {
        const auto [found, inserted] = ids_.try_emplace(v, static_cast<int>(vertices_.size()));
        if (inserted)
            vertices_.push_back({v, v.point(), freeIndex, v.onBoundary()});
        return found->second;
    }

    kp::unordered_map<TopoMeshVertex, int> ids_;
    std::vector<int> freeIds_;
    std::vector<Vertex> vertices_;
    std::vector<int> neighbours_;
};

/// The matrix entries of one free vertex's equation, in the order in which their columns are first met, each
/// the sum of its terms in the order they come: what adding them to the matrix one by one would leave. The same
/// coefficients go to the x, y and z equations.
class FairingRow {
public:
    /// A row over the columns of `m` free vertices.
    explicit FairingRow(int m) : slots_(m, -1) { }

    void clear()
    {
        for (int column : columns_)
            slots_[column] = -1;
        columns_.clear();
        values_.clear();
    }

    void add(int column, double value)
    {
        int& slot = slots_[column];
        if (slot >= 0) {
            values_[slot] += value;
            return;
        }
        slot = static_cast<int>(columns_.size());
        columns_.push_back(column);
        values_.push_back(value);
    }

    /// Makes the entries the three equations of free vertex `row`, which the matrix holds no entry of yet.
    void addTo(SparseMatrix& A, int row) const
    {
        const int count = static_cast<int>(columns_.size());
        for (int c = 0; c < 3; ++c) {
            kp::vector<SparseElement> entries;
            entries.reserve(count);
            for (int e = 0; e < count; ++e)
                entries.emplace_back(3 * columns_[e] + c, values_[e]);
            A.setRow(3 * row + c, std::move(entries));
        }
    }

private:
    std::vector<int> slots_; // per free vertex, its place in `columns_`, -1 when absent
    std::vector<int> columns_; // free vertex indices
    std::vector<double> values_;
};

/// Adds `weight` times the umbrella operator at vertex `u` to the equation of free vertex `row`: a free vertex
/// goes into the matrix, a fixed one, with the opposite sign, into the right-hand side.
void assembleFairingMatrix(FairingRow& A, NVector& b, int row, double weight, int u, FairingStencil& stencil)
{
    const int r = 3 * row;
    const auto [first, count] = stencil.neighbourRange(u);
    const int* neighbours = stencil.neighbourData() + first;
    for (int n = 0; n < count; ++n) {
        const int t = neighbours[n];
        const int j = stencil.freeIndex(t);
        if (j >= 0) {
            A.add(j, weight);
        } else {
            for (int c = 0; c < 3; ++c)
                b[r + c] -= weight * stencil.point(t)[c];
        }
    }
    const double k = static_cast<double>(count);
    const int j = stencil.freeIndex(u);
    if (j >= 0) {
        A.add(j, -weight * k);
    } else {
        for (int c = 0; c < 3; ++c)
            b[r + c] += weight * k * stencil.point(u)[c];
    }
}

/// The solver's convergence test is relative to |b|, its breakdown tests are absolute, and b and the positions grow
/// with the model, r·z and p·A·p with its square: a small model's solve broke down long before it converged, and
/// left its patch nearly as flat as the refinement made it. The system is solved at the scale at which the residual
/// that the tolerance allows has about unit length, so that the breakdown values stay far above their threshold
/// until the solve converges, at any size. A power of two: every value of the solve is scaled exactly, and a solve
/// that converged at the model's own scale takes the same steps to the same bits.
double solveScale(const NVector& b)
{
    const double allowed = solverTolerance * std::sqrt(b.dot(b));
    // Without a right-hand side the start is the solution already; any scale serves.
    return std::isfinite(allowed) && allowed > 0.0 ? std::ldexp(1.0, -std::ilogb(allowed)) : 1.0;
}

} // namespace

void fairHolePatch(TopoMesh& topo, const kp::vector<TopoMeshVertex>& free, kpUtil::Progress& progress)
{
    const int m = static_cast<int>(free.size());
    if (m == 0)
        return;
    const int unknowns = 3 * m;
    FairingStencil stencil(free);
    ConjugateGradient solver(unknowns);
    NVector b(unknowns);
    NVector x0(unknowns);
    FairingRow row(m);
    kp::vector<int> ring;
    for (int i = 0; i < m; ++i) {
        // L(L(v)) = Σ over the ring u of L(u) − k·L(v), with k the size of the ring.
        const int v = stencil.idOfFree(i);
        stencil.neighbours(v, ring);
        row.clear();
        assembleFairingMatrix(row, b, i, -static_cast<double>(ring.size()), v, stencil);
        for (int u : ring)
            assembleFairingMatrix(row, b, i, 1.0, u, stencil);
        row.addTo(solver.A(), i);
        for (int c = 0; c < 3; ++c)
            x0[3 * i + c] = free[i].point()[c];
    }
    solver.initDiagonalPreconditioner();
    const double scale = solveScale(b);
    for (int i = 0; i < unknowns; ++i) {
        b[i] *= scale;
        x0[i] *= scale;
    }
    solver.initialize(b, x0);
    for (int step = 0; step < unknowns; ++step) {
        if (solver.iterate(solverTolerance, solverTolerance).isDone()) {
            progress.set(1.0);
            break;
        }
        if (step % pollInterval == 0) {
            if (progress.cancelled())
                return;
            progress.set((step + 1.0) / unknowns);
        }
    }
    const NVector& x = solver.x();
    for (int i = 0; i < m; ++i)
        topo.setPoint(free[i], kpLinear::Point(x[3 * i] / scale, x[3 * i + 1] / scale, x[3 * i + 2] / scale));
}

} // namespace kpGeom
