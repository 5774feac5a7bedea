#include "MeshReduceBase.h"

#include "EdgeFlipTests.h"

#include <kpGeom/core/MeshSelect.h>
#include <kpUtil/Prefetch.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kpGeom::reduce {

namespace {

/// The most relaxation sweeps over the new edges of a hole.
constexpr int relaxSweeps = 10;

/// Two triangles of an edge whose normals make an angle above 154 degrees turn back on each other: a removal leaves
/// no such edge among its new triangles. The cosine of that angle.
constexpr double foldCosine = -0.8987940462991669;

/// Flips the edges back, last first: a second flip of a half-edge restores its old diagonal.
void undoSwaps(TopoMesh& topo, const kp::vector<TopoMeshEdge>& flips)
{
    for (int i = flips.size() - 1; i >= 0; --i)
        topo.swapEdge(flips[i]);
}

EdgeCorners cornersAround(TopoMeshEdge e)
{
    return {e.vertex(), e.next().vertex(), e.prev().vertex(), e.twin().prev().vertex()};
}

// The edge flip criteria, on corners that the caller holds already.
bool keepsFacing(const EdgeCorners& q)
{
    return flip::keepsFacing(q.a.point(), q.b.point(), q.c.point(), q.d.point());
}

bool lowersOppositeAngleSum(const EdgeCorners& q)
{
    return flip::lowersOppositeAngleSum(q.a.point(), q.b.point(), q.c.point(), q.d.point());
}

Triangle cornersOf(TopoMeshFace f)
{
    const TopoMeshEdge e = f.edge();
    return {e.vertex().point(), e.next().vertex().point(), e.next().next().vertex().point()};
}

// Twice the triangle's area, along its normal.
kpLinear::Vector areaVector(const Triangle& t)
{
    return kpLinear::cross(t[1] - t[0], t[2] - t[0]);
}

} // namespace

int MeshReduceBase::removeBatch(const BitVector& batch, Array<int>& vertexRemap)
{
    BitVector work = batch;
    const std::size_t removedBefore = removed_.size();
    for (;;) {
        BitVector triangles, vertices;
        selectBatchRegion(work, triangles, vertices);
        attemptAdjTris_ = cache_.getAdjTris(*mesh_);
        rep_ = std::make_unique<MeshModifyRep>(*mesh_, triangles, vertices, *attemptAdjTris_);
        TopoMesh& topo = rep_->extract();
        const int attempted = work.count();
        stopped_ = false;
        const int removed = removeMarkedVertices(work, topo, vertices);
        // An attempt that the progress stopped is merged as it stands: run again, it would stop again.
        const bool accepted = removed > 0 && (stopped_ || 3 * removed / 2 >= attempted);
        if (accepted) {
            saveTriangles();
            rep_->merge(vertexRemap, nullptr);
            prepare(vertexRemap);
        } else {
            removed_.resize(removedBefore);
        }
        rep_.reset();
        attemptAdjTris_ = {};
        // Each attempt that ran through its vertices and is not accepted cleared the bit of at least one, so
        // the attempts end.
        if (accepted || removed == 0 || stopped_)
            return accepted ? removed : 0;
    }
}

// Two rings of triangles around the batch: the hole of a vertex is its one ring, and flips of its edges read
// the triangles beyond.
void MeshReduceBase::selectBatchRegion(const BitVector& work, BitVector& triangles, BitVector& vertices)
{
    vertices = work;
    vertices.resize(mesh_->getNumVertices());
    triangles = BitVector(mesh_->getNumTriangles());
    MeshSelect select(*mesh_, *cache_.getAdjTris(*mesh_), triangles, vertices);
    for (int ring = 0; ring < 2; ++ring) {
        select.selectAllTrianglesFromVertices();
        select.selectVerticesFromTriangles();
    }
}

int MeshReduceBase::removeMarkedVertices(BitVector& work, TopoMesh& topo, const BitVector& copied)
{
    kp::vector<int> marked;
    marked.reserve(work.count());
    for (const int v : work.indices())
        marked.push_back(v);
    indexCopiedVertices(topo, copied);
    int count = 0;
    for (const int v : marked) {
        const TopoMeshVertex tv = rep_->getTopoMeshVertex(v);
        const kpLinear::Point p = tv ? tv.point() : kpLinear::Point {};
        if (tv && tryRemoveVertex(topo, tv, v)) {
            ++count;
            removed_.push_back(p);
            if (!progressTick()) {
                stopped_ = true;
                return count;
            }
        } else {
            work.clearBit(v);
        }
    }
    return count;
}

