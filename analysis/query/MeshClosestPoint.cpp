#include <kpGeom/analysis/MeshClosestPoint.h>

#include <kpGeom/core/MeshLongestEdge.h>
#include <kpGeom/kernel/OctreeClosestIt.h>
#include <kpLinear/Intersect.h>
#include <kpLinear/Plane.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/VisitStamps.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <kp/Sse2.h>

namespace kpGeom {

class ClosestPointContext {
public:
    // A triangle that several leaves list is tested again only when another one took its slot in between, and
    // then is no nearer than the best one.
    RecentVisits<256> tested;
    OctreeClosestIt leaves;
};

namespace {

kpLinear::PointFlt toFloat(const kpLinear::Point& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// The running nearest point of one query: a triangle becomes the answer only when strictly nearer, so of
// equally near triangles the first tested stays.
class NearestTriangle {
public:
    NearestTriangle(const CompactMesh& mesh, const kpLinear::Point& p, double best2, MeshCoord* out)
        : vertices_(mesh.getVertices()),
          triangles_(mesh.getTriangles()),
          p_(p),
#ifdef KPGEOM_SSE2
          pXY_(_mm_setr_pd(p.x, p.y)),
          pZ_(_mm_set_sd(p.z)),
#endif
          pSize_(std::max(std::max(std::abs(p.x), std::abs(p.y)), std::abs(p.z))),
          best2_(best2),
          best_(std::sqrt(best2)),
          out_(out)
    {
    }

    double best2() const
    {
        return best2_;
    }
    void prefetch(int t) const
    {
        kpUtil::prefetch(&triangles_[t]);
    }
    void prefetchCorners(const MeshTriangle& corners) const
    {
        for (int k = 0; k < 3; ++k)
            kpUtil::prefetch(&vertices_[corners[k]]);
    }

    // True when triangle t became the nearest. The nearest point is that of `meshTriClosestPt`, taken from the
    // corners fetched once for the box and the projection.
    bool test(int t)
    {
        return test(t, triangles_[t]);
    }
    // The same, with the triangle's corners, `triangles_[t]`, at hand.
    bool test(int t, const MeshTriangle& corners)
    {
        const MeshVertex& a = vertices_[corners[0]];
        const MeshVertex& b = vertices_[corners[1]];
        const MeshVertex& c = vertices_[corners[2]];
        // Most triangles that a leaf lists lie wholly farther than the best one: their box says so for a
        // fraction of the cost of projecting.
        return !boxFarther(a, b, c) && projectsNearer(t, a, b, c);
    }

private:
    // Kept out of line: the box test above decides most triangles, and should not pay for saving the registers
    // that the projection needs.
    [[gnu::noinline]] bool projectsNearer(int t, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c)
    {
        // The bound and the projection start from the same sides and products.
#ifdef KPGEOM_SSE2
        const Sides sides(a, b, c, pXY_, pZ_);
        if (planeFarther(sides, b, c))
            return false;
        const kpLinear::Point pa = a.asPoint();
        const kpLinear::Point pb = b.asPoint();
        const kpLinear::Point pc = c.asPoint();
        const MeshCoordBase::Setup start = sides.setup();
#else
        const kpLinear::Point pa = a.asPoint();
        const kpLinear::Point pb = b.asPoint();
        const kpLinear::Point pc = c.asPoint();
        const MeshCoordBase::Setup start = MeshCoordBase::setup(pa, pb, pc, p_);
        if (planeFarther(start, pb, pc))
            return false;
#endif
        // A projection that succeeds gives weights in [0, 1] that sum to 1: a valid coordinate.
        MeshCoordBase nearest;
        if (!nearest.projectBase(start, pa, pb, pc, p_))
            return false;
        // The point of evaluateBase, worked out here rather than in a call.
        const kpLinear::Point q =
            kpLinear::combine(nearest.getWeight(0), pa, nearest.getWeight(1), pb, nearest.getWeight(2), pc);
        const double d2 = (q - p_).length2();
        if (!(d2 < best2_))
            return false;
        best2_ = d2;
        best_ = std::sqrt(d2);
        if (out_)
            *out_ = MeshCoord(t, nearest.getWeight(0), nearest.getWeight(1), nearest.getWeight(2));
        return true;
    }

#ifdef KPGEOM_SSE2
    // MeshCoordBase::setup of the triangle (a, b, c) and p, with the same operations in the same order on the same
    // values: the x and y of a vector in one register, its z in the low lane of another. The dot products of the
    // two sides go in pairs, lane 0 for side e0 = b − a, lane 1 for side e1 = c − a.
    struct Sides {
        Sides(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, __m128d pXY, __m128d pZ)
        {
            const __m128 fa = corner(a);
            const __m128 fb = corner(b);
            const __m128 fc = corner(c);
            const __m128d aXY = _mm_cvtps_pd(fa);
            const __m128d aZ = _mm_cvtps_pd(_mm_movehl_ps(fa, fa));
            e0XY = _mm_sub_pd(_mm_cvtps_pd(fb), aXY);
            e0Z = _mm_sub_sd(_mm_cvtps_pd(_mm_movehl_ps(fb, fb)), aZ);
            e1XY = _mm_sub_pd(_mm_cvtps_pd(fc), aXY);
            e1Z = _mm_sub_sd(_mm_cvtps_pd(_mm_movehl_ps(fc, fc)), aZ);
            wXY = _mm_sub_pd(pXY, aXY);
            wZ = _mm_sub_sd(pZ, aZ);
            // The sides by axis: lane 0 of e0, lane 1 of e1.
            const __m128d x = _mm_unpacklo_pd(e0XY, e1XY);
            const __m128d y = _mm_unpackhi_pd(e0XY, e1XY);
            const __m128d z = _mm_unpacklo_pd(e0Z, e1Z);
            // d00, d11 and d20, d21: x·x + y·y, then + z·z.
            squares = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
            const __m128d wx = _mm_unpacklo_pd(wXY, wXY);
            const __m128d wy = _mm_unpackhi_pd(wXY, wXY);
            const __m128d wz = _mm_unpacklo_pd(wZ, wZ);
            alongSides = _mm_add_pd(_mm_add_pd(_mm_mul_pd(wx, x), _mm_mul_pd(wy, y)), _mm_mul_pd(wz, z));
            const __m128d products = _mm_mul_pd(e0XY, e1XY);
            d01 = _mm_cvtsd_f64(
                _mm_add_sd(_mm_add_sd(products, _mm_unpackhi_pd(products, products)), _mm_mul_sd(e0Z, e1Z)));
            // The normal's x and y: e0.y·e1.z − e0.z·e1.y and e0.z·e1.x − e0.x·e1.z; its z: e0.x·e1.y − e0.y·e1.x.
            const __m128d e0YZ = _mm_shuffle_pd(e0XY, e0Z, 1);
            const __m128d e1ZX = _mm_unpacklo_pd(e1Z, e1XY);
            const __m128d e0ZX = _mm_unpacklo_pd(e0Z, e0XY);
            const __m128d e1YZ = _mm_shuffle_pd(e1XY, e1Z, 1);
            nXY = _mm_sub_pd(_mm_mul_pd(e0YZ, e1ZX), _mm_mul_pd(e0ZX, e1YZ));
            const __m128d crossZ = _mm_mul_pd(x, _mm_shuffle_pd(y, y, 1));
            nZ = _mm_sub_sd(crossZ, _mm_unpackhi_pd(crossZ, crossZ));
            const __m128d normal2 = _mm_mul_pd(nXY, nXY);
            det = _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(normal2, _mm_unpackhi_pd(normal2, normal2)), _mm_mul_sd(nZ, nZ)));
        }

        double d00() const { return _mm_cvtsd_f64(squares); }
        double d11() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)); }
        double d20() const { return _mm_cvtsd_f64(alongSides); }
        double d21() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(alongSides, alongSides)); }

        MeshCoordBase::Setup setup() const
        {
            const auto vector = [](__m128d xy, __m128d z) {
                return kpLinear::Vector(_mm_cvtsd_f64(xy), _mm_cvtsd_f64(_mm_unpackhi_pd(xy, xy)), _mm_cvtsd_f64(z));
            };
            return MeshCoordBase::Setup {vector(e0XY, e0Z), vector(e1XY, e1Z), vector(wXY, wZ), vector(nXY, nZ), d00(),
                d01, d11(), d20(), d21(), det};
        }

        __m128d e0XY, e0Z, e1XY, e1Z, wXY, wZ, nXY, nZ;
        // d00 and d11, d20 and d21.
        __m128d squares, alongSides;
        double d01, det;
    };

    // planeFarther from the sides in registers: the same bound from the same operations.
    bool planeFarther(const Sides& sides, const MeshVertex& b, const MeshVertex& c) const
    {
        const double d00 = sides.d00();
        const double d11 = sides.d11();
        const double d01 = sides.d01;
        const double det = sides.det;
        if (!(det >= minSine2 * d00 * d11))
            return false;
        const double d20 = sides.d20();
        const double d21 = sides.d21();
        const double onB = d11 * d20 - d01 * d21;
        const double onC = d00 * d21 - d01 * d20;
        const double onA = det - onB - onC;
        double beyond = 0;
        if (onB < 0)
            beyond = std::max(beyond, onB * onB / d11);
        if (onC < 0)
            beyond = std::max(beyond, onC * onC / d00);
        if (onA < 0)
            beyond = std::max(beyond, onA * onA / (c.asPoint() - b.asPoint()).length2());
        const __m128d heights = _mm_mul_pd(sides.wXY, sides.nXY);
        const double height = _mm_cvtsd_f64(
            _mm_add_sd(_mm_add_sd(heights, _mm_unpackhi_pd(heights, heights)), _mm_mul_sd(sides.wZ, sides.nZ)));
        const double bound2 = (height * height + beyond) / det;
        // The l1 sizes of w, e0 and e1, each (|x| + |y|) + |z|.
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const auto l1 = [&](__m128d xy, __m128d z) {
            const __m128d size = _mm_and_pd(xy, magnitude);
            return _mm_add_sd(_mm_add_sd(size, _mm_unpackhi_pd(size, size)), _mm_and_pd(z, magnitude));
        };
        const __m128d size =
            _mm_add_sd(_mm_add_sd(_mm_add_sd(_mm_set_sd(pSize_), l1(sides.wXY, sides.wZ)), l1(sides.e0XY, sides.e0Z)),
                l1(sides.e1XY, sides.e1Z));
        const double reach = best_ + boundMargin * _mm_cvtsd_f64(size);
        return bound2 >= reach * reach;
    }
