#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <kp/Sse2.h>

namespace kpGeom {

namespace {

// A frame spans this many leaf sides, the leaf in its middle, in this many steps, so that the bounds 0 and 255
// lie beyond it.
constexpr double frameLeaves = 3;
constexpr double frameSteps = 253;
constexpr int maxBound = 255;
// The bounds that stand for no bound.
constexpr std::uint8_t openBelow = 0;
constexpr std::uint8_t openAbove = maxBound;
// By how much a bound is rounded outwards beyond what the quantization's rounding needs, in steps.
constexpr double boundMargin = 1.0 / 1024;
// How far from a leaf's frame a point is placed at most, in steps: the float coordinates of the frame are then
// accurate to 2^-12 steps.
constexpr double frameReach = 4096;
// How much a box's gap along an axis is shortened, in steps, for the rounding of the point's float coordinate in
// the frame and of the gap itself (each at most 2^-12 steps).
constexpr float gapMargin = 1.0f / 256;
// How much the squared distance that rejects a box is raised, for the rounding of the float sum of squares (a few
// units of 2^-24) and of the threshold itself.
constexpr double thresholdMargin = 1 + 1e-5;
// The margin by which a ray's coarse boxes are widened, in steps: for the rounding of the frame's float
// coordinates, and for that of the ray/triangle test, which forms the vector from a corner to the ray's origin in
// float (2^-24 of the distance), both proportional to the distance from the origin; and a fixed part for the
// rounding of the slab planes themselves.
constexpr double rayMargin = 1.0 / 64;
constexpr double rayMarginPerStep = 0x1p-18;
// Below this squared distance in the frame the filter passes everything: float squares lose their relative
// accuracy near the subnormals.
constexpr double smallestThreshold = 0x1p-100;
// How far the whole steps about a point are moved away from it, in steps, for the rounding of its coordinate in
// the frame (a few units of 2^-52 of it in double).
constexpr double wholeStepMargin = 1.0 / 1024;
// The largest squared distance in steps² that the filter on whole steps decides: its sums saturate at 2^16 − 1.
constexpr double largestWholeThreshold = 65535;
// Added to a coordinate of −2 to 258 steps, or taken from it, before it is truncated, so that the truncation is the
// floor, or the ceiling of the coordinate.
constexpr int wholeOffset = 512;
// How many listings of a leaf are gathered and quantized at once.
constexpr int gatherBatch = 64;
// The bytes of a leaf's block per listing: its six bounds, its triangle and the triangle's corners.
constexpr std::size_t bytesPerListing = 6 + sizeof(OctreeTriBoxes::Listed);

float roundedUp(double x)
{
    float f = static_cast<float>(x);
    if (double(f) < x)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

float roundedDown(double x)
{
    float f = static_cast<float>(x);
    if (double(f) > x)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

#ifdef KPGEOM_SSE2
// Bound `row` of four listings of a leaf from `listing` on, as floats. Rows are padded to a multiple of four, so
// the bytes read are the leaf's own: another thread may be writing those of the next leaf.
inline __m128 lanes(const OctreeTriBoxes::Leaf& leaf, int row, int listing)
{
    std::int32_t packed;
    std::memcpy(&packed, leaf.rows + row * leaf.stride + listing, sizeof packed);
    const __m128i bounds =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), _mm_setzero_si128()), _mm_setzero_si128());
    return _mm_cvtepi32_ps(bounds);
}

// Four bounds from `from` on, as floats.
inline __m128 bounds(const std::uint8_t* from)
{
    std::int32_t packed;
    std::memcpy(&packed, from, sizeof packed);
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), _mm_setzero_si128()), _mm_setzero_si128()));
}

