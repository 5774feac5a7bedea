#include <kpGeom/core/MeshArea.h>

#include <kpLinear/Tolerances.h>
#include <kpUtil/ThreadPool.h>

#include <cmath>

namespace kpGeom {

namespace {

bool isChannel(MeshChannel channel)
{
    return channel == MeshChannel::Vertices || channel == MeshChannel::UVs || channel == MeshChannel::STs;
}

// The texture coordinates an area in `channel` is measured in; null for the positions or a channel the mesh lacks.
const MeshUV* planeCoordinates(const CompactMesh& mesh, MeshChannel channel)
{
    if (channel == MeshChannel::UVs)
        return mesh.getUVs();
    if (channel == MeshChannel::STs)
        return mesh.getSTs();
    return nullptr;
}

// Sums the triangle areas chunk by chunk. A fixed number of chunks, added in chunk order, keeps the rounding of the
// sum the same on every pool size.
class MeshAreaAlg : public kpUtil::ThreadedChunkAlg {
public:
    MeshAreaAlg(const MeshPlacement& placement, const MeshUV* planeCoordinates)
        : matrix_(placement.transform),
          triangles_(placement.mesh->getTriangles()),
          vertices_(placement.mesh->getVertices()),
          plane_(planeCoordinates),
          numTriangles_(placement.mesh->getNumTriangles()),
          sums_(numChunks(), 0.0)
    {
    }

    void computeChunk(int chunk, int) override
    {
        const int begin = getBeginIndex(chunk, numChunks(), numTriangles_);
        const int end = getBeginIndex(chunk + 1, numChunks(), numTriangles_);
        double sum = 0;
        for (int t = begin; t < end; ++t)
            sum += plane_ ? planeArea2(triangles_[t]) : spaceArea2(triangles_[t]);
        sums_[chunk] = sum / 2;
    }

    double area() const
    {
        double total = 0;
        for (const double sum : sums_)
            total += sum;
        return total;
    }

private:
    // Twice the area of the placed triangle.
    double spaceArea2(const MeshTriangle& triangle) const
    {
        const kpLinear::Point a = vertices_[triangle[0]].asPoint();
        const kpLinear::Vector ab = (vertices_[triangle[1]].asPoint() - a) * matrix_;
        const kpLinear::Vector ac = (vertices_[triangle[2]].asPoint() - a) * matrix_;
        return cross(ab, ac).length();
    }

    // Twice the area of the triangle in the plane coordinates, computed in single precision.
    double planeArea2(const MeshTriangle& triangle) const
    {
        const MeshUV& a = plane_[triangle[0]];
        const MeshUV& b = plane_[triangle[1]];
        const MeshUV& c = plane_[triangle[2]];
        const float doubled = (c.v - a.v) * (b.u - a.u) - (b.v - a.v) * (c.u - a.u);
        return std::abs(double(doubled));
    }

    kpLinear::AffineMatrix matrix_;
    const MeshTriangle* triangles_;
    const MeshVertex* vertices_;
    const MeshUV* plane_;
    int numTriangles_;
    kp::vector<double> sums_;
};

} // namespace

float meshArea(const MeshPlacement& placement, MeshChannel channel)
{
    if (!placement.mesh || !isChannel(channel))
        return 0;
    const MeshUV* plane = planeCoordinates(*placement.mesh, channel);
    if (channel != MeshChannel::Vertices && !plane)
        return 0;
    MeshAreaAlg alg(placement, plane);
    kpUtil::ThreadPool::get().run(alg);
    return static_cast<float>(alg.area());
}

float meshArea(const CompactMesh& mesh, MeshChannel channel)
{
    return meshArea(MeshPlacement {kpLinear::AffineMatrixFlt::Identity, &mesh}, channel);
}

float meshArea(const kp::list<MeshPlacement>& placements, MeshChannel channel, kp::vector<float>& fractions)
{
    fractions.clear();
    if (!isChannel(channel))
        return 0;
    fractions.reserve(placements.size());
    float total = 0;
    for (const MeshPlacement& placement : placements) {
        const float area = meshArea(placement, channel);
        total += area;
        fractions.push_back(area);
    }
    if (kpLinear::epsilonTolFlt > std::abs(total))
        return 0;
    const float scale = 1 / total;
    for (float& fraction : fractions)
        fraction *= scale;
    return total;
}

} // namespace kpGeom
