#pragma once

#include <kp/Export.h>
#include <kp/Functional.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/Entity.h>

#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kpGeom {

class TopoMesh;
class TopoMeshVertex;
class TopoMeshEdge;
class TopoMeshFace;

namespace topo {

// The records behind the handles. They come from per-mesh blocks, never move and are not reused until the mesh
// goes or is cleared, so a handle stays a valid key after its element is deleted. `id` is the creation order
// within the mesh and kind: handles order and hash by it, so that results do not depend on where the allocator
// put them.
//
// Within a block the records lie in creation order, and the lists of live elements are the live records in that
// order: a mesh keeps a record of id 0 after its newest one and at the end of every block, where the first 8 bytes
// lead on to the next block's first record (null when there is none), so that a walk of a list needs no links.
struct VertexRecord {
    kpLinear::Point point;
    struct EdgeRecord* edge = nullptr; // one outgoing half-edge; null for an isolated vertex
    std::uint32_t id = 0;
    std::uint32_t outgoing : 31 = 0; // half-edges that start here, in all its fans
    std::uint32_t alive : 1 = 1;
};

struct EdgeRecord {
    VertexRecord* vertex = nullptr; // where the half-edge starts
    EdgeRecord* next = nullptr; // in its face
    EdgeRecord* prev = nullptr;
    EdgeRecord* twin = nullptr; // null on a boundary
    struct FaceRecord* face = nullptr;
    std::uint32_t id = 0;
    std::uint32_t alive = 1;
};

struct FaceRecord {
    EdgeRecord* edge = nullptr; // the first half-edge of its loop
    std::uint32_t id = 0;
    std::uint32_t alive = 1;
};

// A walk of a fan is bounded even on links that no edit makes, so that no loop runs for ever.
inline constexpr std::uint32_t longestWalk = 1u << 24;

// The live record after `r` in creation order, or null after the last.
template <class Record> Record* nextLive(const Record* r)
{
    Record* p = const_cast<Record*>(r) + 1;
    for (;;) {
        if (p->id == 0) {
            Record* following;
            std::memcpy(&following, static_cast<const void*>(p), sizeof following);
            if (!following)
                return nullptr;
            p = following;
        } else if (p->alive) {
            return p;
        } else {
            ++p;
        }
    }
}

// What the three handle kinds share: a record pointer, null meaning none, compared by creation order.
template <class Record, class Derived> class Handle {
public:
    Handle() = default;
    explicit Handle(Record* record) : record_(record) { }

    explicit operator bool() const { return record_ != nullptr; }
    bool isNull() const { return record_ == nullptr; }
    /// False once the element has been deleted from its mesh.
    bool alive() const { return record_ && record_->alive; }
    /// The creation order within the mesh: the handle's value for ordering and hashing.
    std::uint32_t id() const { return record_ ? record_->id : 0; }
    Record* record() const { return record_; }

    friend bool operator==(const Derived& a, const Derived& b) { return a.record_ == b.record_; }
    friend std::strong_ordering operator<=>(const Derived& a, const Derived& b)
    {
        // Null sorts first; two meshes' handles of equal creation order fall back to the address.
        if (a.record_ == b.record_)
            return std::strong_ordering::equal;
        if (!a.record_ || !b.record_)
            return a.record_ ? std::strong_ordering::greater : std::strong_ordering::less;
        if (a.record_->id != b.record_->id)
            return a.record_->id <=> b.record_->id;
        return std::compare_three_way()(a.record_, b.record_);
    }

protected:
    Record* record_ = nullptr;
};

} // namespace topo

/// A half-edge of a `TopoMesh`, passed by value; null means none.
class TopoMeshEdge : public topo::Handle<topo::EdgeRecord, TopoMeshEdge> {
public:
    using Handle::Handle;

    /// The vertex where the half-edge starts.
    inline TopoMeshVertex vertex() const;
    /// The vertex where it ends: the start of the next half-edge.
    inline TopoMeshVertex endVertex() const;
    TopoMeshEdge next() const { return TopoMeshEdge(record_->next); }
    TopoMeshEdge prev() const { return TopoMeshEdge(record_->prev); }
    /// The opposite half-edge of the neighbouring face; null on a boundary.
    TopoMeshEdge twin() const { return TopoMeshEdge(record_->twin); }
    inline TopoMeshFace face() const;
    /// The next half-edge of the mesh's list, in creation order; null after the last.
    TopoMeshEdge listNext() const { return TopoMeshEdge(topo::nextLive(record_)); }
    /// A boundary half-edge is one without a twin.
    bool onBoundary() const { return record_->twin == nullptr; }
};