#endif

    // Whether the triangle lies farther from p than the best distance by a bound that costs a fraction of the
    // projection: the squared distance from p to the triangle's plane, plus that within the plane from p's foot to
    // the line of a side that the foot lies beyond. Of the triangles that pass the box test most are beside the
    // nearest one, beyond a side of their own, and the bound is then their distance.
    //
    // The bound is taken only where the angle at corner a is not small (a sine of at least 0.1), so that it is
    // accurate to a few thousand units of rounding of the triangle's and p's size; it decides only when it exceeds
    // the best distance by far more than that and than the rounding of the projection's own point, so that the
    // projection would have found the triangle no nearer.
    bool planeFarther(const MeshCoordBase::Setup& start, const kpLinear::Point& b, const kpLinear::Point& c) const
    {
        const auto& [e0, e1, w, normal, d00, d01, d11, d20, d21, det] = start;
        if (!(det >= minSine2 * d00 * d11))
            return false;
        // The barycentric weights of the foot on b, c and a, times det: a negative one puts the foot beyond the
        // side opposite that corner, by the weight times the corner's height over the side.
        const double onB = d11 * d20 - d01 * d21;
        const double onC = d00 * d21 - d01 * d20;
        const double onA = det - onB - onC;
        double beyond = 0;
        if (onB < 0)
            beyond = std::max(beyond, onB * onB / d11);
        if (onC < 0)
            beyond = std::max(beyond, onC * onC / d00);
        if (onA < 0)
            beyond = std::max(beyond, onA * onA / (c - b).length2());
        const double height = dot(w, normal);
        const double bound2 = (height * height + beyond) / det;
        const double size = pSize_ + l1(w) + l1(e0) + l1(e1);
        const double reach = best_ + boundMargin * size;
        return bound2 >= reach * reach;
    }

    static double l1(const kpLinear::Vector& v)
    {
        return std::abs(v.x) + std::abs(v.y) + std::abs(v.z);
    }

    // The smallest squared sine of the angle at corner a for which `planeFarther` decides.
    static constexpr double minSine2 = 0.01;
    // By how much, relative to the size of p and the triangle, the bound must pass the best distance.
    static constexpr double boundMargin = 0x1p-32;

    // Whether the box of the triangle lies no nearer p than the best distance. The squared gaps are added up
    // over all three axes at once: a sum of squares only grows, so it reaches the best distance exactly when some
    // partial sum does.
    bool boxFarther(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) const
    {
#ifdef KPGEOM_SSE2
        // The three axes at once, x and y in one register, z in another, with the same operations in the same order
        // as squaredGap: _mm_min_ps(c, _mm_min_ps(b, a)) is std::min(std::min(a, b), c), not-a-number included,
        // and _mm_max_pd(u, v) is u > v ? u : v.
        const __m128 pa = corner(a);
        const __m128 pb = corner(b);
        const __m128 pc = corner(c);
        const __m128 low = _mm_min_ps(pc, _mm_min_ps(pb, pa));
        const __m128 high = _mm_max_ps(pc, _mm_max_ps(pb, pa));
        const __m128d gapXY = squaredGaps(_mm_cvtps_pd(low), _mm_cvtps_pd(high), pXY_);
        const __m128d gapZ =
            squaredGaps(_mm_cvtps_pd(_mm_movehl_ps(low, low)), _mm_cvtps_pd(_mm_movehl_ps(high, high)), pZ_);
        const __m128d sum = _mm_add_sd(_mm_add_sd(gapXY, _mm_unpackhi_pd(gapXY, gapXY)), gapZ);
        return _mm_cvtsd_f64(sum) >= best2_;
#else
        const double x = squaredGap(a.x, b.x, c.x, p_.x);
        const double y = squaredGap(a.y, b.y, c.y, p_.y);
        const double z = squaredGap(a.z, b.z, c.z, p_.z);
        return x + y + z >= best2_;
#endif
    }