// The coordinates of a vertex in lanes 0 to 2, 0 in lane 3; the bytes read are the vertex's own.
inline __m128 corner(const MeshVertex& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

// The listings first to first + count − 1 of a leaf whose box lies nearer the point than √(below + 1) steps, by
// whole steps, sixteen at a time: the gap along an axis from p to a box is at least that from the whole step on
// p's side of it, which saturating byte differences give (0 where p lies within the bound, and for an open bound,
// 0 or 255, always), and the sum of the squared gaps saturates at 2^16 − 1. A row is padded to a multiple of 4
// and followed by the next row or, after the last, by the leaf's triangles, so the bytes read are the leaf's own;
// those past `count` come out in bits above it.
std::uint64_t nearerInWholeSteps(
    const OctreeTriBoxes::Leaf& leaf, const OctreeTriBoxes::FramePoint& p, int below, int first, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi16(static_cast<short>(below));
    __m128i above[3], beneath[3];
    for (int axis = 0; axis < 3; ++axis) {
        above[axis] = _mm_set1_epi8(static_cast<char>(p.wholeAbove[axis]));
        beneath[axis] = _mm_set1_epi8(static_cast<char>(p.wholeBelow[axis]));
    }
    std::uint64_t mask = 0;
    for (int i = 0; i < count; i += 16) {
        // The sums of squares of the listings i to i + 7 and i + 8 to i + 15.
        __m128i sumLow = zero;
        __m128i sumHigh = zero;
        for (int axis = 0; axis < 3; ++axis) {
            const __m128i low =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf.rows + axis * leaf.stride + first + i));
            const __m128i high =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf.rows + (3 + axis) * leaf.stride + first + i));
            const __m128i gap = _mm_max_epu8(_mm_subs_epu8(low, above[axis]), _mm_subs_epu8(beneath[axis], high));
            // A gap is at most 255, its square fits in 16 bits.
            const __m128i gapLow = _mm_unpacklo_epi8(gap, zero);
            const __m128i gapHigh = _mm_unpackhi_epi8(gap, zero);
            sumLow = _mm_adds_epu16(sumLow, _mm_mullo_epi16(gapLow, gapLow));
            sumHigh = _mm_adds_epu16(sumHigh, _mm_mullo_epi16(gapHigh, gapHigh));
        }
        const __m128i nearLow = _mm_cmpeq_epi16(_mm_subs_epu16(sumLow, limit), zero);
        const __m128i nearHigh = _mm_cmpeq_epi16(_mm_subs_epu16(sumHigh, limit), zero);
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(nearLow, nearHigh)))) << i;
    }
    return mask;
}

// Stores four bounds of 0 to 255, one per lane, as bytes.
inline void storeLanes(std::uint8_t* to, __m128i bounds)
{
    const __m128i words = _mm_packs_epi32(bounds, bounds);
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(to, &packed, sizeof packed);
}
#endif

// The row length of a leaf of `count` listings: a multiple of four, so that four bounds are read at once.
int stride(int count)
{
    return (count + 3) & ~3;
}

#ifndef KPGEOM_SSE2
// The ceiling of x, for x at most 254; 0 for negative x.
std::uint8_t ceiling(double x)
{
    if (!(x > 0))
        return 0;
    const int whole = static_cast<int>(x);
    return static_cast<std::uint8_t>(whole < x ? whole + 1 : whole);
}
#endif

// The bounds of `count` listings in the frame at `origin` with `step`, from the float boxes of their triangles'
// corners, written to the rows from `rows` on; the lanes up to the next multiple of 4 are written too.
void quantizeBatch(const float (&origin)[3], float step, const float (&lowest)[3][gatherBatch],
    const float (&highest)[3][gatherBatch], int count, std::uint8_t* rows, int rowStride)
{
    // In float the scaled differences are accurate to 2^-22 of their size, within 2^-14 steps inside the frame and
    // far within the margin; beyond the frame a bound is open (or 255 below), whatever the rounding. A coordinate
    // that is not a number fails every comparison and leaves the bound open.
    const float perStep = static_cast<float>(1.0 / double(step));
    const float margin = static_cast<float>(boundMargin);
#ifdef KPGEOM_SSE2
    const __m128 scale = _mm_set1_ps(perStep);
    const __m128 widen = _mm_set1_ps(margin);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1);
    const __m128 highestBelow = _mm_set1_ps(maxBound);
    const __m128 highestAbove = _mm_set1_ps(maxBound - 1);
    const __m128i open = _mm_set1_epi32(openAbove);
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 from = _mm_set1_ps(origin[axis]);
        for (int i = 0; i < count; i += 4) {
            const __m128 below = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(&lowest[axis][i]), from), scale), widen);
            const __m128 above = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(&highest[axis][i]), from), scale), widen);
            // The floor of a lower bound of at least 1, at most 255; else open.
            const __m128i low = _mm_and_si128(
                _mm_cvttps_epi32(_mm_min_ps(below, highestBelow)), _mm_castps_si128(_mm_cmpge_ps(below, one)));
            // The ceiling of an upper bound of at most 254, 0 for a negative one; else open. A truncation that
            // fell short is raised by one: the mask of all ones is -1.
            const __m128 nonNegative = _mm_max_ps(above, zero);
            const __m128i truncated = _mm_cvttps_epi32(nonNegative);
            const __m128i raised =
                _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), nonNegative)));
            const __m128i bounded = _mm_castps_si128(_mm_cmple_ps(above, highestAbove));
            const __m128i high = _mm_or_si128(_mm_and_si128(bounded, raised), _mm_andnot_si128(bounded, open));
            storeLanes(rows + axis * rowStride + i, low);
            storeLanes(rows + (3 + axis) * rowStride + i, high);
        }
    }
