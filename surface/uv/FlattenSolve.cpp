// The conformal solve of `reparameterizeMesh`: the plane of the outer loop, the unknowns, the temporary
// triangles over the holes and the energy.

#include <kpGeom/surface/ReparameterizeMesh.h>

#include "TriangleFans.h"

#include <kpGeom/kernel/PolygonTriangulation.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Point2;
using kpLinear::Vector;

kpLinear::AffineMatrix reparameterizeMesh::determineRotMatrix(const kp::vector<boundaryEdge>& loop, const int pinned[2])
{
    const MeshVertex* vertices = copy_.getVertices();
    auto position = [&](int v) { return vertices[v].asPoint(); };
    const Vector d = position(pinned[0]) - position(pinned[1]);
    // Twice the area vector of the loop, from the turn at each of its vertices.
    Vector s = Vector::zero;
    if (loop.size() >= 3)
        for (int k = 0; k < loop.size(); ++k) {
            const int a = loop[k].first;
            const int b = loop[k].second;
            const int p = loop[k == 0 ? loop.size() - 1 : k - 1].first;
            s += kpLinear::cross(position(b) - position(a), position(a) - position(p));
        }
    kpLinear::Normal normal(s);
    const kpLinear::Normal along(d);
    Vector planeNormal;
    if (!normal.isValid()) {
        output_.info("Parameterization: failed to calculateD planeNormal.  Choosing Z-axis instead.\n");
        planeNormal = Vector::zAxis;
    } else if (kpLinear::isParallel(normal, along, kpLinear::parallelTol)) {
        output_.info("Parameterization: calculated planeNormal is (anti-)parallel to the vector between the fixed "
                     "vertices of the 3D-boundary.  Choosing a random orthogonal vector instead.\n");
        planeNormal = d.orthogonalVector();
    } else {
        output_.info("Parameterization: calculated planeNormal is good.  Using orthogonal component.\n");
        // The plane then holds the direction from one pinned vertex to the other.
        planeNormal = normal.vector() - kpLinear::project(normal, along);
    }
    kpLinear::AffineMatrix rotation(1.0);
    rotation.rotate(planeNormal, kpLinear::Normal::zAxis.vector());
    return rotation;
}

void reparameterizeMesh::rotateAndProject(
    const kp::vector<boundaryEdge>& loop, kp::vector<Point>& points, const int pinned[2])
{
    const kpLinear::AffineMatrix rotation = determineRotMatrix(loop, pinned);
    const MeshVertex* vertices = copy_.getVertices();
    for (int v = 0; v < copy_.getNumVertices(); ++v)
        points.push_back(vertices[v].asPoint() * rotation);
}

void reparameterizeMesh::buildFreeIndex(kp::vector<int>& freeIndex, const int pinned[2])
{
    freeIndex.resize(copy_.getNumVertices());
    int next = 0;
    for (int v = 0; v < copy_.getNumVertices(); ++v)
        freeIndex[v] = v == pinned[0] || v == pinned[1] ? -1 : next++;
}

void reparameterizeMesh::fillHoles(
    const kp::vector<kp::vector<boundaryEdge>>& loops, int outer, kp::vector<MeshTriangle>& holes)
{
    const MeshVertex* vertices = copy_.getVertices();
    kp::vector<Point> polygon;
    kp::vector<int> triangles;
    for (int k = 0; k < loops.size(); ++k) {
        if (k == outer)
            continue;
        polygon.clear();
        for (const boundaryEdge& edge : loops[k])
            polygon.push_back(vertices[edge.first].asPoint());
        triangulatePolygon(polygon, triangles, nullptr, nullptr);
        // A hole's loop runs against the winding of the surface around it.
        for (int t = 0; t + 2 < triangles.size(); t += 3)
            holes.push_back(
                {{loops[k][triangles[t + 2]].first, loops[k][triangles[t + 1]].first, loops[k][triangles[t]].first}});
    }
}

