#include <kpGeom/surface/HoleFill.h>

#include "HolePatchFairing.h"

#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/kernel/PolygonTriangulation.h>
#include <kpGeom/surface/MeshEdgeSwapper.h>
#include <kpLinear/Tolerances.h>
#include <kpString/CString.h>
#include <kpUtil/Ordering.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kpGeom {

namespace {

/// A face is split while its corners lie farther than the local edge length from its centroid, scaled by this.
constexpr double splitFactor = 1.4142135623730951; // sqrt(2)
/// Each pass shrinks the patch's edges by about sqrt(3), so a converging run needs a handful of passes, some 25
/// for a hole a million edges across. Refinement does not converge where the edge lengths around the hole fade
/// to nothing; these bounds end it there.
constexpr int maxRefinementPasses = 100;
/// A converging run makes about 2.4 vertices for each square of the loop's mean edge length that the patch covers;
/// the budget allows many times that.
constexpr double vertexBudgetPerArea = 64.0;
constexpr double minVertexBudget = 1024.0;

/// The longest loop whose n × n table of diagonals an int still indexes.
constexpr int maxLoopLength = 46340;

/// The shares of a hole's progress.
struct Weights {
    double triangulation;
    double refinement;
};

Weights weightsFor(HoleQuality quality)
{
    switch (quality) {
    case HoleQuality::Triangulate:
        return {1.0, 0.0};
    case HoleQuality::Refine:
        return {0.95, 0.05};
    default:
        return {0.85, 0.15};
    }
}

bool refines(HoleQuality quality)
{
    return quality != HoleQuality::Triangulate;
}

bool fairs(HoleQuality quality)
{
    return quality != HoleQuality::Triangulate && quality != HoleQuality::Refine;
}

/// The loop of one hole as the copy sees it, in loop order: the mesh's vertex indices, their vertices in the copy
/// and, once checked, the boundary half-edge from each vertex to the next.
struct HoleLoop {
    kp::vector<int> indices;
    kp::vector<TopoMeshVertex> vertices;
    kp::vector<TopoMeshEdge> edges;

