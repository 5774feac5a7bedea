#include <kpGeom/core/MeshCompact.h>

#include <kp/Vector.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/HugePages.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/SMPSort.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <typeinfo>
#include <vector>

namespace kpGeom {

IMeshVertexEqualityChecker::~IMeshVertexEqualityChecker() = default;

bool DefaultMeshVertexEqualityChecker::equal(const float* representative, const float* candidate)
{
    return representative[0] == candidate[0] && representative[1] == candidate[1] && representative[2] == candidate[2];
}

namespace {

// Share of the caller's progress that the sort takes; numbering and moving the arrays take the rest.
constexpr double sortWeight = 0.8;

// The arrays a vertex is sorted and merged by. Normals count only when they were given, UVs only with them.
struct VertexKeys {
    const MeshVertex* positions = nullptr;
    const MeshNormal* normals = nullptr;
    const MeshUV* uvs = nullptr;

    explicit VertexKeys(const CompactMesh& mesh) : positions(mesh.getVertices())
    {
        if (mesh.getNormals() && !mesh.getNormalsComputed()) {
            normals = mesh.getNormals();
            uvs = mesh.getUVs();
        }
    }
};

// A float as an unsigned number whose order is that of `kpUtil::totalLess`: -0 and +0 are one key, and every NaN
// is one key after every number. `<` on the floats themselves is no strict weak order once a NaN appears.
std::uint32_t orderKey(float f)
{
    if (std::isnan(f))
        return std::numeric_limits<std::uint32_t>::max();
    const auto bits = std::bit_cast<std::uint32_t>(f == 0 ? 0.0f : f);
    constexpr std::uint32_t signBit = 0x80000000u;
    return (bits & signBit) ? ~bits : bits | signBit;
}

// A vertex with its sort keys beside it, so that the sort compares records it holds rather than looking up
// positions all over memory.
template <int Keys> struct SortedVertex {
    static constexpr int numKeys = Keys;
    std::uint32_t keys[Keys];
    int vertex;
};

// Lexicographic on the keys: position x, y, z, then, as far as they are keys, normal x, y, z and u, v.
template <int Keys> struct VertexKeyCompare {
    using Record = SortedVertex<Keys>;

    bool operator()(const Record& a, const Record& b) const
    {
        for (int i = 0; i < Keys; ++i)
            if (a.keys[i] != b.keys[i])
                return a.keys[i] < b.keys[i];
        return false;
    }
};
using VertexCompare = VertexKeyCompare<3>;
using VertexNormalCompare = VertexKeyCompare<6>;
using VertexNormalUVCompare = VertexKeyCompare<8>;

// The sort keys of vertex `v`.
template <int Keys> void fillKeys(const VertexKeys& keys, int v, std::uint32_t* key)
{
    for (int i = 0; i < 3; ++i)
        key[i] = orderKey(keys.positions[v][i]);
    if constexpr (Keys > 3) {
        for (int i = 0; i < 3; ++i)
            key[3 + i] = orderKey(keys.normals[v][i]);
    }
    if constexpr (Keys > 6) {
        key[6] = orderKey(keys.uvs[v].u);
        key[7] = orderKey(keys.uvs[v].v);
    }
}

// The records live only while the vertices are numbered; on a large mesh they are fresh memory of huge pages.
template <class Compare> kpOS::ScratchArray<typename Compare::Record> sortedVertices(const VertexKeys& keys, int n)
{
    using Record = typename Compare::Record;
    kpOS::ScratchArray<Record> sorted(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        fillKeys<Record::numKeys>(keys, v, sorted[v].keys);
        sorted[v].vertex = v;
    }
    kpUtil::smpSort(sorted.begin(), sorted.end(), Compare());
    return sorted;
}

// Whether `candidate` joins the run that `representative` starts. The checker is asked first, whatever the
// other keys say.
bool sameVertex(const VertexKeys& keys, IMeshVertexEqualityChecker& checker, int representative, int candidate)
{
    if (!checker.equal(&keys.positions[representative].x, &keys.positions[candidate].x))
        return false;
    if (keys.normals && !(keys.normals[representative] == keys.normals[candidate]))
        return false;
    return !keys.uvs || keys.uvs[representative] == keys.uvs[candidate];
}

// The key of every NaN; no number has it.
constexpr std::uint32_t nanKey = std::numeric_limits<std::uint32_t>::max();

// Whether a vertex can equal another by exact comparison: a NaN, which equals nothing, has the key of every NaN.
template <class Record> bool comparable(const Record& r)
{
    for (int i = 0; i < Record::numKeys; ++i)
        if (r.keys[i] == nanKey)
            return false;
    return true;
}

// Numbers the vertices in sorted order, one number per run; a run grows while the checker finds its first vertex
// equal to the next. Returns the number of runs.
template <class Record>
int numberRuns(
    std::span<const Record> sorted, const VertexKeys& keys, IMeshVertexEqualityChecker& checker, Remap& remap)
{
    int count = 0;
    const Record* representative = nullptr;
    for (const Record& entry : sorted) {
        if (representative && sameVertex(keys, checker, representative->vertex, entry.vertex)) {
            remap.set(entry.vertex, count - 1);
        } else {
            representative = &entry;
            remap.set(entry.vertex, count++);
        }
    }
    return count;
}

// The keys of a vertex that exact comparison merges by, with the first vertex that has them and the number of
// their record where they were found.
template <int Keys> struct DistinctVertex {
    static constexpr int numKeys = Keys;
    std::uint32_t keys[Keys];
    int vertex;
    int number;
};

// Lexicographic on the keys, then by first vertex: a total order, as distinct records differ in one or the other.
// Only records of NaN keys, which merge with nothing, can share keys; they then come in vertex order, as a stable
// sort of all vertices leaves them.
template <class Record> bool keysThenVertex(const Record& a, const Record& b)
{
    for (int i = 0; i < Record::numKeys; ++i)
        if (a.keys[i] != b.keys[i])
            return a.keys[i] < b.keys[i];
    return a.vertex < b.vertex;
}

// The distinct keys of some records, each once, in the order they are first found: a table of record numbers
// with open addressing, at most half full, each slot with a tag of its keys' hash, so that most slots that hold
// other keys are passed over without reading their record. A record with a NaN key is always new, as it equals
// nothing.
template <class Record> class DistinctKeys {
public:
    // Room for `capacity` records, with a table sized for `expected` of them.
    DistinctKeys(int capacity, int expected) : records_(static_cast<std::size_t>(capacity))
    {
        resizeTable(std::max<std::size_t>(2 * static_cast<std::size_t>(expected), minSlots));
    }

    // The hash of a record's keys, from which its first slot and its tag are found.
    static std::uint64_t hash(const Record& r)
    {
        std::uint64_t h = 0;
        for (int i = 0; i < Record::numKeys; ++i)
            h = (h ^ r.keys[i]) * 0x9e3779b97f4a7c15ull;
        return h;
    }

    // Asks for the slot where a search for keys of hash `h` starts to be brought into the cache.
    void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[h >> shift_]); }