#ifdef KPGEOM_SSE2
    // The coordinates of a vertex in lanes 0 to 2, 0 in lane 3, from two loads of the vertex's own bytes.
    static __m128 corner(const MeshVertex& v)
    {
        static_assert(sizeof(MeshVertex) == 3 * sizeof(float));
        const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
        return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
    }

    // squaredGap of two axes, from their lowest and highest corners.
    static __m128d squaredGaps(__m128d lowest, __m128d highest, __m128d p)
    {
        const __m128d outside = _mm_max_pd(_mm_sub_pd(lowest, p), _mm_sub_pd(p, highest));
        const __m128d gap = _mm_max_pd(outside, _mm_setzero_pd());
        return _mm_mul_pd(gap, gap);
    }
#endif

    // The squared distance along one axis from p to the range of three corners. Taken as the largest of the gaps
    // below and above the range and 0, without a branch: which side p lies on is as good as random.
    static double squaredGap(float a, float b, float c, double p)
    {
        const double below = double(std::min(std::min(a, b), c)) - p;
        const double above = p - double(std::max(std::max(a, b), c));
        const double outside = below > above ? below : above;
        const double gap = outside > 0.0 ? outside : 0.0;
        return gap * gap;
    }

    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
    kpLinear::Point p_;
#ifdef KPGEOM_SSE2
    // p's x and y, and its z, for boxFarther.
    __m128d pXY_;
    __m128d pZ_;