/// A vertex of a `TopoMesh`, passed by value; null means none.
class TopoMeshVertex : public topo::Handle<topo::VertexRecord, TopoMeshVertex> {
public:
    using Handle::Handle;

    const kpLinear::Point& point() const { return record_->point; }
    /// One outgoing half-edge; null for an isolated vertex.
    TopoMeshEdge edge() const { return TopoMeshEdge(record_->edge); }
    /// The next vertex of the mesh's list, in creation order; null after the last.
    TopoMeshVertex listNext() const { return TopoMeshVertex(topo::nextLive(record_)); }

    /// The number of outgoing half-edges of the vertex's fan.
    KPGEOM_API int valence() const;
    /// False at a vertex where several fans of faces touch: its fan, the one that walks and `valence` cover, is
    /// then not all of its faces. True for an isolated vertex.
    KPGEOM_API bool singleFan() const;
    /// True when a half-edge of the vertex's fan, outgoing or incoming, has no twin.
    KPGEOM_API bool onBoundary() const;
    /// The outgoing half-edge that ends at `other`, or null: `TopoMesh::findEdge(*this, other)`.
    KPGEOM_API TopoMeshEdge edgeTo(TopoMeshVertex other) const;
    /// A face that has both vertices as corners, or null.
    KPGEOM_API static TopoMeshFace adjacent(TopoMeshVertex a, TopoMeshVertex b);

    /// The outgoing half-edges of the vertex's fan, for range-for; see `TopoMeshEdgeVertexIterator`.
    inline class TopoMeshFan outgoing(bool fromBoundary = false) const;
};

/// A face of a `TopoMesh`, passed by value; null means none.
class TopoMeshFace : public topo::Handle<topo::FaceRecord, TopoMeshFace> {
public:
    using Handle::Handle;

    /// The first half-edge of the face's loop.
    TopoMeshEdge edge() const { return TopoMeshEdge(record_->edge); }
    /// The next face of the mesh's list, in creation order; null after the last.
    TopoMeshFace listNext() const { return TopoMeshFace(topo::nextLive(record_)); }

    /// The number of corners.
    KPGEOM_API int numVertices() const;
    /// The mean of the corner positions.
    KPGEOM_API kpLinear::Point centroid() const;
    /// The half-edge of the face that starts at `v`, or null when `v` is not a corner.
    KPGEOM_API TopoMeshEdge adjacent(TopoMeshVertex v) const;
    /// True when a half-edge of the face has no twin.
    KPGEOM_API bool hasBoundaryEdge() const;

    /// The half-edges of the face's loop from its first, for range-for.
    inline class TopoMeshLoop edges() const;
};

inline TopoMeshVertex TopoMeshEdge::vertex() const
{
    return TopoMeshVertex(record_->vertex);
}
inline TopoMeshVertex TopoMeshEdge::endVertex() const
{
    return TopoMeshVertex(record_->next->vertex);
}
inline TopoMeshFace TopoMeshEdge::face() const
{
    return TopoMeshFace(record_->face);
}

/// The loop of a face as a range of half-edges.
class TopoMeshLoop {
public:
    class iterator {
    public:
        using value_type = TopoMeshEdge;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(topo::EdgeRecord* first, topo::EdgeRecord* current) : first_(first), current_(current) { }
        TopoMeshEdge operator*() const { return TopoMeshEdge(current_); }
        iterator& operator++()
        {
            current_ = current_->next == first_ ? nullptr : current_->next;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.current_ == b.current_; }

    private:
        topo::EdgeRecord* first_ = nullptr;
        topo::EdgeRecord* current_ = nullptr;
    };

    explicit TopoMeshLoop(TopoMeshEdge first) : first_(first.record()) { }
    iterator begin() const { return iterator(first_, first_); }
    iterator end() const { return iterator(first_, nullptr); }

private:
    topo::EdgeRecord* first_;
};

