/*
 * Answers nearest-point queries against polylines drawn along the edges of a mesh, giving each
 * answer as a coordinate on a mesh triangle. Construction turns consecutive line points into
 * segments, pairs each with a triangle carrying that edge, and files them in an octree. A query
 * walks the octree leaves outward from the point, keeps the best segment, and turns the position
 * along it into corner weights of the paired triangle. Segment, carrying triangle and source
 * vertices are tied together by index alone, so the arrays have to grow in step.
 */
#include <kpGeom/analysis/MeshClosestPtOnLine.h>

#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/core/OctreePartition.h>
#include <kpGeom/kernel/OctreeClosestIt.h>
#include <kpLinear/Line.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>

#include <cfloat>
#include <stdexcept>

namespace kpGeom {

namespace {

// The corner of `corners` that is v, or -1.
int cornerOf(const MeshTriangle& corners, int v)
{
    for (int k = 0; k < 3; ++k)
        if (corners[k] == v)
            return k;
    return -1;
}

} // namespace

// The segments live as the lines of a mesh of their own, whose vertices are the line points; its octree lists
// every segment in each leaf it meets, so a walk of the leaves nearest-first can stop at the first leaf farther
// than the best segment point.
class ClosestPtOnLineImpl {
public:
    ClosestPtOnLineImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshSequence& lines)
        : mesh_(&mesh), adjTris_(&adjTris)
    {
        if (adjTris.numVertices() != mesh.getNumVertices())
            throw std::invalid_argument("MeshClosestPtOnLine: the adjacency does not match the mesh");
        // Has to come first: the box, the octree and the leaf lists are all built from segments_.
        collectSegments(lines);
        BoundingBox box;
        meshBoundingBox(segments_, box);
        octree_ = std::make_unique<Octree>(segments_.getNumVertices(), segments_.getVertices(), box, false, 16);
        meshOctreeLines(segments_, *octree_, octreeLines_);
    }

    MeshCoord nearest(const kpLinear::Point& p) const;

private:
    // The first triangle around a that also has b as a corner, or -1.
    int edgeTriangle(int a, int b) const
    {
        for (const int t : adjTris_->triangles(a))
            if (cornerOf(mesh_->getTriangles()[t], b) >= 0)
                return t;
        return -1;
    }

    void collectSegments(const MeshSequence& lines);

    // Borrowed, not copied: nearest reads the triangles on each query, so the mesh has to outlive
    // this object.
    const CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
    CompactMesh segments_; // a vertex per line point, a line per segment
    kp::vector<int> sourceVertex_; // of each vertex of segments_
    kp::vector<int> triangle_; // the mesh triangle that carries each segment
    std::unique_ptr<Octree> octree_;
    OctreeLines octreeLines_;
};

void ClosestPtOnLineImpl::collectSegments(const MeshSequence& lines)
{
    const int numVertices = mesh_->getNumVertices();
    kp::vector<int> local(numVertices, -1);
    kp::vector<MeshLine> found;
    auto localIndex = [&](int v) {
        if (local[v] < 0) {
            local[v] = sourceVertex_.size();
            sourceVertex_.push_back(v);
        }
        return local[v];
    };
    for (const auto points : lines) {
        for (const int v : points)
            if (v < 0 || v >= numVertices)
                throw std::invalid_argument("MeshClosestPtOnLine: a line point is not a vertex of the mesh");
        for (std::size_t i = 1; i < points.size(); ++i) {
            const int a = points[i - 1];
            const int b = points[i];
            // A repeated point or a pair that is not a mesh edge yields no segment, leaving a gap
            // in the line. Only accepted pairs reach localIndex, so segments_ has no vertex
            // without a segment.
            const int t = a == b ? -1 : edgeTriangle(a, b);
            if (t < 0)
                continue;
            found.push_back(MeshLine {{localIndex(a), localIndex(b)}});
            triangle_.push_back(t);
        }
    }
    segments_.resizeVertexArray(sourceVertex_.size());
    for (int i = 0; i < sourceVertex_.size(); ++i)
        segments_.getVertices()[i] = mesh_->getVertices()[sourceVertex_[i]];
    segments_.resizeLineArray(found.size());
    std::copy(found.begin(), found.end(), segments_.getLines());
}

MeshCoord ClosestPtOnLineImpl::nearest(const kpLinear::Point& p) const
{
    const MeshVertex* vertices = segments_.getVertices();
    const MeshLine* segments = segments_.getLines();
    double best2 = DBL_MAX;
    int bestSegment = -1;
    double bestParameter = 0;
    // best2 is a squared distance, as is the leaf distance. It starts at DBL_MAX so that the first
    // leaf is entered.
    for (OctreeClosestIt leaves(*octree_, p); leaves.valid() && leaves.getDistance2() < best2; leaves.next())
        for (const int s : octreeLines_.lines(leaves.get().getLeafIndex())) {
            const kpLinear::Point a = vertices[segments[s][0]].asPoint();
            const kpLinear::ParamLine line(a, vertices[segments[s][1]].asPoint() - a);
            const double d2 = (line.projectBounded(p, 0.0, 1.0) - p).length2();
            // A segment met again in another leaf changes nothing. Among tested segments at equal
            // distance the lower index wins, so the order within the leaves doesn't decide.
            if (d2 < best2 || (d2 == best2 && s < bestSegment)) {
                best2 = d2;
                bestSegment = s;
                // Clamped to match the bounded projection above: for a segment from (0,0,0) to
                // (4,0,0) and p = (5,1,0), 1.25 becomes 1.
                bestParameter = std::clamp(kpLinear::projectParam(p, line), 0.0, 1.0);
            }
        }
    // With no segments at all the answer is a default MeshCoord.
    if (bestSegment < 0)
        return MeshCoord();
    const int t = triangle_[bestSegment];
    const MeshTriangle& corners = mesh_->getTriangles()[t];
    double weights[3] = {0, 0, 0};
    // Both ends are distinct corners of t, because edgeTriangle picked it for them. Parameter 0.25
    // from corner 2 to corner 0 gives the weights {0.25, 0, 0.75}.
    weights[cornerOf(corners, sourceVertex_[segments[bestSegment][0]])] = 1 - bestParameter;
    weights[cornerOf(corners, sourceVertex_[segments[bestSegment][1]])] = bestParameter;
    return MeshCoord(t, weights[0], weights[1], weights[2]);
}

MeshClosestPtOnLine::MeshClosestPtOnLine(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshSequence& lines)
    : ownImpl_(std::make_unique<ClosestPtOnLineImpl>(mesh, adjTris, lines)), impl_(ownImpl_.get())
{
}

// The copy takes only the pointer and leaves ownImpl_ empty, so the original has to outlive it.
MeshClosestPtOnLine::MeshClosestPtOnLine(const MeshClosestPtOnLine& other) : impl_(other.impl_) { }

MeshClosestPtOnLine::~MeshClosestPtOnLine() = default;

MeshCoord MeshClosestPtOnLine::operator()(const kpLinear::Point& p) const
{
    return impl_->nearest(p);
}

} // namespace kpGeom
