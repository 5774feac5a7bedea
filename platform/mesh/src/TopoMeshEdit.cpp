#include <kpMesh/TopoMesh.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace kpGeom {

using topo::EdgeRecord;
using topo::FaceRecord;
using topo::VertexRecord;

namespace {

void link(EdgeRecord* e, EdgeRecord* next)
{
    e->next = next;
    next->prev = e;
}

void linkTwins(EdgeRecord* a, EdgeRecord* b)
{
    if (a)
        a->twin = b;
    if (b)
        b->twin = a;
}

// The outgoing half-edges of v's fan, in the fan iterator's order.
std::vector<EdgeRecord*> fanOf(VertexRecord* v)
{
    std::vector<EdgeRecord*> fan;
    for (TopoMeshEdgeVertexIterator walk(TopoMeshVertex(v), true); walk; walk.next())
        fan.push_back(walk.current().record());
    return fan;
}

// A list of a few records on the stack that moves to the heap only when it outgrows its room: an edit's list of a
// fan or a loop is short, and is made once an edit.
template <class T, std::size_t room = 16> class ShortList {
public:
    ShortList() = default;
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;

    void push_back(T x)
    {
        if (size_ == capacity_)
            grow();
        data_[size_++] = x;
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    T& front() { return data_[0]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }

private:
    void grow()
    {
        auto larger = std::make_unique<T[]>(2 * capacity_);
        std::copy(data_, data_ + size_, larger.get());
        heap_ = std::move(larger);
        data_ = heap_.get();
        capacity_ *= 2;
    }

    T local_[room];
    std::unique_ptr<T[]> heap_;
    T* data_ = local_;
    std::size_t size_ = 0;
    std::size_t capacity_ = room;
};

// v's fan as `fanOf` lists it. A closed fan whose twins point back is walked counter-clockwise from v's own
// half-edge, which is where the iterator starts on it; any other fan is left to the iterator.
template <class List> void collectFan(VertexRecord* v, List& fan)
{
    fan.clear();
    const auto listed = topo::walkClosedFan<true>(v, [&fan](EdgeRecord* e) {
        fan.push_back(e);
        return true;
    });
    if (listed.end == topo::FanWalkEnd::closed)
        return;
    fan.clear();
    for (TopoMeshEdgeVertexIterator walk(TopoMeshVertex(v), true); walk; walk.next())
        fan.push_back(walk.current().record());
}

// The fan that holds e, one of the outgoing half-edges of its start: where several fans touch, not always the
// fan of the vertex's own half-edge.
std::vector<EdgeRecord*> fanThrough(EdgeRecord* e)
{
    VertexRecord* v = e->vertex;
    EdgeRecord* own = v->edge;
    v->edge = e;
    std::vector<EdgeRecord*> fan = fanOf(v);
    v->edge = own;
    return fan;
}

std::vector<VertexRecord*> neighboursOf(VertexRecord* v)
{
    std::vector<VertexRecord*> neighbours;
    for (EdgeRecord* e : fanOf(v)) {
        neighbours.push_back(e->next->vertex);
        if (!e->prev->twin)
            neighbours.push_back(e->prev->vertex); // the far end of the incoming boundary half-edge
    }
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    return neighbours;
}

// Hands half-edge e to another start vertex, keeping both vertices' counts of outgoing half-edges.
void moveStart(EdgeRecord* e, VertexRecord* to)
{
    --e->vertex->outgoing;
    ++to->outgoing;
    e->vertex = to;
}

// Whether v's fan holds all of its half-edges: no other fan of faces touches it.
bool singleFan(VertexRecord* v)
{
    return TopoMeshVertex(v).singleFan();
}

enum class FanReach { reaches, misses, unknown };

// Whether `from`'s fan has a half-edge to `to`, when it is one closed fan that holds all of `from`'s half-edges:
// walked counter-clockwise from `from`'s own half-edge, as the fan iterator walks a closed fan. Anything else
// (a boundary, other fans, links that no edit makes) is left unknown for the iterator to walk.
FanReach closedFanReach(VertexRecord* from, VertexRecord* to)
{
    const auto walked = topo::walkClosedFan(from, [to](EdgeRecord* e) { return e->next->vertex != to; });
    if (walked.end == topo::FanWalkEnd::stopped)
        return FanReach::reaches;
    return walked.end == topo::FanWalkEnd::closed && walked.turns == from->outgoing ? FanReach::misses
                                                                                    : FanReach::unknown;
}

// Whether no edge joins c and d. Each end's fan is walked once, for a half-edge to the other end and for its
// size: where several fans touch at an end, an edge in another fan can't be ruled out.
bool diagonalFree(VertexRecord* c, VertexRecord* d)
{
    for (auto [from, to] : {std::pair(c, d), std::pair(d, c)}) {
        const FanReach reach = closedFanReach(from, to);
        if (reach == FanReach::reaches)
            return false;
        if (reach == FanReach::misses)
            continue;
        std::uint32_t walked = 0;
        for (TopoMeshEdgeVertexIterator walk(TopoMeshVertex(from), false); walk; walk.next(), ++walked)
            if (walk.current().record()->next->vertex == to)
                return false;
        if (walked != from->outgoing)
            return false;
    }
    return true;
}

bool isTriangle(const EdgeRecord* e)
{
    return e->next->next->next == e;
}

// Any outgoing half-edge of v other than the ones that are about to go, for v's own pointer.
EdgeRecord* survivingEdge(const std::vector<EdgeRecord*>& fan, VertexRecord* v)
{
    for (EdgeRecord* e : fan)
        if (e->alive && e->vertex == v)
            return e;
    return nullptr;
}

} // namespace

// Helpers that need the mesh's private record pools.
class TopoMeshEditor {
public:
    // After twins were unlinked, the outgoing half-edges of one fan of v (`fan`) may form several fans. The one
    // that holds v's own half-edge keeps v (where other fans touch v and hold it, the one of `fan`'s first); every
    // other gets a copy of v at the same position. Returns the first copy; `copies`, when given, receives all.
    static VertexRecord* separateFans(TopoMesh& mesh, VertexRecord* v, const std::vector<EdgeRecord*>& fan,
        std::vector<VertexRecord*>* copies = nullptr)
    {
        if (!fan.empty() && std::find(fan.begin(), fan.end(), v->edge) == fan.end())
            v->edge = fan.front();
        std::vector<EdgeRecord*> placed = fanOf(v);
        VertexRecord* firstCopy = nullptr;
        for (EdgeRecord* e : fan) {
            if (std::find(placed.begin(), placed.end(), e) != placed.end())
                continue;
            // The fan of e, as far as its half-edges still start at v, goes to a copy of v.
            const std::vector<EdgeRecord*> group = fanThrough(e);
            VertexRecord* copy = mesh.newVertex(v->point);
            copy->edge = e;
            if (!firstCopy)
                firstCopy = copy;
            if (copies)
                copies->push_back(copy);
            for (EdgeRecord* member : group) {
                moveStart(member, copy);
                placed.push_back(member);
            }
        }
        return firstCopy;
    }