#else
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < count; ++i) {
            const float below = (lowest[axis][i] - origin[axis]) * perStep - margin;
            const float above = (highest[axis][i] - origin[axis]) * perStep + margin;
            rows[axis * rowStride + i] =
                below >= 1 ? static_cast<std::uint8_t>(std::min(below, float(maxBound))) : openBelow;
            rows[(3 + axis) * rowStride + i] = above <= maxBound - 1 ? ceiling(above) : openAbove;
        }
#endif
}

} // namespace

OctreeTriBoxes::OctreeTriBoxes(const OctreeTris& tris, const CompactMesh& mesh)
    : tris_(tris),
      vertices_(mesh.getVertices()),
      triangles_(mesh.getTriangles()),
      numVertices_(mesh.getNumVertices()),
      numTriangles_(mesh.getNumTriangles()),
      states_(std::make_unique<std::atomic<std::uint8_t>[]>(std::max(tris.getNumLeaves(), 1))),
      listing_(std::make_unique<std::uint64_t[]>(std::size_t(std::max(tris.getNumLeaves(), 0)) / 64 + 1)),
      blocks_((blockStart(tris.getNumLeaves()) + sizeof(Frame)) / sizeof(std::uint32_t) + 1)
{
    for (int leaf = 0; leaf < tris.getNumLeaves(); ++leaf)
        if (tris.numTris(leaf) > 0)
            listing_[unsigned(leaf) / 64] |= std::uint64_t(1) << (unsigned(leaf) % 64);
}

std::size_t OctreeTriBoxes::blockStart(int leaf) const
{
    // A leaf of n listings takes at most 16 + 6 (n + 3) + 16 n bytes, and the starts of successive leaves, rounded
    // down to a multiple of 4 for the frame, lie at least 22 n + 37 apart.
    const std::size_t listed = leaf < tris_.getNumLeaves() ? tris_.sets().starts()[leaf] : tris_.sets().numElements();
    return (bytesPerListing * listed + 40 * static_cast<std::size_t>(leaf)) & ~std::size_t(3);
}

void OctreeTriBoxes::prefetchStart(int leafIndex) const
{
    kpUtil::prefetch(tris_.sets().starts() + leafIndex);
}

void OctreeTriBoxes::prefetch(int leafIndex) const
{
    const std::size_t start = blockStart(leafIndex);
    // The frame and the rows: what a filter reads of every listing.
    const std::size_t end = start + sizeof(Frame) + 6 * static_cast<std::size_t>(stride(tris_.numTris(leafIndex)));
    for (std::size_t line = start & ~std::size_t(63); line < end; line += 64)
        kpUtil::prefetch(blockBytes() + line);
}

OctreeTriBoxes::~OctreeTriBoxes() = default;

bool OctreeTriBoxes::describes(const CompactMesh& mesh) const
{
    return mesh.getVertices() == vertices_ && mesh.getTriangles() == triangles_ &&
        mesh.getNumVertices() == numVertices_ && mesh.getNumTriangles() == numTriangles_;
}

OctreeTriBoxes::Leaf OctreeTriBoxes::leaf(const PointTreeCursor<3>& node) const
{
    const int leaf = node.getLeafIndex();
    assert(leaf >= 0 && leaf < tris_.getNumLeaves());
    std::atomic<std::uint8_t>& state = states_[leaf];
    std::uint8_t seen =
        complete_.load(std::memory_order_acquire) ? std::uint8_t(quantized) : state.load(std::memory_order_acquire);
    if (seen == notQuantized && state.compare_exchange_strong(seen, quantizing, std::memory_order_acquire)) {
        quantize(leaf, node.getBox());
        state.store(quantized, std::memory_order_release);
        seen = quantized;
    }
    Leaf result;
    if (seen != quantized)
        return result;
    const std::uint8_t* block = blockBytes() + blockStart(leaf);
    Frame frame;
    std::memcpy(&frame, block, sizeof frame);
    result.rows = block + sizeof frame;
    result.count = tris_.numTris(leaf);
    result.stride = stride(result.count);
    result.listed = reinterpret_cast<const Listed*>(result.rows + 6 * result.stride);
    std::copy(frame.origin, frame.origin + 3, result.origin);
    result.step = frame.step;
    return result;
}