    int size() const { return static_cast<int>(vertices.size()); }
};

/// The half-edge from `a` to `b`, or null. Where two fans meet at `a`, a walk round `a` sees one of them only, so
/// the faces round `b` are asked too: each has one half-edge that ends at `b`.
TopoMeshEdge findHalfEdge(TopoMeshVertex a, TopoMeshVertex b)
{
    if (const TopoMeshEdge e = TopoMesh::findEdge(a, b))
        return e;
    if (!b)
        return TopoMeshEdge();
    for (TopoMeshEdge spoke : b.outgoing())
        if (spoke.prev().vertex() == a)
            return spoke.prev();
    return TopoMeshEdge();
}

/// Whether the loop is still a closed boundary of the copy: a twinless half-edge from each vertex to the next.
/// It is not when one of its vertices is not in the copy, where the boundary walk stopped before a vertex at
/// which two fans meet (the loop then does not close), or once an earlier hole of the call has closed it.
bool findLoopEdges(HoleLoop& loop)
{
    const int n = loop.size();
    loop.edges.clear();
    if (n < 3)
        return false;
    for (int i = 0; i < n; ++i) {
        const TopoMeshEdge e = findHalfEdge(loop.vertices[i], loop.vertices[(i + 1) % n]);
        if (!e || e.twin())
            return false;
        loop.edges.push_back(e);
    }
    return true;
}

/// Lexicographic by x, y, z, in a total order: a NaN coordinate sorts after every number.
bool pointLess(const kpLinear::Point& a, const kpLinear::Point& b)
{
    for (int c = 0; c < 3; ++c) {
        if (kpUtil::totalLess(a[c], b[c]))
            return true;
        if (kpUtil::totalLess(b[c], a[c]))
            return false;
    }
    return false;
}

enum class LoneTip { notLone, removed, hangsAlone };

/// Deletes `v` with its triangle when it is the tip of a lone triangle: a boundary vertex of a single triangle
/// whose other two corners hold on to more of the mesh. A triangle all of whose corners are lone hangs by itself.
LoneTip removeLoneTip(TopoMesh& topo, MeshModifyRep& rep, TopoMeshVertex v)
{
    // A corner of a single triangle; where other fans touch, the vertex holds on to them too.
    const auto lone = [](TopoMeshVertex corner) { return corner.valence() == 1 && corner.singleFan(); };
    if (!lone(v))
        return LoneTip::notLone;
    const TopoMeshEdge e = v.edge();
    if (lone(e.next().vertex()) || lone(e.next().next().vertex()))
        return LoneTip::hangsAlone;
    // What `deleteVertex` takes: reported first, since the copy must not keep a vertex the merge drops.
    if (e.twin() || e.prev().twin() || e.face().numVertices() != 3)
        return LoneTip::notLone;
    rep.removeVertex(v);
    topo.deleteVertex(v);
    return LoneTip::removed;
}

/// Where the loop runs through two vertices at one position, deletes those that are tips of lone triangles, and
/// their positions from the loop. False when a lone triangle hangs there by itself; the tips deleted before that
/// stay deleted.
bool mergeCoincidentLoopVertices(TopoMesh& topo, MeshModifyRep& rep, HoleLoop& loop)
{
    const int n = loop.size();
    kp::vector<kpLinear::Point> points;
    points.reserve(loop.vertices.size());
    for (TopoMeshVertex v : loop.vertices)
        points.push_back(v.point());
    kpUtil::Ordering order(n);
    order.sort([&points](int a, int b) { return pointLess(points[a], points[b]); });

    kp::vector<int> removed;
    const auto remove = [&](int position) {
        const LoneTip result = removeLoneTip(topo, rep, loop.vertices[position]);
        if (result == LoneTip::removed)
            removed.push_back(position);
        return result;
    };
    int prev = order[0];
    for (int i = 1; i < n; ++i) {
        const int cur = order[i];
        if (!kpLinear::equivalent(points[prev], points[cur], kpLinear::epsilonTol)) {
            prev = cur;
            continue;
        }
        const LoneTip curTip = remove(cur);
        if (curTip == LoneTip::hangsAlone)
            return false;
        const LoneTip prevTip = remove(prev);
        if (prevTip == LoneTip::hangsAlone)
            return false;
        if (curTip == LoneTip::removed && prevTip == LoneTip::removed) {
            // Both went: the next position starts afresh, compared with nothing.
            if (i + 1 < n)
                prev = order[++i];
        } else if (curTip != LoneTip::removed) {
            prev = cur;
        }
    }
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    for (int position : removed) {
        loop.indices.erase(loop.indices.begin() + position);
        loop.vertices.erase(loop.vertices.begin() + position);
    }
    return true;
}

/// The mean distance from vertex `v` to its neighbours; 0 without neighbours.
double averageNeighbourDistance(const CompactMesh& mesh, const MeshAdjVertices& adjVertices, int v)
{
    const MeshVertex* vertices = mesh.getVertices();
    const kpLinear::Point p = vertices[v].asPoint();
    const auto neighbours = adjVertices.neighbours(v);
    if (neighbours.empty())
        return 0.0;
    double sum = 0.0;
    for (int u : neighbours)
        sum += kpLinear::distance(p, vertices[u].asPoint());
    return sum / static_cast<double>(neighbours.size());
}

/// Bit i·n + j (and j·n + i) for loop vertices i and j that an interior edge joins already: a triangle on such a
/// diagonal would give that edge a third face.
BitVector existingDiagonals(const HoleLoop& loop)
{
    const int n = loop.size();
    kp::unordered_map<TopoMeshVertex, int> position;
    for (int i = 0; i < n; ++i)
        position.try_emplace(loop.vertices[i], i);
    BitVector blocked(n * n);
    for (int i = 0; i < n; ++i)
        for (TopoMeshEdge spoke : loop.vertices[i].outgoing()) {
            if (!spoke.twin())
                continue;
            const auto found = position.find(spoke.endVertex());
            if (found == position.end())
                continue;
            blocked.setBit(i * n + found->second);
            blocked.setBit(found->second * n + i);
        }
    return blocked;
}

std::uint64_t pairKey(TopoMeshVertex from, TopoMeshVertex to)
{
    return (static_cast<std::uint64_t>(from.id()) << 32) | to.id();
}

/// Links the twins of the patch's half-edges: the diagonals pair among themselves, each side of the loop with the
/// loop's boundary half-edge. That is what linking over the whole mesh would do, at the cost of the patch alone.
void linkPatchTwins(TopoMesh& topo, const HoleLoop& loop, const kp::vector<TopoMeshFace>& faces)
{
    struct Key {
        std::uint64_t pair;
        TopoMeshEdge edge;
    };
    std::vector<Key> keys;
    keys.reserve(3 * faces.size());
    for (TopoMeshFace f : faces)
        for (TopoMeshEdge e : f.edges())
            keys.push_back({pairKey(e.vertex(), e.endVertex()), e});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.pair < b.pair; });
    const auto find = [&keys](TopoMeshVertex from, TopoMeshVertex to) {
        const std::uint64_t pair = pairKey(from, to);
        const auto found = std::lower_bound(
            keys.begin(), keys.end(), pair, [](const Key& key, std::uint64_t value) { return key.pair < value; });
        return found != keys.end() && found->pair == pair ? found->edge : TopoMeshEdge();
    };
    for (const Key& key : keys) {
        if (key.edge.twin())
            continue;
        const TopoMeshEdge opposite = find(key.edge.endVertex(), key.edge.vertex());
        if (opposite && !opposite.twin())
            topo.setTwins(key.edge, opposite);
    }
    for (TopoMeshEdge side : loop.edges) {
        const TopoMeshEdge inPatch = find(side.endVertex(), side.vertex());
        if (inPatch && !inPatch.twin() && !side.twin())
            topo.setTwins(side, inPatch);
    }
}