    // Deletes face f and its half-edges.
    static void deleteFace(TopoMesh& mesh, FaceRecord* f);
};

void TopoMeshEditor::deleteFace(TopoMesh& mesh, FaceRecord* f)
{
    const TopoMeshFace face(f);
    if (!f || !f->alive)
        return;
    std::vector<EdgeRecord*> loop;
    for (TopoMeshEdge e : face.edges())
        loop.push_back(e.record());
    // Each corner that leaves by a half-edge of the face turns to another of its half-edges first.
    for (EdgeRecord* e : loop) {
        VertexRecord* v = e->vertex;
        if (v->edge != e)
            continue;
        EdgeRecord* ccw = e->prev->twin;
        EdgeRecord* cw = e->twin ? e->twin->next : nullptr;
        if (ccw && ccw->vertex == v && ccw->face != f)
            v->edge = ccw;
        else if (cw && cw->vertex == v && cw->face != f)
            v->edge = cw;
        else
            v->edge = nullptr;
    }
    std::vector<VertexRecord*> corners;
    for (EdgeRecord* e : loop) {
        corners.push_back(e->vertex);
        if (e->twin && e->twin->twin == e)
            e->twin->twin = nullptr;
        mesh.retire(e);
    }
    mesh.retire(f);
    // A corner that kept half-edges of another fan, touching this face's fan only at the corner, has nothing local
    // that leads to them: look them up. This happens only at such pinched vertices, never at a corner that is
    // left isolated.
    std::vector<VertexRecord*> lost;
    for (VertexRecord* v : corners)
        if (!v->edge && v->outgoing > 0 && std::find(lost.begin(), lost.end(), v) == lost.end())
            lost.push_back(v);
    if (!lost.empty())
        for (EdgeRecord* h = mesh.firstEdge_; h; h = topo::nextLive(h))
            if (!h->vertex->edge && std::find(lost.begin(), lost.end(), h->vertex) != lost.end())
                h->vertex->edge = h;
}

void TopoMesh::deleteFace(TopoMeshFace face)
{
    TopoMeshEditor::deleteFace(*this, face.record());
}

TopoMeshFace TopoMesh::deleteEdge(TopoMeshEdge edge)
{
    EdgeRecord* e = edge.record();
    if (!e || !e->twin || e->twin->twin != e || e->twin->vertex != e->next->vertex)
        return TopoMeshFace();
    EdgeRecord* t = e->twin;
    FaceRecord* kept = e->face;
    FaceRecord* gone = t->face;
    if (kept == gone)
        return TopoMeshFace();
    for (TopoMeshEdge x : TopoMeshFace(kept).edges())
        for (TopoMeshEdge y : TopoMeshFace(gone).edges())
            if (x.vertex() == y.vertex() && x.record()->vertex != e->vertex && x.record()->vertex != t->vertex)
                return TopoMeshFace();

    for (TopoMeshEdge y : TopoMeshFace(gone).edges())
        y.record()->face = kept;
    // e's loop runs on through t's: ... → e.prev → t.next → ... → t.prev → e.next → ...
    link(e->prev, t->next);
    link(t->prev, e->next);
    if (e->vertex->edge == e)
        e->vertex->edge = t->next;
    if (t->vertex->edge == t)
        t->vertex->edge = e->next;
    kept->edge = e->next;
    retire(e);
    retire(t);
    retire(gone);
    return TopoMeshFace(kept);
}

TopoMeshFace TopoMesh::deleteVertex(TopoMeshVertex vertex)
{
    VertexRecord* v = vertex.record();
    if (!v || !v->alive)
        return TopoMeshFace();
    if (!v->edge) {
        retire(v);
        return TopoMeshFace();
    }
    ShortList<EdgeRecord*> fan;
    collectFan(v, fan);
    if (fan.size() != v->outgoing)
        return TopoMeshFace(); // other fans touch v: neither rule says what becomes of their faces
    const bool closed = std::all_of(fan.begin(), fan.end(), [](EdgeRecord* e) { return e->twin && e->prev->twin; });
    if (!closed) {
        if (fan.size() != 1 || fan[0]->twin || fan[0]->prev->twin || !isTriangle(fan[0]))
            return TopoMeshFace();
        TopoMeshEditor::deleteFace(*this, fan[0]->face);
        retire(v);
        return TopoMeshFace();
    }
    if (fan.size() < 3)
        return TopoMeshFace();

    // The faces around v merge into one whose loop is the ring of half-edges that do not touch v: the part of
    // each face from the end of its spoke to the start of its incoming spoke, in fan order.
    ShortList<EdgeRecord*> ring;
    ShortList<FaceRecord*> faces;
    for (EdgeRecord* spoke : fan) {
        if (std::find(faces.begin(), faces.end(), spoke->face) != faces.end())
            return TopoMeshFace(); // v is a corner of one face twice
        faces.push_back(spoke->face);
    }
    // In the fan's counter-clockwise order each face's ring part begins where the one before ended.
    for (EdgeRecord* spoke : fan)
        for (EdgeRecord* e = spoke->next; e != spoke->prev; e = e->next)
            ring.push_back(e);
    for (std::size_t i = 0; i < ring.size(); ++i)
        for (std::size_t j = i + 1; j < ring.size(); ++j)
            if (ring[i]->vertex == ring[j]->vertex)
                return TopoMeshFace(); // the merged face would touch itself
    // A closed piece that is already a tetrahedron would become two faces on the same corners.
    const FaceRecord* across = ring[0]->twin ? ring[0]->twin->face : nullptr;
    if (across && static_cast<int>(ring.size()) == TopoMeshFace(const_cast<FaceRecord*>(across)).numVertices() &&
        std::all_of(ring.begin(), ring.end(), [&](EdgeRecord* e) { return e->twin && e->twin->face == across; }))
        return TopoMeshFace();

    FaceRecord* merged = faces.front();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ring[i]->face = merged;
        link(ring[i], ring[(i + 1) % ring.size()]);
    }
    merged->edge = ring.front();
    for (EdgeRecord* e : ring)
        if (e->vertex->edge && e->vertex->edge->next && e->vertex->edge->next->vertex == v)
            e->vertex->edge = e; // its old half-edge was a spoke into v
    for (EdgeRecord* spoke : fan) {
        retire(spoke->prev);
        retire(spoke);
    }
    for (std::size_t i = 1; i < faces.size(); ++i)
        retire(faces[i]);
    retire(v);
    return TopoMeshFace(merged);
}

