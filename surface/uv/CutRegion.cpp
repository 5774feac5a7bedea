/*
 * Cuts a mesh with several boundary loops into face regions along edge paths that join the loops.
 * For each cut a scalar field is solved, 0 on the loop it leaves and 1 on the loops it aims at,
 * and a walk climbs it edge by edge to another loop. cutIt chains the loops from loop 0, tries to
 * close the chain, has finishOff add cuts where loops have fewer than two, then flood-fills the
 * faces. Earlier cuts shape every later field and walk, so their order matters, and preprocess
 * must number the vertices first.
 */
#include <kpGeom/surface/CutRegion.h>

#include <kp/List.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpLinear/Tolerances.h>

#include <limits>

namespace kpGeom {

namespace {

// The field of the loop a cut starts from, of the loops it aims at, and of the vertices already on a cut:
// slightly below the start, so that walks never climb onto an earlier cut.
constexpr double sourceValue = 0.0;
constexpr double targetValue = 1.0;
constexpr double cutLoopValue = -0.1;
constexpr double cutFreeValue = -0.2;
constexpr double solveTolerance = 1e-8;
constexpr int maxSolveSteps = 1001;

// The cotangent of the angle at p1 of the triangle (p0, p1, p2). A triangle without area gives the largest
// float, signed by the cosine, so that the edge it faces dominates its row.
double cotangentAt(const kpLinear::Point& p0, const kpLinear::Point& p1, const kpLinear::Point& p2)
{
    const kpLinear::Vector u = p0 - p1;
    const kpLinear::Vector w = p2 - p1;
    const double dot = kpLinear::dot(u, w);
    const double area = kpLinear::cross(w, u).length();
    if (area < kpLinear::epsilonTol) {
        const double huge = std::numeric_limits<float>::max();
        return dot < 0 ? -huge : huge;
    }
    // The length of the cross product is |u||w| sin and the dot product |u||w| cos, so the lengths
    // cancel. With u = (1,0,0) and w = (1,1,0) both are 1, which gives 1, the cotangent of 45
    // degrees.
    return dot / area;
}

// The weight of the edge of `e`: the cotangents of the angles facing it in its face and in its twin's.
double cotangentEdgeWeight(TopoMeshEdge e)
{
    const kpLinear::Point& a = e.vertex().point();
    const kpLinear::Point& b = e.endVertex().point();
    // In a triangle the half-edge before e starts at the corner facing e. That angle may be obtuse
    // and its cotangent negative, so a weight can be negative too and solved values can overshoot
    // the boundary values; doCG caps them at the top.
    double weight = cotangentAt(b, e.prev().vertex().point(), a);
    if (const TopoMeshEdge twin = e.twin())
        weight += cotangentAt(a, twin.prev().vertex().point(), b);
    return weight;
}

} // namespace

CutRegion::CutRegion(const TopoMesh& mesh) : mesh_(&mesh)
{
    kp::vector<kp::vector<TopoMeshEdge>> loops;
    meshComputeBoundary(mesh, loops);
    for (const auto& loop : loops) {
        BoundaryLoop& boundary = loops_.emplace_back();
        for (const TopoMeshEdge e : loop) {
            // try_emplace keeps the first position of a vertex that the loop passes twice, while
            // vertices lists both passes.
            boundary.positions.try_emplace(e.vertex(), boundary.vertices.size());
            boundary.vertices.push_back(e.vertex());
        }
    }
}

CutRegion::~CutRegion() = default;

bool CutRegion::cutIt(kp::vector<kp::unordered_set<TopoMeshFace>>& regions)
{
    regions.clear();
    const int numLoops = loops_.size();
    // With no loop or a single one there is nothing to join, so the regions are the connected
    // pieces of the mesh.
    if (numLoops < 2) {
        enumerateSubRegions(regions);
        return true;
    }
    preprocess();
    kpUtil::BitField visited(numLoops);
    visited.set(0);
    int current = 0;
    bool chained = true;
    while (visited.count() < numLoops) {
        int target = 0;
        if (!buildCutUnvisitedTarget(current, target, visited)) {
            chained = false;
            break;
        }
        // The next cut leaves from the loop actually reached, which makes the cuts a chain rather
        // than a star around loop 0.
        current = target;
    }
    if (chained && !loops_[current].cutEnds.empty()) {
        // Close the cycle from half a loop away from where the last cut arrived.
        const int n = loops_[current].vertices.size();
        // For example, a loop of 10 vertices whose last cut arrived at position 7 is left from (5
        // + 7) % 10 = 2. The outcome of this cut is not tested here, since finishOff looks at the
        // number of cut ends of each loop.
        const int start = (n / 2 + loops_[current].cutEnds.back().ownPosition) % n;
        buildCutSpecificTarget(current, 0, start);
    }
    // On failure the caller gets false and an empty list, as regions was cleared on entry.
    if (!finishOff(0))
        return false;
    enumerateSubRegions(regions);
    return true;
}

bool CutRegion::preprocess()
{
    int next = 0;
    for (const TopoMeshVertex v : mesh_->vertices())
        vertexIds_.try_emplace(v, next++);
    field_.assign(next + 1, -1.0);
    boundaryVertices_.clear();
    cutVertices_.clear();
    for (int b = 0; b < loops_.size(); ++b)
        for (const TopoMeshVertex v : loops_[b].vertices) {
            field_[id(v)] = b == 0 ? sourceValue : targetValue;
            boundaryVertices_.insert(v);
        }
    idToFree_.assign(next, -1);
    // A vertex of no face has no equation: it would make the system singular, and no walk reaches it.
    for (const TopoMeshVertex v : mesh_->vertices())
        if (!onBoundary(v) && v.edge()) {
            // Two numberings are linked here: ids cover all vertices, free indices only the
            // unknowns of the solve. If vertices 0, 1 and 3 of five lie on loops, the free ones
            // are 2 and 4, idToFree_ is -1, -1, 0, -1, 1 and freeToId_ is 2, 4.
            idToFree_[id(v)] = freeVertices_.size();
            freeVertices_.push_back(v);
            freeToId_.push_back(id(v));
        }
    return true;
}

void CutRegion::setupScalarField(int source, const kpUtil::BitField& targets)
{
    field_.assign(field_.size(), -1.0);
    for (int b = 0; b < loops_.size(); ++b)
        for (const TopoMeshVertex v : loops_[b].vertices) {
            // A loop that is neither source nor target is held at the start value, so the field
            // does not rise towards it. Loop vertices already on a cut go below zero, which keeps
            // new cuts from starting or ending there.
            double value = sourceValue;
            if (b == source)
                value = onCut(v) ? cutLoopValue : sourceValue;
            else if (targets.test(b))
                value = onCut(v) ? cutLoopValue : targetValue;
            field_[id(v)] = value;
        }
    doCG();
}

void CutRegion::doCG()
{
    const int n = freeVertices_.size();
    if (n == 0)
        return;
    ConjugateGradient solver(n);
    NVector b(n);
    NVector start(n);
    for (int i = 0; i < n; ++i)
        start[i] = 0.5;
    // Row i states that the weighted differences between a free vertex and its neighbours add up
    // to zero. Known loop values move to the right-hand side. With four neighbours of weight 1,
    // two on a target and two on the source, the row is 4x = 2 and x = 0.5.
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (const TopoMeshEdge e : freeVertices_[i].outgoing()) {
            const TopoMeshVertex u = e.endVertex();
            const double w = cotangentEdgeWeight(e);
            sum += w;
            if (onBoundary(u))
                b[i] += w * field_[id(u)];
            else
                solver.A().addToElement(i, idToFree_[id(u)], -w);
        }
        solver.A().addToElement(i, i, sum);
    }
    solver.initDiagonalPreconditioner();
    solver.initialize(b, start);
    // When the step limit is reached first, the last iterate is used as it stands.
    for (int step = 0; step < maxSolveSteps; ++step)
        if (solver.iterate(solveTolerance, kpLinear::epsilonTol).isDone())
            break;
    // Free values stay strictly below the targets, so that only a target loop ends a walk at 1.
    for (int i = 0; i < n; ++i) {
        double value = solver.x()[i];
        if (value > targetValue)
            value = targetValue - 3 * kpLinear::epsilonTol;
        field_[freeToId_[i]] = value;
    }
}

