#include <kpGeom/core/TopoMeshEdgeSplit.h>
#include <kpGeom/curves/MeshStitchSeam.h>

#include <kp/UnorderedMap.h>
#include <kp/Vector.h>
#include <kpLinear/Line.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kpGeom {

namespace {

using kpLinear::Point;

// The walks of the zipper turn by more than this (85 degrees) at a corner that a contraction smooths away.
constexpr double cornerAngle = 1.5707963267948966 - 0.08726646259971647;

using Boundary = TopoMeshBoundaryIterator;

TopoMeshEdge outgoingBoundaryEdge(TopoMeshVertex v)
{
    TopoMeshEdge in, out;
    Boundary::getPrevNextEdges(v, in, out);
    return out;
}

TopoMeshEdge incomingBoundaryEdge(TopoMeshVertex v)
{
    TopoMeshEdge in, out;
    Boundary::getPrevNextEdges(v, in, out);
    return in;
}

// The boundary half-edges from `from` to `to` in walking order, walking forward (along the half-edges) or
// backward; empty when `to` is not met within one circuit. At a vertex where two fans touch, the boundary half-edge
// that the vertex names may lie in the other fan: the chain is then walked from its other end. No walk takes more
// steps than the mesh has half-edges, whatever the links.
kp::vector<TopoMeshEdge> boundaryChain(const TopoMesh& mesh, TopoMeshVertex from, TopoMeshVertex to, bool forward)
{
    const int limit = mesh.numEdges();
    const auto walk = [limit](TopoMeshVertex start, TopoMeshVertex end, bool along) {
        kp::vector<TopoMeshEdge> chain;
        const TopoMeshEdge first = along ? outgoingBoundaryEdge(start) : incomingBoundaryEdge(start);
        for (TopoMeshEdge e = first; e; e = along ? Boundary::nextBoundaryEdge(e) : Boundary::prevBoundaryEdge(e)) {
            if ((!chain.empty() && e == first) || chain.size() > limit)
                break;
            chain.push_back(e);
            if ((along ? e.endVertex() : e.vertex()) == end)
                return chain;
        }
        return kp::vector<TopoMeshEdge>();
    };
    if (from == to)
        return {};
    kp::vector<TopoMeshEdge> chain = walk(from, to, forward);
    if (chain.empty()) {
        chain = walk(to, from, !forward);
        std::reverse(chain.begin(), chain.end());
    }
    return chain;
}

int loopLength(TopoMeshVertex v)
{
    Boundary walk;
    walk.reset(v, true);
    int edges = 0;
    for (; walk; walk.next())
        ++edges;
    return edges;
}

} // namespace

class MeshStitchSeam::Impl : public kp::ImplBase {
public:
    Impl(TopoMesh& topoMesh, MeshStitchSeam& owner) : mesh(&topoMesh), signal(&owner) { }

    bool stitch(
        TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, double tolerance, bool merge);
    bool stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge);

    // Tells the callers and remembers where the vertex went.
    void removed(TopoMeshVertex gone, TopoMeshVertex survivor)
    {
        survivors.try_emplace(gone, survivor);
        signal->emit(gone);
    }

    TopoMesh* mesh;
    MeshStitchSeam* signal;
    bool preservedA = true;
    kp::unordered_map<TopoMeshVertex, TopoMeshVertex> survivors;

private:
    bool stitchChains(
        TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, int edges, double tolerance);
    bool mergeSeam(TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1);
    void finish()
    {
        TopoMeshModification notice(*mesh, 1);
        mesh->modified(notice);
    }
};

namespace {

// The state of one zipper run: the vertex of each chain that is paired last (`previous`) and the one being
// placed (`current`), with the boundary half-edge between them.
struct SeamCursor {
    TopoMesh& mesh;
    TopoMeshVertex previousA, currentA, previousB, currentB;
    TopoMeshEdge edgeA; // previousA → currentA
    TopoMeshEdge edgeB; // currentB → previousB
    Point lastSeamPoint;

    bool advanceA()
    {
        previousA = currentA;
        edgeA = Boundary::nextBoundaryEdge(edgeA);
        currentA = edgeA ? edgeA.endVertex() : TopoMeshVertex();
        return bool(edgeA);
    }
    bool advanceB()
    {
        previousB = currentB;
        edgeB = Boundary::prevBoundaryEdge(edgeB);
        currentB = edgeB ? edgeB.vertex() : TopoMeshVertex();
        return bool(edgeB);
    }

    // A new A vertex at p paired with the current B vertex, which moves there.
    bool placeBOnA(const Point& p)
    {
        const TopoMeshVertex created = splitEdgeKeepTriangles(mesh, edgeA, p);
        previousA = created;
        edgeA = Boundary::nextBoundaryEdge(edgeA);
        mesh.setPoint(currentB, p);
        lastSeamPoint = p;
        return edgeA && advanceB();
    }

