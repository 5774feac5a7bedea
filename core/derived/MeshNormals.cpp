/*
 * Computes unit normals for triangles and vertices, and rescales vertex normals a mesh already
 * has. Both compute functions share one threaded pass over the triangles; the vertex version then
 * sums its results per corner on the calling thread and normalises the sums in chunks. The
 * functions that take a mesh write their data first and send the change notice last, so that a
 * receiver finds finished values.
 */
#include <kpGeom/core/MeshNormals.h>

#include <kp/Vector.h>
#include <kpGeom/core/TriangleUtilities.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ChunkDriver.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

void pointUp(float* v)
{
    v[0] = 0;
    v[1] = 0;
    v[2] = 1;
}

// Scales `v` to unit length in place. A vector too short to have a reliable direction, or with an
// infinite or NaN component, becomes (0, 0, 1), so no division by zero occurs.
void normalizeVector(float* v)
{
    const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (std::isfinite(length2)) {
        if (double(length2) > kpLinear::epsilon2Tol) {
            const float scale = static_cast<float>(1.0 / std::sqrt(double(length2)));
            for (int i = 0; i < 3; ++i)
                v[i] *= scale;
        } else {
            pointUp(v);
        }
        return;
    }
    // Above about 1e19 the float sum overflows and would scale a good direction to zero; in double it does not.
    const double wide2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
    // For example, (3e19, 0, 4e19) overflows the float sum, but here gives 2.5e39, length 5e19 and
    // the result (0.6, 0, 0.8). Squares of finite floats cannot overflow a double, so only an
    // infinite or NaN component fails this test.
    if (std::isfinite(wide2)) {
        const double scale = 1.0 / std::sqrt(wide2);
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<float>(v[i] * scale);
    } else {
        pointUp(v);
    }
}

// The unit normal of every triangle, each on its own, so that the threads' split changes nothing.
class TriangleNormalsAlg : public kpUtil::ThreadedAlg {
public:
    TriangleNormalsAlg(const CompactMesh& mesh, MeshNormal* normals)
        : vertices_(mesh.getVertices()),
          triangles_(mesh.getTriangles()),
          numTriangles_(mesh.getNumTriangles()),
          normals_(normals)
    {
    }

    void compute(int thread, int numThreads) override
    {
        // One thread's end is the next one's begin, so no two threads write the same element.
        const int end = getBeginIndex(thread + 1, numThreads, numTriangles_);
        for (int t = getBeginIndex(thread, numThreads, numTriangles_); t < end; ++t)
            normals_[t].set(meshTriNormal(&vertices_->x, triangles_[t].v).vector());
    }

private:
    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
    int numTriangles_;
    // Not owned; needs room for one normal per triangle.
    MeshNormal* normals_;
};

void computeTriangleNormals(const CompactMesh& mesh, MeshNormal* normals)
{
    TriangleNormalsAlg alg(mesh, normals);
    kpUtil::ThreadPool::get().run(alg);
}

void sendNotice(PointMesh& mesh, MeshModification::MeshArray array)
{
    MeshModification notice(mesh, MeshModification::dataChanged);
    notice.markModified(array);
    mesh.modified(notice);
}

} // namespace

void meshNormalize(float* data, int count)
{
    // `count` is in vectors of three packed floats, not in floats.
    if (!data || count < 1)
        return;
    kpUtil::runAsyncChunks(count, [data](int begin, int end) {
        for (int i = begin; i < end; ++i)
            normalizeVector(data + 3 * static_cast<std::ptrdiff_t>(i));
    });
}

void meshNormalize(PointMesh& mesh)
{
    MeshAttributes* normals = mesh.getAttributes(PointMesh::NormalsName);
    if (!normals)
        throw std::invalid_argument("meshNormalize: the mesh has no normals");
    meshNormalize(normals->asFloat(), mesh.getNumVertices());
    normals->invalidateRange(0, mesh.getNumVertices());
    sendNotice(mesh, MeshModification::MeshArray::normals);
}

void meshComputeNormals(CompactMesh& mesh)
{
    const int n = mesh.getNumVertices();
    if (n == 0)
        return;
    const int numTriangles = mesh.getNumTriangles();
    debugChannel().print("meshComputeNormals:  vertices %d  triangles %d\n", n, numTriangles);

    // A local buffer, so the mesh's own triangle normal array is not touched.
    kp::vector<MeshNormal> triangleNormals(numTriangles);
    computeTriangleNormals(mesh, triangleNormals.data());
    MeshNormal* normals = mesh.allocNormalArray();
    std::fill_n(normals, n, MeshNormal {0, 0, 0});
    // In triangle order, on one thread: the float sums then round the same way every time.
    const MeshTriangle* triangles = mesh.getTriangles();
    // Unit normals are summed, so a triangle's area carries no weight: (1, 0, 0) and (0, 1, 0) end
    // as about (0.707, 0.707, 0). A vertex of no triangle, or whose normals cancel, keeps a zero
    // sum and is pointed up below.
    for (int t = 0; t < numTriangles; ++t) {
        for (const int v : triangles[t].v) {
            normals[v].x += triangleNormals[t].x;
            normals[v].y += triangleNormals[t].y;
            normals[v].z += triangleNormals[t].z;
        }
    }
    meshNormalize(&normals->x, n);

    mesh.getAttributes(PointMesh::NormalsName)->invalidateRange(0, n);
    // meshCompact reads this flag: computed normals do not keep vertices from merging, given ones
    // do.
    mesh.setNormalsComputed(true);
    sendNotice(mesh, MeshModification::MeshArray::normals);
}

void meshComputeTriangleNormals(CompactMesh& mesh)
{
    if (mesh.getNumTriangles() == 0)
        return;
    debugChannel().print(
        "meshComputeTriangleNormals:  vertices %d  triangles %d\n", mesh.getNumVertices(), mesh.getNumTriangles());
    kpOS::StopWatch watch;
    computeTriangleNormals(mesh, mesh.allocTriangleNormalArray());
    debugChannel().print("  normalized: %f s\n", watch.clear());
    sendNotice(mesh, MeshModification::MeshArray::triangleNormals);
}

} // namespace kpGeom