void CutRegion::findStartVertexOnBoundary(int loop, int& position, TopoMeshVertex& vertex)
{
    vertex = TopoMeshVertex();
    double steepest = 0.0;
    const kp::vector<TopoMeshVertex>& vertices = loops_[loop].vertices;
    for (int k = 0; k < vertices.size(); ++k) {
        const TopoMeshVertex v = vertices[k];
        // Vertices already on a cut are negative and passed over. The others on the source loop
        // are 0, so the value at the neighbour is itself the rise: 0.3 at distance 0.5 gives slope
        // 0.6 and beats 0.4 at distance 1.
        if (field_[id(v)] < 0)
            continue;
        for (const TopoMeshEdge e : v.outgoing()) {
            const TopoMeshVertex u = e.endVertex();
            const double slope = field_[id(u)] / kpLinear::distance(u.point(), v.point());
            if (slope > steepest) {
                steepest = slope;
                vertex = v;
                position = k;
            }
        }
    }
}

// Climbs greedily from start along the steepest edge to a vertex on no cut. Besides reaching a
// target value, a walk succeeds when it can climb no further but has stopped on a loop vertex
// other than its start.
bool CutRegion::buildGradientLine(TopoMeshVertex start, TopoMeshVertex& end)
{
    cutVertices_.insert(start);
    TopoMeshVertex current = start;
    double last = std::numeric_limits<double>::lowest();
    for (;;) {
        TopoMeshEdge steepestEdge;
        double steepest = 0.0;
        for (const TopoMeshEdge e : current.outgoing()) {
            const TopoMeshVertex u = e.endVertex();
            if (onCut(u))
                continue;
            const double slope = (field_[id(u)] - field_[id(current)]) / kpLinear::distance(current.point(), u.point());
            if (slope > steepest) {
                steepest = slope;
                steepestEdge = e;
            }
        }
        // Every step takes a vertex that no cut holds yet, so the walk ends.
        if (!steepestEdge)
            break;
        current = steepestEdge.endVertex();
        cutVertices_.insert(current);
        cutEdges_.insert(steepestEdge);
        // Both half-edges are recorded, so that the flood fill is stopped from either side of the
        // cut.
        if (const TopoMeshEdge twin = steepestEdge.twin())
            cutEdges_.insert(twin);
        last = field_[id(current)];
        if (last >= targetValue) {
            end = current;
            return true;
        }
    }
    if (current == start || !onBoundary(current))
        return false;
    end = current;
    return true;
}