    // The number of the record of `candidate`'s keys, whose hash is `h`; a new one, numbered in order, when they
    // are new.
    int find(const Record& candidate, std::uint64_t h)
    {
        if (!comparable(candidate))
            return add(candidate);
        const auto tag = static_cast<std::uint32_t>(h);
        for (std::size_t slot = h >> shift_;; slot = (slot + 1) & mask_) {
            const Slot found = slots_[slot];
            if (found.record < 0) {
                slots_[slot] = {count_, tag};
                const int added = add(candidate);
                if (2 * count_ > static_cast<std::int64_t>(mask_))
                    resizeTable(2 * (mask_ + 1));
                return added;
            }
            if (found.tag == tag &&
                std::equal(candidate.keys, candidate.keys + Record::numKeys, records_[found.record].keys))
                return found.record;
        }
    }

    // Finds the keys of `count` items, which `fill(i, record)` gives, and writes their record numbers with
    // `found(i, number)`. A large table is far beyond the cache: the items are looked up in batches whose first
    // slots are asked for ahead, so that their cache misses overlap.
    template <class Fill, class Found> void findAll(int count, Fill fill, Found found)
    {
        constexpr int batch = 32;
        Record candidates[batch];
        std::uint64_t hashes[batch];
        for (int first = 0; first < count; first += batch) {
            const int size = std::min(batch, count - first);
            for (int i = 0; i < size; ++i) {
                fill(first + i, candidates[i]);
                hashes[i] = hash(candidates[i]);
                prefetch(hashes[i]);
            }
            for (int i = 0; i < size; ++i)
                found(first + i, find(candidates[i], hashes[i]));
        }
    }