// The copy made its vertices in ascending index order, one after the other, so a vertex's creation order tells
// its index.
void MeshReduceBase::indexCopiedVertices(const TopoMesh& topo, const BitVector& copied)
{
    copiedIndex_.clear();
    copiedIndex_.reserve(static_cast<std::size_t>(copied.count()));
    for (const int i : copied.indices())
        copiedIndex_.push_back(i);
    neighbourFans_.assign(copiedIndex_.size(), NeighbourFan::unknown);
    firstCopied_ = topo.firstVertex() ? topo.firstVertex().id() : 0;
}

// The answer must be the one of the copy as extracted, before any removal changed the triangles around `w`. It
// is taken the first time it is asked for, which is still so: only the removal of a neighbour of `w` changes its
// fan, and that removal asks about every neighbour before it changes anything. Asked at that time, the walk
// finds the fan in the cache, where the removal's flips walk it again.
bool MeshReduceBase::isSplitNeighbour(TopoMeshVertex w)
{
    const std::size_t rank = w.id() - firstCopied_;
    // A vertex that the removals made, in place of one they put back, has no index to compare with.
    if (rank >= copiedIndex_.size())
        return true;
    NeighbourFan& fan = neighbourFans_[rank];
    if (fan == NeighbourFan::unknown) {
        const int index = copiedIndex_[rank];
        assert(index == rep_->getCompactMeshIndex(w));
        fan = w.valence() == attemptAdjTris_->numTris(index) ? NeighbourFan::whole : NeighbourFan::split;
    }
    return fan == NeighbourFan::split;
}

bool MeshReduceBase::tryRemoveVertex(TopoMesh& topo, TopoMeshVertex v, int index)
{
    // Only one closed fan that holds all of the vertex's triangles can be closed by three triangles. A fan that
    // reaches a boundary, or a second fan at the vertex (two cones tip to tip), would keep faces on a deleted
    // vertex. The flips join the neighbours, and an edge that a neighbour has in a second fan of its own is not
    // seen when a flip asks whether the new edge exists already: it would end up with four triangles.
    // The neighbours' fans and the triangles beyond the hole, which the fold test reads last, lie outside the fan:
    // they are asked for at once, across the hole's rim, before any of them is walked.
    kp::vector<TopoMeshVertex>& neighbours = neighbours_;
    kp::vector<TopoMeshEdge>& beyond = rimTwins_;
    neighbours.clear();
    beyond.clear();
    for (const TopoMeshEdge spoke : v.outgoing()) {
        if (!spoke.twin() || !spoke.prev().twin())
            return false;
        neighbours.push_back(spoke.endVertex());
        kpUtil::prefetch(neighbours.back().record());
        beyond.push_back(spoke.next().twin());
        kpUtil::prefetch(beyond.back().record());
    }
    // The neighbours' fans reach out beyond those triangles, one more face on each side.
    for (const TopoMeshEdge e : beyond)
        if (e) {
            kpUtil::prefetch(e.next().twin().record());
            kpUtil::prefetch(e.prev().twin().record());
        }
    // Asked before anything changes, as `isSplitNeighbour` needs.
    for (const TopoMeshVertex w : neighbours)
        if (isSplitNeighbour(w))
            return false;
    int valence = neighbours.size();
    if (valence != attemptAdjTris_->numTris(index))
        return false;

    kp::vector<TopoMeshEdge>& spokeFlips = spokeFlips_;
    spokeFlips.clear();
    for (TopoMeshEdgeVertexIterator walk(v); valence > 3 && walk;) {
        const TopoMeshEdge spoke = walk.current();
        walk.next();
        if (keepsFacing(cornersAround(spoke)) && topo.swapEdge(spoke)) {
            --valence;
            spokeFlips.push_back(spoke);
        }
    }
    if (valence != 3) {
        undoSwaps(topo, spokeFlips);
        return false;
    }

    const kpLinear::Point p = v.point();
    // Refused where the three neighbours already carry a triangle: a closed component that is a tetrahedron would
    // become two triangles on the same corners.
    const TopoMeshFace hole = topo.deleteVertex(v);
    if (!hole) {
        undoSwaps(topo, spokeFlips);
        return false;
    }
    const TopoMeshVertex u0 = hole.edge().vertex();
    const TopoMeshVertex u1 = hole.edge().next().vertex();
    // The fold test reads the triangles beyond the rim after the relaxation: their corners are asked for now.
    for (const TopoMeshEdge e : beyond)
        if (e) {
            kpUtil::prefetch(e.face().record());
            kpUtil::prefetch(e.prev().vertex().record());
        }

    kp::vector<TopoMeshEdge>& relaxFlips = relaxFlips_;
    relaxFlips.clear();
    // A sweep that flips nothing leaves the hole as it was, so every later sweep would ask the same questions and
    // get the same answers: the sweeps end there.
    // The criteria read nothing but the positions of an edge's four corners, which no removal moves: an edge that
    // still has the corners it was refused with is refused again, without asking.
    kp::vector<EdgeCorners>& refused = refusedCorners_;
    refused.assign(spokeFlips.size(), EdgeCorners {});
    for (int sweep = 0; sweep < relaxSweeps; ++sweep) {
        const int flipsBefore = relaxFlips.size();
        for (int i = 0; i < spokeFlips.size(); ++i) {
            const TopoMeshEdge e = spokeFlips[i];
            const EdgeCorners corners = cornersAround(e);
            if (corners == refused[i])
                continue;
            if (!lowersOppositeAngleSum(corners) || !keepsFacing(corners))
                refused[i] = corners;
            else if (topo.swapEdge(e))
                relaxFlips.push_back(e);
        }
        if (relaxFlips.size() == flipsBefore)
            break;
    }

    if (checkRemoval(hole, index, spokeFlips)) {
        rep_->removeVertex(v);
        return true;
    }

    // Put the vertex back where it was, as the same vertex of the mesh, with all its values.
    undoSwaps(topo, relaxFlips);
    const TopoMeshVertex restored = topo.subdivideFace(TopoMesh::findEdge(u0, u1).face(), p);
    rep_->replaceVertex(v, restored);
    undoSwaps(topo, spokeFlips);
    return false;
}