bool CutRegion::doGradientWalk(int source, int& target, int& startPosition, int& endPosition)
{
    // This has to follow the solve, because doCG treats cut vertices inside the mesh as ordinary
    // unknowns and has just given them new values.
    for (const TopoMeshVertex v : freeVertices_)
        if (onCut(v))
            field_[id(v)] = cutFreeValue;
    TopoMeshVertex start;
    const kp::vector<TopoMeshVertex>& vertices = loops_[source].vertices;
    // A position within the loop fixes the start. Any other value, such as -1, asks for a search,
    // which also writes the position found back so that cutTowards can record it.
    if (startPosition >= 0 && startPosition < vertices.size())
        start = vertices[startPosition];
    else
        findStartVertexOnBoundary(source, startPosition, start);
    if (!start)
        return false;
    TopoMeshVertex end;
    if (!buildGradientLine(start, end))
        return false;
    // A walk that stopped on its own loop joins nothing.
    for (int b = 0; b < loops_.size(); ++b) {
        if (b == source)
            continue;
        if (const auto found = loops_[b].positions.find(end); found != loops_[b].positions.end()) {
            target = b;
            endPosition = found->second;
            return true;
        }
    }
    return false;
}

bool CutRegion::cutTowards(int source, const kpUtil::BitField& targets, int startPosition, int& reached)
{
    setupScalarField(source, targets);
    int endPosition = -1;
    if (!doGradientWalk(source, reached, startPosition, endPosition))
        return false;
    // Recorded for the loop the walk reached: a target, unless the walk stopped on another loop on its way.
    loops_[source].cutEnds.push_back({startPosition, endPosition, reached});
    // The same cut seen from the other loop, with the two positions swapped. Both entries are
    // needed, as finishOff counts ends and follows links from either side.
    loops_[reached].cutEnds.push_back({endPosition, startPosition, source});
    return true;
}

bool CutRegion::buildCutSpecificTarget(int source, int target, int startPosition)
{
    kpUtil::BitField targets(loops_.size());
    targets.set(target);
    int reached = target;
    return cutTowards(source, targets, startPosition, reached);
}

