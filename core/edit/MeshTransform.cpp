/*
 * Applies affine matrices to positions and normals, and scale-and-offset transforms to
 * two-component channels, for raw arrays and for whole meshes. The array work goes through one
 * threaded point loop, and the mesh overloads add what the arrays cannot do: invalidating the
 * written channels and sending a notice once the data is in place. The array and compact-mesh
 * overloads return early for an identity within tolerance, without a write or a notice.
 * Topological meshes are moved vertex by vertex instead.
 */
#include <kpGeom/core/MeshTransform.h>

#include <kp/UnorderedSet.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/MeshModification.h>
#include <kpUtil/ThreadPool.h>

#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

// Below this many points a loop costs the pool more than it saves.
constexpr int parallelPoints = 10000;

bool isIdentity(const kpLinear::AffineMatrixFlt& matrix)
{
    return kpLinear::equivalent(kpLinear::AffineMatrixFlt::Identity, matrix, kpLinear::epsilonTolFlt);
}

bool isIdentity(const kpUtil::Transform2d& transform)
{
    const auto isZero = [](float value) { return std::abs(value) < kpLinear::epsilonTolFlt; };
    return transform.offsetFirst == 1 && isZero(transform.scaleU - 1) && isZero(transform.scaleV - 1) &&
        isZero(transform.offsetU) && isZero(transform.offsetV);
}

// Applies `map` to each of `count` points of `Width` floats, split over the threads.
template <int Width, class Map> class PointMapAlg : public kpUtil::ThreadedAlg {
public:
    PointMapAlg(float* points, int count, Map map) : points_(points), count_(count), map_(std::move(map)) { }

    // The end is computed as the next thread's beginning, so neighbouring ranges meet without a
    // gap or an overlap. `map_` is shared by the threads, so it may write only to the point it is
    // given.
    void compute(int thread, int numThreads) override
    {
        const int end = getBeginIndex(thread + 1, numThreads, count_);
        for (int i = getBeginIndex(thread, numThreads, count_); i < end; ++i)
            map_(points_ + Width * static_cast<std::ptrdiff_t>(i));
    }

private:
    float* points_;
    int count_;
    Map map_;
};

// A null array or a count below 1 is accepted and does nothing. 9,999 points run on the
// single-threaded pool, 10,000 on the shared one.
template <int Width, class Map> void mapPoints(float* points, int count, Map map)
{
    if (!points || count < 1)
        return;
    PointMapAlg<Width, Map> alg(points, count, std::move(map));
    (count < parallelPoints ? kpUtil::ThreadPool::getSingleThreadedPool() : kpUtil::ThreadPool::get()).run(alg);
}

void transformPoints(float* points, int count, const kpLinear::AffineMatrixFlt& matrix)
{
    mapPoints<3>(points, count, [&matrix](float* p) {
        // The mapped point is complete before anything is written back, since each new component
        // depends on all three old ones.
        const kpLinear::PointFlt mapped = kpLinear::PointFlt(p[0], p[1], p[2]) * matrix;
        for (int i = 0; i < 3; ++i)
            p[i] = mapped[i];
    });
}

// Every vertex channel that moves with the positions, mapped; the notice is marked for what it had.
void transformVertices(PointMesh& mesh, const kpLinear::AffineMatrixFlt& matrix, MeshModification& notice)
{
    const int n = mesh.getNumVertices();
    if (n == 0)
        return; // no positions to move, and no array to reach them through
    transformPoints(&mesh.getVertices()->x, n, matrix);
    // The positions were written through a raw pointer, so their channel has to be told which
    // range is out of date.
    mesh.getAttributes(0)->invalidateRange(0, n);
    if (MeshAttributes* normals = mesh.getAttributes(PointMesh::NormalsName)) {
        meshTransformNormals(normals->asFloat(), n, matrix);
        normals->invalidateRange(0, n);
        notice.normalsModified();
    }
}

void transformVertex(TopoMesh& mesh, TopoMeshVertex v, const kpLinear::AffineMatrix& matrix)
{
    mesh.setPoint(v, v.point() * matrix);
}

void sendPositionsMoved(TopoMesh& mesh)
{
    TopoMeshModification notice(mesh, 0);
    mesh.modified(notice);
}

} // namespace

void meshTransform(float* points, int count, const kpLinear::AffineMatrixFlt& matrix)
{
    if (!isIdentity(matrix))
        transformPoints(points, count, matrix);
}

// Normals need their own matrix to stay perpendicular to the surface. Stretching x by 2 turns the
// tangent (1, -1, 0) into (2, -1, 0), and the normal (1, 1, 0) must then point along (0.5, 1, 0).
// That changes its length, hence the normalizing. When no normal matrix can be formed, the normals
// stay as they are.
void meshTransformNormals(float* normals, int count, const kpLinear::AffineMatrixFlt& matrix)
{
    kpLinear::AffineMatrix normalMatrix;
    if (!kpLinear::AffineMatrix(matrix).normalMatrix(normalMatrix))
        return;
    transformPoints(normals, count, kpLinear::AffineMatrixFlt(normalMatrix));
    meshNormalize(normals, count);
}

