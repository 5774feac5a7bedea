#include "HolePatchFairing.h"

#include <kp/UnorderedMap.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpLinear/Tolerances.h>
#include <kpUtil/Progress.h>

#include <cmath>

namespace kpGeom {

namespace {

/// Both the relative residual at which the solve has converged and the breakdown threshold.
constexpr double solverTolerance = kpLinear::epsilonTol;
/// Steps between two looks at the progress.
constexpr int pollInterval = 100;

/// The unknowns of the system: free vertex i owns 3i, 3i + 1 and 3i + 2.
class FreeVertices {
public:
    explicit FreeVertices(const kp::vector<TopoMeshVertex>& free)
    {
        // A vertex listed twice keeps its first place, as a search from the front would find it.
        for (int i = 0; i < static_cast<int>(free.size()); ++i)
            index_.try_emplace(free[i], i);
    }

    /// The place of `v` in the list, -1 for a vertex held fixed.
    int find(TopoMeshVertex v) const
    {
        const auto found = index_.find(v);
        return found == index_.end() ? -1 : found->second;
    }

private:
    kp::unordered_map<TopoMeshVertex, int> index_;
};

/// The far ends of the spokes of `u` that are not on the boundary, in spoke order.
void interiorNeighbours(TopoMeshVertex u, kp::vector<TopoMeshVertex>& out)
{
    out.clear();
    for (TopoMeshEdge spoke : u.outgoing())
        if (!spoke.endVertex().onBoundary())
            out.push_back(spoke.endVertex());
}

/// Adds `weight` times the umbrella operator at `u` to the three equations of free vertex `row`: a free vertex
/// goes into the matrix, a fixed one, with the opposite sign, into the right-hand side.
void assembleFairingMatrix(SparseMatrix& A, NVector& b, int row, double weight, TopoMeshVertex u,
    const FreeVertices& free, kp::vector<TopoMeshVertex>& neighbours)
{
    const int r = 3 * row;
    interiorNeighbours(u, neighbours);
    for (TopoMeshVertex t : neighbours) {
        const int j = free.find(t);
        for (int c = 0; c < 3; ++c) {
            if (j >= 0)
                A.addToElement(r + c, 3 * j + c, weight);
            else
                b[r + c] -= weight * t.point()[c];
        }
    }
    const double k = static_cast<double>(neighbours.size());
    const int j = free.find(u);
    for (int c = 0; c < 3; ++c) {
        if (j >= 0)
            A.addToElement(r + c, 3 * j + c, -weight * k);
        else
            b[r + c] += weight * k * u.point()[c];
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
    const FreeVertices index(free);
    ConjugateGradient solver(unknowns);
    NVector b(unknowns);
    NVector x0(unknowns);
    kp::vector<TopoMeshVertex> ring;
    kp::vector<TopoMeshVertex> neighbours;
    for (int i = 0; i < m; ++i) {
        // L(L(v)) = Σ over the ring u of L(u) − k·L(v), with k the size of the ring.
        interiorNeighbours(free[i], ring);
        assembleFairingMatrix(solver.A(), b, i, -static_cast<double>(ring.size()), free[i], index, neighbours);
        for (TopoMeshVertex u : ring)
            assembleFairingMatrix(solver.A(), b, i, 1.0, u, index, neighbours);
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