    // A new B vertex at the current A vertex, paired with it.
    bool placeAOnB()
    {
        const Point p = currentA.point();
        previousB = splitEdgeKeepTriangles(mesh, edgeB, p);
        lastSeamPoint = p;
        return advanceA();
    }

    bool pairBoth()
    {
        const Point p = currentA.point();
        mesh.setPoint(currentB, p);
        lastSeamPoint = p;
        return advanceA() && advanceB();
    }
};

} // namespace

bool MeshStitchSeam::Impl::stitch(
    TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, double tolerance, bool merge)
{
    preservedA = true;
    survivors = kp::unordered_map<TopoMeshVertex, TopoMeshVertex>();
    const int stepsA = boundaryChain(*mesh, a0, a1, true).size();
    const int stepsB = boundaryChain(*mesh, b0, b1, false).size();
    if (stepsA == 0 || stepsB == 0)
        return false;
    // The chain with more edges keeps its vertices; walked the other way it is the same chain.
    int edges = stepsA;
    if (stepsB > stepsA) {
        std::swap(a0, b1);
        std::swap(a1, b0);
        edges = stepsB;
        preservedA = false;
    }
    bool done = stitchChains(a0, a1, b0, b1, edges, tolerance);
    if (done && merge)
        done = mergeSeam(a0, a1, b0, b1);
    finish();
    return done;
}

bool MeshStitchSeam::Impl::stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge)
{
    preservedA = true;
    survivors = kp::unordered_map<TopoMeshVertex, TopoMeshVertex>();
    int edgesA = loopLength(a);
    int edgesB = loopLength(b);
    if (edgesA == 0 || edgesB == 0)
        return false;
    if (edgesB > edgesA) {
        std::swap(a, b);
        std::swap(edgesA, edgesB);
        preservedA = false;
    }
    TopoMeshVertex halfway = a;
    for (int step = 0; step < edgesA / 2; ++step)
        halfway = outgoingBoundaryEdge(halfway).endVertex();
    const auto nearest = [](TopoMeshVertex start, const Point& p) {
        Boundary walk;
        walk.reset(start, true);
        double best = std::numeric_limits<double>::infinity();
        TopoMeshVertex found = start;
        for (; walk; walk.next()) {
            const TopoMeshVertex v = walk.current().vertex();
            const double d2 = kpLinear::distance2(v.point(), p);
            if (d2 < best) {
                best = d2;
                found = v;
            }
        }
        return found;
    };
    const TopoMeshVertex b0 = nearest(b, a.point());
    const TopoMeshVertex bHalfway = nearest(b0, halfway.point());
    if (halfway == a || bHalfway == b0)
        return false;
    const int edges = std::max(edgesA, edgesB);
    bool done = stitchChains(a, halfway, b0, bHalfway, edges, tolerance) &&
        stitchChains(halfway, a, bHalfway, b0, edges, tolerance);
    // Once the first half is merged, b0 and bHalfway are a and halfway, and the rest of both loops is one loop
    // through halfway and a.
    if (done && merge)
        done = mergeSeam(a, halfway, b0, bHalfway) && mergeSeam(halfway, a, halfway, a);
    finish();
    return done;
}

