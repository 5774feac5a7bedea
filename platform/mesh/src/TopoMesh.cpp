#include <kpMesh/TopoMesh.h>

#include <kpOS/HugePages.h>
#include <kpUtil/Prefetch.h>
#include <kpUtil/ThreadPool.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kpGeom {

using topo::EdgeRecord;
using topo::FaceRecord;
using topo::VertexRecord;

namespace {

// Records come from blocks that grow with the mesh and are freed only with it, so that records never move and
// a deleted element's handle stays a valid key. A block is raw memory in which each record is made when the mesh
// asks for it: the unused end of the last block is address space the process never touches, not memory.
//
// A block's records lie in creation order and a slot of id 0 follows the newest record and ends every block,
// leading on to the next block (see `topo::nextLive`): the lists of a mesh are its live records in creation order.
//
// A mesh of a million triangles takes 180 MB of records, and the system hands fresh memory out a small page at a
// time, each on first touch. Once a pool holds several huge pages' worth, its further blocks are one huge page
// each of `kpOS::HugePageMemory`: on Linux a mapping of its own marked as wanting huge pages, so that a fault maps
// a whole block instead of one page of it. A small mesh never gets such a block, so the most a pool leaves unused
// is a small block or a share of a large mesh. A run of records made at once lies in one block, of its own when
// the run is long.
template <class Record> class RecordPool {
    static_assert(std::is_trivially_destructible_v<Record>, "blocks are freed without destroying their records");
    static_assert(std::is_trivially_copyable_v<Record>, "a block's last slot is written as bytes");

public:
    Record* make()
    {
        if (used_ == capacity_)
            grow(1);
        Record* record = ::new (slot(used_)) Record();
        assert(nextId_ != 0 && "more elements than a mesh can number");
        record->id = nextId_++;
        endAt(++used_);
        return record;
    }

    /// Room for `count` records side by side, with ids from `nextId()` on, to be made in place by the caller
    /// before anything reads them; the slot after the last is ended. Nothing changes when it throws.
    std::byte* takeRun(std::size_t count)
    {
        assert(count > 0);
        if (count > std::numeric_limits<std::uint32_t>::max() - made())
            throw std::length_error("kpGeom::TopoMesh: more elements than a mesh can number");
        if (static_cast<std::size_t>(capacity_ - used_) < count)
            grow(count);
        std::byte* const run = slot(used_);
        used_ += static_cast<int>(count);
        nextId_ += static_cast<std::uint32_t>(count);
        endAt(used_);
        return run;
    }

    /// Makes the records of a run that will not be filled, as deleted ones, so that the lists pass over them.
    static void abandon(std::byte* run, std::size_t count, std::uint32_t firstId)
    {
        for (std::size_t i = 0; i < count; ++i) {
            Record* record = ::new (run + i * sizeof(Record)) Record();
            record->id = firstId + static_cast<std::uint32_t>(i);
            record->alive = false;
        }
    }

    /// The id that the next record made gets.
    std::uint32_t nextId() const { return nextId_; }
    /// The records made so far, live or deleted: their ids are 1 to this.
    std::uint32_t made() const { return nextId_ - 1; }

    /// Forgets every record and makes the next ones from the first block again: the blocks stay, for a mesh that is
    /// filled again.
    void reset()
    {
        for (Block& block : blocks_)
            end(block.start + block.capacity * sizeof(Record));
        block_ = 0;
        used_ = 0;
        nextId_ = 1;
        if (blocks_.empty()) {
            current_ = nullptr;
            capacity_ = 0;
        } else {
            current_ = blocks_[0].start;
            capacity_ = static_cast<int>(blocks_[0].capacity);
            end(current_);
        }
    }

private:
    static constexpr std::size_t hugePage = kpOS::hugePageSize;
    static constexpr std::size_t firstBlock = 16;
    static constexpr std::size_t smallBlock = 1024; // the largest before huge pages, so that the last one costs little
    static constexpr std::size_t hugeBlock = hugePage / sizeof(Record) - 1; // and the slot that ends it
    static constexpr std::size_t hugeFrom = 4 * hugePage; // bytes of records before the first huge block

    // A small block from the heap, or huge pages of its own; `capacity` records and the slot that ends the block.
    struct Block {
        std::unique_ptr<std::byte[]> small;
        kpOS::HugePageMemory huge;
        std::byte* start = nullptr;
        std::size_t capacity = 0;
    };

    std::byte* slot(int index) const { return current_ + static_cast<std::size_t>(index) * sizeof(Record); }

    // A slot of id 0 that leads nowhere: the end of the records made so far.
    static void end(std::byte* at)
    {
        Record* ended = ::new (at) Record();
        std::memset(static_cast<void*>(ended), 0, sizeof(Record*));
        ended->id = 0;
    }
    void endAt(int index) const { end(slot(index)); }

    // The next block, kept from before a reset when it is large enough, else a new one. Nothing changes until the
    // block is held, so a failed allocation leaves the pool as it was.
    void grow(std::size_t atLeast)
    {
        const std::size_t next = current_ ? block_ + 1 : 0;
        if (next < blocks_.size() && blocks_[next].capacity >= atLeast) {
            enter(next);
            return;
        }
        const bool hugeByNow = held_ * sizeof(Record) >= hugeFrom;
        const bool huge = hugeByNow || atLeast * sizeof(Record) >= hugeFrom;
        const std::size_t regular = hugeByNow
            ? hugeBlock
            : std::min(capacity_ == 0 ? firstBlock : 2 * static_cast<std::size_t>(capacity_), smallBlock);
        std::size_t capacity = std::max(regular, atLeast);
        if (huge) {
            // Whole huge pages, all of them used.
            const std::size_t bytes = (capacity + 1) * sizeof(Record);
            capacity = (bytes + hugePage - 1) / hugePage * hugePage / sizeof(Record) - 1;
        }
        if (capacity > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            throw std::bad_alloc();
        Block block;
        const std::size_t bytes = (capacity + 1) * sizeof(Record);
        if (huge) {
            block.huge = kpOS::HugePageMemory(bytes);
            block.start = block.huge.data();
        } else {
            block.small.reset(new std::byte[bytes]);
            block.start = block.small.get();
        }
        block.capacity = capacity;
        end(block.start + capacity * sizeof(Record));
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(next), std::move(block));
        held_ += capacity;
        enter(next);
    }

    // Makes block `index` the one records are made in, after the current one.
    void enter(std::size_t index)
    {
        std::byte* const start = blocks_[index].start;
        end(start);
        // The slot after the current block's last record, which ends the walk so far, leads on instead.
        if (current_) {
            Record* const following = reinterpret_cast<Record*>(start);
            std::memcpy(slot(used_), &following, sizeof following);
        }
        block_ = index;
        current_ = start;
        capacity_ = static_cast<int>(blocks_[index].capacity);
        used_ = 0;
    }

    std::vector<Block> blocks_;
    std::size_t block_ = 0; // the block in which records are made
    std::byte* current_ = nullptr; // its start
    std::size_t held_ = 0; // records the blocks have room for
    int used_ = 0;
    int capacity_ = 0;
    std::uint32_t nextId_ = 1;
};

template <class Record> void append(Record* record, Record*& first)
{
    if (!first)
        first = record;
}

template <class Record> void unlink(Record* record, Record*& first)
{
    record->alive = false;
    if (record == first)
        first = topo::nextLive(record);
}

// Where each record of a mesh being copied went. Ids number a pool's records densely from 1, so slot `id` holds
// the record with that id and its copy. A link to a record the table does not hold (a deleted element, or one of
// another mesh) is refused rather than copied as a link to something else.
template <class Record> class CopyTable {
public:
    explicit CopyTable(std::uint32_t made) : slots_(static_cast<std::size_t>(made) + 1) { }

    void add(const Record* original, Record* copy) { slots_[original->id] = {original, copy}; }

    Record* operator()(const Record* original) const
    {
        if (!original)
            return nullptr;
        if (original->id >= slots_.size() || slots_[original->id].original != original)
            throw std::out_of_range("kpGeom::TopoMesh: a link leads to an element that is not in the mesh");
        return slots_[original->id].copy;
    }

private:
    struct Slot {
        const Record* original = nullptr;
        Record* copy = nullptr;
    };
    std::vector<Slot> slots_;
};

// Elements made at once below this many are made on the calling thread: the pool's start costs more.
constexpr int fewForThePool = 16384;

using topo::longestWalk;

// Gives a vertex its first outgoing half-edge in creation order, when it has none yet, and counts `e` among its
// outgoing ones; called for the half-edges from a vertex in creation order.
void settleStart(VertexRecord* from, EdgeRecord* e)
{
    if (!from->edge)
        from->edge = e;
    ++from->outgoing;
}

// The starts of the half-edges [first, last) settled in order on the calling thread: the starts are read in order,
// the vertices wherever they lie, each asked for a few half-edges ahead.
void settleStartsInOrder(EdgeRecord* first, std::size_t count)
{
    constexpr std::size_t ahead = 16;
    for (EdgeRecord* e = first; e != first + count; ++e) {
        if (e + ahead < first + count)
            kpUtil::prefetch(e[ahead].vertex);
        settleStart(e->vertex, e);
    }
}

// A long run of faces is made in parts of this many faces, and its vertices are settled in this many shares, each
// share on one thread. A vertex's share is picked by the memory page of its record, so that a share's vertices lie
// together.
constexpr int facesInAPart = 2048;
constexpr int startShares = 64;
// Shorter runs settle their vertices on the calling thread: sorting the half-edges by share costs more than it saves.
constexpr std::size_t settleOnPoolFrom = std::size_t(1) << 20;

int shareOf(const VertexRecord* v)
{
    return static_cast<int>((reinterpret_cast<std::uintptr_t>(v) >> 12) % startShares);
}

// A half-edge of a run with its start.
struct Start {
    VertexRecord* from;
    EdgeRecord* edge;
};

// Where each share's half-edges begin among those of one part of a run, sorted by share.
struct StartPart {
    int firstOf[startShares + 1];
};

} // namespace