void OctreeTriBoxes::quantize(int leaf, const BoundingBox& box) const
{
    // The frame reaches a leaf's side beyond the leaf on every side, which holds all of the triangles that are
    // small against the leaf; a bound beyond it is taken as unbounded.
    std::uint8_t* block = blockBytes() + blockStart(leaf);
    Frame frame;
    double size = 0;
    for (int axis = 0; axis < 3; ++axis)
        size = std::max(size, double(box.max[axis]) - double(box.min[axis]));
    frame.step = std::max(roundedUp(frameLeaves * size / frameSteps), std::numeric_limits<float>::min());
    for (int axis = 0; axis < 3; ++axis)
        frame.origin[axis] = roundedDown(double(box.min[axis]) - size);
    std::memcpy(block, &frame, sizeof frame);
    const std::span<const int> listed = tris_.triangles(leaf);
    const int count = static_cast<int>(listed.size());
    std::uint8_t* rows = block + sizeof frame;
    const int rowStride = stride(count);
    // The frame takes 16 bytes and a row a multiple of 4, so the triangles after the rows are aligned for ints.
    std::uint8_t* triangles = rows + 6 * rowStride;
    for (int i = 0; i < count; ++i) {
        const Listed entry {listed[i], triangles_[listed[i]]};
        std::memcpy(triangles + i * sizeof(Listed), &entry, sizeof entry);
    }
    // The corners of a leaf's triangles lie far apart in memory: the boxes of a batch of listings are gathered
    // first, with the fetches of all of its triangles and then of all of their corners started together, and
    // quantized after.
    alignas(16) float lowest[3][gatherBatch];
    alignas(16) float highest[3][gatherBatch];
    for (int first = 0; first < count; first += gatherBatch) {
        const int n = std::min(gatherBatch, count - first);
        const int* batch = listed.data() + first;
        for (int i = 0; i < n; ++i)
            kpUtil::prefetch(&triangles_[batch[i]]);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                kpUtil::prefetch(&vertices_[triangles_[batch[i]][k]]);
        for (int i = 0; i < n; ++i) {
            const MeshTriangle& triangle = triangles_[batch[i]];
            const MeshVertex& a = vertices_[triangle[0]];
            const MeshVertex& b = vertices_[triangle[1]];
            const MeshVertex& c = vertices_[triangle[2]];
#ifdef KPGEOM_SSE2
            // The three axes at once, without a branch: which corner is least is as good as random. _mm_min_ps(y,
            // x) is y < x ? y : x, which is std::min(x, y), not-a-number included.
            const __m128 pa = corner(a);
            const __m128 pb = corner(b);
            const __m128 pc = corner(c);
            alignas(16) float low[4];
            alignas(16) float high[4];
            _mm_store_ps(low, _mm_min_ps(pc, _mm_min_ps(pb, pa)));
            _mm_store_ps(high, _mm_max_ps(pc, _mm_max_ps(pb, pa)));
            for (int axis = 0; axis < 3; ++axis) {
                lowest[axis][i] = low[axis];
                highest[axis][i] = high[axis];
            }
#else
            lowest[0][i] = std::min(std::min(a.x, b.x), c.x);
            lowest[1][i] = std::min(std::min(a.y, b.y), c.y);
            lowest[2][i] = std::min(std::min(a.z, b.z), c.z);
            highest[0][i] = std::max(std::max(a.x, b.x), c.x);
            highest[1][i] = std::max(std::max(a.y, b.y), c.y);
            highest[2][i] = std::max(std::max(a.z, b.z), c.z);
#endif
        }
        // The lanes past the last listing of a leaf fill its row's padding, which no filter reads.
        for (int i = n; i < stride(n); ++i) {
            lowest[0][i] = lowest[1][i] = lowest[2][i] = 0;
            highest[0][i] = highest[1][i] = highest[2][i] = 0;
        }
        quantizeBatch(frame.origin, frame.step, lowest, highest, n, rows + first, rowStride);
    }
}

// The leaves of the table quantized on the shared pool, each thread a range of them; each leaf is claimed as a
// search claims it, so searches may run meanwhile.
class OctreeTriBoxes::QuantizeAll : public kpUtil::ThreadedAlg {
public:
    QuantizeAll(const OctreeTriBoxes& table, const std::vector<PointTreeCursor<3>>& leaves)
        : table_(table), leaves_(leaves)
    {
    }

