#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/PointTreeCursor.h>
#include <kpOS/HugePages.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

// The items listed per octree leaf, keyed by leaf index (`OctreeIterator::getLeafIndex`): set L lists the items
// that touch leaf L, an item being listed under every leaf it touches. The octree partitions of the mesh core fill
// them; reading a leaf's list is inline and costs nothing.

namespace kpGeom {

class Octree;
class OctreeTris;

/// Coarse boxes of the triangles that an `OctreeTris` lists, one per listing and laid out like the lists, so that a
/// search can pass over most of a leaf's triangles without loading their corners.
///
/// A leaf's boxes are quantized to 8 bits per bound in a frame around the leaf, three leaf sides wide: bound value
/// q on any axis stands for origin + q · step, a lower bound 0 for none and an upper bound 255 for none. Each box is
/// rounded outwards, so that it contains the float box of its triangle's corners; the box of a triangle with a
/// corner that is not finite is unbounded. Beside a leaf's boxes lie its listed triangles and their corners'
/// vertex indices, in the order of the lists, so that a search reads one block per leaf. A leaf is quantized the first
/// time it is asked for, so the cost follows the leaves searched, unless the table was asked for with its octree, which
/// quantizes every leaf at once on the shared pool: 22 bytes per listing and 41 per leaf, reserved up front. Any number
/// of threads may ask at once: a leaf that another thread is quantizing at that moment comes back without boxes, and
/// the caller tests its triangles as it would without the table.
class KPGEOM_API OctreeTriBoxes {
public:
    /// A listed triangle with its corners' vertex indices, so that one fetch brings both.
    struct Listed {
        int triangle;
        MeshTriangle corners;
    };

    /// The boxes of one leaf. The lower bounds on x, y and z of listing i are rows[i], rows[stride + i] and
    /// rows[2 stride + i], the upper bounds follow in rows 3 to 5; a row holds `count` listings and is padded to a
    /// multiple of 4. `rows` is null while another thread quantizes the leaf. `listed` holds the leaf's `count`
    /// triangles in the order of its list, beside the rows.
    struct Leaf {
        const std::uint8_t* rows = nullptr;
        const Listed* listed = nullptr;
        int count = 0;
        int stride = 0;
        float origin[3] = {0, 0, 0};
        float step = 1;
    };

    /// A point in the frame of a leaf, for `mayBeNearer`.
    struct FramePoint {
        float coordinate[3];
        // 1 / step², to take squared distances into the frame.
        double scale2;
        // The whole steps at or above and at or below the coordinate, within 0 to 255: 255 and 0 for one that is
        // not a number.
        std::uint8_t wholeAbove[3];
        std::uint8_t wholeBelow[3];
    };

    /// A ray's direction as `mayBeHit` weighs a box's bounds, the same in every leaf: made once per ray.
    ///
    /// A line meets a box when, on each of the three coordinate planes, its shadow passes between the shadow's
    /// corners: for each ordered pair of axes (a, b), the box's bound that the ray meets first along a, weighted by
    /// |d_b|, less the bound that it leaves by along b, weighted by |d_a|, lies at most a limit that depends on the
    /// origin. The axes the ray runs down are mirrored in the frame (bound q becomes 255 − q), so that all weights
    /// are positive, and the weights of each pair are scaled to 15 bits of the larger one.
    struct RaySlopes {
        // Per ordered pair (x, y), (y, x), (x, z), (z, x), (y, z), (z, y): the weights of the first axis's near bound
        // and of the second axis's far bound, sixteen copies each for the vector forms; a bound b counts as b · 256,
        // and a weighted bound as the upper 16 bits of its product with the weight.
        alignas(32) std::uint16_t nearWeight[6][16] = {};
        alignas(32) std::uint16_t farWeight[6][16] = {};
        // The terms of each pair's limit, in the units of the weighted bounds: the origin's coordinates in the
        // frame, unmirrored, times these weights, the distance of the origin from the frame, and a constant.
        alignas(16) double nearScale[6] = {};
        alignas(16) double farScale[6] = {};
        alignas(16) double perDistance[6] = {};
        alignas(16) double constant[6] = {};
        // The rows of the bound met first and of the bound left by on each axis, and 255 for a mirrored axis.
        int nearRow[3] = {0, 1, 2};
        int farRow[3] = {3, 4, 5};
        std::uint8_t mirror[3] = {};
        // False for a direction that is not finite, and as made: the filter then passes every box.
        bool usable = false;
    };