struct TopoMesh::Storage {
    RecordPool<VertexRecord> vertices;
    RecordPool<EdgeRecord> edges;
    RecordPool<FaceRecord> faces;
};

TopoMeshModification::TopoMeshModification(TopoMesh& mesh, int type) : EntityModification(mesh, type) { }

TopoMesh* TopoMeshModification::getMesh() const
{
    return static_cast<TopoMesh*>(getEntity());
}

TopoMesh::TopoMesh() : storage_(std::make_unique<Storage>()) { }

TopoMesh::TopoMesh(const TopoMesh& other) : Entity(other), storage_(std::make_unique<Storage>())
{
    copyFrom(other);
}

TopoMesh& TopoMesh::operator=(const TopoMesh& other)
{
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

TopoMesh::~TopoMesh() = default;

void TopoMesh::clear()
{
    storage_->vertices.reset();
    storage_->edges.reset();
    storage_->faces.reset();
    firstVertex_ = nullptr;
    firstEdge_ = nullptr;
    firstFace_ = nullptr;
    numVertices_ = numEdges_ = numFaces_ = 0;
}

void TopoMesh::copyFrom(const TopoMesh& other)
{
    CopyTable<VertexRecord> vertexCopy(other.storage_->vertices.made());
    CopyTable<EdgeRecord> edgeCopy(other.storage_->edges.made());
    CopyTable<FaceRecord> faceCopy(other.storage_->faces.made());
    for (const VertexRecord* v = other.firstVertex_; v; v = topo::nextLive(v))
        vertexCopy.add(v, newVertex(v->point));
    for (const EdgeRecord* e = other.firstEdge_; e; e = topo::nextLive(e))
        edgeCopy.add(e, newEdge(vertexCopy(e->vertex)));
    for (const FaceRecord* f = other.firstFace_; f; f = topo::nextLive(f))
        faceCopy.add(f, newFace());

    for (const VertexRecord* v = other.firstVertex_; v; v = topo::nextLive(v))
        vertexCopy(v)->edge = edgeCopy(v->edge);
    for (const EdgeRecord* e = other.firstEdge_; e; e = topo::nextLive(e)) {
        EdgeRecord* copy = edgeCopy(e);
        copy->next = edgeCopy(e->next);
        copy->prev = edgeCopy(e->prev);
        copy->twin = edgeCopy(e->twin);
        copy->face = faceCopy(e->face);
    }
    for (const FaceRecord* f = other.firstFace_; f; f = topo::nextLive(f))
        faceCopy(f)->edge = edgeCopy(f->edge);
}

// Each live record's pointer and its contents; ids number records in creation order, so a listed record of a
// higher id than any saved one was made afterwards.
struct TopoMeshCheckpoint::Saved {
    template <class Record> struct Records {
        std::vector<std::pair<Record*, Record>> records;
        Record* first = nullptr;
        int count = 0;
        std::uint32_t newest = 0;

        void save(Record* head, int size)
        {
            first = head;
            count = size;
            records.reserve(static_cast<std::size_t>(size));
            for (Record* r = head; r; r = topo::nextLive(r)) {
                records.emplace_back(r, *r);
                newest = std::max(newest, r->id);
            }
        }
        void restore(Record*& head, int& size) const
        {
            // Made since: deleted, its record kept as every deleted element's is.
            for (Record* r = head; r; r = topo::nextLive(r))
                if (r->id > newest)
                    r->alive = false;
            for (const auto& [record, contents] : records)
                *record = contents;
            head = first;
            size = count;
        }
    };

    Records<VertexRecord> vertices;
    Records<EdgeRecord> edges;
    Records<FaceRecord> faces;
};

TopoMeshCheckpoint::TopoMeshCheckpoint(TopoMesh& mesh) : mesh_(&mesh), saved_(std::make_unique<Saved>())
{
    saved_->vertices.save(mesh.firstVertex_, mesh.numVertices_);
    saved_->edges.save(mesh.firstEdge_, mesh.numEdges_);
    saved_->faces.save(mesh.firstFace_, mesh.numFaces_);
}

TopoMeshCheckpoint::~TopoMeshCheckpoint() = default;

void TopoMeshCheckpoint::restore()
{
    saved_->vertices.restore(mesh_->firstVertex_, mesh_->numVertices_);
    saved_->edges.restore(mesh_->firstEdge_, mesh_->numEdges_);
    saved_->faces.restore(mesh_->firstFace_, mesh_->numFaces_);
}

VertexRecord* TopoMesh::newVertex(const kpLinear::Point& point)
{
    VertexRecord* v = storage_->vertices.make();
    v->point = point;
    append(v, firstVertex_);
    ++numVertices_;
    return v;
}

EdgeRecord* TopoMesh::newEdge(VertexRecord* from)
{
    EdgeRecord* e = storage_->edges.make();
    e->vertex = from;
    ++from->outgoing;
    append(e, firstEdge_);
    ++numEdges_;
    return e;
}

FaceRecord* TopoMesh::newFace()
{
    FaceRecord* f = storage_->faces.make();
    append(f, firstFace_);
    ++numFaces_;
    return f;
}

void TopoMesh::retire(VertexRecord* v)
{
    unlink(v, firstVertex_);
    --numVertices_;
}

void TopoMesh::retire(EdgeRecord* e)
{
    --e->vertex->outgoing;
    unlink(e, firstEdge_);
    --numEdges_;
}

void TopoMesh::retire(FaceRecord* f)
{
    unlink(f, firstFace_);
    --numFaces_;
}

TopoMeshVertex TopoMesh::allocVertex(const kpLinear::Point& point)
{
    return TopoMeshVertex(newVertex(point));
}

TopoMeshFace TopoMesh::allocFace(const TopoMeshVertex* corners, int count)
{
    if (count < 3 || std::any_of(corners, corners + count, [](TopoMeshVertex v) { return !v; }))
        return TopoMeshFace();
    return allocFaceRun(
        1, count, [](const void* list, int, int k) { return static_cast<const TopoMeshVertex*>(list)[k]; }, corners,
        CornerSpread::near);
}

TopoMeshVertex TopoMesh::allocVertexRun(int count, PointCall point, const void* context)
{
    if (count <= 0)
        return TopoMeshVertex();
    if (count > std::numeric_limits<int>::max() - numVertices_)
        throw std::length_error("kpGeom::TopoMesh: more vertices than a mesh can count");
    RecordPool<VertexRecord>& pool = storage_->vertices;
    const std::uint32_t firstId = pool.nextId();
    std::byte* const run = pool.takeRun(static_cast<std::size_t>(count));
    kpUtil::forEachRange(count, fewForThePool, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            VertexRecord* v = ::new (run + static_cast<std::size_t>(i) * sizeof(VertexRecord)) VertexRecord();
            v->point = point(context, i);
            v->id = firstId + static_cast<std::uint32_t>(i);
        }
    });
    VertexRecord* const first = std::launder(reinterpret_cast<VertexRecord*>(run));
    append(first, firstVertex_);
    numVertices_ += count;
    return TopoMeshVertex(first);
}