    void compute(int thread, int numThreads) override
    {
        const int n = static_cast<int>(leaves_.size());
        const int end = getBeginIndex(thread + 1, numThreads, n);
        for (int i = getBeginIndex(thread, numThreads, n); i < end; ++i)
            table_.leaf(leaves_[i]);
    }

private:
    const OctreeTriBoxes& table_;
    const std::vector<PointTreeCursor<3>>& leaves_;
};

void OctreeTriBoxes::quantizeAll(const PointTreeCursor<3>& root) const
{
    if (complete_.load(std::memory_order_acquire))
        return;
    // The leaves in the order of their indices.
    std::vector<PointTreeCursor<3>> leaves;
    std::vector<PointTreeCursor<3>> pending {root};
    while (!pending.empty()) {
        PointTreeCursor<3> node = pending.back();
        pending.pop_back();
        if (!node.getNode())
            continue;
        if (node.isLeaf()) {
            leaves.push_back(node);
            continue;
        }
        for (int child = PointTreeCursor<3>::numChildren - 1; child >= 0; --child) {
            PointTreeCursor<3> cursor = node;
            if (cursor.descend(child))
                pending.push_back(cursor);
        }
    }
    QuantizeAll alg(*this, leaves);
    kpUtil::ThreadPool::get().run(alg);
    // A leaf that another thread was quantizing while the pool ran is finished before the table counts as whole.
    for (const PointTreeCursor<3>& node : leaves)
        while (states_[node.getLeafIndex()].load(std::memory_order_acquire) != quantized)
            std::this_thread::yield();
    complete_.store(true, std::memory_order_release);
}

OctreeTriBoxes::FramePoint OctreeTriBoxes::inFrame(const Leaf& leaf, const kpLinear::Point& p)
{
    FramePoint result;
#ifdef KPGEOM_SSE2
    // The three axes at once, x and y in one register, z in both lanes of another, with the same operations as the
    // plain form: _mm_max_pd(bound, s) is bound > s ? bound : s, which keeps not a number, as does _mm_min_pd, and
    // a saturating pack to bytes takes a whole number to within 0 to 255.
    const __m128d step = _mm_set1_pd(double(leaf.step));
    const __m128d stepsXY = _mm_div_pd(
        _mm_sub_pd(_mm_setr_pd(p.x, p.y), _mm_setr_pd(double(leaf.origin[0]), double(leaf.origin[1]))), step);
    const __m128d stepsZ = _mm_div_pd(_mm_sub_pd(_mm_set1_pd(p.z), _mm_set1_pd(double(leaf.origin[2]))), step);
    const auto clamp = [](__m128d v, double low, double high) {
        return _mm_min_pd(_mm_set1_pd(high), _mm_max_pd(_mm_set1_pd(low), v));
    };
    alignas(16) float coordinate[4];
    _mm_store_ps(coordinate,
        _mm_movelh_ps(_mm_cvtpd_ps(clamp(stepsXY, -frameReach, frameReach)),
            _mm_cvtpd_ps(clamp(stepsZ, -frameReach, frameReach))));
    const __m128d offset = _mm_set1_pd(double(wholeOffset));
    const __m128d margin = _mm_set1_pd(wholeStepMargin);
    const __m128i wholeOffsets = _mm_set1_epi32(wholeOffset);
    const auto above = [&](__m128d within) {
        return _mm_sub_epi32(wholeOffsets, _mm_cvttpd_epi32(_mm_sub_pd(offset, _mm_add_pd(within, margin))));
    };
    const auto below = [&](__m128d within) {
        return _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(offset, _mm_sub_pd(within, margin))), wholeOffsets);
    };
    const __m128d withinXY = clamp(stepsXY, -1.0, maxBound + 1.0);
    const __m128d withinZ = clamp(stepsZ, -1.0, maxBound + 1.0);
    // Bytes 0 to 2 the whole steps above, bytes 4 to 6 those below.
    const __m128i whole16 = _mm_packs_epi32(
        _mm_unpacklo_epi64(above(withinXY), above(withinZ)), _mm_unpacklo_epi64(below(withinXY), below(withinZ)));
    const __m128i whole = _mm_packus_epi16(whole16, whole16);
    const std::uint32_t wholeAbove = std::uint32_t(_mm_cvtsi128_si32(whole));
    const std::uint32_t wholeBelow = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
    const int notNumbers =
        _mm_movemask_pd(_mm_cmpunord_pd(stepsXY, stepsXY)) | (_mm_movemask_pd(_mm_cmpunord_pd(stepsZ, stepsZ)) << 2);
    for (int axis = 0; axis < 3; ++axis) {
        result.coordinate[axis] = coordinate[axis];
        // Not a number gives gaps of 0 to every bound.
        const bool notNumber = (notNumbers >> axis) & 1;
        result.wholeAbove[axis] = notNumber ? maxBound : std::uint8_t(wholeAbove >> (8 * axis));
        result.wholeBelow[axis] = notNumber ? 0 : std::uint8_t(wholeBelow >> (8 * axis));
    }
