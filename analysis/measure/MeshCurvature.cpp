#include <kpGeom/analysis/MeshCurvature.h>

#include <kp/Vector.h>
#include <kpGeom/core/Cotangents.h>
#include <kpGeom/core/MeshTransform.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/Array.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kpGeom {

namespace {

constexpr double fullTurn = 6.283185307179586;

/// The inputs every loop reads; none of them changes while the loops run.
struct CurvatureInput {
    const CompactMesh* mesh;
    const MeshTriangle* triangles;
    const MeshVertex* positions;
    const MeshNormal* normals;
    const MeshAdjTris* adjTris;
    const MeshAdjVertices* adjVertices;
    const Cotangents* cotangents;

    bool isInterior(int v) const { return adjVertices->numNeighbours(v) == adjTris->numTris(v); }
};

int cornerOf(const MeshTriangle& t, int v)
{
    return t[0] == v ? 0 : (t[1] == v ? 1 : 2);
}

int nextCorner(int c)
{
    return c == 2 ? 0 : c + 1;
}

int previousCorner(int c)
{
    return c == 0 ? 2 : c - 1;
}

bool hasDirectedEdge(const MeshTriangle& t, int from, int to)
{
    for (int c = 0; c < 3; ++c) {
        if (t[c] == from && t[nextCorner(c)] == to)
            return true;
    }
    return false;
}

/// The curvature of the interior vertices, one per-thread fan work list each.
class InteriorCurvature : public kpUtil::ThreadedAlg {
public:
    InteriorCurvature(const CurvatureInput& input, MeshCurvature kind, float* out) : in_(input), kind_(kind), out_(out)
    {
    }

    void compute(int thread, int numThreads) override
    {
        const int n = in_.mesh->getNumVertices();
        const int end = getBeginIndex(thread + 1, numThreads, n);
        kp::vector<int> fan;
        for (int v = getBeginIndex(thread, numThreads, n); v < end; ++v)
            out_[v] = static_cast<float>(vertexCurvature(v, fan));
    }

private:
    /// Puts the triangles of v into `fan` so that each shares with the next the edge from v to the corner that
    /// precedes v in it, as far as the winding allows.
    void orderFan(int v, kp::vector<int>& fan) const
    {
        const auto tris = in_.adjTris->triangles(v);
        fan.assign(tris.begin(), tris.end());
        const int m = static_cast<int>(fan.size());
        for (int i = 1; i < m; ++i) {
            const MeshTriangle& t = in_.triangles[fan[i - 1]];
            const int w = t[previousCorner(cornerOf(t, v))];
            for (int j = i; j < m; ++j) {
                if (hasDirectedEdge(in_.triangles[fan[j]], v, w)) {
                    std::swap(fan[i], fan[j]);
                    break;
                }
            }
        }
    }

    /// The mixed Voronoi area of v: the Voronoi share of each non-obtuse triangle, and half or a quarter of an
    /// obtuse one's area, as the obtuse angle lies at v or elsewhere.
    double mixedArea(int v, const kp::vector<int>& fan) const
    {
        const kpLinear::Point p = in_.positions[v].asPoint();
        double area = 0.0;
        for (int t : fan) {
            const MeshTriangle& tri = in_.triangles[t];
            const int cp = cornerOf(tri, v);
            const int cq = nextCorner(cp);
            const int cr = previousCorner(cp);
            const kpLinear::Point q = in_.positions[tri[cq]].asPoint();
            const kpLinear::Point r = in_.positions[tri[cr]].asPoint();
            const double* cot = in_.cotangents[t].corner;
            if (cot[cp] < 0.0)
                area += kpLinear::cross(q - p, r - p).length() * 0.25;
            else if (cot[cq] < 0.0 || cot[cr] < 0.0)
                area += kpLinear::cross(q - p, r - p).length() * 0.125;
            else
                area += ((p - r).length2() * cot[cq] + (p - q).length2() * cot[cr]) * 0.125;
        }
        return area;
    }

    double vertexCurvature(int v, kp::vector<int>& fan) const
    {
        if (in_.adjVertices->numNeighbours(v) < 2 || !in_.isInterior(v))
            return 0.0;
        orderFan(v, fan);
        const kpLinear::Point p = in_.positions[v].asPoint();
        const int m = static_cast<int>(fan.size());
        double angleSum = 0.0;
        kpLinear::Vector laplacian(0.0, 0.0, 0.0);
        for (int i = 0; i < m; ++i) {
            const MeshTriangle& t = in_.triangles[fan[i]];
            const MeshTriangle& next = in_.triangles[fan[(i + 1) % m]];
            const int c = cornerOf(t, v);
            const kpLinear::Vector e1 = p - in_.positions[t[nextCorner(c)]].asPoint();
            const kpLinear::Vector e2 = p - in_.positions[t[previousCorner(c)]].asPoint();
            angleSum += std::acos(kpLinear::dot(e2, e1) / std::sqrt(e1.length2() * e2.length2()));
            // The two angles that face the edge from v to the corner before it, in this triangle and the next.
            const double weight = in_.cotangents[fan[i]].corner[nextCorner(c)] +
                in_.cotangents[fan[(i + 1) % m]].corner[previousCorner(cornerOf(next, v))];
            laplacian -= weight * e2;
        }
        const double area = mixedArea(v, fan);

        double mean = 0.0;
        if (kind_ != MeshCurvature::Gaussian) {
            const double len = laplacian.length();
            mean = len / (4.0 * area);
            if (len >= kpLinear::epsilonTol && kpLinear::dot(in_.normals[v].asVector(), laplacian / len) < 0.0)
                mean = -mean;
        }
        double gaussian = 0.0;
        if (kind_ != MeshCurvature::Mean)
            gaussian = (fullTurn - angleSum) / area;

        switch (kind_) {
        case MeshCurvature::Mean:
            return mean;
        case MeshCurvature::Gaussian:
            return gaussian;
        case MeshCurvature::PrincipalMin:
        case MeshCurvature::PrincipalMax: {
            double s = mean * mean - gaussian;
            if (!(s > 0.0))
                s = gaussian - mean * mean;
            const double d = std::sqrt(s);
            // The roots H ± d, the smaller one formed as 2H − (H + d) so that they lie exactly about H.
            double larger = mean + d;
            double smaller = (mean + mean) - (mean + d);
            if (std::fabs(smaller) > std::fabs(larger))
                std::swap(larger, smaller);
            return kind_ == MeshCurvature::PrincipalMin ? smaller : larger;
        }
        }
        return 0.0;
    }

