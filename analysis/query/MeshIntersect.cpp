/*
 * Finds where the triangles of a mesh cross those of a second mesh or of the mesh itself, and
 * records each crossing segment as coordinates on the triangles involved. Both searches share one
 * chunked loop over the first mesh's triangles: octree leaves supply candidates, a visit stamp
 * drops repeats, boxes reject most of the rest cheaply, and an exact triangle test decides.
 * Threads append to queues of their own, which are joined in thread order after the pool run.
 * Per-mesh data such as triangle boxes is kept between calls, while the search objects live for
 * one call.
 */
#include <kpGeom/analysis/MeshIntersect.h>

#include <kpGeom/core/TriangleUtilities.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpMesh/Array.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/VisitStamps.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Progress.h>
#include <kpUtil/ThreadPool.h>

#include <optional>
#include <utility>

namespace kpGeom {

// Mesh, octree and leaf lists are borrowed and have to outlive this object. The boxes are computed
// once, in the mesh's own coordinates, so the mesh must not change afterwards.
class MeshIntersectImpl : public kp::ImplBase {
public:
    MeshIntersectImpl(const CompactMesh& searched, const Octree& tree, const OctreeTris& leafTris)
        : mesh(&searched), octree(&tree), octreeTris(&leafTris), triBoxes(searched.getNumTriangles())
    {
        meshTriBoundingBoxes(
            searched.getVertices(), searched.getTriangles(), searched.getNumTriangles(), triBoxes.data());
    }

    // The leaves that hold each triangle, built on first use.
    const ArrayOfSets& triLeaves()
    {
        // Turns the leaf-to-triangles lists round: leaves 0 {0, 1} and 1 {1} give triangle 1 the
        // leaves {0, 1}. Nothing guards this first build, so the search constructors call it
        // before the pool starts.
        if (!triLeaves_) {
            triLeaves_.emplace();
            triLeaves_->assignInverse(octreeTris->sets(), mesh->getNumTriangles());
        }
        return *triLeaves_;
    }

    const CompactMesh* mesh;
    const Octree* octree;
    const OctreeTris* octreeTris;
    Array<BoundingBox> triBoxes;

private:
    std::optional<ArrayOfSets> triLeaves_;
};

namespace {

using PairQueue = std::deque<MeshIntersectPair>;

// The corners of a triangle as double points.
struct Corners {
    kpLinear::Point p[3];

    Corners(const MeshVertex* vertices, const MeshTriangle& triangle)
        : p {vertices[triangle[0]].asPoint(), vertices[triangle[1]].asPoint(), vertices[triangle[2]].asPoint()}
    {
    }
};

bool crosses(const Corners& a, const Corners& b, kpLinear::Point& start, kpLinear::Point& end)
{
    return intersect(a.p[0], a.p[1], a.p[2], b.p[0], b.p[1], b.p[2], start, end);
}

// The points must be in the mesh's own coordinates, since they are expressed against its unplaced
// vertices.
MeshIntersectPair recordOn(
    int triangle, const CompactMesh& mesh, const kpLinear::Point& start, const kpLinear::Point& end)
{
    MeshIntersectPair record;
    record.start.setFromPoint(triangle, mesh.getVertices(), mesh.getTriangles(), start);
    record.end.setFromPoint(triangle, mesh.getVertices(), mesh.getTriangles(), end);
    return record;
}

// Compares vertex indices, not positions: two corners at the same place under different indices
// don't count as shared.
bool shareVertex(const MeshTriangle& a, const MeshTriangle& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a[i] == b[j])
                return true;
    return false;
}

// Moves the per-thread queues into `output` in thread order. Each thread runs a contiguous run of chunks in
// order, so the records come in chunk order: the order of the first triangle's index, on any pool size.
void joinInto(PairQueue& output, kp::vector<PairQueue>& perThread)
{
    output.clear();
    for (PairQueue& queue : perThread) {
        std::move(queue.begin(), queue.end(), std::back_inserter(output));
        // Swapping with a temporary releases each queue's storage as soon as it is moved, so the
        // records are not held twice for long. It also means an output can be joined only once per
        // run.
        PairQueue().swap(queue);
    }
}

// What both searches share: a loop over the triangles of the first mesh, with one visit stamp per triangle of
// the searched-against mesh and thread, so that a candidate met in several leaves is tested once.
class CrossingSearch : public kpUtil::ThreadedChunkAlg {
public:
    CrossingSearch(int numTriangles, int numCandidates, int numOutputs)
        : numTriangles_(numTriangles), numCandidates_(numCandidates), numOutputs_(numOutputs)
    {
    }

    // Gives each thread its own stamps and its own queue per output, so that the chunks need no
    // locks.
    void initialize(int numThreads) override
    {
        stamps_.assign(numThreads, VisitStamps());
        for (VisitStamps& stamps : stamps_)
            stamps = VisitStamps(numCandidates_);
        outputs_.assign(numOutputs_, kp::vector<PairQueue>(numThreads));
    }