void meshTransform(PointMesh& mesh, const kpLinear::AffineMatrixFlt& matrix)
{
    if (isIdentity(matrix))
        return;
    MeshModification notice(mesh, MeshModification::positionsMoved);
    transformVertices(mesh, matrix, notice);
    mesh.modified(notice);
}

void meshTransform(CompactMesh& mesh, const kpLinear::AffineMatrixFlt& matrix)
{
    if (isIdentity(matrix))
        return;
    MeshModification notice(mesh, MeshModification::positionsMoved);
    // Triangle normals are one per triangle, so they are mapped here with the triangle count,
    // apart from the per-vertex channels in transformVertices().
    if (mesh.hasTriangleNormals()) {
        if (MeshNormal* normals = mesh.getTriangleNormals())
            meshTransformNormals(&normals->x, mesh.getNumTriangles(), matrix);
        notice.triangleNormalsModified();
    }
    transformVertices(mesh, matrix, notice);
    mesh.modified(notice);
}

void meshTransform(TopoMesh& mesh, const kpLinear::AffineMatrix& matrix)
{
    for (const TopoMeshVertex v : mesh.vertices())
        transformVertex(mesh, v, matrix);
    sendPositionsMoved(mesh);
}

// Moves the vertices reached from the given entities, each one once however many of them share it.
// Null entities are passed over, and one notice goes out at the end.
void meshTransform(TopoMesh& mesh, const kp::vector<TopoMeshEntity>& entities, const kpLinear::AffineMatrix& matrix)
{
    kp::unordered_set<TopoMeshEntity> visited;
    const auto visitVertex = [&](TopoMeshVertex v) {
        // Without the visited set, a vertex shared by two edges would get the matrix twice: a
        // shift by 1 would move it by 2.
        if (v && visited.insert(TopoMeshEntity(v)).second)
            transformVertex(mesh, v, matrix);
    };
    const auto visitEdge = [&](TopoMeshEdge e) {
        // An edge shared by two faces is expanded only for the first of them.
        if (visited.insert(TopoMeshEntity(e)).second) {
            visitVertex(e.vertex());
            visitVertex(e.endVertex());
        }
    };
    for (const TopoMeshEntity& entity : entities) {
        if (!entity.record || visited.contains(entity))
            continue;
        switch (entity.type) {
        case TopoMeshEntityType::Vertex:
            visitVertex(entity.vertex());
            break;
        case TopoMeshEntityType::Edge:
            visitEdge(entity.edge());
            break;
        case TopoMeshEntityType::Face:
            visited.insert(entity);
            for (const TopoMeshEdge e : entity.face().edges())
                visitEdge(e);
            break;
        }
    }
    sendPositionsMoved(mesh);
}

void meshTransform2d(float* points, int count, const kpUtil::Transform2d& transform)
{
    if (isIdentity(transform))
        return;
    mapPoints<2>(points, count, [&transform](float* p) { transform.apply(p[0], p[1]); });
}

// A name that is not found, or a channel without exactly two components, changes nothing and sends
// no notice.
void meshTransform2d(PointMesh& mesh, const kpString::CString& name, const kpUtil::Transform2d& transform)
{
    if (isIdentity(transform))
        return;
    MeshAttributes* channel = mesh.getAttributes(name);
    if (!channel || channel->getNumComponents() != 2)
        return;
    meshTransform2d(channel->asFloat(), mesh.getNumVertices(), transform);
    channel->invalidateRange(0, mesh.getNumVertices());

    MeshModification notice(mesh, MeshModification::dataChanged);
    // The two named texture channels have marks of their own; other channels are reported by name.
    if (name == PointMesh::UVsName)
        notice.uvsModified();
    else if (name == PointMesh::STsName)
        notice.stsModified();
    else
        notice.vertexAttribsModified(name);
    mesh.modified(notice);
}

// Example in one axis: source 2 to 4 and target 10 to 30 give scale 20 / 2 = 10 and offset 10 - 10
// * 2 = -10, so 2 maps to 10 and 4 to 30. A target without width is allowed and gives scale 0.
kpUtil::Transform2d changeOfBasis2d(const kpLinear::Range2d& source, const kpLinear::Range2d& target)
{
    const kpLinear::Vector2 from = source.size();
    // Written as a negated test so that NaN sizes are refused along with zero and negative ones.
    if (!(from.x > 0 && from.y > 0))
        throw std::invalid_argument("changeOfBasis2d: the source range has no width or no height");
    const kpLinear::Vector2 to = target.size();
    kpUtil::Transform2d transform;
    transform.scaleU = static_cast<float>(to.x / from.x);
    transform.scaleV = static_cast<float>(to.y / from.y);
    // From the stored scales, so that the two floats together map the source's minimum onto the target's.
    transform.offsetU = static_cast<float>(target.min().x - double(transform.scaleU) * source.min().x);
    transform.offsetV = static_cast<float>(target.min().y - double(transform.scaleV) * source.min().y);
    // The offsets above are worked out for scaling first and adding the offset afterwards.
    transform.offsetFirst = 0;
    return transform;
}

} // namespace kpGeom