#else
    for (int axis = 0; axis < 3; ++axis) {
        const double steps = (p[axis] - double(leaf.origin[axis])) / double(leaf.step);
        // Not a number stays one: the filter then passes every box.
        result.coordinate[axis] = static_cast<float>(steps < -frameReach ? -frameReach
                : steps > frameReach                                     ? frameReach
                                                                         : steps);
        // Not a number gives gaps of 0 to every bound. Otherwise, taken to within a step beyond the bounds, the
        // coordinate plus an offset is positive, and its truncation is its floor.
        if (std::isnan(steps)) {
            result.wholeAbove[axis] = maxBound;
            result.wholeBelow[axis] = 0;
            continue;
        }
        const double within = std::clamp(steps, -1.0, maxBound + 1.0);
        const int above = wholeOffset - static_cast<int>(wholeOffset - (within + wholeStepMargin));
        const int below = static_cast<int>(wholeOffset + (within - wholeStepMargin)) - wholeOffset;
        result.wholeAbove[axis] = static_cast<std::uint8_t>(std::clamp(above, 0, maxBound));
        result.wholeBelow[axis] = static_cast<std::uint8_t>(std::clamp(below, 0, maxBound));
    }
#endif
    result.scale2 = 1.0 / (double(leaf.step) * double(leaf.step));
    return result;
}

std::uint64_t OctreeTriBoxes::mayBeNearer(const Leaf& leaf, const FramePoint& p, double distance2, int first, int count)
{
    assert(leaf.rows && count >= 0 && count <= 64 && first >= 0 && first + count <= leaf.count);
    const std::uint64_t all = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    const double threshold = distance2 * p.scale2 * thresholdMargin;
    if (!(threshold >= smallestThreshold && threshold <= std::numeric_limits<float>::max()))
        return all;
#ifdef KPGEOM_SSE2
    // A sum of squared whole steps is a whole number: it lies below the threshold when it lies below its ceiling.
    if (threshold <= largestWholeThreshold)
        return nearerInWholeSteps(leaf, p, static_cast<int>(std::ceil(threshold)) - 1, first, count) & all;
#endif
    const float reject = roundedUp(threshold);
    std::uint64_t mask = 0;
#ifdef KPGEOM_SSE2
    const __m128 zero = _mm_setzero_ps();
    const __m128 margin = _mm_set1_ps(gapMargin);
    const __m128 point[3] = {_mm_set1_ps(p.coordinate[0]), _mm_set1_ps(p.coordinate[1]), _mm_set1_ps(p.coordinate[2])};
    const __m128 bound = _mm_set1_ps(reject);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 openLow = _mm_set1_ps(openBelow);
    const __m128 openHigh = _mm_set1_ps(openAbove);
    for (int i = 0; i < count; i += 4) {
        __m128 sum = zero;
        for (int axis = 0; axis < 3; ++axis) {
            // The open bounds become infinities of their side.
            const __m128 low = lanes(leaf, axis, first + i);
            const __m128 high = lanes(leaf, 3 + axis, first + i);
            const __m128 below =
                _mm_sub_ps(_mm_sub_ps(low, _mm_and_ps(_mm_cmpeq_ps(low, openLow), infinity)), point[axis]);
            const __m128 above =
                _mm_sub_ps(point[axis], _mm_add_ps(high, _mm_and_ps(_mm_cmpeq_ps(high, openHigh), infinity)));
            const __m128 gap = _mm_max_ps(_mm_sub_ps(_mm_max_ps(below, above), margin), zero);
            sum = _mm_add_ps(sum, _mm_mul_ps(gap, gap));
        }
        mask |= std::uint64_t(_mm_movemask_ps(_mm_cmplt_ps(sum, bound))) << i;
    }
#else
    const std::uint8_t* rows = leaf.rows + first;
    const int n = leaf.stride;
    for (int i = 0; i < count; ++i) {
        float sum = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const std::uint8_t low = rows[axis * n + i];
            const std::uint8_t high = rows[(3 + axis) * n + i];
            const float infinity = std::numeric_limits<float>::infinity();
            const float below = (low == openBelow ? -infinity : float(low)) - p.coordinate[axis];
            const float above = p.coordinate[axis] - (high == openAbove ? infinity : float(high));
            const float outside = (below > above ? below : above) - gapMargin;
            const float gap = outside > 0 ? outside : 0;
            sum += gap * gap;
        }
        mask |= std::uint64_t(sum < reject) << i;
    }