    void computeChunk(int chunk, int thread) override
    {
        const int begin = getBeginIndex(chunk, numChunks(), numTriangles_);
        const int end = getBeginIndex(chunk + 1, numChunks(), numTriangles_);
        for (int i = begin; i < end; ++i) {
            searchTriangle(i, thread, stamps_[thread]);
            // Starts a new round of stamps, so a candidate seen for this triangle can be tested
            // again for the next. Without it, later triangles would miss crossings.
            stamps_[thread].nextQuery();
        }
    }

    // Only the stamps go; the queues have to stay until joinOutput collects them.
    void finalize() override { stamps_.clear(); }

    void joinOutput(int output, PairQueue& into) { joinInto(into, outputs_[output]); }

protected:
    // Called concurrently for different triangles. An override should write only through output()
    // with its own thread number, and must leave nextQuery to the caller.
    virtual void searchTriangle(int triangle, int thread, VisitStamps& stamps) = 0;

    PairQueue& output(int output, int thread) { return outputs_[output][thread]; }

private:
    int numTriangles_;
    int numCandidates_;
    int numOutputs_;
    kp::vector<VisitStamps> stamps_;
    kp::vector<kp::vector<PairQueue>> outputs_;
};

// Searches a mesh against itself, so the triangles on both sides come from the same arrays and one
// set of boxes. mesh_ is declared before vertices_ and triangles_ because they are initialised
// from it.
class SelfIntersectAlg : public CrossingSearch {
public:
    explicit SelfIntersectAlg(MeshIntersectImpl& impl)
        : CrossingSearch(impl.mesh->getNumTriangles(), impl.mesh->getNumTriangles(), 1),
          mesh_(*impl.mesh),
          octreeTris_(*impl.octreeTris),
          triLeaves_(impl.triLeaves()),
          triBoxes_(impl.triBoxes),
          vertices_(mesh_.getVertices()),
          triangles_(mesh_.getTriangles())
    {
    }

private:
    void searchTriangle(int i, int thread, VisitStamps& stamps) override
    {
        const MeshTriangle& ti = triangles_[i];
        std::optional<Corners> corners;
        for (const int leaf : triLeaves_[i]) {
            for (const int j : octreeTris_.triangles(leaf)) {
                // Takes each pair from its higher index, so (3, 7) is tested when i is 7 and not
                // again when i is 3; it also keeps a triangle from meeting itself. The index test
                // comes first so that no stamp is spent on a skipped j.
                if (j >= i || !stamps.visit(j))
                    continue;
                // Triangles with a common corner always touch there, so they are left out; a real
                // crossing between such neighbours is not reported either.
                if (!triBoxes_[i].intersects(triBoxes_[j]) || shareVertex(ti, triangles_[j]))
                    continue;
                // The corners are converted once, and only if some candidate gets past the boxes.
                if (!corners)
                    corners.emplace(vertices_, ti);
                kpLinear::Point start, end;
                if (crosses(*corners, Corners(vertices_, triangles_[j]), start, end)) {
                    // Each crossing adds two records in a row, the one on the higher-indexed
                    // triangle first, so crossing k occupies positions 2k and 2k + 1.
                    output(0, thread).push_back(recordOn(i, mesh_, start, end));
                    output(0, thread).push_back(recordOn(j, mesh_, start, end));
                }
            }
        }
    }

