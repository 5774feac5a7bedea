#include <kpMesh/TopoMesh.h>

#include <kpOS/HugePages.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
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
// A mesh of a million triangles takes a quarter of a gigabyte of records, and the system hands fresh memory out
// a small page at a time, each on first touch. Once a pool holds several huge pages' worth, its further blocks
// are one huge page each of `kpOS::HugePageMemory`: on Linux a mapping of its own marked as wanting huge pages,
// so that a fault maps a whole block instead of one page of it. A small mesh never gets such a block, so the most
// a pool leaves unused is a small block or a share of a large mesh.
template <class Record> class RecordPool {
    static_assert(std::is_trivially_destructible_v<Record>, "blocks are freed without destroying their records");

public:
    Record* make()
    {
        if (used_ == capacity_)
            grow();
        Record* record = ::new (current_ + static_cast<std::size_t>(used_++) * sizeof(Record)) Record();
        assert(nextId_ != 0 && "more elements than a mesh can number");
        record->id = nextId_++;
        return record;
    }

    /// The records made so far, live or deleted: their ids are 1 to this.
    std::uint32_t made() const { return nextId_ - 1; }

private:
    static constexpr std::size_t hugePage = kpOS::hugePageSize;
    static constexpr int firstBlock = 16;
    static constexpr int smallBlock = 1024; // the largest before huge pages, so that the last one costs little
    static constexpr int hugeBlock = static_cast<int>(hugePage / sizeof(Record));
    static constexpr std::size_t hugeFrom = 4 * hugePage; // bytes of records before the first huge block

    // A small block from the heap, or a huge page of its own.
    struct Block {
        std::unique_ptr<std::byte[]> small;
        kpOS::HugePageMemory huge;
    };

    // Nothing changes until the new block is held, so a failed allocation leaves the pool as it was.
    void grow()
    {
        const bool huge = held_ * sizeof(Record) >= hugeFrom;
        const int capacity = huge ? hugeBlock : std::min(capacity_ == 0 ? firstBlock : capacity_ * 2, smallBlock);
        Block block;
        if (huge)
            block.huge = kpOS::HugePageMemory(hugePage);
        else
            block.small.reset(new std::byte[static_cast<std::size_t>(capacity) * sizeof(Record)]);
        std::byte* const start = huge ? block.huge.data() : block.small.get();
        blocks_.push_back(std::move(block));
        current_ = start;
        capacity_ = capacity;
        held_ += static_cast<std::size_t>(capacity);
        used_ = 0;
    }

    std::vector<Block> blocks_;
    std::byte* current_ = nullptr; // the last block, in which records are made
    std::size_t held_ = 0; // records the blocks have room for
    int used_ = 0;
    int capacity_ = 0;
    std::uint32_t nextId_ = 1;
};

template <class Record> void append(Record* record, Record*& first, Record*& last)
{
    record->listPrev = last;
    record->listNext = nullptr;
    (last ? last->listNext : first) = record;
    last = record;
}

template <class Record> void unlink(Record* record, Record*& first, Record*& last)
{
    (record->listPrev ? record->listPrev->listNext : first) = record->listNext;
    (record->listNext ? record->listNext->listPrev : last) = record->listPrev;
    record->listPrev = record->listNext = nullptr;
    record->alive = false;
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

// A walk of the fan is bounded even on links that no edit makes, so that no loop runs for ever.
constexpr std::uint32_t longestWalk = 1u << 24;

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
    storage_ = std::make_unique<Storage>();
    firstVertex_ = lastVertex_ = nullptr;
    firstEdge_ = lastEdge_ = nullptr;
    firstFace_ = lastFace_ = nullptr;
    numVertices_ = numEdges_ = numFaces_ = 0;
}

void TopoMesh::copyFrom(const TopoMesh& other)
{
    CopyTable<VertexRecord> vertexCopy(other.storage_->vertices.made());
    CopyTable<EdgeRecord> edgeCopy(other.storage_->edges.made());
    CopyTable<FaceRecord> faceCopy(other.storage_->faces.made());
    for (const VertexRecord* v = other.firstVertex_; v; v = v->listNext)
        vertexCopy.add(v, newVertex(v->point));
    for (const EdgeRecord* e = other.firstEdge_; e; e = e->listNext)
        edgeCopy.add(e, newEdge(vertexCopy(e->vertex)));
    for (const FaceRecord* f = other.firstFace_; f; f = f->listNext)
        faceCopy.add(f, newFace());

    for (const VertexRecord* v = other.firstVertex_; v; v = v->listNext)
        vertexCopy(v)->edge = edgeCopy(v->edge);
    for (const EdgeRecord* e = other.firstEdge_; e; e = e->listNext) {
        EdgeRecord* copy = edgeCopy(e);
        copy->next = edgeCopy(e->next);
        copy->prev = edgeCopy(e->prev);
        copy->twin = edgeCopy(e->twin);
        copy->face = faceCopy(e->face);
    }
    for (const FaceRecord* f = other.firstFace_; f; f = f->listNext)
        faceCopy(f)->edge = edgeCopy(f->edge);
}