inline TopoMeshLoop TopoMeshFace::edges() const
{
    return TopoMeshLoop(edge());
}

namespace topo {

/// How `walkClosedFan` ended: back at its start, stopped by its visitor, or on a turn that leaves a closed fan.
enum class FanWalkEnd { closed, stopped, left };

struct FanWalk {
    FanWalkEnd end;
    std::uint32_t turns; // the turns taken to another half-edge, or back to the start
};

/// Walks the fan of `v` counter-clockwise from its own half-edge, as `TopoMeshEdgeVertexIterator` walks a closed
/// fan, and hands each outgoing half-edge to `visit` until it answers false. The walk leaves the fan, for the
/// iterator to walk its own way, on a turn that finds no twin (a boundary), a twin that starts at another vertex,
/// or with `twinsPointBack` a twin whose own twin is another half-edge, and when it has turned more times than the
/// vertex has outgoing half-edges without coming back, so that it ends whatever the links. Inline: it is the inner
/// loop of several edits.
template <bool twinsPointBack = false, class Visit> FanWalk walkClosedFan(VertexRecord* v, Visit&& visit)
{
    EdgeRecord* const start = v->edge;
    std::uint32_t turns = 0;
    if (!start || v->outgoing >= longestWalk)
        return {FanWalkEnd::left, turns};
    EdgeRecord* e = start;
    do {
        if (!visit(e))
            return {FanWalkEnd::stopped, turns};
        EdgeRecord* const turned = e->prev->twin;
        if (!turned || turned->vertex != v || (twinsPointBack && turned->twin != e->prev))
            return {FanWalkEnd::left, turns};
        e = turned;
        ++turns;
    } while (e != start && turns <= v->outgoing);
    return {e == start ? FanWalkEnd::closed : FanWalkEnd::left, turns};
}

} // namespace topo

/// Walks the outgoing half-edges of a vertex's fan, each once, turning counter-clockwise: from a half-edge `e`
/// to `e.prev().twin()`. At a boundary vertex it covers the whole fan: started with `fromBoundary` true it
/// starts at the outgoing boundary half-edge and turns to the incoming one; started elsewhere it turns
/// counter-clockwise to the boundary, then takes the rest clockwise from the start. At a vertex where two fans
/// touch it covers the fan of the vertex's own half-edge.
///
/// It stays valid when the half-edge just left is flipped away (`TopoMesh::swapEdge`): the walk then ends
/// where the fan without that half-edge closes. It never runs for ever, whatever the twin links.
class KPGEOM_API TopoMeshEdgeVertexIterator {
public:
    TopoMeshEdgeVertexIterator() = default;
    explicit TopoMeshEdgeVertexIterator(TopoMeshVertex v, bool fromBoundary = false) { reset(v, fromBoundary); }

    /// Starts the walk around `v` (over at once for a null or isolated vertex), from the outgoing boundary
    /// half-edge when `fromBoundary` is true and the vertex has one, else from the vertex's own half-edge.
    void reset(TopoMeshVertex v, bool fromBoundary = false);
    /// The current outgoing half-edge; null when the walk is over.
    TopoMeshEdge current() const { return TopoMeshEdge(current_); }
    explicit operator bool() const { return current_ != nullptr; }
    /// Steps on and returns the new current half-edge.
    TopoMeshEdge next()
    {
        // The common step, counter-clockwise to another half-edge of the fan, is taken here; `step` takes the rest.
        if (current_ && !clockwise_ && steps_ + 1 < topo::longestWalk &&
            (previous_ != first_ || first_->vertex == vertex_)) {
            topo::EdgeRecord* turned = current_->prev->twin;
            if (turned && turned->vertex == vertex_) {
                ++steps_;
                previous_ = current_;
                current_ = turned == first_ ? nullptr : turned;
                return TopoMeshEdge(current_);
            }
        }
        return step();
    }

private:
    TopoMeshEdge step();

    topo::VertexRecord* vertex_ = nullptr;
    topo::EdgeRecord* start_ = nullptr;
    topo::EdgeRecord* first_ = nullptr; // where a full turn ends: the start, or the earliest half-edge left
    topo::EdgeRecord* previous_ = nullptr; // the half-edge yielded before the current one
    topo::EdgeRecord* current_ = nullptr;
    bool clockwise_ = false;
    std::uint32_t steps_ = 0;
};