namespace {

// The matrix of the flattening does not change with the model's size; b, the start and the solution grow with it,
// and r·z and p·A·p with its square. The solver's convergence test is relative to |b|, its breakdown tests are
// absolute. The solve is run at the scale at which the residual that the tolerance allows has unit length: the
// breakdown values, r·z and p·A·p, then stay far above their threshold until the solve converges, however large
// or small the model, and every size takes the same steps.
double solveScale(const NVector& b)
{
    const double length = std::sqrt(b.dot(b));
    const double scale = 1.0 / (kpLinear::epsilonTol * length);
    // Without a right-hand side the start is the solution already; any scale serves.
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

} // namespace

int reparameterizeMesh::doCG(kp::vector<Point2>& uvs, const kp::vector<Point>& points, const kp::vector<int>& freeIndex,
    const kp::vector<MeshTriangle>& holes, kpUtil::Progress& progress)
{
    const int n = copy_.getNumVertices();
    const int m = 2 * n - 4;
    const kp::Reference<const MeshAdjTris> adjTris = cache_.getAdjTris(copy_);
    NVector x0(m);
    NVector b(m);
    ConjugateGradient solver(m);
    kpUtil::Progress step;

    // The temporary triangles of each vertex, in their order.
    kp::vector<int> pairs;
    for (int h = 0; h < holes.size(); ++h)
        for (int k = 0; k < 3; ++k)
            if (fans::cornerOf(holes[h], holes[h][k]) == k)
                pairs.insert(pairs.end(), {holes[h][k], h});
    ArrayOfSets holesByVertex;
    holesByVertex.assignFromPairs(n, pairs.size() / 2, pairs.data());

    progress.subPhase(0.1, step);
    for (int i = 0; i < n; ++i) {
        step.set(static_cast<double>(i) / n);
        if (step.cancelled())
            break;
        const int f = freeIndex[i];
        if (f < 0)
            continue;
        x0[2 * f] = points[i].x;
        x0[2 * f + 1] = points[i].y;
        setupVertexCG(*adjTris, solver, b, i, freeIndex, points, holes, holesByVertex);
    }
    if (progress.cancelled())
        return -1;

    progress.subPhase(0.8, step);
    if (solver.A().isMMatrix())
        solver.initIncompleteCholeskyPreconditioner();
    else
        solver.initDiagonalPreconditioner();
    const double scale = solveScale(b);
    for (int i = 0; i < m; ++i) {
        b[i] *= scale;
        x0[i] *= scale;
    }
    solver.initialize(b, x0);
    for (int k = 0; k < m; ++k) {
        if (step.cancelled())
            break;
        if (k % 100 == 0)
            step.set(static_cast<double>(k) / m);
        if (m > 100 && k % (m / 10) == 0)
            output_.info("Parameterization %5.1f%% complete\n", static_cast<float>(k) / m * 90.0f + 5.0f);
        const ConjugateGradient::Status status = solver.iterate(kpLinear::epsilonTol, kpLinear::epsilonTol);
        if (!status.isDone())
            continue;
        step.set(1.0);
        if (status.code() == ConjugateGradient::NegativeCurvature) {
            output_.info("Parameterization: CG FAILED - negative curvature detected in quadratic form\n");
            return 1;
        }
        output_.info("Parameterization: CG finished, code = %d\n", static_cast<int>(status.code()));
        break;
    }
    if (progress.cancelled())
        return -1;

    progress.subPhase(0.1, step);
    const NVector& x = solver.x();
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0)
            step.set(static_cast<double>(i) / n);
        if (step.cancelled())
            return 0;
        const int f = freeIndex[i];
        uvs.push_back(f < 0 ? Point2(points[i].x, points[i].y) : Point2(x[2 * f] / scale, x[2 * f + 1] / scale));
    }
    return 0;
}