#endif
    // The largest coordinate of p in size.
    double pSize_;
    double best2_;
    // √best2_.
    double best_;
    MeshCoord* out_;
};

// The float box of every corner of every triangle around v; the empty box for a vertex without triangles.
BoundingBox neighbourBox(const CompactMesh& mesh, const MeshAdjTris& adjTris, int v)
{
    BoundingBox box;
    const MeshVertex* vertices = mesh.getVertices();
    for (const int t : adjTris.triangles(v))
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& corner = vertices[mesh.getTriangles()[t][k]];
            box.extend(kpLinear::PointFlt {corner.x, corner.y, corner.z});
        }
    return box;
}

// The coarse boxes of every leaf are made at once on the shared pool when it is idle, so that the queries never
// stop to make them. A query object made inside a pool task, as parallel callers make one per thread, would make
// them all on its own thread: there the leaves are made as the queries first reach them.
const OctreeTriBoxes* boxesFor(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris)
{
    return kpUtil::ThreadPool::get().busy() ? octreeTris.triangleBoxes(mesh) : octreeTris.triangleBoxes(mesh, octree);
}

} // namespace

MeshClosestPoint::MeshClosestPoint(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris)
    : mesh_(&mesh),
      octree_(&octree),
      octreeTris_(&octreeTris),
      triangleBoxes_(boxesFor(mesh, octree, octreeTris)),
      ownContext_(std::make_unique<ClosestPointContext>()),
      context_(ownContext_.get())
{
}