    const CompactMesh& mesh_;
    const OctreeTris& octreeTris_;
    const ArrayOfSets& triLeaves_;
    const Array<BoundingBox>& triBoxes_;
    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
};

// The leaves of `second` whose boxes meet each leaf box of `first` placed by `placement`, one set per leaf of
// `first`.
ArrayOfSets overlappingLeaves(const Octree& first, const Octree& second, const kpLinear::AffineMatrix& placement)
{
    kp::vector<int> pairs;
    OctreeBBoxIntersectIt overlaps(second);
    for (OctreeLeafIterator leaf(first); leaf.valid(); leaf.next()) {
        // A copy is transformed, so the octree's own box stays in the first mesh's coordinates.
        BoundingBox box = leaf.get().getBox();
        box.transform(placement);
        for (overlaps.reset(box); overlaps.valid(); overlaps.next()) {
            // The walk also yields inner nodes, which hold no leaf index to pair.
            if (!overlaps.get().isLeaf())
                continue;
            pairs.push_back(leaf.get().getLeafIndex());
            pairs.push_back(overlaps.get().getLeafIndex());
        }
    }
    ArrayOfSets sets;
    // The list is flat, alternating first and second leaf: {0, 4, 0, 5, 2, 4} is three pairs and
    // gives leaf 0 the set {4, 5}, leaf 1 an empty set and leaf 2 the set {4}.
    sets.assignFromPairs(first.getNumLeaves(), pairs.size() / 2, pairs.data());
    return sets;
}

// Works in two spaces: boxes are compared in the first mesh's coordinates and triangles are
// intersected in the second's. The placement therefore has to be invertible. Leaf overlaps are
// computed up front on the constructing thread and only read during the run.
class IntersectAlg : public CrossingSearch {
public:
    IntersectAlg(MeshIntersectImpl& impl, const CompactMesh& second, const Octree& secondOctree,
        const OctreeTris& secondOctreeTris, const kpLinear::AffineMatrix& placement)
        : CrossingSearch(impl.mesh->getNumTriangles(), second.getNumTriangles(), 2),
          first_(*impl.mesh),
          second_(second),
          secondOctreeTris_(secondOctreeTris),
          triLeaves_(impl.triLeaves()),
          triBoxes_(impl.triBoxes),
          placement_(placement),
          inverse_(placement.inverse()),
          leafOverlaps_(overlappingLeaves(*impl.octree, secondOctree, placement)),
          secondBoxes_(second.getNumTriangles())
    {
        meshTriBoundingBoxes(
            second.getVertices(), second.getTriangles(), second.getNumTriangles(), secondBoxes_.data());
        // Bringing the second mesh's boxes back once lets the first mesh's stored boxes be used as
        // they are, whatever the placement.
        for (BoundingBox& box : secondBoxes_)
            box.transform(inverse_);
    }

private:
    void searchTriangle(int i, int thread, VisitStamps& stamps) override
    {
        const MeshTriangle* secondTriangles = second_.getTriangles();
        std::optional<Corners> placed;
        for (const int firstLeaf : triLeaves_[i]) {
            for (const int secondLeaf : leafOverlaps_[firstLeaf]) {
                for (const int j : secondOctreeTris_.triangles(secondLeaf)) {
                    // The stamp is taken before the box test, so a rejected candidate isn't
                    // compared again when another leaf lists it.
                    if (!stamps.visit(j) || !triBoxes_[i].intersects(secondBoxes_[j]))
                        continue;
                    // Placing the triangle waits for the first candidate whose box meets it, and
                    // the result is reused for the others.
                    if (!placed)
                        placed.emplace(place(Corners(first_.getVertices(), first_.getTriangles()[i])));
                    kpLinear::Point start, end;
                    if (!crosses(*placed, Corners(second_.getVertices(), secondTriangles[j]), start, end))
                        continue;
                    // The crossing is found in the second mesh's space, so its ends go back
                    // through the inverse for the first mesh's record. Both records are pushed
                    // together by the same thread, which keeps entry k of the two outputs on the
                    // same crossing.
                    output(0, thread).push_back(recordOn(i, first_, start * inverse_, end * inverse_));
                    output(1, thread).push_back(recordOn(j, second_, start, end));
                }
            }
        }
    }

    Corners place(Corners corners) const
    {
        for (kpLinear::Point& p : corners.p)
            p = p * placement_;
        return corners;
    }

    const CompactMesh& first_;
    const CompactMesh& second_;
    const OctreeTris& secondOctreeTris_;
    const ArrayOfSets& triLeaves_;
    const Array<BoundingBox>& triBoxes_;
    kpLinear::AffineMatrix placement_;
    kpLinear::AffineMatrix inverse_;
    ArrayOfSets leafOverlaps_;
    Array<BoundingBox> secondBoxes_;
};

} // namespace

MeshIntersect::MeshIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris)
    : impl_(new MeshIntersectImpl(mesh, octree, octreeTris))
{
}

MeshIntersect::MeshIntersect(const MeshIntersect& other) = default;

MeshIntersect::~MeshIntersect() = default;

void MeshIntersect::intersect(const CompactMesh& second, const Octree& secondOctree, const OctreeTris& secondOctreeTris,
    const kpLinear::AffineMatrix& placement, kpUtil::Progress& progress, PairQueue& onFirst, PairQueue& onSecond)
{
    // Compares the whole meshes before any per-triangle work. The outputs are cleared on this way
    // out too, so records from an earlier call can't be mistaken for results.
    BoundingBox placedRoot = impl_->octree->getBoundingBox();
    placedRoot.transform(placement);
    if (!placedRoot.intersects(secondOctree.getBoundingBox())) {
        onFirst.clear();
        onSecond.clear();
        debugChannel().print("kpGeom::meshIntersect: bboxes don't overlap\n");
        return;
    }

    kpOS::StopWatch watch;
    IntersectAlg alg(*impl_, second, secondOctree, secondOctreeTris, placement);
    alg.setProgress(&progress);
    kpUtil::ThreadPool::get().run(alg);
    // Joining waits until run is done, as the queues belong to the workers until then.
    alg.joinOutput(0, onFirst);
    alg.joinOutput(1, onSecond);
    debugChannel().print("meshIntersect: triangles1(%d) triangles2(%d)\n    %d intersections, %f s\n",
        impl_->mesh->getNumTriangles(), second.getNumTriangles(), int(onFirst.size()), watch.elapsed());
}

// Replaces the contents of output. Its order follows the index of the higher triangle of each
// pair, whatever the number of threads.
void MeshIntersect::selfIntersect(kpUtil::Progress& progress, PairQueue& output)
{
    kpOS::StopWatch watch;
    SelfIntersectAlg alg(*impl_);
    alg.setProgress(&progress);
    kpUtil::ThreadPool::get().run(alg);
    alg.joinOutput(0, output);
    debugChannel().print("kpGeom::meshSelfIntersect: %d triangles\n    %d tri/tri intersections\n    %f s\n",
        impl_->mesh->getNumTriangles(), int(output.size()), watch.elapsed());
}

} // namespace kpGeom