// The two rows of one free vertex (its u and its v), summed over its triangles before they are stored. Across an
// edge shared by two triangles the ±1 couplings of the signed area cancel: those entries are left out, which
// halves the work of every solver step and changes no product.
struct reparameterizeMesh::RowPair {
    int first;
    kp::vector<SparseElement> entries[2];

    void add(int row, int column, double value)
    {
        kp::vector<SparseElement>& entriesOfRow = entries[row - first];
        for (int k = entriesOfRow.size() - 1; k >= 0; --k)
            if (entriesOfRow[k].column == column) {
                entriesOfRow[k].value += value;
                return;
            }
        entriesOfRow.push_back(SparseElement(column, value));
    }
    void storeInto(SparseMatrix& A) const
    {
        for (int r = 0; r < 2; ++r)
            for (const SparseElement& e : entries[r])
                if (e.value != 0.0 || e.column == first + r)
                    A.addToElement(first + r, e.column, e.value);
    }
};

void reparameterizeMesh::setupVertexCG(const MeshAdjTris& adjTris, ConjugateGradient& solver, NVector& b, int v,
    const kp::vector<int>& freeIndex, const kp::vector<Point>& points, const kp::vector<MeshTriangle>& holes,
    const ArrayOfSets& holesByVertex)
{
    RowPair rows {2 * freeIndex[v], {}};
    auto add = [&](const MeshTriangle& triangle) {
        const MeshTriangle o = fans::orientedAt(triangle, v);
        setupTriangle(
            rows, b, freeIndex[o[0]], freeIndex[o[1]], freeIndex[o[2]], points[o[0]], points[o[1]], points[o[2]]);
    };
    for (const int t : adjTris.triangles(v))
        add(copy_.getTriangles()[t]);
    for (const int h : holesByVertex[v])
        add(holes[h]);
    rows.storeInto(solver.A());
}

void reparameterizeMesh::setupTriangle(
    RowPair& A, NVector& b, int fv, int fa, int fc, const Point& pv, const Point& pa, const Point& pc)
{
    constexpr double tol = kpLinear::epsilonTol;
    const double cross1 = kpLinear::cross(pv - pc, pa - pc).length();
    const double cross2 = kpLinear::cross(pv - pa, pc - pa).length();
    // A sliver is measured against its longest side, so that the model's size decides nothing.
    const double longest2 =
        std::max({kpLinear::distance2(pv, pa), kpLinear::distance2(pa, pc), kpLinear::distance2(pc, pv)});
    if (!(cross1 >= tol * longest2 && cross2 >= tol * longest2))
        return;
    // The cotangents of the angles at c (facing the edge v-a) and at a (facing v-c).
    const double wa = kpLinear::dot(pa - pc, pv - pc) / cross1;
    const double wc = kpLinear::dot(pc - pa, pv - pa) / cross2;
    const int iv = 2 * fv;
    A.add(iv, iv, wa + wc);
    A.add(iv + 1, iv + 1, wa + wc);
    if (fa < 0) {
        b[iv] += wa * pa.x + pa.y;
        b[iv + 1] += wa * pa.y - pa.x;
    } else {
        const int ia = 2 * fa;
        if (std::abs(wa) >= tol)
            A.add(iv, ia, -wa);
        A.add(iv, ia + 1, -1.0);
        A.add(iv + 1, ia, 1.0);
        if (std::abs(wa) >= tol)
            A.add(iv + 1, ia + 1, -wa);
    }
    if (fc < 0) {
        b[iv] += wc * pc.x - pc.y;
        b[iv + 1] += wc * pc.y + pc.x;
    } else {
        const int ic = 2 * fc;
        if (std::abs(wc) >= tol)
            A.add(iv, ic, -wc);
        A.add(iv, ic + 1, 1.0);
        A.add(iv + 1, ic, -1.0);
        if (std::abs(wc) >= tol)
            A.add(iv + 1, ic + 1, -wc);
    }
}

} // namespace kpGeom