bool TopoMesh::swapEdge(TopoMeshEdge edge)
{
    EdgeRecord* e = edge.record();
    // A twin that runs the same way (as `meshTwin` pairs them at a wrongly wound face) makes no quadrilateral.
    if (!e || !e->twin || e->twin->twin != e || e->twin->vertex != e->next->vertex)
        return false;
    EdgeRecord* t = e->twin;
    if (e->face == t->face || !isTriangle(e) || !isTriangle(t))
        return false;
    // e: a → b in (a, b, c); t: b → a in (b, a, d). The new diagonal runs d → c in e's face.
    EdgeRecord* en = e->next; // b → c
    EdgeRecord* ep = e->prev; // c → a
    EdgeRecord* tn = t->next; // a → d
    EdgeRecord* tp = t->prev; // d → b
    VertexRecord* a = e->vertex;
    VertexRecord* b = t->vertex;
    VertexRecord* c = ep->vertex;
    VertexRecord* d = tp->vertex;
    if (c == d || c == a || c == b || d == a || d == b)
        return false;
    if (!diagonalFree(c, d))
        return false;

    moveStart(e, d);
    moveStart(t, c);
    link(e, ep);
    link(ep, tn);
    link(tn, e);
    link(t, tp);
    link(tp, en);
    link(en, t);
    tn->face = e->face;
    en->face = t->face;
    e->face->edge = e;
    t->face->edge = t;
    if (a->edge == e)
        a->edge = tn;
    if (b->edge == t)
        b->edge = en;
    return true;
}