/// The fan of a vertex as a range of outgoing half-edges, over `TopoMeshEdgeVertexIterator`.
class TopoMeshFan {
public:
    class iterator {
    public:
        using value_type = TopoMeshEdge;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(TopoMeshVertex v, bool fromBoundary) : walk_(v, fromBoundary) { }
        TopoMeshEdge operator*() const { return walk_.current(); }
        iterator& operator++()
        {
            walk_.next();
            return *this;
        }
        friend bool operator==(const iterator& a, std::default_sentinel_t) { return !a.walk_; }

    private:
        TopoMeshEdgeVertexIterator walk_;
    };

    TopoMeshFan(TopoMeshVertex v, bool fromBoundary) : vertex_(v), fromBoundary_(fromBoundary) { }
    iterator begin() const { return iterator(vertex_, fromBoundary_); }
    std::default_sentinel_t end() const { return {}; }

private:
    TopoMeshVertex vertex_;
    bool fromBoundary_;
};

inline TopoMeshFan TopoMeshVertex::outgoing(bool fromBoundary) const
{
    return TopoMeshFan(*this, fromBoundary);
}

/// Walks a boundary loop from a boundary vertex, one boundary half-edge at a time, forward (along the
/// half-edges' direction) or backward. The walk ends when it comes back to where it began.
class KPGEOM_API TopoMeshBoundaryIterator {
public:
    TopoMeshBoundaryIterator() = default;
    /// Starts at the given boundary half-edge; with `forward` false it walks against the half-edges' direction.
    TopoMeshBoundaryIterator(TopoMeshEdge start, bool forward = true);

    /// Starts at boundary vertex `v`: at its outgoing boundary half-edge when walking forward, at its incoming
    /// one when walking backward. Not a boundary vertex: the walk is over at once.
    void reset(TopoMeshVertex v, bool forward = true);
    TopoMeshEdge current() const { return TopoMeshEdge(current_); }
    explicit operator bool() const { return current_ != nullptr; }
    /// Steps to the next boundary half-edge of the loop and returns it; null once the loop is closed.
    TopoMeshEdge next();
    /// The boundary half-edge after the current one, in the half-edges' direction (without stepping).
    TopoMeshEdge nextEdge() const;
    /// The boundary half-edge before the current one, in the half-edges' direction (without stepping).
    TopoMeshEdge prevEdge() const;

    /// The boundary half-edge after `e` in the half-edges' direction: the one that starts where `e` ends.
    static TopoMeshEdge nextBoundaryEdge(TopoMeshEdge e);
    /// The boundary half-edge before `e`: the one that ends where `e` starts.
    static TopoMeshEdge prevBoundaryEdge(TopoMeshEdge e);
    /// The incoming (`in`, ending at `v`) and outgoing (`out`, starting at `v`) boundary half-edges of `v`;
    /// both null when `v` is not on a boundary.
    static void getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& in, TopoMeshEdge& out);

private:
    topo::EdgeRecord* first_ = nullptr;
    topo::EdgeRecord* current_ = nullptr;
    bool forward_ = true;
};

/// The change notice of a `TopoMesh`: type 0 when only positions moved, 1 after a structural edit.
class KPGEOM_API TopoMeshModification : public EntityModification {
public:
    TopoMeshModification(TopoMesh& mesh, int type);
    TopoMesh* getMesh() const;
};

