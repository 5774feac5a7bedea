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

#include <kp/Avx.h>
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
// The margin by which a ray's coarse boxes are widened, in steps: for the rounding of the ray/triangle test, which
// forms the vector from a corner to the ray's origin in float (2^-24 of the distance), proportional to the distance
// from the origin, and a fixed part for that of the triangle's edges, with room to spare. The filter's own rounding
// is allowed for apart, in the units of its sums.
constexpr double rayMargin = 1.0 / 64;
constexpr double rayMarginPerStep = 0x1p-18;
// The ordered pairs of axes whose planes a ray's shadow is judged on: the axis of the near bound, then that of the
// far bound.
constexpr int numPairs = 6;
constexpr int pairNear[numPairs] = {0, 1, 0, 2, 1, 2};
constexpr int pairFar[numPairs] = {1, 0, 2, 0, 2, 1};
// The weight of the larger component of each pair, so that a weighted bound, at most 255 · 2^15 / 256, and the
// difference of two fit in a signed 16-bit lane.
constexpr double largestWeight = 32767;
// A weighted bound is the upper 16 bits of (b · 256) · w, that is ⌊b · w / 256⌋.
constexpr double weightedPerBound = 256;
// How far a weighted difference may exceed its exact value: each weighted bound truncates by less than 1 and takes
// a weight rounded by at most 1/2, which moves it by at most 255 / 512; and the rounding of a limit's double sum, a
// few units of 2^-53 of terms within 2^9 times the farthest coordinate.
constexpr double weightedAllowance = 2 + 1.0 / 16;
constexpr double weightedAllowancePerStep = 0x1p-40;
constexpr double lowestLimit = std::numeric_limits<std::int16_t>::min();
constexpr double highestLimit = std::numeric_limits<std::int16_t>::max();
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

void OctreeTriBoxes::setSlopes(RaySlopes& slopes, const kpLinear::Vector& direction)
{
    double size[3] = {};
    slopes.usable = true;
    for (int axis = 0; axis < 3; ++axis) {
        const bool descending = direction[axis] < 0;
        slopes.nearRow[axis] = descending ? 3 + axis : axis;
        slopes.farRow[axis] = descending ? axis : 3 + axis;
        slopes.mirror[axis] = descending ? maxBound : 0;
        size[axis] = std::abs(direction[axis]);
        slopes.usable = slopes.usable && std::isfinite(direction[axis]);
    }
    // The margin and the allowance of a limit, as parts fixed and parts proportional to the distance of the origin.
    const double fixedMargin = rayMargin + rayMarginPerStep * 2 * frameSteps;
    const auto weigh = [&](int pair, double nearWeight, double farWeight) {
        const int near = pairNear[pair];
        const int far = pairFar[pair];
        // Rounded to the nearest whole weight (the weights are not negative).
        std::fill_n(slopes.nearWeight[pair], 16, static_cast<std::uint16_t>(nearWeight + 0.5));
        std::fill_n(slopes.farWeight[pair], 16, static_cast<std::uint16_t>(farWeight + 0.5));
        // A mirrored coordinate c is 255 − c.
        const double weights = (nearWeight + farWeight) / weightedPerBound;
        slopes.nearScale[pair] = (slopes.mirror[near] ? -nearWeight : nearWeight) / weightedPerBound;
        slopes.farScale[pair] = (slopes.mirror[far] ? -farWeight : farWeight) / weightedPerBound;
        slopes.perDistance[pair] = rayMarginPerStep * weights + weightedAllowancePerStep;
        slopes.constant[pair] =
            ((slopes.mirror[near] ? maxBound * nearWeight : 0) - (slopes.mirror[far] ? maxBound * farWeight : 0)) /
                weightedPerBound +
            fixedMargin * weights + weightedAllowance;
    };
    // The two orders of each pair of axes share their weights: the near bound of one axis weighs the other's
    // component. A pair along neither of whose axes the ray moves weighs nothing: its shadow on their plane is a
    // point, which the other pairs judge.
    for (int pair = 0; pair < numPairs; pair += 2) {
        const double first = size[pairNear[pair]];
        const double second = size[pairFar[pair]];
        const double larger = std::max(first, second);
        const double perSize = slopes.usable && larger > 0 ? largestWeight / larger : 0;
        weigh(pair, second * perSize, first * perSize);
        weigh(pair + 1, first * perSize, second * perSize);
    }
}

