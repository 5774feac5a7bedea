#include <kpGeom/core/TopoMeshChains.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

constexpr int straightValence = 4;

/// The half-edge of `v`'s fan across from `e`, which arrives at or leaves `v`: the first that touches neither
/// face of `e`, by itself or by its twin. Null unless `v` has valence 4.
TopoMeshEdge edgeAcross(TopoMeshVertex v, TopoMeshEdge e)
{
    if (v.valence() != straightValence)
        return TopoMeshEdge();
    const TopoMeshFace side = e.face();
    const TopoMeshFace otherSide = e.twin() ? e.twin().face() : TopoMeshFace();
    const auto touches = [&](TopoMeshFace f) { return f == side || (otherSide && f == otherSide); };
    for (TopoMeshEdge h : v.outgoing())
        if (!touches(h.face()) && !(h.twin() && touches(h.twin().face())))
            return h;
    return TopoMeshEdge();
}

/// The chain half-edge after `e`: it leaves `e`'s end.
TopoMeshEdge continueForward(TopoMeshEdge e)
{
    return edgeAcross(e.endVertex(), e);
}

/// The chain half-edge before `e`: it arrives at `e`'s start, so it is the twin of the one across.
TopoMeshEdge continueBackward(TopoMeshEdge e)
{
    const TopoMeshEdge across = edgeAcross(e.vertex(), e);
    return across ? across.twin() : TopoMeshEdge();
}

/// The side of a quadrilateral opposite to `e`.
TopoMeshEdge oppositeSide(TopoMeshEdge e)
{
    return e.next().next();
}

} // namespace

EdgeChain::EdgeChain(const TopoMesh&, TopoMeshEdge start)
{
    if (!start.alive())
        throw std::invalid_argument("EdgeChain: start is null or deleted");
    edges_.push_back(start);
    const auto closes = [&](TopoMeshEdge e) { return e == start || e == start.twin(); };
    for (TopoMeshEdge e = continueForward(start); e && edges_.size() < maxChainLength; e = continueForward(e)) {
        if (closes(e)) {
            open_ = false;
            return;
        }
        edges_.push_back(e);
    }
    kp::vector<TopoMeshEdge> before;
    for (TopoMeshEdge e = continueBackward(start); e && edges_.size() + before.size() < maxChainLength;
         e = continueBackward(e))
        before.push_back(e);
    edges_.insert(edges_.begin(), before.rbegin(), before.rend());
}

void EdgeChain::getSharedVertices(kp::vector<TopoMeshVertex>& out) const
{
    if (edges_.empty())
        return;
    for (TopoMeshEdge e : edges_)
        out.push_back(e.vertex());
    out.push_back(edges_.back().endVertex());
}

FaceChain::FaceChain(const TopoMesh&, TopoMeshFace start, TopoMeshEdge across)
{
    if (!start.alive() || !across.alive())
        throw std::invalid_argument("FaceChain: start or across is null or deleted");
    const TopoMeshEdge twin = across.twin();
    if (!twin || (across.face() != start && twin.face() != start) || start.numVertices() != straightValence)
        return;
    faces_.push_back(start);
    const TopoMeshEdge inStart = across.face() == start ? across : twin;
    walkFrom(inStart.twin(), across);
    if (open_) {
        std::reverse(faces_.begin(), faces_.end());
        walkFrom(oppositeSide(inStart).twin(), across);
    }
}

/// Appends the faces met from `entry`, a half-edge of the next face, on through opposite sides; clears the open
/// flag when the walk comes back to the start side `across`.
void FaceChain::walkFrom(TopoMeshEdge entry, TopoMeshEdge across)
{
    for (TopoMeshEdge h = entry; h && faces_.size() < maxChainLength;) {
        const TopoMeshFace f = h.face();
        if (f.numVertices() != straightValence)
            return;
        const TopoMeshEdge beyond = oppositeSide(h).twin();
        if (beyond && (beyond == across || beyond == across.twin())) {
            open_ = false;
            return;
        }
        faces_.push_back(f);
        if (!beyond || beyond.vertex().valence() != straightValence ||
            beyond.next().vertex().valence() != straightValence)
            return;
        h = beyond;
    }
}

void FaceChain::getSharedEdges(kp::vector<TopoMeshEdge>& out) const
{
    if (faces_.size() < 2)
        return;
    TopoMeshEdge shared;
    for (TopoMeshEdge e : faces_[0].edges())
        if (e.twin() && e.twin().face() == faces_[1]) {
            shared = e;
            break;
        }
    if (!shared)
        return;
    TopoMeshEdge side = oppositeSide(shared);
    out.push_back(side);
    for (int i = 0; i < faces_.size() && side; ++i) {
        side = oppositeSide(side).twin();
        out.push_back(side);
    }
}

} // namespace kpGeom