TopoMeshVertex TopoMesh::subdivideEdge(TopoMeshEdge edge, const kpLinear::Point& p)
{
    EdgeRecord* e = edge.record();
    if (!e)
        return TopoMeshVertex();
    EdgeRecord* t = e->twin;
    VertexRecord* w = newVertex(p);
    EdgeRecord* onward = newEdge(w); // w → old end of e
    onward->face = e->face;
    link(onward, e->next);
    link(e, onward);
    w->edge = onward;
    if (t) {
        EdgeRecord* back = newEdge(w); // w → start of e
        back->face = t->face;
        link(back, t->next);
        link(t, back);
        linkTwins(e, back);
        linkTwins(onward, t);
    }
    return TopoMeshVertex(w);
}

TopoMeshVertex TopoMesh::subdivideFace(TopoMeshFace face, const kpLinear::Point& p)
{
    FaceRecord* f = face.record();
    if (!f)
        return TopoMeshVertex();
    std::vector<EdgeRecord*> loop;
    for (TopoMeshEdge e : face.edges())
        loop.push_back(e.record());
    VertexRecord* w = newVertex(p);
    const std::size_t n = loop.size();
    std::vector<EdgeRecord*> toCentre(n), fromCentre(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Triangle i: loop[i], its end → w, w → its start.
        FaceRecord* triangle = i == 0 ? f : newFace();
        toCentre[i] = newEdge(loop[i]->next->vertex);
        fromCentre[i] = newEdge(w);
        for (EdgeRecord* e : {loop[i], toCentre[i], fromCentre[i]})
            e->face = triangle;
        triangle->edge = loop[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        link(loop[i], toCentre[i]);
        link(toCentre[i], fromCentre[i]);
        link(fromCentre[i], loop[i]);
        linkTwins(toCentre[i], fromCentre[(i + 1) % n]);
    }
    w->edge = fromCentre[0];
    return TopoMeshVertex(w);
}

TopoMeshEdge TopoMesh::subdivideFace(TopoMeshFace face, TopoMeshVertex a, TopoMeshVertex b)
{
    if (!face || !a || !b || a == b)
        return TopoMeshEdge();
    EdgeRecord* ea = face.adjacent(a).record();
    EdgeRecord* eb = face.adjacent(b).record();
    if (!ea || !eb || ea->next == eb || eb->next == ea)
        return TopoMeshEdge();
    FaceRecord* f = face.record();
    FaceRecord* g = newFace();
    EdgeRecord* across = newEdge(a.record()); // a → b, stays in f
    EdgeRecord* back = newEdge(b.record()); // b → a, closes the new face
    EdgeRecord* stretchEnd = eb->prev;
    EdgeRecord* restEnd = ea->prev;
    for (EdgeRecord* e = ea; e != eb; e = e->next)
        e->face = g;
    link(stretchEnd, back);
    link(back, ea);
    link(restEnd, across);
    link(across, eb);
    back->face = g;
    across->face = f;
    g->edge = ea;
    f->edge = across;
    linkTwins(across, back);
    return TopoMeshEdge(across);
}

TopoMeshFace TopoMesh::subdivideFace(
    TopoMeshFace face, TopoMeshVertex a, TopoMeshVertex b, const kp::vector<kpLinear::Point>& points)
{
    if (points.empty()) {
        const TopoMeshEdge across = subdivideFace(face, a, b);
        return across ? across.twin().face() : TopoMeshFace();
    }
    if (!face || !a || !b || a == b)
        return TopoMeshFace();
    EdgeRecord* ea = face.adjacent(a).record();
    EdgeRecord* eb = face.adjacent(b).record();
    if (!ea || !eb)
        return TopoMeshFace();

    FaceRecord* f = face.record();
    FaceRecord* g = newFace();
    // The chain a → w1 → ... → wk → b, and its twin chain b → wk → ... → w1 → a.
    const std::size_t k = static_cast<std::size_t>(points.size());
    std::vector<VertexRecord*> chain {a.record()};
    for (const kpLinear::Point& p : points)
        chain.push_back(newVertex(p));
    chain.push_back(b.record());
    std::vector<EdgeRecord*> forward(k + 1), backward(k + 1);
    for (std::size_t i = 0; i <= k; ++i) {
        forward[i] = newEdge(chain[i]);
        backward[i] = newEdge(chain[i + 1]);
        linkTwins(forward[i], backward[i]);
        if (i > 0)
            chain[i]->edge = forward[i];
    }
    for (std::size_t i = 0; i < k; ++i) {
        link(forward[i], forward[i + 1]);
        link(backward[i + 1], backward[i]);
    }
    EdgeRecord* forwardFirst = forward.front();
    EdgeRecord* forwardLast = forward.back();
    EdgeRecord* backwardFirst = backward.back(); // b → wk
    EdgeRecord* backwardLast = backward.front(); // w1 → a

    const bool besideBackEdge = eb->next == ea; // b → a is a half-edge of f
    EdgeRecord* restEnd = ea->prev;
    EdgeRecord* stretchEnd = eb->prev;
    FaceRecord* forwardFace = besideBackEdge ? g : f;
    FaceRecord* backwardFace = besideBackEdge ? f : g;
    if (besideBackEdge) {
        // The new face: b → a, then the chain from a to b.
        link(eb, forwardFirst);
        link(forwardLast, eb);
        eb->face = g;
        g->edge = eb;
        // f keeps the stretch from a to b and the chain back.
        link(stretchEnd, backwardFirst);
        link(backwardLast, ea);
        f->edge = ea;
    } else {
        // f: the chain from a to b, then the stretch from b back to a.
        link(restEnd, forwardFirst);
        link(forwardLast, eb);
        f->edge = forwardFirst;
        // The new face: the stretch from a forward to b, then the chain back.
        for (EdgeRecord* e = ea; e != eb; e = e->next)
            e->face = g;
        link(stretchEnd, backwardFirst);
        link(backwardLast, ea);
        g->edge = ea;
    }
    for (EdgeRecord* e : forward)
        e->face = forwardFace;
    for (EdgeRecord* e : backward)
        e->face = backwardFace;
    return TopoMeshFace(g);
}

bool TopoMesh::splitEdge(TopoMeshEdge edge)
{
    EdgeRecord* e = edge.record();
    if (!e || !e->twin)
        return false;
    EdgeRecord* t = e->twin;
    VertexRecord* a = e->vertex;
    VertexRecord* b = t->vertex;
    const auto fanA = fanThrough(e);
    const auto fanB = fanThrough(t);
    e->twin = nullptr;
    t->twin = nullptr;
    TopoMeshEditor::separateFans(*this, a, fanA);
    if (b != a)
        TopoMeshEditor::separateFans(*this, b, fanB);
    return true;
}

TopoMeshVertex TopoMesh::splitVertex(TopoMeshVertex vertex, TopoMeshEdge edge)
{
    EdgeRecord* e = edge.record();
    VertexRecord* v = vertex.record();
    if (!e || !v || e->vertex != v || !e->twin)
        return TopoMeshVertex();
    EdgeRecord* t = e->twin;
    const auto fanV = fanThrough(e);
    const auto fanEnd = fanThrough(t);
    e->twin = nullptr;
    t->twin = nullptr;
    VertexRecord* copy = TopoMeshEditor::separateFans(*this, v, fanV);
    if (t->vertex != v)
        TopoMeshEditor::separateFans(*this, t->vertex, fanEnd);
    return TopoMeshVertex(copy);
}

std::vector<TopoMesh::FanCopy> TopoMesh::separateFans()
{
    std::vector<FanCopy> result;
    std::vector<VertexRecord*> pinched;
    for (VertexRecord* v = firstVertex_; v; v = topo::nextLive(v))
        if (v->edge && !singleFan(v))
            pinched.push_back(v);
    if (pinched.empty())
        return result;
    // The half-edges of each such vertex, from one pass over the list: its fans hold them all, but walks see one.
    std::unordered_map<VertexRecord*, std::vector<EdgeRecord*>> outgoing;
    for (VertexRecord* v : pinched)
        outgoing[v];
    for (EdgeRecord* e = firstEdge_; e; e = topo::nextLive(e))
        if (const auto found = outgoing.find(e->vertex); found != outgoing.end())
            found->second.push_back(e);
    std::vector<VertexRecord*> copies;
    for (VertexRecord* v : pinched) {
        copies.clear();
        TopoMeshEditor::separateFans(*this, v, outgoing[v], &copies);
        for (VertexRecord* copy : copies)
            result.push_back({TopoMeshVertex(copy), TopoMeshVertex(v)});
    }
    return result;
}

bool TopoMesh::joinVertices(TopoMeshVertex keepVertex, TopoMeshVertex otherVertex)
{
    VertexRecord* keep = keepVertex.record();
    VertexRecord* other = otherVertex.record();
    if (!keep || !other || keep == other || !singleFan(other))
        return false;
    const std::vector<EdgeRecord*> fan = fanOf(other);
    for (EdgeRecord* e : fan)
        if (e->face && TopoMeshFace(e->face).adjacent(keepVertex))
            return false;
    for (EdgeRecord* e : fan)
        moveStart(e, keep);
    if (!keep->edge && !fan.empty())
        keep->edge = fan.front();
    retire(other);
    return true;
}

TopoMeshVertex TopoMesh::splitVertex(TopoMeshEdge inEdge, TopoMeshEdge outEdge)
{
    EdgeRecord* in = inEdge.record();
    EdgeRecord* out = outEdge.record();
    if (!in || !out || in == out || !in->twin || !out->twin || in->twin == out || in->next->vertex != out->vertex)
        return TopoMeshVertex();
    VertexRecord* v = out->vertex;
    VertexRecord* inStart = in->vertex;
    VertexRecord* outEnd = out->twin->vertex;
    const auto fanV = fanThrough(out);
    if (std::find(fanV.begin(), fanV.end(), in->twin) == fanV.end())
        return TopoMeshVertex(); // the two edges lie in different fans of v: cutting both splits neither
    const auto fanIn = fanThrough(in);
    const auto fanOut = fanThrough(out->twin);
    for (EdgeRecord* e : {in, out}) {
        e->twin->twin = nullptr;
        e->twin = nullptr;
    }
    VertexRecord* copy = TopoMeshEditor::separateFans(*this, v, fanV);
    if (inStart != v)
        TopoMeshEditor::separateFans(*this, inStart, fanIn);
    if (outEnd != v && outEnd != inStart)
        TopoMeshEditor::separateFans(*this, outEnd, fanOut);
    return TopoMeshVertex(copy);
}

TopoMeshVertex TopoMesh::contractEdge(TopoMeshEdge edge)
{
    EdgeRecord* e = edge.record();
    if (!e)
        return TopoMeshVertex();
    EdgeRecord* t = e->twin;
    VertexRecord* a = e->vertex;
    VertexRecord* b = e->next->vertex;
    if (a == b)
        return TopoMeshVertex();
    // Where other fans touch an end, the link condition can't be read from the walks, and b's other fans would be
    // left on a deleted vertex.
    if (!singleFan(a) || !singleFan(b))
        return TopoMeshVertex();

    // The link condition: the ends may share only the corners opposite the edge in its triangles.
    std::vector<VertexRecord*> opposite;
    for (EdgeRecord* side : {e, t})
        if (side && isTriangle(side))
            opposite.push_back(side->prev->vertex);
    const auto neighboursA = neighboursOf(a);
    const auto neighboursB = neighboursOf(b);
    std::vector<VertexRecord*> shared;
    std::set_intersection(
        neighboursA.begin(), neighboursA.end(), neighboursB.begin(), neighboursB.end(), std::back_inserter(shared));
    for (VertexRecord* s : shared)
        if (std::find(opposite.begin(), opposite.end(), s) == opposite.end())
            return TopoMeshVertex();
    // Another edge between the two ends would start and end at one vertex.
    for (EdgeRecord* out : fanOf(a))
        if (out != e && out != t && (out->next->vertex == b || (!out->prev->twin && out->prev->vertex == b)))
            return TopoMeshVertex();
    const bool aOnBoundary = TopoMeshVertex(a).onBoundary();
    const bool bOnBoundary = TopoMeshVertex(b).onBoundary();
    if (t && aOnBoundary && bOnBoundary)
        return TopoMeshVertex(); // an interior edge between two boundaries would pinch the surface
    for (EdgeRecord* side : {e, t})
        if (side && isTriangle(side) && !side->next->twin && !side->prev->twin)
            return TopoMeshVertex(); // the triangle's far corner would be left without a face
    for (VertexRecord* c : opposite) {
        // An interior corner of valence 3 would be left with two faces on the same corners.
        const TopoMeshVertex corner(c);
        if (!corner.onBoundary() && corner.valence() <= 3)
            return TopoMeshVertex();
    }

    const std::vector<EdgeRecord*> fanB = fanOf(b);
    const std::vector<EdgeRecord*> fanA = fanOf(a);
    std::vector<EdgeRecord*> neighbourhood;
    for (EdgeRecord* side : {e, t}) {
        if (!side)
            continue;
        FaceRecord* f = side->face;
        if (isTriangle(side)) {
            // The triangle goes: its two other edges become one, their outer twins now twins of each other.
            EdgeRecord* x = side->next;
            EdgeRecord* y = side->prev;
            VertexRecord* c = y->vertex;
            linkTwins(x->twin, y->twin);
            if (c->edge == y || c->edge == x)
                c->edge = x->twin ? x->twin : (y->twin ? y->twin->next : nullptr);
            for (EdgeRecord* gone : {x, y})
                if (gone->vertex->edge == gone)
                    gone->vertex->edge = nullptr;
            retire(x);
            retire(y);
            retire(side);
            retire(f);
        } else {
            link(side->prev, side->next);
            if (f->edge == side)
                f->edge = side->next;
            retire(side);
        }
    }
    for (EdgeRecord* out : fanB)
        if (out->alive)
            moveStart(out, a);
    const kpLinear::Point midpoint = kpLinear::combine(0.5, a->point, 0.5, b->point);
    a->point = midpoint;
    EdgeRecord* keep = survivingEdge(fanA, a);
    if (!keep)
        keep = survivingEdge(fanB, a);
    a->edge = keep;
    // A corner whose pointer went with the triangles takes any of its half-edges that survived.
    for (EdgeRecord* out : fanA)
        if (out->alive && out->next->vertex->edge == nullptr)
            out->next->vertex->edge = out->next;
    for (EdgeRecord* out : fanB)
        if (out->alive && out->next->vertex->edge == nullptr)
            out->next->vertex->edge = out->next;
    retire(b);
    return TopoMeshVertex(a);
}

bool TopoMesh::mergeVertices(TopoMeshEdge edgeA, TopoMeshEdge edgeB)
{
    EdgeRecord* eA = edgeA.record();
    EdgeRecord* eB = edgeB.record();
    if (!eA || !eB || eA == eB || eA->twin || eB->twin)
        return false;
    VertexRecord* a0 = eA->vertex;
    VertexRecord* a1 = eA->next->vertex;
    VertexRecord* b1 = eB->vertex;
    VertexRecord* b0 = eB->next->vertex;
    if (a0 == a1 || b0 == b1 || b1 == a0 || b0 == a1)
        return false; // a half-edge that ends where it starts, or two that run the same way
    // A vanishing vertex goes with all of its half-edges, and only its fan can be walked.
    if ((b0 != a0 && !singleFan(b0)) || (b1 != a1 && !singleFan(b1)))
        return false;
    // A vertex cannot vanish into a neighbour: the edge between them would start and end at one vertex.
    // Every half-edge at `gone` starts in its fan or precedes one that does.
    for (auto [gone, survivor] : {std::pair(b0, a0), std::pair(b1, a1)})
        if (gone != survivor)
            for (EdgeRecord* out : fanOf(gone))
                if (out->next->vertex == survivor || out->prev->vertex == survivor)
                    return false;
    const auto absorb = [&](VertexRecord* gone, VertexRecord* survivor) {
        if (gone == survivor)
            return;
        for (EdgeRecord* out : fanOf(gone))
            moveStart(out, survivor);
        if (!survivor->edge)
            survivor->edge = gone->edge;
        retire(gone);
    };
    absorb(b0, a0);
    absorb(b1, a1);
    linkTwins(eA, eB);
    return true;
}

} // namespace kpGeom
