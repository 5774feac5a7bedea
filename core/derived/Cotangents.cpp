/*
 * Computes the cotangents of the three corner angles of each triangle, with the triangles divided
 * among the threads of the pool.
 */
#include <kpGeom/core/Cotangents.h>

#include <kpUtil/ThreadPool.h>

#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

// cos / sin of the angle between the edges a and b that leave a corner, from a · b and |a × b|, the latter by
// Lagrange's identity.
double cotangent(const kpLinear::Vector& a, const kpLinear::Vector& b)
{
    const double cosine = dot(a, b);
    return cosine / std::sqrt(a.length2() * b.length2() - cosine * cosine);
}

class ComputeCotangents : public kpUtil::ThreadedAlg {
public:
    ComputeCotangents(const CompactMesh& mesh, const MeshVertex* vertices, Array<Cotangents>& result)
        : triangles_(mesh.getTriangles()), numTriangles_(mesh.getNumTriangles()), vertices_(vertices), result_(result)
    {
        // Sized before the threads start, since they only write elements in place.
        result_.setSize(numTriangles_);
    }

    void compute(int thread, int numThreads) override
    {
        // The end of one thread's range is the beginning of the next one's, so no two threads
        // write the same element.
        const int end = getBeginIndex(thread + 1, numThreads, numTriangles_);
        for (int t = getBeginIndex(thread, numThreads, numTriangles_); t < end; ++t) {
            const MeshTriangle& triangle = triangles_[t];
            const kpLinear::Point a = vertices_[triangle[0]].asPoint();
            const kpLinear::Point b = vertices_[triangle[1]].asPoint();
            const kpLinear::Point c = vertices_[triangle[2]].asPoint();
            const kpLinear::Vector ab = b - a;
            const kpLinear::Vector bc = c - b;
            const kpLinear::Vector ca = a - c;
            // Entry k belongs to corner k; the minus sign turns the incoming edge so that both
            // edges leave the corner. A right angle at a with equal legs gives 0, 1, 1.
            result_[t] = {{cotangent(-ca, ab), cotangent(-ab, bc), cotangent(-bc, ca)}};
        }
    }

private:
    const MeshTriangle* triangles_;
    int numTriangles_;
    const MeshVertex* vertices_;
    Array<Cotangents>& result_;
};

} // namespace

void computeCotangents(const CompactMesh& mesh, const MeshVertex* vertices, Array<Cotangents>& result)
{
    if (!vertices && mesh.getNumTriangles() > 0)
        throw std::invalid_argument("computeCotangents: null vertices for a mesh with triangles");
    // The algorithm is a local object that refers to result, so run has to finish with it before
    // this function returns.
    ComputeCotangents alg(mesh, vertices, result);
    kpUtil::ThreadPool::get().run(alg);
}

} // namespace kpGeom