    int size() const { return count_; }
    Record* begin() { return records_.data(); }
    Record* end() { return records_.data() + count_; }
    const Record& operator[](int k) const { return records_[k]; }

private:
    static constexpr std::size_t minSlots = 16;

    struct Slot {
        int record;
        std::uint32_t tag;
    };

    int add(const Record& candidate)
    {
        records_[count_] = candidate;
        records_[count_].number = count_;
        return count_++;
    }

    // A table of `slots`, rounded up to a power of two, holding every comparable record.
    void resizeTable(std::size_t slots)
    {
        const int bits = std::bit_width(std::bit_ceil(slots) - 1);
        slots_ = kpOS::ScratchArray<Slot>(std::size_t(1) << bits);
        std::fill(slots_.begin(), slots_.end(), Slot {-1, 0});
        mask_ = slots_.size() - 1;
        shift_ = 64 - bits;
        for (int k = 0; k < count_; ++k) {
            if (!comparable(records_[k]))
                continue;
            const std::uint64_t h = hash(records_[k]);
            std::size_t slot = h >> shift_;
            while (slots_[slot].record >= 0)
                slot = (slot + 1) & mask_;
            slots_[slot] = {k, static_cast<std::uint32_t>(h)};
        }
    }

    kpOS::ScratchArray<Record> records_;
    kpOS::ScratchArray<Slot> slots_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    int count_ = 0;
};

// Below this many vertices the distinct keys are found on the calling thread alone.
constexpr int parallelFrom = 1 << 16;

// Finds the distinct keys of the vertices part by part on the pool, each part in a table of its own that fits
// a thread's cache, its vertices' entries of `remap` set to their records in the part. `Finish` then renumbers
// the entries of each part through a map from the part's records, on the pool again.
template <class Record> class PartDistinctKeys final : public kpUtil::ThreadedAlg {
public:
    PartDistinctKeys(const VertexKeys& keys, int n, Remap& remap) : keys_(keys), n_(n), remap_(remap) { }

    void initialize(int numThreads) override { parts_.resize(numThreads); }

    void compute(int thread, int numThreads) override
    {
        const int begin = getBeginIndex(thread, numThreads, n_);
        const int size = getBeginIndex(thread + 1, numThreads, n_) - begin;
        // Vertices read as separate corners occur some six times each.
        auto& part = parts_[thread];
        part = std::make_unique<DistinctKeys<Record>>(size, size / 4);
        part->findAll(
            size,
            [&](int i, Record& r) {
                fillKeys<Record::numKeys>(keys_, begin + i, r.keys);
                r.vertex = begin + i;
            },
            [&](int i, int k) { remap_.set(begin + i, k); });
    }

    int numParts() const { return parts_.size(); }
    DistinctKeys<Record>& part(int p) { return *parts_[p]; }
    int begin(int p) const { return getBeginIndex(p, numParts(), n_); }

    // Sets the entries of part p's vertices to `place` of the `numbers` of their records, part by part on the
    // pool.
    class Finish final : public kpUtil::ThreadedAlg {
    public:
        Finish(const PartDistinctKeys& parts, std::vector<kpOS::ScratchArray<int>>& numbers, const int* place)
            : parts_(parts), numbers_(numbers), place_(place)
        {
        }

        void compute(int thread, int numThreads) override
        {
            const int count = parts_.numParts();
            for (int p = getBeginIndex(thread, numThreads, count); p < getBeginIndex(thread + 1, numThreads, count);
                 ++p) {
                int* numbers = numbers_[p].data();
                for (int k = 0; k < static_cast<int>(numbers_[p].size()); ++k)
                    numbers[k] = place_[numbers[k]];
                for (int v = parts_.begin(p); v < parts_.begin(p + 1); ++v)
                    parts_.remap_.set(v, numbers[parts_.remap_(v)]);
            }
        }

    private:
        const PartDistinctKeys& parts_;
        std::vector<kpOS::ScratchArray<int>>& numbers_;
        const int* place_;
    };

private:
    const VertexKeys& keys_;
    int n_;
    Remap& remap_;
    std::vector<std::unique_ptr<DistinctKeys<Record>>> parts_;
};