#endif
    return mask & all;
}

OctreeTriBoxes::FrameRay OctreeTriBoxes::inFrame(
    const Leaf& leaf, const kpLinear::PointFlt& origin, const kpLinear::Vector& direction)
{
    FrameRay result;
    double farthest = 0;
    result.usable = true;
    for (int axis = 0; axis < 3; ++axis) {
        const double steps = (double(origin[axis]) - double(leaf.origin[axis])) / double(leaf.step);
        result.origin[axis] = static_cast<float>(steps);
        result.scale[axis] = static_cast<float>(double(leaf.step) / direction[axis]);
        result.descending[axis] = result.scale[axis] < 0;
        result.usable = result.usable && std::isfinite(steps) && std::isfinite(direction[axis]);
        farthest = std::max(farthest, std::abs(steps));
    }
    result.margin = static_cast<float>(rayMargin + rayMarginPerStep * (farthest + 2 * frameSteps));
    // Widening a box by the margin is moving the origin against it: (low − margin − o) = (low − (o + margin)).
    // Rounding o ± margin to float costs 2^-24 of it, far within the margin.
    for (int axis = 0; axis < 3; ++axis) {
        const float towardsLow = result.origin[axis] + result.margin;
        const float towardsHigh = result.origin[axis] - result.margin;
        result.nearOrigin[axis] = result.descending[axis] ? towardsHigh : towardsLow;
        result.farOrigin[axis] = result.descending[axis] ? towardsLow : towardsHigh;
    }
    return result;
}

std::uint64_t OctreeTriBoxes::mayBeHit(const Leaf& leaf, const FrameRay& ray, int first, int count)
{
    assert(leaf.rows && count >= 0 && count <= 64 && first >= 0 && first + count <= leaf.count);
    const std::uint64_t all = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    if (!ray.usable)
        return all;
    // The row of the bound that the ray meets first on each axis, and of the one it leaves by.
    int nearRow[3], farRow[3];
    for (int axis = 0; axis < 3; ++axis) {
        nearRow[axis] = ray.descending[axis] ? 3 + axis : axis;
        farRow[axis] = ray.descending[axis] ? axis : 3 + axis;
    }
    std::uint64_t mask = 0;
#ifdef KPGEOM_SSE2
    // The boxes with an open bound, sixteen at a time. A row is padded to a multiple of 4 and followed by the
    // next row or, after the last, by the leaf's triangles, so the bytes read are the leaf's own; those past
    // `count` are masked off at the end.
    std::uint64_t open = 0;
    for (int i = 0; i < count; i += 16) {
        __m128i any = _mm_setzero_si128();
        for (int axis = 0; axis < 3; ++axis) {
            const __m128i low =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf.rows + axis * leaf.stride + first + i));
            const __m128i high =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf.rows + (3 + axis) * leaf.stride + first + i));
            any = _mm_or_si128(any,
                _mm_or_si128(_mm_cmpeq_epi8(low, _mm_set1_epi8(char(openBelow))),
                    _mm_cmpeq_epi8(high, _mm_set1_epi8(char(openAbove)))));
        }
        open |= std::uint64_t(unsigned(_mm_movemask_epi8(any))) << i;
    }
    const __m128 nearX = _mm_set1_ps(ray.nearOrigin[0]), nearY = _mm_set1_ps(ray.nearOrigin[1]),
                 nearZ = _mm_set1_ps(ray.nearOrigin[2]);
    const __m128 farX = _mm_set1_ps(ray.farOrigin[0]), farY = _mm_set1_ps(ray.farOrigin[1]),
                 farZ = _mm_set1_ps(ray.farOrigin[2]);
    const __m128 scaleX = _mm_set1_ps(ray.scale[0]), scaleY = _mm_set1_ps(ray.scale[1]),
                 scaleZ = _mm_set1_ps(ray.scale[2]);
    const std::uint8_t* nearRowX = leaf.rows + nearRow[0] * leaf.stride + first;
    const std::uint8_t* nearRowY = leaf.rows + nearRow[1] * leaf.stride + first;
    const std::uint8_t* nearRowZ = leaf.rows + nearRow[2] * leaf.stride + first;
    const std::uint8_t* farRowX = leaf.rows + farRow[0] * leaf.stride + first;
    const std::uint8_t* farRowY = leaf.rows + farRow[1] * leaf.stride + first;
    const std::uint8_t* farRowZ = leaf.rows + farRow[2] * leaf.stride + first;
    for (int i = 0; i < count; i += 4) {
        // max and min keep their second operand when the first is not a number: 0 × inf, a ray that runs in a
        // face of the slab, drops out. The first axis starts the interval from the infinities.
        __m128 entry = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(bounds(nearRowX + i), nearX), scaleX),
            _mm_set1_ps(-std::numeric_limits<float>::infinity()));
        __m128 exit = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(bounds(farRowX + i), farX), scaleX),
            _mm_set1_ps(std::numeric_limits<float>::infinity()));
        entry = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(bounds(nearRowY + i), nearY), scaleY), entry);
        exit = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(bounds(farRowY + i), farY), scaleY), exit);
        entry = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(bounds(nearRowZ + i), nearZ), scaleZ), entry);
        exit = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(bounds(farRowZ + i), farZ), scaleZ), exit);
        mask |= std::uint64_t(_mm_movemask_ps(_mm_cmple_ps(entry, exit))) << i;
    }
    mask |= open;