// Every record is made in the one pass that writes it, each face with its half-edges; which outgoing half-edge a
// vertex gets, the first in creation order, and how many it has are settled after, from each vertex's half-edges in
// creation order.
TopoMeshFace TopoMesh::allocFaceRun(int count, int size, CornerCall corner, const void* context, CornerSpread spread)
{
    if (count <= 0 || size < 3)
        return TopoMeshFace();
    const std::size_t numEdges = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    if (numEdges > static_cast<std::size_t>(std::numeric_limits<int>::max() - numEdges_) ||
        count > std::numeric_limits<int>::max() - numFaces_)
        throw std::length_error("kpGeom::TopoMesh: more half-edges or faces than a mesh can count");
    const bool settleOnPool = spread == CornerSpread::apart && count >= fewForThePool && numEdges >= settleOnPoolFrom;
    const int numParts = settleOnPool ? (count + facesInAPart - 1) / facesInAPart : 0;
    // The half-edges of each part sorted by the share of their start, each share in creation order, in the part's
    // stretch of the run.
    kpOS::ScratchArray<Start> starts(settleOnPool ? numEdges : 0);
    std::vector<StartPart> parts(static_cast<std::size_t>(numParts));
    RecordPool<EdgeRecord>& edgePool = storage_->edges;
    RecordPool<FaceRecord>& facePool = storage_->faces;
    const std::uint32_t firstEdgeId = edgePool.nextId();
    std::byte* const edgeRun = edgePool.takeRun(numEdges);
    const std::uint32_t firstFaceId = facePool.nextId();
    std::byte* faceRun = nullptr;
    try {
        faceRun = facePool.takeRun(static_cast<std::size_t>(count));
    } catch (...) {
        RecordPool<EdgeRecord>::abandon(edgeRun, numEdges, firstEdgeId);
        throw;
    }
    const auto makeFace = [&](int i, int* shares) {
        const std::size_t firstEdge = static_cast<std::size_t>(i) * static_cast<std::size_t>(size);
        FaceRecord* const f = ::new (faceRun + static_cast<std::size_t>(i) * sizeof(FaceRecord)) FaceRecord();
        f->id = firstFaceId + static_cast<std::uint32_t>(i);
        EdgeRecord* const loop = reinterpret_cast<EdgeRecord*>(edgeRun) + firstEdge;
        for (int k = 0; k < size; ++k) {
            EdgeRecord* const e =
                ::new (edgeRun + (firstEdge + static_cast<std::size_t>(k)) * sizeof(EdgeRecord)) EdgeRecord();
            e->vertex = corner(context, i, k).record();
            if (shares)
                ++shares[shareOf(e->vertex)];
            e->next = loop + (k + 1 == size ? 0 : k + 1);
            e->prev = loop + (k == 0 ? size - 1 : k - 1);
            e->face = f;
            e->id = firstEdgeId + static_cast<std::uint32_t>(firstEdge + static_cast<std::size_t>(k));
        }
        f->edge = loop;
    };
    EdgeRecord* const runEdges = reinterpret_cast<EdgeRecord*>(edgeRun);
    if (!settleOnPool) {
        kpUtil::forEachRange(count, fewForThePool, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                makeFace(i, nullptr);
        });
        settleStartsInOrder(runEdges, numEdges);
    } else {
        // Each vertex is settled by one thread, from its half-edges in creation order: part by part, and in each
        // part in the order they were made.
        kpUtil::ThreadPool& pool = kpUtil::ThreadPool::get();
        kpUtil::forEachPart(pool, numParts, [&](int part) {
            const int begin = part * facesInAPart;
            const int end = begin + std::min(count - begin, facesInAPart);
            int counts[startShares] = {};
            for (int i = begin; i < end; ++i)
                makeFace(i, counts);
            int* const firstOf = parts[static_cast<std::size_t>(part)].firstOf;
            firstOf[0] = 0;
            for (int share = 0; share < startShares; ++share)
                firstOf[share + 1] = firstOf[share] + counts[share];
            std::copy(firstOf, firstOf + startShares, counts);
            const std::size_t stretch = static_cast<std::size_t>(begin) * static_cast<std::size_t>(size);
            EdgeRecord* const last = runEdges + static_cast<std::size_t>(end) * static_cast<std::size_t>(size);
            for (EdgeRecord* e = runEdges + stretch; e != last; ++e)
                starts[stretch + static_cast<std::size_t>(counts[shareOf(e->vertex)]++)] = {e->vertex, e};
        });
        kpUtil::forEachPart(pool, startShares, [&](int share) {
            for (int part = 0; part < numParts; ++part) {
                const std::size_t stretch =
                    static_cast<std::size_t>(part) * facesInAPart * static_cast<std::size_t>(size);
                const int* const firstOf = parts[static_cast<std::size_t>(part)].firstOf;
                for (int k = firstOf[share]; k < firstOf[share + 1]; ++k) {
                    const Start& start = starts[stretch + static_cast<std::size_t>(k)];
                    settleStart(start.from, start.edge);
                }
            }
        });
    }
    EdgeRecord* const firstEdge = std::launder(runEdges);
    FaceRecord* const first = std::launder(reinterpret_cast<FaceRecord*>(faceRun));
    append(firstEdge, firstEdge_);
    append(first, firstFace_);
    numEdges_ += static_cast<int>(numEdges);
    numFaces_ += count;
    return TopoMeshFace(first);
}