/// Adds the faces of the triangulation, each (j, i, k) for the triangle (i, j, k) of loop positions: the
/// triangulation runs with the loop, and the patch must run against it to face the way the surface does. False,
/// with nothing added, when a face would repeat a half-edge that the mesh has.
bool addPatch(TopoMesh& topo, const HoleLoop& loop, const kp::vector<int>& triangles, kp::vector<TopoMeshFace>& faces)
{
    const auto& v = loop.vertices;
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        const TopoMeshVertex a = v[triangles[t]];
        const TopoMeshVertex b = v[triangles[t + 1]];
        const TopoMeshVertex c = v[triangles[t + 2]];
        if (findHalfEdge(b, a) || findHalfEdge(a, c) || findHalfEdge(c, b))
            return false;
    }
    for (int t = 0; t + 2 < triangles.size(); t += 3)
        faces.push_back(topo.allocTriangle(v[triangles[t + 1]], v[triangles[t]], v[triangles[t + 2]]));
    linkPatchTwins(topo, loop, faces);
    return true;
}

double patchArea(const kp::vector<TopoMeshFace>& faces)
{
    double area = 0.0;
    for (TopoMeshFace f : faces) {
        const TopoMeshEdge e = f.edge();
        const kpLinear::Point& a = e.vertex().point();
        area += 0.5 * cross(e.next().vertex().point() - a, e.prev().vertex().point() - a).length();
    }
    return area;
}

using Scales = kp::unordered_map<TopoMeshVertex, double>;

/// The state of one hole's refinement: the patch's faces, one half-edge of each edge inside the patch, the target
/// edge length at every patch vertex, and the vertices made, in creation order.
struct Patch {
    kp::vector<TopoMeshFace> faces;
    TopoMeshEdgeSet edges;
    Scales scale;
    kp::vector<TopoMeshVertex> newVertices;
    int vertexBudget = 0;
};

/// One pass of centroid splits over the patch's faces in order. A split face's spokes join the patch's edges,
/// and each of its old sides that is a patch edge is flipped at once where that lowers its opposite angles.
/// Returns whether a face was split.
bool refineHolePatch(TopoMesh& topo, Patch& patch)
{
    kp::vector<TopoMeshFace> next;
    next.reserve(patch.faces.size());
    bool split = false;
    for (TopoMeshFace f : patch.faces) {
        const TopoMeshEdge e0 = f.edge();
        const TopoMeshEdge sides[3] = {e0, e0.next(), e0.next().next()};
        const kpLinear::Point c = f.centroid();
        double s = 0.0;
        for (TopoMeshEdge side : sides)
            s += patch.scale[side.vertex()];
        s /= 3.0;
        bool large = patch.newVertices.size() < patch.vertexBudget;
        for (TopoMeshEdge side : sides) {
            const double reach = splitFactor * kpLinear::distance(c, side.vertex().point());
            large = large && reach > patch.scale[side.vertex()] && reach > s;
        }
        if (!large) {
            next.push_back(f);
            continue;
        }
        const TopoMeshVertex w = topo.subdivideFace(f, c);
        patch.scale[w] = s;
        patch.newVertices.push_back(w);
        for (TopoMeshEdge spoke : w.outgoing()) {
            patch.edges.insert(spoke);
            next.push_back(spoke.face());
        }
        for (TopoMeshEdge side : sides) {
            if (!patch.edges.contains(side))
                continue;
            bool veto = false;
            MeshEdgeSwapper::minimizeOppositeAngleSum(side, veto);
            if (!veto)
                topo.swapEdge(side);
        }
        split = true;
    }
    patch.faces.swap(next);
    return split;
}