MeshClosestPoint::MeshClosestPoint(const MeshClosestPoint& other)
    : mesh_(other.mesh_),
      octree_(other.octree_),
      octreeTris_(other.octreeTris_),
      triangleBoxes_(other.triangleBoxes_),
      context_(other.context_)
{
}

MeshClosestPoint::~MeshClosestPoint() = default;

double MeshClosestPoint::compute(const kpLinear::Point& p, MeshCoord* out)
{
    NearestTriangle nearest(*mesh_, p, DBL_MAX, out);
    RecentVisits<256>& tested = context_->tested;
    OctreeClosestIt& leaves = context_->leaves;
    // The bound last handed to the leaves: a leaf that found nothing nearer leaves it as it is.
    double bound = std::numeric_limits<double>::infinity();
    // The leaf whose block was asked for last, and how many leaves ahead one is looked for.
    int askedFor = -1;
    constexpr int maxAhead = 4;
    for (leaves.reset(*octree_, p); leaves.valid(); leaves.next()) {
        const int leaf = leaves.get().getLeafIndex();
        // The blocks of the leaves lie far apart in a table much larger than the cache: the next leaf's that lists
        // something is asked for while this one is searched, once.
        if (triangleBoxes_) {
            const PointTreeNode* following = leaves.following();
            for (int ahead = 2; following && triangleBoxes_->listsNone(following->getLeafIndex()) && ahead <= maxAhead;
                 ++ahead)
                following = leaves.following(ahead);
            if (following && following->getLeafIndex() != askedFor &&
                !triangleBoxes_->listsNone(following->getLeafIndex())) {
                askedFor = following->getLeafIndex();
                triangleBoxes_->prefetch(askedFor);
            }
        }
        // A leaf that lists nothing is known from a table that stays cached.
        if (triangleBoxes_ && triangleBoxes_->listsNone(leaf))
            continue;
        const int* tris = octreeTris_->firstTri(leaf);
        const int n = octreeTris_->numTris(leaf);
        const OctreeTriBoxes::Leaf boxes =
            n > 0 && triangleBoxes_ ? triangleBoxes_->leaf(leaves.get()) : OctreeTriBoxes::Leaf();
        if (boxes.rows) {
            // A triangle whose coarse box lies no nearer than the best one is passed over unmarked: should a later
            // leaf list it again, its exact box lies no nearer than the best one then. The leaf's block holds its
            // triangles with their corners beside the boxes.
            const OctreeTriBoxes::Listed* listed = boxes.listed;
            // The triangles and their corners' indices lie beyond the boxes: asked for now, they come in while the
            // boxes are judged.
            kpUtil::prefetchLines(listed, listed + n);
            const OctreeTriBoxes::FramePoint inFrame = OctreeTriBoxes::inFrame(boxes, p);
            for (int first = 0; first < n; first += 64) {
                const int count = std::min(64, n - first);
                std::uint64_t candidates = OctreeTriBoxes::mayBeNearer(boxes, inFrame, nearest.best2(), first, count);
                // The corners of every candidate are asked for before the first is tested, so that their fetches
                // overlap one another.
                for (std::uint64_t rest = candidates; rest != 0; rest &= rest - 1)
                    nearest.prefetchCorners(listed[first + std::countr_zero(rest)].corners);
                // Before any triangle is found every box passes, as in the first leaf: the candidates are tested in
                // turn until one is found, and the others are judged again by its distance.
                if (!(nearest.best2() < DBL_MAX)) {
                    for (; candidates != 0 && !(nearest.best2() < DBL_MAX); candidates &= candidates - 1) {
                        const OctreeTriBoxes::Listed& candidate = listed[first + std::countr_zero(candidates)];
                        if (tested.visit(candidate.triangle))
                            nearest.test(candidate.triangle, candidate.corners);
                    }
                    if (candidates != 0)
                        candidates &= OctreeTriBoxes::mayBeNearer(boxes, inFrame, nearest.best2(), first, count);
                }
                for (; candidates != 0; candidates &= candidates - 1) {
                    const OctreeTriBoxes::Listed& candidate = listed[first + std::countr_zero(candidates)];
                    if (tested.visit(candidate.triangle))
                        nearest.test(candidate.triangle, candidate.corners);
                }
            }
        } else {
            // The triangles of a leaf lie apart in memory: their fetches are started together.
            for (int i = 0; i < n; ++i)
                nearest.prefetch(tris[i]);
            for (int i = 0; i < n; ++i)
                if (tested.visit(tris[i]))
                    nearest.test(tris[i]);
        }
        if (nearest.best2() < bound) {
            bound = nearest.best2();
            leaves.setBound(bound);
        }
    }
    tested.nextQuery();
    return std::sqrt(nearest.best2());
}