void TopoMesh::setFirstEdge(TopoMeshVertex v, TopoMeshEdge e)
{
    assert(!e || e.vertex() == v);
    v.record()->edge = e.record();
}

void TopoMesh::setTwins(TopoMeshEdge a, TopoMeshEdge b)
{
    a.record()->twin = b.record();
    b.record()->twin = a.record();
}

TopoMeshEdge TopoMesh::findEdge(TopoMeshVertex a, TopoMeshVertex b)
{
    if (!a || !b)
        return TopoMeshEdge();
    for (TopoMeshEdgeVertexIterator walk(a); walk; walk.next())
        if (walk.current().endVertex() == b)
            return walk.current();
    return TopoMeshEdge();
}

void TopoMesh::modified(EntityModification& modification)
{
    Entity::modified(modification);
}

// ---- Handles --------------------------------------------------------------------------------------------------

int TopoMeshVertex::valence() const
{
    // A closed fan is counted round without the iterator, which walks it the same way; any other is the iterator's.
    if (const auto walked = topo::walkClosedFan(record_, [](EdgeRecord*) { return true; });
        walked.end == topo::FanWalkEnd::closed)
        return static_cast<int>(walked.turns);
    int count = 0;
    for (TopoMeshEdgeVertexIterator walk(*this); walk; walk.next())
        ++count;
    return count;
}