// Each live record's pointer and its contents; ids number records in creation order, so a listed record of a
// higher id than any saved one was made afterwards.
struct TopoMeshCheckpoint::Saved {
    template <class Record> struct Records {
        std::vector<std::pair<Record*, Record>> records;
        Record* first = nullptr;
        Record* last = nullptr;
        int count = 0;
        std::uint32_t newest = 0;

        void save(Record* head, Record* tail, int size)
        {
            first = head;
            last = tail;
            count = size;
            records.reserve(static_cast<std::size_t>(size));
            for (Record* r = head; r; r = r->listNext) {
                records.emplace_back(r, *r);
                newest = std::max(newest, r->id);
            }
        }
        void restore(Record*& head, Record*& tail, int& size) const
        {
            // Made since: deleted, its record kept as every deleted element's is.
            for (Record* r = head; r; r = r->listNext)
                if (r->id > newest)
                    r->alive = false;
            for (const auto& [record, contents] : records)
                *record = contents;
            head = first;
            tail = last;
            size = count;
        }
    };

    Records<VertexRecord> vertices;
    Records<EdgeRecord> edges;
    Records<FaceRecord> faces;
};

TopoMeshCheckpoint::TopoMeshCheckpoint(TopoMesh& mesh) : mesh_(&mesh), saved_(std::make_unique<Saved>())
{
    saved_->vertices.save(mesh.firstVertex_, mesh.lastVertex_, mesh.numVertices_);
    saved_->edges.save(mesh.firstEdge_, mesh.lastEdge_, mesh.numEdges_);
    saved_->faces.save(mesh.firstFace_, mesh.lastFace_, mesh.numFaces_);
}

TopoMeshCheckpoint::~TopoMeshCheckpoint() = default;

void TopoMeshCheckpoint::restore()
{
    saved_->vertices.restore(mesh_->firstVertex_, mesh_->lastVertex_, mesh_->numVertices_);
    saved_->edges.restore(mesh_->firstEdge_, mesh_->lastEdge_, mesh_->numEdges_);
    saved_->faces.restore(mesh_->firstFace_, mesh_->lastFace_, mesh_->numFaces_);
}

VertexRecord* TopoMesh::newVertex(const kpLinear::Point& point)
{
    VertexRecord* v = storage_->vertices.make();
    v->point = point;
    append(v, firstVertex_, lastVertex_);
    ++numVertices_;
    return v;
}

EdgeRecord* TopoMesh::newEdge(VertexRecord* from)
{
    EdgeRecord* e = storage_->edges.make();
    e->vertex = from;
    ++from->outgoing;
    append(e, firstEdge_, lastEdge_);
    ++numEdges_;
    return e;
}

FaceRecord* TopoMesh::newFace()
{
    FaceRecord* f = storage_->faces.make();
    append(f, firstFace_, lastFace_);
    ++numFaces_;
    return f;
}

void TopoMesh::retire(VertexRecord* v)
{
    unlink(v, firstVertex_, lastVertex_);
    --numVertices_;
}

void TopoMesh::retire(EdgeRecord* e)
{
    --e->vertex->outgoing;
    unlink(e, firstEdge_, lastEdge_);
    --numEdges_;
}

void TopoMesh::retire(FaceRecord* f)
{
    unlink(f, firstFace_, lastFace_);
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
    FaceRecord* f = newFace();
    EdgeRecord* first = nullptr;
    EdgeRecord* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        VertexRecord* corner = corners[i].record();
        EdgeRecord* e = newEdge(corner);
        e->face = f;
        if (!corner->edge)
            corner->edge = e;
        if (previous) {
            previous->next = e;
            e->prev = previous;
        } else {
            first = e;
        }
        previous = e;
    }
    previous->next = first;
    first->prev = previous;
    f->edge = first;
    return TopoMeshFace(f);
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

TopoMeshEdge TopoMeshEdgeVertexIterator::next()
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
