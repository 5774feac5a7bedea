/*
 * Runs a choice of quality tests on one mesh and remembers their outcomes, so that a repeated
 * question costs nothing. Tests are bits of a mask: performed_ records which have run and passed_
 * which succeeded, while the detailed findings are kept in separate result objects. check runs
 * what is still missing, the getters read the findings afterwards, and reset forgets both.
 * Adjacency and octrees come from cache_, either owned or lent by the caller. Nothing here notices
 * an edit of the mesh, so outcomes stay until they are reset.
 */
#include <kpGeom/analysis/MeshCharacteristics.h>

#include <kpGeom/analysis/MeshIntersect.h>
#include <kpGeom/analysis/MeshOrient.h>
#include <kpUtil/Progress.h>

#include <cassert>
#include <deque>

namespace kpGeom {

namespace {

// The cache a fresh object uses: its own, whose lifetime it ends.
std::unique_ptr<MeshCache> ownCache()
{
    return std::make_unique<SimpleMeshCache>();
}

} // namespace

// cache_ is initialised from ownedCache_, so the class must declare ownedCache_ first.
MeshCharacteristics::MeshCharacteristics(const CompactMesh& mesh)
    : mesh_(&mesh), ownedCache_(ownCache()), cache_(ownedCache_.get())
{
}

// A lent cache is shared with the copy, but an owned one is replaced by a new one, since the
// source destroys its own. Findings, performed_ and passed_ are not taken from the source.
MeshCharacteristics::MeshCharacteristics(const MeshCharacteristics& other)
    : kp::ReferenceCount(other),
      mesh_(other.mesh_),
      ownedCache_(other.ownedCache_ ? ownCache() : nullptr),
      cache_(other.ownedCache_ ? ownedCache_.get() : other.cache_)
{
}

MeshCharacteristics::~MeshCharacteristics() = default;

// The cache is borrowed and must outlive its use here. Outcomes already recorded are kept.
void MeshCharacteristics::setCache(MeshCache& cache)
{
    cache_ = &cache;
    ownedCache_.reset();
}

// The angle must be stored before the call, because check takes it from requestedAngle_. A later
// check with GoodAngles in its mask uses the same angle again.
bool MeshCharacteristics::checkGoodAngles(double degrees)
{
    requestedAngle_ = degrees;
    return check(GoodAngles) != 0;
}

// Returns the requested tests that passed, now or earlier. Asked for Manifold | Oriented on a mesh
// that is only oriented, it returns Oriented; the whole request succeeded only if the result
// equals the mask.
int MeshCharacteristics::check(int mask)
{
    const auto wanted = [&](int test) { return (mask & test) && !(performed_ & test); };
    if (wanted(Manifold))
        runManifold();
    if (wanted(Oriented))
        runOriented();
    // Must come before the topological test: this run marks both bits as performed, so the next
    // condition fails and the search is not repeated.
    if (wanted(GoodTriangles))
        runTriangles(true);
    if (wanted(TopoGoodTriangles))
        runTriangles(false);
    if (wanted(NonIntersecting)) {
        if (computeIntersection())
            passed_ |= NonIntersecting;
        performed_ |= NonIntersecting;
    }
    // The last angle compares unequal to a NaN request, which therefore always runs.
    if ((mask & GoodAngles) && (!(performed_ & GoodAngles) || !(lastAngle_ == requestedAngle_)))
        runGoodAngles();
    return passed_ & mask;
}

void MeshCharacteristics::runManifold()
{
    manifold_ = std::make_unique<MeshManifoldResult>();
    meshManifold(*mesh_, *cache_->getAdjTris(*mesh_), *manifold_);
    if (!manifold_->badVertices.any() && manifold_->badEdges.empty())
        passed_ |= Manifold;
    performed_ |= Manifold;
}

void MeshCharacteristics::runOriented()
{
    if (meshOriented(*mesh_, *cache_->getAdjTris(*mesh_)))
        passed_ |= Oriented;
    performed_ |= Oriented;
}

// One search answers both triangle tests. Asked for the topological test alone, it leaves the good-triangles
// bit unperformed, though a clean mesh passes it too.
void MeshCharacteristics::runTriangles(bool good)
{
    duplicates_ = std::make_unique<MeshDuplicateTrisResult>();
    // -1 means not counted yet; getNumBadTriangles fills it in on demand.
    badTriangles_ = -1;
    if (!meshDuplicateTris(*mesh_, *duplicates_)) {
        passed_ |= GoodTriangles | TopoGoodTriangles;
        badTriangles_ = 0;
    } else if (duplicates_->duplicateTris.empty() && duplicates_->topoDegenerateTris.empty()) {
        // Only geometric degenerates were found. A triangle with three different vertices, two of
        // them at one position, therefore fails GoodTriangles but passes TopoGoodTriangles.
        passed_ |= TopoGoodTriangles;
    }
    performed_ |= good ? GoodTriangles | TopoGoodTriangles : TopoGoodTriangles;
}

// Can run again at another angle without a reset, so a failure has to clear the passed bit left by
// an earlier angle.
void MeshCharacteristics::runGoodAngles()
{
    angles_ = std::make_unique<MeshDihedralAnglesResult>();
    meshFindAnglesLessThan(*mesh_, *cache_->getAdjTris(*mesh_), requestedAngle_, *angles_);
    if (angles_->edges.empty())
        passed_ |= GoodAngles;
    else
        passed_ &= ~GoodAngles;
    lastAngle_ = requestedAngle_;
    performed_ |= GoodAngles;
}

// Returns true when no crossing was found. Otherwise intersecting_ gets the triangle at the start
// of each crossing.
bool MeshCharacteristics::computeIntersection()
{
    const kp::Reference<const Octree> octree = cache_->getOctree(*mesh_, -1);
    const kp::Reference<const OctreeTris> octreeTris = cache_->getOctreeTris(*mesh_);
    MeshIntersect search(*mesh_, *octree, *octreeTris);
    kpUtil::Progress progress;
    std::deque<MeshIntersectPair> crossings;
    search.selfIntersect(progress, crossings);
    if (crossings.empty())
        return true;
    intersecting_.resize(mesh_->getNumTriangles());
    for (const MeshIntersectPair& record : crossings)
        intersecting_.setBit(record.start.getTriangle());
    return false;
}

void MeshCharacteristics::reset(int mask)
{
    // The two triangle tests share one result: neither stays performed once it is gone.
    constexpr int triangleTests = GoodTriangles | TopoGoodTriangles;
    if (mask & triangleTests) {
        mask |= triangleTests;
        duplicates_.reset();
        badTriangles_ = -1;
    }
    if (mask & Manifold)
        manifold_.reset();
    // Emptied because computeIntersection only sets bits: marks of an earlier run would otherwise
    // remain among the new ones.
    if (mask & NonIntersecting)
        intersecting_.resize(0);
    if (mask & GoodAngles)
        angles_.reset();
    passed_ &= ~mask;
    performed_ &= ~mask;
}

// Valid only after the manifold test has run and until it is reset; the other two result getters
// have the same condition for their own tests.
const MeshManifoldResult& MeshCharacteristics::getManifoldResult() const
{
    assert(manifold_);
    return *manifold_;
}

const MeshDuplicateTrisResult& MeshCharacteristics::getDuplicateTrisResult() const
{
    assert(duplicates_);
    return *duplicates_;
}

const MeshDihedralAnglesResult& MeshCharacteristics::getGoodAnglesResult() const
{
    assert(angles_);
    return *angles_;
}

int MeshCharacteristics::getNumNonManifoldVertices() const
{
    return getManifoldResult().badVertices.count();
}

int MeshCharacteristics::getNumNonManifoldEdges() const
{
    return getManifoldResult().badEdges.size();
}

int MeshCharacteristics::getNumFoldedTriangles() const
{
    // Two triangles for each edge found, so 3 edges give 6. A triangle that lies at two such edges
    // is counted twice.
    return 2 * getGoodAnglesResult().edges.size();
}

// Counts distinct triangles, so one that is both a duplicate and degenerate counts once. The count
// is kept until the next triangle run or reset.
int MeshCharacteristics::getNumBadTriangles()
{
    if (badTriangles_ < 0) {
        kp::vector<int> bad;
        getDuplicateTrisResult().getBadTriangles(*mesh_, bad);
        badTriangles_ = bad.size();
    }
    return badTriangles_;
}

} // namespace kpGeom