bool TopoMeshVertex::singleFan() const
{
    return static_cast<std::uint32_t>(valence()) == record_->outgoing;
}

bool TopoMeshVertex::onBoundary() const
{
    for (TopoMeshEdgeVertexIterator walk(*this); walk; walk.next()) {
        const TopoMeshEdge e = walk.current();
        if (!e.twin() || !e.prev().twin())
            return true;
    }
    return false;
}

TopoMeshEdge TopoMeshVertex::edgeTo(TopoMeshVertex other) const
{
    return TopoMesh::findEdge(*this, other);
}

TopoMeshFace TopoMeshVertex::adjacent(TopoMeshVertex a, TopoMeshVertex b)
{
    if (!a || !b)
        return TopoMeshFace();
    for (TopoMeshEdgeVertexIterator walk(a); walk; walk.next()) {
        const TopoMeshFace f = walk.current().face();
        if (f && f.adjacent(b))
            return f;
    }
    return TopoMeshFace();
}

int TopoMeshFace::numVertices() const
{
    int count = 0;
    for ([[maybe_unused]] TopoMeshEdge e : edges())
        ++count;
    return count;
}

kpLinear::Point TopoMeshFace::centroid() const
{
    kpLinear::Vector sum(0.0, 0.0, 0.0);
    int count = 0;
    for (TopoMeshEdge e : edges()) {
        sum += e.vertex().point() - kpLinear::Point::origin;
        ++count;
    }
    return kpLinear::Point::origin + sum / static_cast<double>(count);
}