bool MeshStitchSeam::Impl::stitchChains(
    TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, int edges, double tolerance)
{
    const kp::vector<TopoMeshEdge> chainA = boundaryChain(*mesh, a0, a1, true);
    const kp::vector<TopoMeshEdge> chainB = boundaryChain(*mesh, b0, b1, false);
    if (chainA.empty() || chainB.empty())
        return false;
    mesh->setPoint(b0, a0.point());
    mesh->setPoint(b1, a1.point());
    SeamCursor cursor {*mesh, a0, {}, b0, {}, chainA.front(), chainB.front(), a0.point()};
    cursor.currentA = cursor.edgeA.endVertex();
    cursor.currentB = cursor.edgeB.vertex();

    // Every step pairs one A vertex with one B vertex or removes one vertex, and neither chain can gain vertices
    // ahead of its cursor: a run beyond this bound means links that no sound mesh has.
    const long long stepLimit = 4LL * edges + 16;
    for (long long step = 0; !(cursor.currentA == a1 && cursor.currentB == b1); ++step) {
        if (step > stepLimit)
            return false;
        const Point pa = cursor.currentA.point();
        const Point pb = cursor.currentB.point();
        bool onward = true;
        if (cursor.currentA == a1) {
            // A is used up: the rest of B goes onto A's last edge at successive midpoints.
            onward = cursor.placeBOnA(kpLinear::combine(0.5, cursor.lastSeamPoint, 0.5, pa));
        } else if (cursor.currentB == b1) {
            onward = cursor.placeAOnB();
        } else {
            const Point previousA = cursor.previousA.point();
            const kpLinear::Vector stepA = pa - previousA;
            const kpLinear::Vector stepB = pb - cursor.previousB.point();
            if (kpLinear::angle(kpLinear::Normal(stepA), kpLinear::Normal(stepB)) > cornerAngle) {
                if (stepB.length() > stepA.length()) {
                    if (cursor.previousA != a0) {
                        const TopoMeshVertex after = Boundary::nextBoundaryEdge(cursor.edgeA).endVertex();
                        const TopoMeshVertex gone = cursor.currentA;
                        if (const TopoMeshVertex survivor = mesh->contractEdge(cursor.edgeA)) {
                            mesh->setPoint(survivor, previousA);
                            removed(gone, survivor);
                            cursor.currentA = after;
                            cursor.edgeA = TopoMesh::findEdge(survivor, after);
                            if (!cursor.edgeA)
                                return false;
                            continue;
                        }
                    }
                } else if (cursor.previousB != b0) {
                    const TopoMeshVertex after = Boundary::prevBoundaryEdge(cursor.edgeB).vertex();
                    const TopoMeshVertex gone = cursor.previousB;
                    if (const TopoMeshVertex survivor = mesh->contractEdge(cursor.edgeB)) {
                        // The survivor takes the place of the paired vertex that went, so the chains still lie
                        // on each other pair by pair.
                        mesh->setPoint(survivor, cursor.lastSeamPoint);
                        removed(gone, survivor);
                        cursor.previousB = survivor;
                        cursor.currentB = after;
                        cursor.edgeB = TopoMesh::findEdge(after, survivor);
                        if (!cursor.edgeB)
                            return false;
                        continue;
                    }
                }
            }
            const kpLinear::ParamLine edgeLine {previousA, pa};
            const double t = kpLinear::projectParam(pb, edgeLine);
            if (!(stepA.length2() > 0)) {
                // An A edge of no length projects nothing; its end lies on the last pair, and B gets a vertex
                // there too.
                onward = cursor.placeAOnB();
            } else if (pb == pa) {
                // Coincident vertices pair whatever the tolerance: a split at either would make an edge of no
                // length.
                onward = cursor.pairBoth();
            } else if (t <= 0 || std::abs(t) < tolerance) {
                // At or before the start of A's edge, which is paired already: a split there would make an edge of
                // no length.
                onward = cursor.placeBOnA(kpLinear::combine(0.5, cursor.lastSeamPoint, 0.5, pa));
            } else if (std::abs(t - 1) < tolerance) {
                onward = cursor.pairBoth();
            } else if (t < 1) {
                onward = cursor.placeBOnA(edgeLine.eval(t));
            } else {
                onward = cursor.placeAOnB();
            }
        }
        if (!onward)
            return false;
    }
    return true;
}

bool MeshStitchSeam::Impl::mergeSeam(TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1)
{
    // Each chain is collected before any merge: merging rewires the fans that the walks read.
    const kp::vector<TopoMeshEdge> chainA = boundaryChain(*mesh, a0, a1, true);
    const kp::vector<TopoMeshEdge> chainB = boundaryChain(*mesh, b0, b1, false);
    if (chainA.empty() || chainA.size() != chainB.size())
        return false;
    bool whole = true;
    for (int i = 0; i < chainA.size(); ++i) {
        const TopoMeshEdge eA = chainA[i];
        const TopoMeshEdge eB = chainB[i];
        const TopoMeshVertex goneAtStart = eB.endVertex() != eA.vertex() ? eB.endVertex() : TopoMeshVertex();
        const TopoMeshVertex goneAtEnd = eB.vertex() != eA.endVertex() ? eB.vertex() : TopoMeshVertex();
        // A refused pair stays open; its B vertices are joined by the neighbouring pairs, or stay.
        if (!mesh->mergeVertices(eA, eB)) {
            whole = false;
            continue;
        }
        if (goneAtStart)
            removed(goneAtStart, eA.vertex());
        if (goneAtEnd && goneAtEnd != goneAtStart)
            removed(goneAtEnd, eA.endVertex());
    }
    return whole;
}

MeshStitchSeam::MeshStitchSeam(TopoMesh& mesh) : impl_(new Impl(mesh, *this)) { }

MeshStitchSeam::~MeshStitchSeam() = default;

bool MeshStitchSeam::stitch(
    TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, double tolerance, bool merge)
{
    return impl_->stitch(a0, a1, b0, b1, tolerance, merge);
}

bool MeshStitchSeam::stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge)
{
    return impl_->stitchCircular(a, b, tolerance, merge);
}

bool MeshStitchSeam::preservedA() const
{
    return impl_->preservedA;
}

TopoMeshVertex MeshStitchSeam::survivorOf(TopoMeshVertex v) const
{
    // Each step of the chain leads to a vertex that went later, so it ends within the map's size.
    for (int steps = 0; steps <= impl_->survivors.size(); ++steps) {
        const auto found = impl_->survivors.find(v);
        if (found == impl_->survivors.end())
            return v;
        v = found->second;
    }
    return v;
}

} // namespace kpGeom