/// The flip criterion of the refinement, `MeshEdgeSwapper::minimizeOppositeAngleSum`, with a memory of its
/// refusals. Its answer follows from the positions of the four corners of the edge's two triangles, and while a
/// patch is refined no vertex moves: an edge refused once is refused again until its triangles change, and the
/// passes over the patch's edges ask most of them again and again. The swapper asks it directly, not through a
/// signal: the refinement asks tens of thousands of edges.
class RefinementFlips : public MeshEdgeSwapper {
public:
    /// Forgets every refusal; for a patch whose vertices may have moved since.
    void clear() { refused_.clear(); }

    bool shouldSwap(TopoMeshEdge e) override { return e && e.twin() && !refuses(e); }

private:
    bool refuses(TopoMeshEdge e)
    {
        const Corners corners(e);
        const auto [found, inserted] = refused_.try_emplace(e);
        if (!inserted && found->second == corners)
            return true;
        bool refused = false;
        MeshEdgeSwapper::minimizeOppositeAngleSum(e, refused);
        // Null corners for an edge that may flip: no edge has them.
        found->second = refused ? corners : Corners();
        return refused;
    }

    struct Corners {
        Corners() = default;
        explicit Corners(TopoMeshEdge e)
            : a(e.vertex()), b(e.next().vertex()), c(e.prev().vertex()), d(e.twin().prev().vertex())
        {
        }
        bool operator==(const Corners&) const = default;

        TopoMeshVertex a, b, c, d;
    };

    kp::unordered_map<TopoMeshEdge, Corners> refused_;
};

enum class Outcome { filled, skipped, cancelled };

/// What every hole of one call shares.
struct Fill {
    const CompactMesh& mesh;
    const BitVector& listed; // the vertices of the listed loops
    const MeshAdjTris& adjTris;
    const MeshAdjVertices& adjVertices;
    const MeshBoundaries& boundaries;
    MeshModifyRep& rep;
    TopoMesh& topo;
    RefinementFlips& flips;
    HoleQuality quality;
    kpUtil::Progress& progress;
};

/// The patch's first state: its faces, its inner edges (those whose twin is a patch face too, which are newer
/// than every face before the patch), the edge lengths at the loop and the budget of refinement.
void startPatch(const Fill& fill, const HoleLoop& loop, kp::vector<TopoMeshFace> faces, Patch& patch)
{
    const std::uint32_t firstFace = faces.front().id();
    for (TopoMeshFace f : faces)
        for (TopoMeshEdge e : f.edges())
            if (e.twin() && e.twin().face().id() >= firstFace && !patch.edges.contains(e.twin()))
                patch.edges.insert(e);
    double meanScale = 0.0;
    for (int i = 0; i < loop.size(); ++i) {
        const int v = loop.indices[i];
        const double scale = v >= 0 ? averageNeighbourDistance(fill.mesh, fill.adjVertices, v) : 0.0;
        patch.scale[loop.vertices[i]] = scale;
        meanScale += scale / loop.size();
    }
    const double expected = meanScale > 0 ? patchArea(faces) / (meanScale * meanScale) : 0.0;
    const double budget = minVertexBudget + vertexBudgetPerArea * expected;
    patch.vertexBudget = std::isfinite(budget) && budget < static_cast<double>(std::numeric_limits<int>::max())
        ? static_cast<int>(budget)
        : std::numeric_limits<int>::max();
    patch.faces = std::move(faces);
}

