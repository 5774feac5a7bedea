#include <kpGeom/surface/DeformDiffusion.h>

#include <kpGeom/core/Cotangents.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpGeom/surface/SparseMatrix.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/Remap.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace kpGeom {

class DeformImpl : public kp::ImplBase {
public:
    DeformImpl(CompactMesh& mesh, const MeshAdjTris& adjTris);

    void initialize(const Array<int>& constrained);
    void deform(const Array<kpLinear::Vector>& displacements);

private:
    void assembleLaplacian(const MeshAdjTris& adjTris);
    // Marks the vertices from which a path of weighted edges reaches a constrained vertex.
    kp::vector<char> anchoredVertices() const;

    CompactMesh& mesh_;
    kp::vector<kpLinear::Point> rest_;
    // The cotangent Laplacian of the rest shape over all vertices.
    SparseMatrix laplacian_;
    Array<int> constrained_;
    // Vertex index to position in the constrained list, -1 for the others.
    kp::vector<int> constrainedPosition_;
    // Vertex index to unknown of the system, -1 for constrained and resting vertices.
    Remap unknowns_;
    std::unique_ptr<ConjugateGradient> solver_;
};

DeformImpl::DeformImpl(CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(mesh)
{
    const MeshVertex* vertices = mesh.getVertices();
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        rest_.push_back(vertices[v].asPoint());
    assembleLaplacian(adjTris);
    constrainedPosition_.assign(mesh.getNumVertices(), -1);
    initialize(Array<int>());
}

void DeformImpl::assembleLaplacian(const MeshAdjTris& adjTris)
{
    const int n = mesh_.getNumVertices();
    Array<Cotangents> cotangents;
    computeCotangents(mesh_, mesh_.getVertices(), cotangents);
    laplacian_.setToZero(n);
    const MeshTriangle* triangles = mesh_.getTriangles();
    // Row by row, each edge weighted by the cotangents of the angles facing it in its triangles: one on a
    // boundary edge, two inside. Every pair of entries (v, u) and (u, v) gets the same terms, so the matrix is
    // symmetric whatever the fans look like.
    for (int v = 0; v < n; ++v) {
        double sum = 0.0;
        for (const int t : adjTris.triangles(v)) {
            const MeshTriangle& triangle = triangles[t];
            const double* cot = cotangents[t].corner;
            if (!std::isfinite(cot[0]) || !std::isfinite(cot[1]) || !std::isfinite(cot[2]))
                continue;
            for (int k = 0; k < 3; ++k) {
                if (triangle[k] != v)
                    continue;
                // The edge to the next corner faces the corner after it, the edge to the previous one the
                // corner before.
                const int next = triangle[(k + 1) % 3];
                const int previous = triangle[(k + 2) % 3];
                if (next != v) {
                    laplacian_.addToElement(v, next, -cot[(k + 2) % 3]);
                    sum += cot[(k + 2) % 3];
                }
                if (previous != v) {
                    laplacian_.addToElement(v, previous, -cot[(k + 1) % 3]);
                    sum += cot[(k + 1) % 3];
                }
            }
        }
        laplacian_.addToElement(v, v, sum);
    }
}

kp::vector<char> DeformImpl::anchoredVertices() const
{
    kp::vector<char> anchored(laplacian_.size(), 0);
    kp::vector<int> stack;
    for (const int v : constrained_) {
        anchored[v] = 1;
        stack.push_back(v);
    }
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        for (const SparseElement& e : laplacian_.row(v))
            if (e.value != 0.0 && !anchored[e.column]) {
                anchored[e.column] = 1;
                stack.push_back(e.column);
            }
    }
    return anchored;
}

void DeformImpl::initialize(const Array<int>& constrained)
{
    const int n = mesh_.getNumVertices();
    kp::vector<int> positions(n, -1);
    for (int i = 0; i < constrained.size(); ++i) {
        const int v = constrained[i];
        if (v < 0 || v >= n || positions[v] >= 0)
            throw std::invalid_argument(
                "kpGeom::DeformDiffusion::initialize: constrained lists a vertex twice or one the mesh lacks");
        positions[v] = i;
    }
    constrained_ = constrained;
    constrainedPosition_.swap(positions);

    // Vertices that nothing anchors have a singular block: they stay where they are, out of the system.
    const kp::vector<char> anchored = anchoredVertices();
    Array<int> removed;
    int count = 0;
    for (int v = 0; v < n; ++v)
        count += constrainedPosition_[v] >= 0 || !anchored[v];
    removed.setSize(count);
    count = 0;
    for (int v = 0; v < n; ++v)
        if (constrainedPosition_[v] >= 0 || !anchored[v])
            removed[count++] = v;

    solver_ = std::make_unique<ConjugateGradient>(n - removed.size());
    solver_->A().copy(laplacian_, removed, unknowns_);
    if (solver_->A().isMMatrix())
        solver_->initIncompleteCholeskyPreconditioner();
    else
        solver_->initDiagonalPreconditioner();
}

void DeformImpl::deform(const Array<kpLinear::Vector>& displacements)
{
    if (displacements.size() != constrained_.size())
        throw std::invalid_argument(
            "kpGeom::DeformDiffusion::deform: displacements must hold one entry per constrained vertex");
    const int n = mesh_.getNumVertices();
    const int m = solver_->A().size();
    // The free rows of L times the constrained displacements: the system is L_ff d = -(L_fc d_c).
    NVector rightHandSides[3] = {NVector(m), NVector(m), NVector(m)};
    for (int v = 0; v < n; ++v) {
        const int r = unknowns_(v);
        if (r < 0)
            continue;
        for (const SparseElement& e : laplacian_.row(v))
            if (const int i = constrainedPosition_[e.column]; i >= 0)
                for (int c = 0; c < 3; ++c)
                    rightHandSides[c][r] -= e.value * displacements[i][c];
    }
    kp::vector<kpLinear::Vector> moved(n, kpLinear::Vector::zero);
    const NVector start(m);
    for (int c = 0; c < 3 && m > 0; ++c) {
        solver_->initialize(rightHandSides[c], start);
        while (!solver_->iterate(kpLinear::epsilonTol, kpLinear::epsilonTol).isDone()) { }
        for (int v = 0; v < n; ++v)
            if (const int r = unknowns_(v); r >= 0)
                moved[v][c] = solver_->x()[r];
    }
    MeshVertex* vertices = mesh_.getVertices();
    for (int v = 0; v < n; ++v) {
        const int i = constrainedPosition_[v];
        vertices[v].set(rest_[v] + (i >= 0 ? displacements[i] : moved[v]));
    }
    MeshModification notice(mesh_, MeshModification::positionsMoved);
    mesh_.modified(notice);
}

DeformDiffusion::DeformDiffusion(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices)
{
    if (adjTris.numVertices() != mesh.getNumVertices() || adjVertices.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("kpGeom::DeformDiffusion: adjTris or adjVertices describes another mesh");
    impl_.reset(new DeformImpl(mesh, adjTris));
}

DeformDiffusion::~DeformDiffusion() = default;

bool DeformDiffusion::initialize(const Array<int>& constrained)
{
    impl_->initialize(constrained);
    return true;
}

bool DeformDiffusion::deform(const Array<kpLinear::Vector>& displacements)
{
    impl_->deform(displacements);
    return true;
}

} // namespace kpGeom