// Sorts the records by `keysThenVertex`, into `sorted`. Being a total order, any sort gives the same result: the
// records go into buckets between splitters taken from a sorted sample of them, in chunks on the pool, and the
// buckets, of much the same size whatever the keys, are sorted on the pool.
template <class Record> void sortDistinct(kpUtil::ThreadPool& pool, Record* records, int count, Record* sorted)
{
    constexpr int numBuckets = 256;
    constexpr int samplesPerBucket = 16;
    constexpr int numChunks = 64;
    const auto less = keysThenVertex<Record>;
    if (count < numBuckets * samplesPerBucket) {
        std::copy(records, records + count, sorted);
        std::sort(sorted, sorted + count, less);
        return;
    }
    std::vector<Record> sample;
    for (int k = 0; k < numBuckets * samplesPerBucket; ++k)
        sample.push_back(records[static_cast<std::int64_t>(k) * count / (numBuckets * samplesPerBucket)]);
    std::sort(sample.begin(), sample.end(), less);
    std::vector<Record> splitters;
    for (int bucket = 1; bucket < numBuckets; ++bucket)
        splitters.push_back(sample[bucket * samplesPerBucket]);
    const auto bucketOf = [&](const Record& r) {
        return static_cast<int>(std::upper_bound(splitters.begin(), splitters.end(), r, less) - splitters.begin());
    };
    const auto chunkBegin = [&](int chunk) { return kpUtil::ThreadedAlgBase::getBeginIndex(chunk, numChunks, count); };

    // Bucket by bucket the count, then the next place, of each chunk's records.
    std::vector<int> places(numBuckets * numChunks, 0);
    std::vector<unsigned char> buckets(static_cast<std::size_t>(count));
    kpUtil::forEachPart(pool, numChunks, [&](int chunk) {
        for (int k = chunkBegin(chunk); k < chunkBegin(chunk + 1); ++k) {
            buckets[k] = static_cast<unsigned char>(bucketOf(records[k]));
            ++places[buckets[k] * numChunks + chunk];
        }
    });
    int bucketStarts[numBuckets + 1];
    int next = 0;
    for (int bucket = 0; bucket < numBuckets; ++bucket) {
        bucketStarts[bucket] = next;
        for (int chunk = 0; chunk < numChunks; ++chunk)
            next += std::exchange(places[bucket * numChunks + chunk], next);
    }
    bucketStarts[numBuckets] = next;
    kpUtil::forEachPart(pool, numChunks, [&](int chunk) {
        for (int k = chunkBegin(chunk); k < chunkBegin(chunk + 1); ++k)
            sorted[places[buckets[k] * numChunks + chunk]++] = records[k];
    });
    kpUtil::forEachPart(pool, numBuckets,
        [&](int bucket) { std::sort(sorted + bucketStarts[bucket], sorted + bucketStarts[bucket + 1], less); });
}