/// Closes one simple cycle of a hole's boundary.
Outcome fillCycle(const Fill& fill, HoleLoop loop, kpUtil::Progress& holeProgress)
{
    // The triangulation's table of diagonals has n² entries, indexed by int.
    if (!findLoopEdges(loop) || loop.size() > maxLoopLength)
        return Outcome::skipped;
    if (!mergeCoincidentLoopVertices(fill.topo, fill.rep, loop) || !findLoopEdges(loop))
        return Outcome::skipped;
    const Weights weights = weightsFor(fill.quality);
    kp::vector<kpLinear::Point> polygon;
    polygon.reserve(loop.vertices.size());
    for (TopoMeshVertex v : loop.vertices)
        polygon.push_back(v.point());
    const BitVector blocked = existingDiagonals(loop);
    kpUtil::Progress triangulation;
    holeProgress.subPhase(weights.triangulation, triangulation);
    kp::vector<int> triangles;
    triangulatePolygon(polygon, triangles, &blocked, &triangulation);
    if (fill.progress.cancelled())
        return Outcome::cancelled;
    kp::vector<TopoMeshFace> faces;
    if (!addPatch(fill.topo, loop, triangles, faces))
        return Outcome::skipped;
    triangulation.set(1.0);
    if (!refines(fill.quality))
        return Outcome::filled;

    kpUtil::Progress refinement;
    holeProgress.subPhase(weights.refinement, refinement);
    Patch patch;
    startPatch(fill, loop, std::move(faces), patch);
    fill.flips.clear();
    for (int pass = 0; pass < maxRefinementPasses && refineHolePatch(fill.topo, patch); ++pass)
        meshSwapEdgesRepeatedly(fill.topo, patch.edges, fill.flips);
    if (fill.progress.cancelled())
        return Outcome::cancelled;
    if (fairs(fill.quality)) {
        fairHolePatch(fill.topo, patch.newVertices, refinement);
        if (fill.progress.cancelled())
            return Outcome::cancelled;
    }
    refinement.set(1.0);
    return Outcome::filled;
}

/// Splits a closed walk of boundary half-edges where it passes one vertex twice (in two fans of that vertex), into
/// simple cycles, each appended to `cycles`.
void appendSimpleCycles(const MeshModifyRep& rep, const kp::vector<TopoMeshEdge>& walk, kp::vector<HoleLoop>& cycles)
{
    kp::vector<TopoMeshEdge> stack;
    kp::unordered_map<TopoMeshVertex, int> at; // a vertex on the stack: the position of its outgoing half-edge
    const auto take = [&](int from) {
        HoleLoop& cycle = cycles.emplace_back();
        for (int k = from; k < stack.size(); ++k) {
            const TopoMeshVertex v = stack[k].vertex();
            cycle.vertices.push_back(v);
            cycle.indices.push_back(rep.getCompactMeshIndex(v));
            at.erase(v);
        }
        stack.resize(from);
    };
    for (const TopoMeshEdge e : walk) {
        if (const auto found = at.find(e.vertex()); found != at.end())
            take(found->second);
        at[e.vertex()] = stack.size();
        stack.push_back(e);
    }
    if (!stack.empty())
        take(0);
}

/// The simple cycles of the boundary of the copy through a listed loop. Where several fans of faces touch at a
/// vertex, the table's walk may go on in another fan there, and the loop then runs round several holes, or stop
/// there, and the hole's loop is then in pieces; the copy's boundary walk goes on in the fan it came in by. So every
/// boundary half-edge that leaves a vertex of the loop starts a walk round its hole; a walk that closes through
/// vertices of the listed loops only (not round a border that no listed loop is) is cut into simple cycles.
kp::vector<HoleLoop> holeCycles(const Fill& fill, int hole)
{
    const MeshTriangle* triangles = fill.mesh.getTriangles();
    kp::unordered_set<TopoMeshEdge> walked;
    kp::vector<HoleLoop> cycles;
    const int limit = fill.topo.numEdges();
    const auto listed = [&](const kp::vector<TopoMeshEdge>& walk) {
        return std::all_of(walk.begin(), walk.end(), [&](TopoMeshEdge e) {
            const int v = fill.rep.getCompactMeshIndex(e.vertex());
            return v >= 0 && fill.listed.test(v);
        });
    };
    const auto walkFrom = [&](int from, int to) {
        const TopoMeshEdge start = findHalfEdge(fill.rep.getTopoMeshVertex(from), fill.rep.getTopoMeshVertex(to));
        if (!start || start.twin() || walked.contains(start))
            return;
        kp::vector<TopoMeshEdge> walk;
        bool closed = false;
        for (TopoMeshEdge e = start; e && walk.size() <= limit; e = TopoMeshBoundaryIterator::nextBoundaryEdge(e)) {
            if (!walked.insert(e).second) {
                closed = e == start;
                break;
            }
            walk.push_back(e);
        }
        if (closed && listed(walk))
            appendSimpleCycles(fill.rep, walk, cycles);
    };
    const int* loop = fill.boundaries.getStart(hole);
    const int n = fill.boundaries.getLength(hole);
    if (n == 0)
        return cycles;
    // The steps of the loop, and where it does not close, the step from its last vertex that the table's walk
    // took to the vertex where it stopped.
    for (int i = 0; i + 1 < n; ++i)
        walkFrom(loop[i], loop[i + 1]);
    const int last = loop[n - 1];
    if (n >= 2 && Boundary::hasEdge(fill.mesh, fill.adjTris, last, loop[0]) &&
        !Boundary::hasEdge(fill.mesh, fill.adjTris, loop[0], last)) {
        walkFrom(last, loop[0]);
        return cycles;
    }
    for (const int t : fill.adjTris.triangles(last)) {
        const int u = Boundary::findEdge(last, triangles[t]);
        if (u >= 0 && u != last && !Boundary::hasEdge(fill.mesh, fill.adjTris, u, last))
            walkFrom(last, u);
    }
    return cycles;
}