bool CutRegion::buildCutUnvisitedTarget(int source, int& target, kpUtil::BitField& visited)
{
    const kp::vector<TopoMeshVertex>& from = loops_[source].vertices;
    double nearest = std::numeric_limits<double>::infinity();
    int chosen = -1;
    for (int b = 0; b < loops_.size(); ++b) {
        if (b == source || visited.test(b))
            continue;
        for (const TopoMeshVertex v : loops_[b].vertices)
            for (const TopoMeshVertex u : from)
                if (const double d = kpLinear::distance(u.point(), v.point()); d < nearest || chosen < 0) {
                    nearest = d;
                    chosen = b;
                }
    }
    if (chosen < 0)
        return false;
    kpUtil::BitField targets(loops_.size());
    targets.set(chosen);
    int reached = chosen;
    // -1: the walk starts where the field rises most steeply.
    if (!cutTowards(source, targets, -1, reached))
        return false;
    // The loop reached is marked, not the nearest one aimed at, since the walk may have stopped on
    // another loop on its way.
    visited.set(reached);
    target = reached;
    return true;
}

bool CutRegion::buildCutAnyTarget(int source, int& target, bool excludeConnected)
{
    kpUtil::BitField targets(loops_.size());
    for (int b = 0; b < loops_.size(); ++b)
        if (b != source)
            targets.set(b);
    // Loops already joined to the source drop to the start value. If that leaves no target, no
    // loop is held at 1.
    if (excludeConnected)
        for (const CutEnd& end : loops_[source].cutEnds)
            targets.clear(end.otherLoop);
    return cutTowards(source, targets, -1, target);
}

bool CutRegion::finishOff(int home)
{
    const int numLoops = loops_.size();
    if (numLoops == 2) {
        int target = 0;
        // One cut between two loops still leaves the faces around them connected, so a second is
        // needed. Linked loops must stay allowed here, because the only other loop is already
        // linked.
        if (loops_[0].cutEnds.size() == 1 && loops_[1].cutEnds.size() == 1)
            return buildCutAnyTarget(0, target, false);
        return true;
    }
    auto linkedTo = [&](int loop, int other) {
        for (const CutEnd& end : loops_[loop].cutEnds)
            if (end.otherLoop == other)
                return true;
        return false;
    };
    // Every pass below either makes a cut, which takes at least one vertex that no cut held, or gives up a loop
    // of `available`: the loop ends.
    for (int i = 0; i < numLoops; ++i) {
        kpUtil::BitField available(numLoops);
        for (int b = 0; b < numLoops; ++b)
            available.set(b);
        // Each pass starts again at loop i and moves from loop to loop until it stands on home or
        // on a loop linked to home.
        while (loops_[i].cutEnds.size() < 2) {
            int current = i;
            for (;;) {
                available.clear(current);
                int target = 0;
                if (!buildCutAnyTarget(current, target, true)) {
                    if (available.count() == 0 || loops_[current].cutEnds.empty())
                        return false;
                    target = -1;
                    // No new cut could be made from here, so the pass moves along an existing one
                    // to a loop not yet given up. available limits only these moves; a new cut may
                    // reach any loop not yet linked to the current one.
                    for (int b = 0; b < numLoops && target < 0; ++b)
                        if (available.test(b) && linkedTo(current, b))
                            target = b;
                    if (target < 0)
                        return false;
                    available.clear(target);
                }
                current = target;
                if (current == home || linkedTo(current, home))
                    break;
            }
        }
    }
    return true;
}

void CutRegion::enumerateSubRegions(kp::vector<kp::unordered_set<TopoMeshFace>>& regions)
{
    regions.clear();
    kp::unordered_set<TopoMeshFace> visited;
    kp::list<TopoMeshFace> queue;
    for (const TopoMeshFace f : mesh_->faces()) {
        if (visited.count(f))
            continue;
        kp::unordered_set<TopoMeshFace>& region = regions.emplace_back();
        queue.push_back(f);
        while (!queue.empty()) {
            const TopoMeshFace g = queue.front();
            queue.pop_front();
            // A face can be queued by several neighbours before its turn comes, so it is tested
            // again when taken out.
            if (!visited.insert(g).second)
                continue;
            region.insert(g);
            for (const TopoMeshEdge h : g.edges())
                if (const TopoMeshEdge twin = h.twin(); twin && !cutEdges_.count(h))
                    queue.push_back(twin.face());
        }
    }
}

} // namespace kpGeom