/// A list of a mesh's elements in creation order, for range-for.
template <class H> class TopoMeshList {
public:
    class iterator {
    public:
        using value_type = H;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(H current) : current_(current) { }
        H operator*() const { return current_; }
        iterator& operator++()
        {
            current_ = current_.listNext();
            return *this;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        H current_;
    };

    explicit TopoMeshList(H first) : first_(first) { }
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

private:
    H first_;
};

/// Where the corners of faces made at once by `TopoMesh::allocFaces` lie among the mesh's vertex records: near
/// those of the faces made just before, or spread far apart.
enum class CornerSpread { near, apart };

/// A half-edge mesh of vertices, half-edges and faces whose elements are handles passed by value.
///
/// Elements are kept in three lists in creation order. Faces are loops of half-edges; a half-edge's twin is the
/// opposite half-edge of the neighbouring face, linked by `setTwins` or `meshTwin`, and null on a boundary.
/// An edit keeps the handles of everything that it does not remove and leaves every vertex with a valid
/// outgoing half-edge (or none, when it has no face). Edits that cannot keep the surface sound refuse and
/// change nothing; they say so in their results. After structural edits the editor calls `modified` with a
/// `TopoMeshModification`.
///
/// Memory: about 180 bytes per triangle of a closed mesh; deleted elements keep their records until the mesh
/// goes or is cleared, so that their handles stay valid keys.
class KPGEOM_API TopoMesh : public Entity {
public:
    TopoMesh();
    /// Copies the elements, in the same list orders and with the same links, with new handles.
    TopoMesh(const TopoMesh& other);
    TopoMesh& operator=(const TopoMesh& other);
    ~TopoMesh() override;

    /// Deletes every element. The mesh keeps the memory of its records and makes its next elements in it, so that
    /// a mesh filled again and again costs no fresh memory; every handle of the mesh, and every checkpoint of it, is
    /// invalid afterwards, and the next elements are numbered from 1 again.
    void clear();

    /// The number of live vertices; deleted elements are not counted.
    int numVertices() const { return numVertices_; }
    /// The number of half-edges.
    int numEdges() const { return numEdges_; }
    int numFaces() const { return numFaces_; }

    /// The first element of each list in creation order, null when the list is empty; `next` walks on.
    TopoMeshVertex firstVertex() const { return TopoMeshVertex(firstVertex_); }
    TopoMeshEdge firstEdge() const { return TopoMeshEdge(firstEdge_); }
    TopoMeshFace firstFace() const { return TopoMeshFace(firstFace_); }

    /// The lists for range-for, in creation order.
    TopoMeshList<TopoMeshVertex> vertices() const { return TopoMeshList<TopoMeshVertex>(firstVertex()); }
    TopoMeshList<TopoMeshEdge> edges() const { return TopoMeshList<TopoMeshEdge>(firstEdge()); }
    TopoMeshList<TopoMeshFace> faces() const { return TopoMeshList<TopoMeshFace>(firstFace()); }

    /// A new isolated vertex.
    TopoMeshVertex allocVertex(const kpLinear::Point& point);
    /// A new face whose half-edges run through the corners in the order given, without twins (see
    /// `meshTwin`). A corner list with fewer than three corners or a null corner gives a null face.
    TopoMeshFace allocFace(const TopoMeshVertex* corners, int count);
    TopoMeshFace allocFace(const kp::vector<TopoMeshVertex>& corners)
    {
        return allocFace(corners.data(), corners.size());
    }
    TopoMeshFace allocFace(std::initializer_list<TopoMeshVertex> corners)
    {
        return allocFace(corners.begin(), static_cast<int>(corners.size()));
    }
    TopoMeshFace allocTriangle(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c) { return allocFace({a, b, c}); }
    TopoMeshFace allocQuad(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c, TopoMeshVertex d)
    {
        return allocFace({a, b, c, d});
    }

    /// Makes `count` vertices at once, the i-th at `point(i)`, as as many calls of `allocVertex` would, on the shared
    /// pool's threads when there are many: `point` is then called from several at once, and must not throw. Their
    /// records lie side by side: the i-th is `TopoMeshVertex(first.record() + i)`, `first` being the one returned
    /// (null for no vertex).
    /// @throws std::length_error, changing nothing, when the mesh would hold more vertices than it can count
    template <class PointOf> TopoMeshVertex allocVertices(int count, const PointOf& point)
    {
        return allocVertexRun(
            count, [](const void* of, int i) { return kpLinear::Point((*static_cast<const PointOf*>(of))(i)); },
            &point);
    }
    /// Makes `count` faces of `size` corners each at once, as as many calls of `allocFace` would, face i with the
    /// corners `corner(i, 0)` to `corner(i, size - 1)`, on the shared pool's threads when there are many: `corner`
    /// is then called from several at once, and must not throw. The corners must be vertices of this mesh, none
    /// null. Face i is `TopoMeshFace(first.record() + i)`, `first` being the one returned (null for no face or fewer
    /// than three corners), and its half-edges lie side by side from its first: the one from corner k is
    /// `TopoMeshEdge(first.edge().record() + i * size + k)`.
    ///
    /// Each vertex then gets its first outgoing half-edge in creation order, which one thread settles in a pass over
    /// the run: fast where consecutive half-edges start at vertices whose records lie near each other, as a mesh's
    /// triangles in file order do. With `CornerSpread::apart` (corners spread over the mesh's vertices, each
    /// half-edge's start a cache miss) a run of a million half-edges or more is settled on the pool's threads instead,
    /// for the same result and some more work in all.
    /// @throws std::length_error, changing nothing, when the mesh would hold more elements than it can count
    template <class CornerOf>
    TopoMeshFace allocFaces(int count, int size, const CornerOf& corner, CornerSpread spread = CornerSpread::near)
    {
        return allocFaceRun(
            count, size,
            [](const void* of, int i, int k) { return TopoMeshVertex((*static_cast<const CornerOf*>(of))(i, k)); },
            &corner, spread);
    }

    /// Moves vertex `v`; no notice is sent.
    void setPoint(TopoMeshVertex v, const kpLinear::Point& point) { v.record()->point = point; }
    /// Makes `e` the vertex's outgoing half-edge; `e` must start at `v`.
    void setFirstEdge(TopoMeshVertex v, TopoMeshEdge e);
    /// Links two half-edges as twins, both ways.
    void setTwins(TopoMeshEdge a, TopoMeshEdge b);

    /// The half-edge from `a` to `b` in `a`'s fan, or null.
    static TopoMeshEdge findEdge(TopoMeshVertex a, TopoMeshVertex b);

    /// Deletes a face and its half-edges; their twins become boundary half-edges. Its vertices stay, isolated
    /// when they have no other face.
    void deleteFace(TopoMeshFace f);

    /// Deletes the interior edge of `e`, joining its two faces into one, which keeps `e`'s face and is returned.
    /// Refused (null) for a boundary edge, an edge with the same face on both sides, and faces that share a
    /// corner besides the edge's ends (the joined face would touch itself).
    TopoMeshFace deleteEdge(TopoMeshEdge e);

    /// Deletes a vertex: an interior vertex's faces become one face, which is returned; a boundary vertex with
    /// one face, a triangle, takes that triangle with it; an isolated vertex just goes (both return null).
    /// Refused (null, nothing changed) for any other boundary vertex, for an interior vertex of valence below 3,
    /// for one that is a corner of a face twice, for one where several fans touch, and where the merged face would
    /// lie on the corners of another face (a tetrahedron).
    TopoMeshFace deleteVertex(TopoMeshVertex v);

    /// Turns the edge between two triangles into the other diagonal; `e` then names the new diagonal, and
    /// flipping it again restores the old one. Refused (false) for a boundary edge, a twin that runs the same way,
    /// a face that is no triangle, a diagonal that exists already, and a diagonal to a vertex where several fans
    /// touch (where an existing one can't be ruled out).
    bool swapEdge(TopoMeshEdge e);

    /// Puts a new vertex at `p` on the edge of `e`: `e` keeps its start and now ends at the new vertex, whose
    /// next half-edge runs on to `e`'s old end; the twin side is split alike. Faces gain a corner.
    TopoMeshVertex subdivideEdge(TopoMeshEdge e, const kpLinear::Point& p);

    /// Puts a new vertex at `p` inside face `f` and joins it to every corner, so that the face becomes a fan of
    /// triangles; `f` keeps the triangle on its first half-edge.
    TopoMeshVertex subdivideFace(TopoMeshFace f, const kpLinear::Point& p);

    /// Splits face `f` by a new edge between its corners `a` and `b` and returns the new half-edge from `a` to
    /// `b`, which stays in `f`. The new face takes the stretch of `f` from `a` forward to `b`. Refused (null) when
    /// `a` or `b` is not a corner of `f`, when they are the same, or when one follows the other in `f`.
    TopoMeshEdge subdivideFace(TopoMeshFace f, TopoMeshVertex a, TopoMeshVertex b);

    /// Splits face `f` by a chain of new vertices at `points` from corner `a` to corner `b` and returns the new
    /// face. `f` keeps a → points → b and the stretch from `b` forward to `a`; the new face takes the stretch
    /// from `a` forward to `b`. When `b` → `a` is a half-edge of `f`, the new face is instead the one between
    /// that half-edge and the chain, and `f` keeps the rest. Either way the new vertices are reached from `a`'s
    /// half-edge in `f` by next steps, or, in the second case, by previous steps. With no points this is the
    /// form above. Refused (null) when `a` or `b` is not a corner of `f` or they are the same.
    TopoMeshFace subdivideFace(
        TopoMeshFace f, TopoMeshVertex a, TopoMeshVertex b, const kp::vector<kpLinear::Point>& points);

    /// Opens the mesh along the interior edge `e` whose two ends lie on the boundary: `e` and its twin become
    /// boundary half-edges, and each end vertex whose fan falls in two gets a copy for one of them (positions
    /// copied). Refused (false) for a boundary edge.
    bool splitEdge(TopoMeshEdge e);
    /// Opens the mesh along the interior edge `e` that leaves the boundary vertex `v`: `e` and its twin become
    /// boundary half-edges and `v` is split in two, one for each side. Refused (null) unless `e` starts at `v`
    /// and has a twin; otherwise returns the new vertex.
    TopoMeshVertex splitVertex(TopoMeshVertex v, TopoMeshEdge e);
    /// Opens the mesh along two interior edges that meet at an interior vertex: `in` ends where `out` starts.
    /// Both become boundary with their twins and the vertex is split in two. Refused (null) unless `in` ends
    /// where `out` starts, both have twins, they are different edges and they lie in one fan; otherwise returns
    /// the new vertex.
    TopoMeshVertex splitVertex(TopoMeshEdge in, TopoMeshEdge out);

    /// A vertex split from another by `separateFans`, and the one it was split from.
    struct FanCopy {
        TopoMeshVertex copy;
        TopoMeshVertex original;
    };
    /// Gives each fan of faces at a vertex where several touch a vertex of its own: the fan of the vertex's own
    /// half-edge keeps it, every other fan gets a new vertex at the same position. Returns the new vertices, in the
    /// order of the vertex list and then of the half-edge list. Linear in the mesh.
    std::vector<FanCopy> separateFans();
    /// Joins `other` into `keep`: the half-edges that start at `other` start at `keep` instead, whose fans they
    /// touch there, and `other` goes. Refused (false) for a null or the same vertex, an `other` where several fans
    /// touch, and two vertices that are corners of one face (the join would make the face touch itself).
    bool joinVertices(TopoMeshVertex keep, TopoMeshVertex other);

    /// Contracts the edge of `e` into its start vertex, which survives at the edge's midpoint and is returned;
    /// `e`'s end vertex goes, and so do the triangles on the edge (larger faces lose a corner). Refused (null,
    /// nothing changed) when the contraction would pinch the surface or fold it onto itself: the two ends share
    /// a neighbour that no face on the edge explains, a boundary edge would join two boundaries, an interior
    /// edge joins two boundary vertices, or several fans touch at an end.
    TopoMeshVertex contractEdge(TopoMeshEdge e);

    /// Joins the boundary half-edges `eA` (a0 → a1) and `eB` (b1 → b0), which run opposite ways, into one
    /// edge: they become twins, and b0 and b1 vanish into a0 and a1 (ends already shared stay). Refused (false)
    /// when either has a twin or ends where it starts, when they run the same way, when a vanishing vertex is
    /// joined to its survivor by an edge, and when several fans touch at a vanishing vertex.
    bool mergeVertices(TopoMeshEdge eA, TopoMeshEdge eB);

    /// Tells the listeners of a change; call it after edits, with a `TopoMeshModification`.
    void modified(EntityModification& modification) override;

private:
    struct Storage;
    using PointCall = kpLinear::Point (*)(const void* context, int i);
    using CornerCall = TopoMeshVertex (*)(const void* context, int i, int k);

    TopoMeshVertex allocVertexRun(int count, PointCall point, const void* context);
    TopoMeshFace allocFaceRun(int count, int size, CornerCall corner, const void* context, CornerSpread spread);

    topo::VertexRecord* newVertex(const kpLinear::Point& point);
    topo::EdgeRecord* newEdge(topo::VertexRecord* from);
    topo::FaceRecord* newFace();
    void retire(topo::VertexRecord* v);
    void retire(topo::EdgeRecord* e);
    void retire(topo::FaceRecord* f);
    void copyFrom(const TopoMesh& other);

    friend class TopoMeshEditor;
    friend class TopoMeshCheckpoint;

    std::unique_ptr<Storage> storage_;
    topo::VertexRecord* firstVertex_ = nullptr;
    topo::EdgeRecord* firstEdge_ = nullptr;
    topo::FaceRecord* firstFace_ = nullptr;
    int numVertices_ = 0;
    int numEdges_ = 0;
    int numFaces_ = 0;
};

/// The elements of a mesh as they are when it is taken, to go back to: an edit that must be undone as a whole
/// when it fails part way takes one first. `restore` undoes every edit made since and keeps every handle the mesh
/// had. Holds a copy of every live element's record, about as much memory again as the mesh; taking it and
/// restoring it are linear in the mesh.
class KPGEOM_API TopoMeshCheckpoint {
public:
    explicit TopoMeshCheckpoint(TopoMesh& mesh);
    ~TopoMeshCheckpoint();
    TopoMeshCheckpoint(const TopoMeshCheckpoint&) = delete;
    TopoMeshCheckpoint& operator=(const TopoMeshCheckpoint&) = delete;

    /// Puts the mesh back as it was: the elements made since are deleted, those deleted since are back, and
    /// every link, position and list order is as it was. Sends no notice.
    void restore();

private:
    struct Saved;

    TopoMesh* mesh_;
    std::unique_ptr<Saved> saved_;
};

/// The kind of a `TopoMeshEntity`.
enum class TopoMeshEntityType { Vertex = 0, Edge = 1, Face = 2 };

/// A vertex, half-edge or face of a `TopoMesh`, kept under one key type.
struct TopoMeshEntity {
    TopoMeshEntityType type = TopoMeshEntityType::Vertex;
    const void* record = nullptr;
    std::uint32_t id = 0;

    TopoMeshEntity() = default;
    TopoMeshEntity(TopoMeshVertex v) : type(TopoMeshEntityType::Vertex), record(v.record()), id(v.id()) { }
    TopoMeshEntity(TopoMeshEdge e) : type(TopoMeshEntityType::Edge), record(e.record()), id(e.id()) { }
    TopoMeshEntity(TopoMeshFace f) : type(TopoMeshEntityType::Face), record(f.record()), id(f.id()) { }

    TopoMeshVertex vertex() const
    {
        return TopoMeshVertex(
            type == TopoMeshEntityType::Vertex ? static_cast<topo::VertexRecord*>(const_cast<void*>(record)) : nullptr);
    }
    TopoMeshEdge edge() const
    {
        return TopoMeshEdge(
            type == TopoMeshEntityType::Edge ? static_cast<topo::EdgeRecord*>(const_cast<void*>(record)) : nullptr);
    }
    TopoMeshFace face() const
    {
        return TopoMeshFace(
            type == TopoMeshEntityType::Face ? static_cast<topo::FaceRecord*>(const_cast<void*>(record)) : nullptr);
    }

    /// The same element: records are never shared between kinds.
    friend bool operator==(const TopoMeshEntity& a, const TopoMeshEntity& b) { return a.record == b.record; }
    /// By kind, then creation order.
    friend bool operator<(const TopoMeshEntity& a, const TopoMeshEntity& b)
    {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.id != b.id)
            return a.id < b.id;
        return std::less<const void*>()(a.record, b.record);
    }
};

} // namespace kpGeom

namespace kp {

// Handles hash by their creation order, so that hash containers of handles behave the same in every run.
template <> struct hash<kpGeom::TopoMeshVertex> {
    std::uint64_t operator()(kpGeom::TopoMeshVertex v) const { return v.id(); }
};
template <> struct hash<kpGeom::TopoMeshEdge> {
    std::uint64_t operator()(kpGeom::TopoMeshEdge e) const { return e.id(); }
};
template <> struct hash<kpGeom::TopoMeshFace> {
    std::uint64_t operator()(kpGeom::TopoMeshFace f) const { return f.id(); }
};
// Entities are equal by their record alone, so they hash by what the record fixes, not by the kind: the null
// entities of the three kinds are one.
template <> struct hash<kpGeom::TopoMeshEntity> {
    std::uint64_t operator()(const kpGeom::TopoMeshEntity& entity) const { return entity.id; }
};

} // namespace kp