OctreeTriBoxes::FrameRay OctreeTriBoxes::inFrame(
    const Leaf& leaf, const kpLinear::PointFlt& origin, const RaySlopes& slopes)
{
    // Widening a box by the margin on every side moves each pair's limit by the margin times the sum of its
    // weights. The limit is raised by what the weighted bounds may exceed their exact values by, and by the
    // rounding of this sum, which grows with the distance of the origin. A weighted difference lies within
    // ±(255 · 2^15 / 256): a limit beyond the 16 bits passes or rejects every box. The whole number above the
    // truncation of a limit is at least the limit.
    FrameRay result;
    const double perStep = 1 / double(leaf.step);
#ifdef KPGEOM_SSE2
    // The pairs two at a time, with the same operations as the plain form.
    const __m128d xy = _mm_mul_pd(_mm_sub_pd(_mm_setr_pd(double(origin.x), double(origin.y)),
                                      _mm_setr_pd(double(leaf.origin[0]), double(leaf.origin[1]))),
        _mm_set1_pd(perStep));
    const __m128d zz = _mm_mul_pd(
        _mm_sub_pd(_mm_set1_pd(double(origin.z)), _mm_set1_pd(double(leaf.origin[2]))), _mm_set1_pd(perStep));
    // x − x is 0 for a finite x alone.
    const int finite = _mm_movemask_pd(_mm_and_pd(
        _mm_cmpeq_pd(_mm_sub_pd(xy, xy), _mm_setzero_pd()), _mm_cmpeq_pd(_mm_sub_pd(zz, zz), _mm_setzero_pd())));
    const __m128d magnitude = _mm_max_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), xy), _mm_andnot_pd(_mm_set1_pd(-0.0), zz));
    const __m128d farthest = _mm_max_pd(magnitude, _mm_shuffle_pd(magnitude, magnitude, 1));
    const auto limits = [&](__m128d near, __m128d far, int pair) {
        const __m128d limit = _mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(near, _mm_load_pd(slopes.nearScale + pair)),
                                                        _mm_mul_pd(far, _mm_load_pd(slopes.farScale + pair))),
                                             _mm_mul_pd(farthest, _mm_load_pd(slopes.perDistance + pair))),
            _mm_load_pd(slopes.constant + pair));
        const __m128d clamped =
            _mm_max_pd(_mm_min_pd(limit, _mm_set1_pd(highestLimit - 1)), _mm_set1_pd(lowestLimit - 1));
        return _mm_add_epi32(_mm_cvttpd_epi32(clamped), _mm_set1_epi32(1));
    };
    const __m128i first = limits(xy, _mm_shuffle_pd(xy, xy, 1), 0);
    const __m128i second = limits(_mm_unpacklo_pd(xy, zz), _mm_unpacklo_pd(zz, xy), 2);
    const __m128i third = limits(_mm_unpackhi_pd(xy, zz), _mm_unpackhi_pd(zz, xy), 4);
    _mm_store_si128(
        reinterpret_cast<__m128i*>(result.limit), _mm_packs_epi32(_mm_unpacklo_epi64(first, second), third));
    result.usable = slopes.usable && finite == 3;
#else
    double at[3];
    double farthest = 0;
    bool finite = true;
    for (int axis = 0; axis < 3; ++axis) {
        at[axis] = (double(origin[axis]) - double(leaf.origin[axis])) * perStep;
        finite = finite && std::isfinite(at[axis]);
        farthest = std::max(farthest, std::abs(at[axis]));
    }
    result.usable = slopes.usable && finite;
    if (!result.usable)
        return result;
    for (int pair = 0; pair < numPairs; ++pair) {
        const double limit =
            ((at[pairNear[pair]] * slopes.nearScale[pair] - at[pairFar[pair]] * slopes.farScale[pair]) +
                farthest * slopes.perDistance[pair]) +
            slopes.constant[pair];
        result.limit[pair] = static_cast<std::int16_t>(
            static_cast<int>(std::min(std::max(limit, lowestLimit - 1), highestLimit - 1)) + 1);
    }
    result.limit[6] = result.limit[7] = 0;
#endif
    return result;
}

#ifdef KPGEOM_AVX
namespace {

// Sixteen bounds b from `from` on, mirrored by `mirror`, as b · 256 in 16-bit lanes.
KPGEOM_AVX2_FUNCTION inline __m256i widenedBounds(const std::uint8_t* from, __m256i mirror)
{
    return _mm256_xor_si256(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))), 8), mirror);
}

// Whether the weighted difference of pair `pair` exceeds its limit, as in the SSE2 form.
KPGEOM_AVX2_FUNCTION inline __m256i beyondLimit(
    __m256i nearAt, __m256i farAt, const OctreeTriBoxes::RaySlopes& slopes, int pair, __m256i limit)
{
    const __m256i sum = _mm256_sub_epi16(
        _mm256_mulhi_epu16(nearAt, _mm256_load_si256(reinterpret_cast<const __m256i*>(slopes.nearWeight[pair]))),
        _mm256_mulhi_epu16(farAt, _mm256_load_si256(reinterpret_cast<const __m256i*>(slopes.farWeight[pair]))));
    return _mm256_cmpgt_epi16(sum, limit);
}