    CurvatureInput in_;
    MeshCurvature kind_;
    float* out_;
};

/// One pass over the boundary vertices. The pass for well-connected vertices (three or more neighbours) reads
/// only interior values; the pass for two-neighbour vertices reads the first pass's values on every thread's
/// range, so each pass is a loop of its own and the second starts when the first has ended everywhere.
class BoundaryCurvature : public kpUtil::ThreadedAlg {
public:
    BoundaryCurvature(const CurvatureInput& input, bool firstPass, float* out)
        : in_(input), firstPass_(firstPass), out_(out)
    {
    }

    void compute(int thread, int numThreads) override
    {
        const int n = in_.mesh->getNumVertices();
        const int end = getBeginIndex(thread + 1, numThreads, n);
        for (int v = getBeginIndex(thread, numThreads, n); v < end; ++v)
            updateVertex(v);
    }

private:
    bool qualifies(int u) const { return firstPass_ ? in_.isInterior(u) : in_.adjVertices->numNeighbours(u) > 2; }

    void updateVertex(int v)
    {
        const int c = in_.adjVertices->numNeighbours(v);
        if (in_.isInterior(v) || (firstPass_ ? c == 2 : c > 2))
            return;
        float sum = 0.0f;
        int count = 0;
        for (int u : in_.adjVertices->neighbours(v)) {
            if (qualifies(u)) {
                sum += out_[u];
                ++count;
            }
        }
        out_[v] = count > 0 ? sum / static_cast<float>(count) : 0.0f;
    }

    CurvatureInput in_;
    bool firstPass_;
    float* out_;
};

void checkInputs(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices, float* out)
{
    const int n = mesh.getNumVertices();
    if (n > 0 && out == nullptr)
        throw std::invalid_argument("meshCurvature: no output array");
    if (n > 0 && mesh.getNormals() == nullptr)
        throw std::invalid_argument("meshCurvature: the mesh has no vertex normals");
    if (adjTris.numVertices() != n || adjVertices.numVertices() != n ||
        adjTris.sets().numElements() != 3 * mesh.getNumTriangles())
        throw std::invalid_argument("meshCurvature: the adjacency tables are not those of the mesh");
}

} // namespace

void meshCurvature(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
    const kpLinear::AffineMatrixFlt& transform, MeshCurvature kind, float* out)
{
    checkInputs(mesh, adjTris, adjVertices, out);
    const int n = mesh.getNumVertices();
    debugChannel().print("meshCurvature:  vertices %d  triangles %d\n", n, mesh.getNumTriangles());
    kpOS::StopWatch watch;

    CurvatureInput input {
        &mesh, mesh.getTriangles(), mesh.getVertices(), mesh.getNormals(), &adjTris, &adjVertices, nullptr};
    Array<MeshVertex> movedPositions;
    Array<MeshNormal> movedNormals;
    if (!kpLinear::equivalent(transform, kpLinear::AffineMatrixFlt::Identity, kpLinear::epsilonTolFlt) && n > 0) {
        movedPositions.setSize(n);
        movedNormals.setSize(n);
        // A mesh with vertices has their positions, and checkInputs has seen the normals.
        // NOLINTBEGIN(clang-analyzer-core.NonNullParamChecker)
        std::memcpy(movedPositions.data(), input.positions, sizeof(MeshVertex) * static_cast<std::size_t>(n));
        std::memcpy(movedNormals.data(), input.normals, sizeof(MeshNormal) * static_cast<std::size_t>(n));
        // NOLINTEND(clang-analyzer-core.NonNullParamChecker)
        meshTransform(reinterpret_cast<float*>(movedPositions.data()), n, transform);
        meshTransformNormals(reinterpret_cast<float*>(movedNormals.data()), n, transform);
        input.positions = movedPositions.data();
        input.normals = movedNormals.data();
    }

    Array<Cotangents> cotangents;
    computeCotangents(mesh, input.positions, cotangents);
    input.cotangents = cotangents.data();
    debugChannel().print(" cotangents computed in: %f s\n", watch.clear());

    kpUtil::ThreadPool& pool = kpUtil::ThreadPool::get();
    InteriorCurvature interior(input, kind, out);
    pool.run(interior);
    debugChannel().print("  interior curvature computed: %f s\n", watch.clear());

    BoundaryCurvature wellConnected(input, true, out);
    pool.run(wellConnected);
    BoundaryCurvature twoNeighbours(input, false, out);
    pool.run(twoNeighbours);
    debugChannel().print("  boundary curvature computed: %f s\n", watch.clear());
}

} // namespace kpGeom