TopoMeshEdge TopoMeshFace::adjacent(TopoMeshVertex v) const
{
    for (TopoMeshEdge e : edges())
        if (e.vertex() == v)
            return e;
    return TopoMeshEdge();
}

bool TopoMeshFace::hasBoundaryEdge() const
{
    for (TopoMeshEdge e : edges())
        if (!e.twin())
            return true;
    return false;
}

// ---- Fans -----------------------------------------------------------------------------------------------------

void TopoMeshEdgeVertexIterator::reset(TopoMeshVertex v, bool fromBoundary)
{
    vertex_ = v.record();
    previous_ = nullptr;
    clockwise_ = false;
    steps_ = 0;
    EdgeRecord* start = vertex_ ? vertex_->edge : nullptr;
    if (start && fromBoundary) {
        // Turn clockwise to the outgoing boundary half-edge, from which a counter-clockwise turn covers the fan.
        EdgeRecord* e = start;
        for (std::uint32_t step = 0; step < longestWalk; ++step) {
            EdgeRecord* before = e->twin ? e->twin->next : nullptr;
            if (!before || before->vertex != vertex_) {
                start = e;
                break;
            }
            if (before == start)
                break; // a closed fan: any half-edge will do
            e = before;
        }
    }
    start_ = first_ = current_ = start;
}