    /// A ray in the frame of a leaf, for `mayBeHit`: the limit of each ordered pair of axes of `RaySlopes`.
    struct FrameRay {
        alignas(16) std::int16_t limit[8];
        // False for a ray that is not finite: the filter then passes every box.
        bool usable;
    };

    /// The table of `tris`, which must list the triangles of `mesh`, with no leaf quantized yet.
    OctreeTriBoxes(const OctreeTris& tris, const CompactMesh& mesh);
    ~OctreeTriBoxes();
    OctreeTriBoxes(const OctreeTriBoxes&) = delete;
    OctreeTriBoxes& operator=(const OctreeTriBoxes&) = delete;

    /// Whether the table was made for the vertex and triangle arrays that `mesh` holds now.
    bool describes(const CompactMesh& mesh) const;

    /// The boxes of the leaf at `node`, a leaf of the octree that the lists were made for, quantized now if no
    /// thread has done so.
    Leaf leaf(const PointTreeCursor<3>& node) const;

    /// Starts fetching what `leaf` needs of leaf `leafIndex` in two steps, some leaves apart: `prefetchStart`
    /// asks for where its block lies, `prefetch`, later, for the block itself.
    void prefetchStart(int leafIndex) const;
    void prefetch(int leafIndex) const;

    /// Whether leaf `leafIndex` lists no triangle, from a table of a bit per leaf that stays cached.
    bool listsNone(int leafIndex) const
    {
        return !(listing_[unsigned(leafIndex) / 64] >> (unsigned(leafIndex) % 64) & 1);
    }

    /// Point p in the frame of `leaf`. Coordinates are clamped to ±4096 steps of the frame, so p may lie anywhere.
    static FramePoint inFrame(const Leaf& leaf, const kpLinear::Point& p);

    /// The listings first to first + count − 1 (count at most 64) of a leaf with boxes whose box may come nearer
    /// the point than √distance2: bit i for listing first + i. Never misses one: a listing left out has a box whose
    /// squared distance from the point, as `BoundingBox::distance2` would add it up in double, is at least
    /// distance2. Rounding is allowed for by a margin of a small fraction of a step.
    static std::uint64_t mayBeNearer(const Leaf& leaf, const FramePoint& p, double distance2, int first, int count);

    /// Sets `slopes` to those of a ray along `direction`, for every leaf it is taken into.
    static void setSlopes(RaySlopes& slopes, const kpLinear::Vector& direction);

    /// The ray from `origin` with `slopes` in the frame of `leaf`.
    static FrameRay inFrame(const Leaf& leaf, const kpLinear::PointFlt& origin, const RaySlopes& slopes);

    /// The listings first to first + count − 1 (count at most 64) of a leaf with boxes whose triangle the ray
    /// may hit, as a ray/triangle test that forms the triangle's edges and the vector from a corner to the origin in
    /// float judges a hit: bit i for listing first + i. Never misses one: each box is widened by more than the
    /// rounding of such a test, the weighted bounds are rounded so that they never exceed a limit that the exact
    /// sums stay within, and a box with an open bound always passes. Where along the ray the box lies is not judged.
    static std::uint64_t mayBeHit(const Leaf& leaf, const RaySlopes& slopes, const FrameRay& ray, int first, int count);

private:
    struct Frame {
        float origin[3];
        float step;
    };

    enum State : std::uint8_t { notQuantized, quantizing, quantized };

    friend class OctreeTris;
    class QuantizeAll;