Outcome fillHole(const Fill& fill, int hole, kpUtil::Progress& holeProgress)
{
    const kp::vector<HoleLoop> cycles = holeCycles(fill, hole);
    bool filled = false;
    for (const HoleLoop& cycle : cycles) {
        kpUtil::Progress cycleProgress;
        holeProgress.subPhase(1.0 / static_cast<double>(cycles.size()), cycleProgress);
        switch (fillCycle(fill, cycle, cycleProgress)) {
        case Outcome::cancelled:
            return Outcome::cancelled;
        case Outcome::filled:
            filled = true;
            break;
        case Outcome::skipped:
            break;
        }
        cycleProgress.set(1.0);
    }
    return filled ? Outcome::filled : Outcome::skipped;
}

void checkArguments(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
    const MeshBoundaries& boundaries, const kp::list<int>& holes)
{
    const int numVertices = mesh.getNumVertices();
    if (adjTris.numVertices() != numVertices)
        throw std::invalid_argument("meshHoleFill: adjTris does not describe the mesh");
    if (adjVertices.numVertices() != numVertices)
        throw std::invalid_argument("meshHoleFill: adjVertices does not describe the mesh");
    for (int hole : holes) {
        if (hole < 0 || hole >= boundaries.size())
            throw std::invalid_argument("meshHoleFill: holes names no loop of boundaries");
        for (int v : boundaries[hole])
            if (v < 0 || v >= numVertices)
                throw std::invalid_argument("meshHoleFill: boundaries names a vertex that the mesh does not have");
    }
}

} // namespace

int meshHoleFill(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
    const MeshBoundaries& boundaries, const kp::list<int>& holes, HoleQuality quality, kpUtil::Progress& progress)
{
    checkArguments(mesh, adjTris, adjVertices, boundaries, holes);
    if (holes.empty())
        return 0;

    BitVector vertices(mesh.getNumVertices());
    double totalLength = 0.0;
    for (int hole : holes) {
        for (int v : boundaries[hole])
            vertices.setBit(v);
        totalLength += boundaries.getLength(hole);
    }
    const BitVector listed = vertices;
    BitVector triangles(mesh.getNumTriangles());
    MeshSelect region(mesh, adjTris, triangles, vertices);
    region.selectTrianglesFromVertices(2);
    region.selectTrianglesRecursive(true);
    region.selectTrianglesRecursive(true);
    region.selectVerticesFromTriangles();
    MeshModifyRep rep(mesh, triangles, vertices, adjTris);
    TopoMesh& topo = rep.extract();

    RefinementFlips flips;
    const Fill fill {mesh, listed, adjTris, adjVertices, boundaries, rep, topo, flips, quality, progress};
    const int count = static_cast<int>(holes.size());
    int filled = 0;
    int c = 0;
    for (int hole : holes) {
        ++c;
        if (progress.cancelled())
            return 0;
        kpUtil::Progress holeProgress;
        progress.subPhase(totalLength > 0 ? boundaries.getLength(hole) / totalLength : 0.0, holeProgress);
        progress.setCaption(kpString::CString::format("Filling hole %d of %d", c, count).c_str());
        switch (fillHole(fill, hole, holeProgress)) {
        case Outcome::cancelled:
            // The copy goes unmerged: the mesh stays as it was, also for the holes closed before.
            return 0;
        case Outcome::filled:
            ++filled;
            break;
        case Outcome::skipped:
            break;
        }
        holeProgress.set(1.0);
    }
    if (filled > 0)
        rep.merge();
    progress.set(1.0);
    return filled;
}

} // namespace kpGeom
