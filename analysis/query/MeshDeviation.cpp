/*
 * Measures, for the vertices of one placed mesh, the signed distance to a second, reference mesh.
 * The public class checks the arguments and hands them to an implementation that stores them as
 * members and runs itself on the thread pool. Each thread takes its own range of vertices, moves
 * each into the reference mesh's space for the closest-point search, and measures the resulting
 * offset in the common space of both placements. Results go straight into the caller's array, one
 * float per vertex.
 */
#include <kpGeom/analysis/MeshDeviation.h>

#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <cfloat>
#include <stdexcept>

namespace kpGeom {

// The reference mesh, octree and leaf lists are held by pointer and have to outlive this object.
// The arguments of a run sit in members shared by its threads, so one object can serve only one
// calculate at a time.
class MeshDeviationImpl final : public kpUtil::ThreadedAlg {
public:
    MeshDeviationImpl(const CompactMesh& mesh, const kpLinear::AffineMatrix& placement, const Octree& octree,
        const OctreeTris& octreeTris)
        : placement_(placement),
          toWorldInverse_(placement.inverse()),
          mesh_(&mesh),
          octree_(&octree),
          octreeTris_(&octreeTris)
    {
    }

    void calculate(const CompactMesh& other, const kpLinear::AffineMatrix& otherPlacement, float* out,
        bool selectedOnly, bool flipSign)
    {
        other_ = &other;
        out_ = out;
        selectedOnly_ = selectedOnly;
        flipSign_ = flipSign;
        // Points multiply from the left, so this applies otherPlacement first and then the inverse
        // of the reference placement. It must be set before run, as compute reads it on the
        // workers.
        toReference_ = otherPlacement * toWorldInverse_;
        otherPlacement.normalMatrix(normalTransform_);
        kpUtil::ThreadPool::get().run(*this);
    }

    void compute(int thread, int numThreads) override;

private:
    // How often a thread asks for cancellation and reports progress.
    static constexpr int pollInterval = 200;

    float deviation(const kpLinear::Point& vertex, const kpLinear::Vector& normal, MeshClosestPoint& closest) const;

    const CompactMesh* other_ = nullptr;
    kpLinear::AffineMatrix toReference_;
    kpLinear::AffineMatrix placement_;
    kpLinear::AffineMatrix toWorldInverse_;
    kpLinear::AffineMatrix normalTransform_ {1.0};
    const CompactMesh* mesh_;
    const Octree* octree_;
    const OctreeTris* octreeTris_;
    float* out_ = nullptr;
    bool selectedOnly_ = false;
    bool flipSign_ = false;
};

float MeshDeviationImpl::deviation(
    const kpLinear::Point& vertex, const kpLinear::Vector& normal, MeshClosestPoint& closest) const
{
    const kpLinear::Point p = vertex * toReference_;
    MeshCoord c;
    const double distance = closest.compute(p, &c);
    // Without a valid closest point there is no offset to take a sign from, so the search's
    // distance is returned as it is, and flipSign has no effect.
    if (!c.valid())
        return static_cast<float>(distance);
    // The offset runs from the surface to the vertex. Applying the placement makes its length
    // count in placed units: under a uniform scale of 2, a local offset of length 3 measures 6.
    const kpLinear::Vector offset = (p - c.evaluate(mesh_->getVertices(), mesh_->getTriangles())) * placement_;
    float value = static_cast<float>(offset.length());
    // Only the sign of the product matters, so the normal need not be unit length. Normal (0,0,1)
    // with offset (0,0,-2) gives -2, or 2 with flipSign; a product of zero stays positive before
    // the flip.
    if (dot(normal * normalTransform_, offset) < 0)
        value = -value;
    return flipSign_ ? -value : value;
}

void MeshDeviationImpl::compute(int thread, int numThreads)
{
    kpOS::StopWatch watch;
    const int n = other_->getNumVertices();
    const MeshVertex* vertices = other_->getVertices();
    const MeshNormal* normals = other_->getNormals();
    const BitVector& selection = other_->getSelectedVertices();
    // An empty selection switches the filter off, so all vertices are measured.
    const bool skipUnselected = selectedOnly_ && !selection.empty();
    // A range ends where the next thread's begins, so no two threads write the same element of
    // out_ and no lock is needed.
    const int begin = getBeginIndex(thread, numThreads, n);
    const int end = getBeginIndex(thread + 1, numThreads, n);
    MeshClosestPoint closest(*mesh_, *octree_, *octreeTris_);
    for (int i = begin; i < end; ++i) {
        const int done = i - begin;
        // Polls at 0, 200, 400 and so on within the range. After a cancel the remaining elements
        // of out_ keep whatever the caller had there.
        if (done % pollInterval == 0) {
            if (cancelled(thread))
                break;
            updateProgress(thread, double(done) / (end - begin));
        }
        // FLT_MAX marks a vertex left out by the selection, so callers have to tell it apart from
        // a distance.
        out_[i] = skipUnselected && !selection[i] ? FLT_MAX
                                                  : deviation(vertices[i].asPoint(), normals[i].asVector(), closest);
    }
    debugChannel().print("   meshDeviation thread time: %d %f \n", thread, watch.stop());
}

MeshDeviation::MeshDeviation(const CompactMesh& mesh, const kpLinear::AffineMatrix& placement, const Octree& octree,
    const OctreeTris& octreeTris, kpUtil::Progress* progress)
    : impl_(std::make_unique<MeshDeviationImpl>(mesh, placement, octree, octreeTris))
{
    impl_->setProgress(progress);
}

MeshDeviation::~MeshDeviation() = default;

void MeshDeviation::calculate(const CompactMesh* other, const kpLinear::AffineMatrix& otherPlacement, float* out,
    bool selectedOnly, bool flipSign)
{
    if (!other)
        throw std::invalid_argument("MeshDeviation::calculate: no mesh to measure");
    // A mesh without vertices may come with a null output and no normals, since neither is then
    // read.
    if (other->getNumVertices() > 0 && (!out || !other->getNormals()))
        throw std::invalid_argument("MeshDeviation::calculate: the measured mesh needs normals and an output");
    kpOS::StopWatch watch;
    impl_->calculate(*other, otherPlacement, out, selectedOnly, flipSign);
    debugChannel().print("   meshDeviation: %f s\n", watch.stop());
}

} // namespace kpGeom