TopoMeshEdge TopoMeshEdgeVertexIterator::step()
{
    if (!current_)
        return TopoMeshEdge();
    // The walk starts with both at one half-edge, and first_ only ever moves to the current one.
    assert(first_);
    // A half-edge that was left and then flipped away no longer starts here: the turn now closes without it.
    if (previous_ == first_ && first_->vertex != vertex_)
        first_ = current_;

    EdgeRecord* following = nullptr;
    if (++steps_ < longestWalk) {
        if (!clockwise_) {
            EdgeRecord* turned = current_->prev->twin;
            if (turned && turned->vertex == vertex_) {
                following = turned == first_ ? nullptr : turned;
            } else {
                // The boundary: the rest of the fan lies clockwise of the start.
                clockwise_ = true;
                EdgeRecord* from = first_->vertex == vertex_ ? first_ : nullptr;
                EdgeRecord* back = from && from->twin ? from->twin->next : nullptr;
                following = back && back->vertex == vertex_ && back != first_ ? back : nullptr;
            }
        } else {
            EdgeRecord* back = current_->twin ? current_->twin->next : nullptr;
            following = back && back->vertex == vertex_ && back != first_ ? back : nullptr;
        }
    }
    previous_ = current_;
    current_ = following;
    return TopoMeshEdge(current_);
}