// The faces around the closed hole go to the variant in creation order, each once.
bool MeshReduceBase::checkRemoval(TopoMeshFace face, int index, const kp::vector<TopoMeshEdge>& spokeFlips)
{
    kp::vector<TopoMeshFace>& faces = holeFaces_;
    faces.clear();
    faces.push_back(face);
    for (const TopoMeshEdge e : spokeFlips) {
        faces.push_back(e.face());
        faces.push_back(e.twin().face());
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    kp::vector<Triangle>& triangles = holeTriangles_;
    triangles.clear();
    kp::vector<kpLinear::Vector>& areas = holeAreas_;
    areas.clear();
    kp::vector<double>& lengths = holeAreaLengths_;
    lengths.clear();
    for (const TopoMeshFace f : faces) {
        triangles.push_back(cornersOf(f));
        areas.push_back(areaVector(triangles.back()));
        lengths.push_back(areas.back().length());
    }
    // The flips that closed the hole are each guarded against folding over, but only against the other triangle
    // of the flip: the triangles that close the hole may still lie back to back with those around them, as the
    // last triangles of a solid do when its last corners lie in one plane. A triangle of the hole needs an area;
    // a neighbour without area has no direction to turn back from.
    for (int i = 0; i < faces.size(); ++i) {
        const kpLinear::Vector& normal = areas[i];
        const double length = lengths[i];
        if (!(length > 0.0 && std::isfinite(length)))
            return false;
        const TopoMeshEdge first = faces[i].edge();
        TopoMeshEdge e = first;
        do {
            if (const TopoMeshEdge twin = e.twin()) {
                const TopoMeshFace neighbour = twin.face();
                const auto inHole = std::find(faces.begin(), faces.end(), neighbour);
                kpLinear::Vector outside;
                const kpLinear::Vector* beyond = &outside;
                double beyondLength = 0.0;
                if (inHole != faces.end()) {
                    const auto j = static_cast<int>(inHole - faces.begin());
                    beyond = &areas[j];
                    beyondLength = lengths[j];
                } else {
                    outside = areaVector(cornersOf(neighbour));
                    beyondLength = outside.length();
                }
                if (kpLinear::dot(normal, *beyond) < foldCosine * length * beyondLength)
                    return false;
            }
            e = e.next();
        } while (e != first);
    }
    return canRemove(index, triangles);
}

} // namespace kpGeom::reduce