    void quantize(int leaf, const BoundingBox& box) const;
    // Quantizes the leaves of the octree at `root` that no thread has quantized yet, on the shared pool.
    void quantizeAll(const PointTreeCursor<3>& root) const;
    // Where the block of a leaf begins in `blocks_`: its frame, then its rows. Each leaf has room for 22 bytes per
    // listing and 40 more, so that the start follows from the start of its list.
    std::size_t blockStart(int leaf) const;

    const OctreeTris& tris_;
    const MeshVertex* vertices_;
    const MeshTriangle* triangles_;
    int numVertices_;
    int numTriangles_;
    // One per leaf, in a table small enough to stay cached.
    std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
    // Bit L is set when leaf L lists a triangle.
    std::unique_ptr<std::uint64_t[]> listing_;
    // Set once every leaf is quantized; the states are then no longer read.
    mutable std::atomic<bool> complete_ {false};
    // The frame and rows of each leaf together, so that a search fetches them at once.
    // Words, for the alignment of the triangles in the blocks; of huge pages when large, so that a search that
    // jumps from leaf to leaf misses the address cache less and the table is filled with fewer page faults.
    kpOS::ScratchArray<std::uint32_t> blocks_;
    std::uint8_t* blockBytes() const
    {
        return reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(blocks_.data()));
    }
};

/// The triangles that touch each octree leaf, as triangle indices of the mesh.
class KPGEOM_API OctreeTris : public kp::ReferenceCount {
public:
    /// A table of no leaves.
    OctreeTris() = default;
    /// Takes over `sets`, one set per leaf, which must be well formed.
    explicit OctreeTris(ArrayOfSets sets);
    /// Copies the lists, not the triangle boxes.
    OctreeTris(const OctreeTris& other);
    OctreeTris& operator=(const OctreeTris& other);
    ~OctreeTris() override;

    int getNumLeaves() const { return sets_.numSets(); }
    /// The number of triangles of leaf `leaf`.
    int numTris(int leaf) const { return sets_.count(leaf); }
    /// The first of the `numTris(leaf)` triangles of leaf `leaf`.
    const int* firstTri(int leaf) const { return sets_.begin(leaf); }
    /// The triangles of leaf `leaf`, for range-for.
    std::span<const int> triangles(int leaf) const { return sets_[leaf]; }

    const ArrayOfSets& sets() const { return sets_; }

    /// The coarse boxes of the listed triangles of `mesh`, which the lists must describe: made on the first call,
    /// without quantizing any leaf, and kept. Null when they were made for the arrays of another mesh. Any number
    /// of threads may call it.
    const OctreeTriBoxes* triangleBoxes(const CompactMesh& mesh) const;
    /// The same, with every leaf of `octree`, the octree that the lists were made for, quantized before it
    /// returns: on the first such call, on the shared pool.
    const OctreeTriBoxes* triangleBoxes(const CompactMesh& mesh, const Octree& octree) const;

    /// Swaps the lists; the boxes of both are dropped.
    void swap(OctreeTris& other);

private:
    ArrayOfSets sets_;
    mutable std::mutex boxesMutex_;
    mutable std::unique_ptr<OctreeTriBoxes> boxes_;
};

/// The line segments that touch each octree leaf, as indices into the mesh's line array.
class KPGEOM_API OctreeLines : public kp::ReferenceCount {
public:
    /// A table of no leaves.
    OctreeLines() = default;
    /// Takes over `sets`, one set per leaf, which must be well formed.
    explicit OctreeLines(ArrayOfSets sets);
    ~OctreeLines() override;

    int getNumLeaves() const { return sets_.numSets(); }
    /// The number of lines of leaf `leaf`.
    int numLines(int leaf) const { return sets_.count(leaf); }
    /// The first of the `numLines(leaf)` lines of leaf `leaf`.
    const int* firstLine(int leaf) const { return sets_.begin(leaf); }
    /// The lines of leaf `leaf`, for range-for.
    std::span<const int> lines(int leaf) const { return sets_[leaf]; }

    const ArrayOfSets& sets() const { return sets_; }

    void swap(OctreeLines& other) { sets_.swap(other.sets_); }

private:
    ArrayOfSets sets_;
};

} // namespace kpGeom