// `mayBeHit` on sixteen listings at a time, in the 16-bit lanes of AVX2 registers: the same bounds, weights, sums
// and comparisons as the SSE2 form, so the same bits.
KPGEOM_AVX2_FUNCTION std::uint64_t mayBeHitInWideLanes(const std::uint8_t* const (&nearRow)[3],
    const std::uint8_t* const (&farRow)[3], const OctreeTriBoxes::RaySlopes& slopes,
    const OctreeTriBoxes::FrameRay& ray, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    // A mirrored open bound is 0 where the ray meets the box and 255 where it leaves it.
    const __m256i openFar = _mm256_set1_epi16(short(maxBound << 8));
    const __m256i mirrorX = _mm256_set1_epi16(short(slopes.mirror[0] << 8));
    const __m256i mirrorY = _mm256_set1_epi16(short(slopes.mirror[1] << 8));
    const __m256i mirrorZ = _mm256_set1_epi16(short(slopes.mirror[2] << 8));
    std::uint64_t mask = 0;
    for (int i = 0; i < count; i += 16) {
        const __m256i nx = widenedBounds(nearRow[0] + i, mirrorX);
        const __m256i ny = widenedBounds(nearRow[1] + i, mirrorY);
        const __m256i nz = widenedBounds(nearRow[2] + i, mirrorZ);
        const __m256i fx = widenedBounds(farRow[0] + i, mirrorX);
        const __m256i fy = widenedBounds(farRow[1] + i, mirrorY);
        const __m256i fz = widenedBounds(farRow[2] + i, mirrorZ);
        __m256i open = _mm256_cmpeq_epi16(nx, zero);
        open = _mm256_or_si256(open, _mm256_cmpeq_epi16(ny, zero));
        open = _mm256_or_si256(open, _mm256_cmpeq_epi16(nz, zero));
        open = _mm256_or_si256(open, _mm256_cmpeq_epi16(fx, openFar));
        open = _mm256_or_si256(open, _mm256_cmpeq_epi16(fy, openFar));
        open = _mm256_or_si256(open, _mm256_cmpeq_epi16(fz, openFar));
        __m256i rejected = beyondLimit(nx, fy, slopes, 0, _mm256_set1_epi16(ray.limit[0]));
        rejected = _mm256_or_si256(rejected, beyondLimit(ny, fx, slopes, 1, _mm256_set1_epi16(ray.limit[1])));
        rejected = _mm256_or_si256(rejected, beyondLimit(nx, fz, slopes, 2, _mm256_set1_epi16(ray.limit[2])));
        rejected = _mm256_or_si256(rejected, beyondLimit(nz, fx, slopes, 3, _mm256_set1_epi16(ray.limit[3])));
        rejected = _mm256_or_si256(rejected, beyondLimit(ny, fz, slopes, 4, _mm256_set1_epi16(ray.limit[4])));
        rejected = _mm256_or_si256(rejected, beyondLimit(nz, fy, slopes, 5, _mm256_set1_epi16(ray.limit[5])));
        const __m256i passed = _mm256_or_si256(_mm256_andnot_si256(rejected, _mm256_cmpeq_epi16(zero, zero)), open);
        const __m128i bytes = _mm_packs_epi16(_mm256_castsi256_si128(passed), _mm256_extracti128_si256(passed, 1));
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(bytes))) << i;
    }
    return mask;
}

} // namespace
#endif