// ---- Boundaries -----------------------------------------------------------------------------------------------

TopoMeshEdge TopoMeshBoundaryIterator::nextBoundaryEdge(TopoMeshEdge e)
{
    if (!e)
        return TopoMeshEdge();
    // Turn clockwise around e's end vertex until the half-edge that has no twin.
    EdgeRecord* h = e.record()->next;
    const VertexRecord* pivot = h->vertex;
    for (std::uint32_t step = 0; step < longestWalk && h; ++step) {
        if (!h->twin)
            return TopoMeshEdge(h);
        h = h->twin->next;
        if (h->vertex != pivot || h == e.record()->next)
            break;
    }
    return TopoMeshEdge();
}

TopoMeshEdge TopoMeshBoundaryIterator::prevBoundaryEdge(TopoMeshEdge e)
{
    if (!e)
        return TopoMeshEdge();
    // Turn counter-clockwise around e's start vertex until the incoming half-edge that has no twin.
    EdgeRecord* h = e.record()->prev;
    const VertexRecord* pivot = e.record()->vertex;
    for (std::uint32_t step = 0; step < longestWalk && h; ++step) {
        if (!h->twin)
            return TopoMeshEdge(h);
        h = h->twin->prev;
        if (h->next->vertex != pivot || h == e.record()->prev)
            break;
    }
    return TopoMeshEdge();
}

void TopoMeshBoundaryIterator::getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& in, TopoMeshEdge& out)
{
    in = out = TopoMeshEdge();
    for (TopoMeshEdgeVertexIterator walk(v, true); walk; walk.next()) {
        const TopoMeshEdge e = walk.current();
        if (!out && !e.twin())
            out = e;
        if (!in && !e.prev().twin())
            in = e.prev();
    }
}

TopoMeshBoundaryIterator::TopoMeshBoundaryIterator(TopoMeshEdge start, bool forward)
    : first_(start.record()), current_(start.record()), forward_(forward)
{
}

void TopoMeshBoundaryIterator::reset(TopoMeshVertex v, bool forward)
{
    TopoMeshEdge in, out;
    getPrevNextEdges(v, in, out);
    forward_ = forward;
    first_ = current_ = (forward ? out : in).record();
}

TopoMeshEdge TopoMeshBoundaryIterator::next()
{
    if (!current_)
        return TopoMeshEdge();
    const TopoMeshEdge following = forward_ ? nextEdge() : prevEdge();
    current_ = following.record() == first_ ? nullptr : following.record();
    return TopoMeshEdge(current_);
}

TopoMeshEdge TopoMeshBoundaryIterator::nextEdge() const
{
    return nextBoundaryEdge(TopoMeshEdge(current_));
}

TopoMeshEdge TopoMeshBoundaryIterator::prevEdge() const
{
    return prevBoundaryEdge(TopoMeshEdge(current_));
}

} // namespace kpGeom