// Numbers the vertices by exact comparison: only their distinct keys are sorted. Exact comparison merges exactly
// the vertices of equal keys (0 and -0 share one, a NaN's merge with nothing), so the distinct keys, each with its
// first vertex and sorted by keys and then that vertex, stand in the order of the runs of a stable sort of all
// vertices. The parts' keys are joined in part order, so that each keeps its first vertex.
template <class Compare, class OnSorted>
int numberExactly(int n, const VertexKeys& keys, Remap& remap, OnSorted onSorted)
{
    using Record = DistinctVertex<Compare::Record::numKeys>;
    kpUtil::ThreadPool& pool =
        n >= parallelFrom ? kpUtil::ThreadPool::get() : kpUtil::ThreadPool::getSingleThreadedPool();
    PartDistinctKeys<Record> parts(keys, n, remap);
    pool.run(parts);

    int total = 0;
    for (int p = 0; p < parts.numParts(); ++p)
        total += parts.part(p).size();
    DistinctKeys<Record> distinct(total, total);
    std::vector<kpOS::ScratchArray<int>> numbers;
    for (int p = 0; p < parts.numParts(); ++p) {
        DistinctKeys<Record>& part = parts.part(p);
        numbers.emplace_back(static_cast<std::size_t>(part.size()));
        int* partNumbers = numbers.back().data();
        distinct.findAll(
            part.size(), [&](int k, Record& r) { r = part[k]; }, [&](int k, int found) { partNumbers[k] = found; });
    }
    const int count = distinct.size();
    kpOS::ScratchArray<Record> sorted(static_cast<std::size_t>(count));
    sortDistinct(pool, distinct.begin(), count, sorted.data());
    onSorted();

    kpOS::ScratchArray<int> place(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        place[sorted[k].number] = k;
    typename PartDistinctKeys<Record>::Finish finish(parts, numbers, place.data());
    pool.run(finish);
    return count;
}

// Sorts the vertices by `Compare` and numbers the runs; `onSorted` runs in between, for the phases.
template <class Compare, class OnSorted>
int numberVertices(int n, const VertexKeys& keys, IMeshVertexEqualityChecker& checker, Remap& remap, OnSorted onSorted)
{
    // With exact comparison the keys tell the answer themselves; asking the checker would read the positions in
    // sorted order, all over memory, which on a large mesh costs a cache miss per vertex.
    if (typeid(checker) == typeid(DefaultMeshVertexEqualityChecker))
        return numberExactly<Compare>(n, keys, remap, onSorted);
    const kpOS::ScratchArray<typename Compare::Record> sorted = sortedVertices<Compare>(keys, n);
    onSorted();
    return numberRuns(std::span(sorted.data(), sorted.size()), keys, checker, remap);
}

// Marks every array that moved with the vertices. The triangles kept their order, so their normals hold.
void markRenumbered(MeshModification& notice, const CompactMesh& mesh)
{
    notice.channelsModified(mesh);
    if (!mesh.getTriStrips().empty() || !mesh.getTriFans().empty())
        notice.stripsAndFansModified();
    if (mesh.getNumLines() > 0)
        notice.linesModified();
    if (!mesh.getLineStrips().empty())
        notice.lineStripsModified();
    if (!mesh.getPolys().empty())
        notice.polysModified();
    notice.triangleNormalsValid();
}

} // namespace

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap, IMeshVertexEqualityChecker& checker)
{
    const int n = mesh.getNumVertices();
    debugChannel().print("meshCompact: %d vertices, %d triangles\n", n, mesh.getNumTriangles());
    kpOS::StopWatch watch;

    const VertexKeys keys(mesh);
    remap.resize(n, n);
    kpUtil::Progress phase;
    progress.subPhase(sortWeight, phase);
    const auto onSorted = [&] {
        debugChannel().print("  sorted vertices: %f s\n", watch.clear());
        progress.subPhase(1 - sortWeight, phase);
    };
    const int count = !keys.normals ? numberVertices<VertexCompare>(n, keys, checker, remap, onSorted)
        : !keys.uvs                 ? numberVertices<VertexNormalCompare>(n, keys, checker, remap, onSorted)
                                    : numberVertices<VertexNormalUVCompare>(n, keys, checker, remap, onSorted);
    debugChannel().print("  initialized remap: %f s\n", watch.clear());

    if (count == n) {
        remap.setSequential();
        return;
    }
    remap.setRange(count);
    const std::span<const int> map(remap.data(), static_cast<std::size_t>(n));

    // Every channel moves, computed normals and the second UV set included: a merged vertex keeps the values of
    // its highest old vertex.
    gatherVertices(mesh, map, count);
    debugChannel().print("  remapped vertices: %f s\n", watch.clear());
    if (keys.normals)
        debugChannel().print("  remapped normals: %f s\n", watch.clear());
    // No index loses its vertex, so every triangle, line and sequence stays, in its order.
    renumberIndexArrays(mesh, map, count);

    // The notice holds its own copy of the map: the caller's may live on the stack.
    MeshModification notice(
        mesh, MeshModification::structureChanged, MeshRemap(kp::makeReference<Remap>(remap), nullptr));
    markRenumbered(notice, mesh);
    mesh.modified(notice);
    debugChannel().print("  remapped triangles: %f s\n", watch.clear());
}

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap)
{
    DefaultMeshVertexEqualityChecker checker;
    meshCompact(mesh, progress, remap, checker);
}

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress)
{
    Remap remap;
    meshCompact(mesh, progress, remap);
}

} // namespace kpGeom