#else
    const std::uint8_t* rows = leaf.rows + first;
    const int n = leaf.stride;
    for (int i = 0; i < count; ++i) {
        float entry = -std::numeric_limits<float>::infinity();
        float exit = std::numeric_limits<float>::infinity();
        bool open = false;
        for (int axis = 0; axis < 3; ++axis) {
            open = open || rows[axis * n + i] == openBelow || rows[(3 + axis) * n + i] == openAbove;
            const float atNear = (float(rows[nearRow[axis] * n + i]) - ray.nearOrigin[axis]) * ray.scale[axis];
            const float atFar = (float(rows[farRow[axis] * n + i]) - ray.farOrigin[axis]) * ray.scale[axis];
            entry = atNear > entry ? atNear : entry;
            exit = atFar < exit ? atFar : exit;
        }
        mask |= std::uint64_t(open || entry <= exit) << i;
    }
#endif
    return mask & all;
}

OctreeTris::OctreeTris(ArrayOfSets sets) : sets_(std::move(sets))
{
    assert(sets_.wellFormed());
}

OctreeTris::OctreeTris(const OctreeTris& other) : kp::ReferenceCount(other), sets_(other.sets_) { }

OctreeTris& OctreeTris::operator=(const OctreeTris& other)
{
    if (this != &other) {
        ArrayOfSets sets = other.sets_;
        const std::lock_guard<std::mutex> lock(boxesMutex_);
        sets_.swap(sets);
        boxes_.reset();
    }
    return *this;
}

OctreeTris::~OctreeTris() = default;

const OctreeTriBoxes* OctreeTris::triangleBoxes(const CompactMesh& mesh) const
{
    const std::lock_guard<std::mutex> lock(boxesMutex_);
    if (!boxes_)
        boxes_ = std::make_unique<OctreeTriBoxes>(*this, mesh);
    return boxes_->describes(mesh) ? boxes_.get() : nullptr;
}

const OctreeTriBoxes* OctreeTris::triangleBoxes(const CompactMesh& mesh, const Octree& octree) const
{
    const OctreeTriBoxes* boxes = triangleBoxes(mesh);
    if (boxes && octree.getNumLeaves() == getNumLeaves())
        boxes->quantizeAll(octree.getRoot());
    return boxes;
}

void OctreeTris::swap(OctreeTris& other)
{
    if (this == &other)
        return;
    const std::scoped_lock lock(boxesMutex_, other.boxesMutex_);
    sets_.swap(other.sets_);
    // The boxes follow the layout of the lists they were made for, and are made again on demand.
    boxes_.reset();
    other.boxes_.reset();
}

OctreeLines::OctreeLines(ArrayOfSets sets) : sets_(std::move(sets))
{
    assert(sets_.wellFormed());
}

OctreeLines::~OctreeLines() = default;

} // namespace kpGeom