std::uint64_t OctreeTriBoxes::mayBeHit(
    const Leaf& leaf, const RaySlopes& slopes, const FrameRay& ray, int first, int count)
{
    assert(leaf.rows && count >= 0 && count <= 64 && first >= 0 && first + count <= leaf.count);
    const std::uint64_t all = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
    if (!ray.usable)
        return all;
    const std::uint8_t* rows = leaf.rows + first;
    const std::uint8_t* const nearRow[3] = {rows + slopes.nearRow[0] * leaf.stride,
        rows + slopes.nearRow[1] * leaf.stride, rows + slopes.nearRow[2] * leaf.stride};
    const std::uint8_t* const farRow[3] = {rows + slopes.farRow[0] * leaf.stride, rows + slopes.farRow[1] * leaf.stride,
        rows + slopes.farRow[2] * leaf.stride};
    // Sixteen listings at a time. A row is padded to a multiple of 4 and followed by the next row or, after the
    // last, by the leaf's triangles, so the bytes read are the leaf's own; those past `count` are masked off.
#ifdef KPGEOM_AVX
    if (kp::hasAvx2())
        return mayBeHitInWideLanes(nearRow, farRow, slopes, ray, count) & all;
#endif
    std::uint64_t mask = 0;
#ifdef KPGEOM_SSE2
    // In two halves of eight 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i openFar = _mm_set1_epi8(char(maxBound));
    const __m128i mirrorX = _mm_set1_epi8(char(slopes.mirror[0]));
    const __m128i mirrorY = _mm_set1_epi8(char(slopes.mirror[1]));
    const __m128i mirrorZ = _mm_set1_epi8(char(slopes.mirror[2]));
    const auto nearWeight = [&](int pair) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(slopes.nearWeight[pair]));
    };
    const auto farWeight = [&](int pair) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(slopes.farWeight[pair]));
    };
    const __m128i limit[numPairs] = {_mm_set1_epi16(ray.limit[0]), _mm_set1_epi16(ray.limit[1]),
        _mm_set1_epi16(ray.limit[2]), _mm_set1_epi16(ray.limit[3]), _mm_set1_epi16(ray.limit[4]),
        _mm_set1_epi16(ray.limit[5])};
    const auto row = [](const std::uint8_t* from, __m128i mirror) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), mirror);
    };
    // Whether the weighted difference of a pair exceeds its limit. Both weighted bounds lie within 0 to
    // 2^15 − 1, so their difference does not overflow.
    const auto beyond = [&](__m128i nearAt, __m128i farAt, int pair) {
        const __m128i sum =
            _mm_sub_epi16(_mm_mulhi_epu16(nearAt, nearWeight(pair)), _mm_mulhi_epu16(farAt, farWeight(pair)));
        return _mm_cmpgt_epi16(sum, limit[pair]);
    };
    for (int i = 0; i < count; i += 16) {
        const __m128i nearX = row(nearRow[0] + i, mirrorX);
        const __m128i nearY = row(nearRow[1] + i, mirrorY);
        const __m128i nearZ = row(nearRow[2] + i, mirrorZ);
        const __m128i farX = row(farRow[0] + i, mirrorX);
        const __m128i farY = row(farRow[1] + i, mirrorY);
        const __m128i farZ = row(farRow[2] + i, mirrorZ);
        // Mirrored, an open bound is 0 where the ray meets the box and 255 where it leaves it.
        const __m128i open =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(nearX, zero), _mm_cmpeq_epi8(nearY, zero)),
                             _mm_or_si128(_mm_cmpeq_epi8(nearZ, zero), _mm_cmpeq_epi8(farX, openFar))),
                _mm_or_si128(_mm_cmpeq_epi8(farY, openFar), _mm_cmpeq_epi8(farZ, openFar)));
        // Eight listings, their bounds b taken as b · 256 in 16 bits by `widen`.
        const auto rejected = [&](auto widen) {
            const __m128i nx = widen(nearX), ny = widen(nearY), nz = widen(nearZ);
            const __m128i fx = widen(farX), fy = widen(farY), fz = widen(farZ);
            return _mm_or_si128(_mm_or_si128(_mm_or_si128(beyond(nx, fy, 0), beyond(ny, fx, 1)),
                                    _mm_or_si128(beyond(nx, fz, 2), beyond(nz, fx, 3))),
                _mm_or_si128(beyond(ny, fz, 4), beyond(nz, fy, 5)));
        };
        const __m128i low = rejected([&](__m128i b) { return _mm_unpacklo_epi8(zero, b); });
        const __m128i high = rejected([&](__m128i b) { return _mm_unpackhi_epi8(zero, b); });
        const unsigned out = unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        const unsigned passed = (~out & 0xffffu) | unsigned(_mm_movemask_epi8(open));
        mask |= std::uint64_t(passed) << i;
    }
#else
    for (int i = 0; i < count; ++i) {
        std::uint8_t nearBound[3], farBound[3];
        bool open = false;
        for (int axis = 0; axis < 3; ++axis) {
            nearBound[axis] = nearRow[axis][i] ^ slopes.mirror[axis];
            farBound[axis] = farRow[axis][i] ^ slopes.mirror[axis];
            open = open || nearBound[axis] == 0 || farBound[axis] == maxBound;
        }
        bool beyond = false;
        for (int pair = 0; pair < numPairs; ++pair) {
            const int near = int((std::uint32_t(nearBound[pairNear[pair]]) << 8) * slopes.nearWeight[pair][0] >> 16);
            const int far = int((std::uint32_t(farBound[pairFar[pair]]) << 8) * slopes.farWeight[pair][0] >> 16);
            beyond = beyond || near - far > ray.limit[pair];
        }
        mask |= std::uint64_t(open || !beyond) << i;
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