double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
    const kpLinear::Point& p, double length, double maxDist2, const BoundingBox* neighbourBoxes, MeshCoord* out)
{
    // The nearest point q of the nearest triangle is either a corner, or on a side or face that p − q stands
    // square to; a corner of that triangle then lies within √(|p − q|² + length²/2) of p. A point octree holds
    // each vertex in one leaf, so only the triangles need marks.
    if (adjTris.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("meshClosestPoint: the adjacency does not match the mesh");
    const double reach2 = length * length / 2;
    BitVector tested(mesh.getNumTriangles());
    NearestTriangle nearest(mesh, p, maxDist2, out);
    const kpLinear::PointFlt pf = toFloat(p);
    OctreeClosestIt leaves(octree, p);
    for (leaves.setBound(maxDist2 + reach2); leaves.valid(); leaves.next()) {
        const OctreeIterator leaf = leaves.get();
        const int* points = octree.firstPoint(leaf.getLeafIndex());
        for (int i = 0, n = octree.numPoints(leaf.getLeafIndex()); i < n; ++i) {
            const int v = points[i];
            const BoundingBox box = neighbourBoxes ? neighbourBoxes[v] : neighbourBox(mesh, adjTris, v);
            if (!(box.distance2(pf) < nearest.best2()))
                continue;
            for (const int t : adjTris.triangles(v)) {
                if (tested.test(t))
                    continue;
                tested.setBit(t);
                if (nearest.test(t))
                    leaves.setBound(nearest.best2() + reach2);
            }
        }
    }
    return std::sqrt(nearest.best2());
}

double meshClosestPoint(
    const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris, const kpLinear::Point& p, MeshCoord* out)
{
    return meshClosestPoint(mesh, octree, adjTris, p, meshLongestEdge(mesh), DBL_MAX, nullptr, out);
}

MeshCoord meshRayClosestPt(const CompactMesh& mesh, double length, const Octree& octree, const MeshAdjTris& adjTris,
    const kpLinear::Line& line, const kpLinear::Point& p)
{
    bool ok = false;
    const kpLinear::Point foot =
        kpLinear::intersect(line, kpLinear::Plane(p, line.direction), ok, kpLinear::perpendicular2Tol);
    MeshCoord result;
    meshClosestPoint(mesh, octree, adjTris, foot, length, DBL_MAX, nullptr, &result);
    return result;
}

double meshClosestVertex2(const CompactMesh& mesh, const Octree& octree, const kpLinear::Point& p)
{
    // Each vertex lies in exactly one leaf of a point octree, so no vertex needs a mark.
    kpOS::StopWatch watch;
    double best2 = DBL_MAX;
    const MeshVertex* vertices = mesh.getVertices();
    for (OctreeClosestIt leaves(octree, p); leaves.valid(); leaves.next()) {
        const int leaf = leaves.get().getLeafIndex();
        const int* points = octree.firstPoint(leaf);
        for (int i = 0, n = octree.numPoints(leaf); i < n; ++i)
            best2 = std::min(best2, (vertices[points[i]].asPoint() - p).length2());
        leaves.setBound(best2);
    }
    debugChannel().print("   meshClosestVertex: %f s\n", watch.stop());
    return best2;
}

} // namespace kpGeom
