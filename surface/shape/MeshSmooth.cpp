#include <kpGeom/surface/MeshSmooth.h>

#include <kpLinear/Plane.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/VisitStamps.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Cancellation is polled, and progress told, once per this many moved vertices.
constexpr int progressPeriod = 1000;
// Room kept from vertex to vertex for the search stack and the samples of one neighbourhood.
constexpr int reservedSamples = 1000;

struct VertexDistance {
    int vertex = -1;
    double distance2 = 0.0;
};

// The vertices reached from a centre through vertices within a radius of it, found depth first. A vertex beyond
// the radius is marked as well, so that it blocks the search through it even when vertices behind it lie within.
class VertexNeighbourhood {
public:
    VertexNeighbourhood(const CompactMesh& mesh, const MeshAdjVertices& adjacency, double radius)
        : radius2_(radius * radius),
          adjacency_(adjacency),
          vertices_(mesh.getVertices()),
          stamps_(mesh.getNumVertices())
    {
        stack_.reserve(reservedSamples);
    }

    // Starts a new search around `vertex`, which is no sample of its own.
    void reset(int vertex)
    {
        stamps_.nextQuery();
        stamps_.visit(vertex);
        stack_.clear();
        centre_ = vertices_[vertex].asPoint();
        expand(vertex);
    }

    bool hasMore() const { return !stack_.empty(); }
    const VertexDistance& back() const { return stack_.back(); }

    void popAndExpand()
    {
        if (stack_.empty())
            return;
        const int vertex = stack_.back().vertex;
        stack_.pop_back();
        expand(vertex);
    }

private:
    void expand(int vertex)
    {
        for (const int w : adjacency_.neighbours(vertex)) {
            if (!stamps_.visit(w))
                continue;
            const double d2 = distance2(vertices_[w].asPoint(), centre_);
            if (d2 <= radius2_)
                stack_.push_back({w, d2});
        }
    }

    double radius2_;
    const MeshAdjVertices& adjacency_;
    const MeshVertex* vertices_;
    VisitStamps stamps_;
    kp::vector<VertexDistance> stack_;
    kpLinear::Point centre_ {};
};

struct NewPosition {
    int vertex;
    MeshVertex position;
};

void checkAdjacency(const CompactMesh& mesh, const MeshAdjVertices& adjacency, const char* operation)
{
    if (adjacency.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument(std::string(operation) + ": adjacency is not that of the mesh");
}

// Runs `moveVertex` on every selected vertex in ascending order and writes the results only at the end, so that
// each new position is computed from old ones. False, with nothing written, when the progress is cancelled.
template <class MoveVertex> bool smoothSelected(CompactMesh& mesh, kpUtil::Progress& progress, MoveVertex moveVertex)
{
    const BitVector& selected = mesh.getSelectedVertices();
    const int numSelected = selected.count();
    const int numVertices = std::min(mesh.getNumVertices(), selected.size());
    kp::vector<NewPosition> results;
    results.reserve(numSelected);
    for (int i = 0; i < numVertices; ++i) {
        if (results.size() % progressPeriod == 0) {
            if (progress.cancelled())
                return false;
            progress.set(static_cast<double>(results.size() + 1) / numSelected);
        }
        if (selected.test(i))
            results.push_back({i, moveVertex(i)});
    }
    MeshVertex* vertices = mesh.getVertices();
    for (const NewPosition& result : results)
        vertices[result.vertex] = result.position;
    progress.set(1.0);
    MeshModification notice(mesh, MeshModification::positionsMoved);
    mesh.modified(notice);
    return true;
}

} // namespace

void meshSmoothBilateral(CompactMesh& mesh, const MeshAdjVertices& adjacency, double sigma, kpUtil::Progress& progress)
{
    checkAdjacency(mesh, adjacency, "meshSmoothBilateral");
    const MeshNormal* normals = mesh.getNormals();
    if (!normals && mesh.getNumVertices() > 0)
        throw std::invalid_argument("meshSmoothBilateral: mesh has no vertex normals");

    const MeshVertex* vertices = mesh.getVertices();
    const double twoSigma2 = 2.0 * sigma * sigma;
    VertexNeighbourhood neighbourhood(mesh, adjacency, sigma);
    kp::vector<double> distances2;
    kp::vector<double> heights;
    distances2.reserve(reservedSamples);
    heights.reserve(reservedSamples);

    smoothSelected(mesh, progress, [&](int i) {
        const kpLinear::Point p = vertices[i].asPoint();
        const kpLinear::Vector n = normals[i].asVector();
        const kpLinear::Plane tangent(p, kpLinear::Normal(n));
        distances2.clear();
        heights.clear();
        for (neighbourhood.reset(i); neighbourhood.hasMore(); neighbourhood.popAndExpand()) {
            const VertexDistance& sample = neighbourhood.back();
            distances2.push_back(sample.distance2);
            heights.push_back(tangent.eval(vertices[sample.vertex].asPoint()));
        }
        const int k = heights.size();
        if (k == 0)
            return vertices[i];
        double sum = 0.0;
        for (const double h : heights)
            sum += h;
        const double mean = sum / k;
        double variance = 0.0;
        for (const double h : heights)
            variance += (h - mean) * (h - mean);
        variance /= k;
        // Heights of no spread give no scale for their weights: a flat neighbourhood stays as it is.
        if (!(std::abs(variance) >= kpLinear::epsilonTol))
            return vertices[i];
        double numerator = 0.0;
        double denominator = 0.0;
        for (int j = 0; j < k; ++j) {
            const double weight =
                std::exp(-distances2[j] / twoSigma2) * std::exp(-heights[j] * heights[j] / (2.0 * variance));
            numerator += heights[j] * weight;
            denominator += weight;
        }
        if (!(std::abs(denominator) >= kpLinear::epsilonTol))
            return vertices[i];
        MeshVertex q;
        q.set(p + n * (numerator / denominator));
        return q;
    });
}

void meshSmoothLaplacian(CompactMesh& mesh, const MeshAdjVertices& adjacency, kpUtil::Progress& progress)
{
    checkAdjacency(mesh, adjacency, "meshSmoothLaplacian");
    const MeshVertex* vertices = mesh.getVertices();
    smoothSelected(mesh, progress, [&](int i) {
        MeshVertex sum {0.0f, 0.0f, 0.0f};
        int count = 0;
        for (const int w : adjacency.neighbours(i)) {
            // A neighbour that is not finite would make the vertex so too: it has no place to give.
            const MeshVertex& q = vertices[w];
            if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)))
                continue;
            sum.x += q.x;
            sum.y += q.y;
            sum.z += q.z;
            ++count;
        }
        if (count == 0)
            return vertices[i];
        const float n = static_cast<float>(count);
        return MeshVertex {sum.x / n, sum.y / n, sum.z / n};
    });
}

} // namespace kpGeom
