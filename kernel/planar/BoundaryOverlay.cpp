#include "BoundaryOverlay.h"

#include <kpGeom/kernel/PointInPolygon.h>
#include <kpLinear/Range.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace kpGeom {

using kpLinear::Point2;
using kpLinear::Vector2;

namespace {

double signedArea(const kp::vector<Point2>& ring)
{
    double twice = 0;
    for (int i = 0; i + 1 < ring.size(); ++i)
        twice += cross(Vector2(ring[i]), Vector2(ring[i + 1]));
    return twice / 2;
}

double fractionAlong(const Point2& a, const Point2& b, const Point2& p)
{
    const Vector2 along = b - a;
    return std::clamp(dot(p - a, along) / along.length2(), 0.0, 1.0);
}

} // namespace

BoundaryOverlay::Ring::Ring(const kp::vector<Point2>& closedPoints)
    : points(closedPoints), splits(std::max(closedPoints.size() - 1, 0))
{
}

BoundaryOverlay::BoundaryOverlay(const kp::vector<Point2>& first, const kp::vector<Point2>& second, double tol)
    : tol_(tol), rings_ {Ring(first), Ring(second)}
{
    addCorners(rings_[0], nullptr);
    addCorners(rings_[1], &rings_[0]);
    splitAtCorners(rings_[0], rings_[1]);
    splitAtCorners(rings_[1], rings_[0]);
    splitAtCrossings();
}

int BoundaryOverlay::addNode(const Point2& p)
{
    nodes_.push_back(p);
    return nodes_.size() - 1;
}

// One node per corner; a corner of the second ring that coincides with one of the first takes its node.
void BoundaryOverlay::addCorners(Ring& ring, const Ring* earlier)
{
    for (int i = 0; i < ring.edgeCount(); ++i) {
        const Point2& p = ring.points[i];
        int node = -1;
        if (!ring.cornerNodes.empty() && equivalent(nodes_[ring.cornerNodes.back()], p, tol_))
            node = ring.cornerNodes.back();
        for (int j = 0; earlier && node < 0 && j < earlier->edgeCount(); ++j) {
            if (equivalent(nodes_[earlier->cornerNodes[j]], p, tol_)) {
                node = earlier->cornerNodes[j];
                meet_ = true;
            }
        }
        ring.cornerNodes.push_back(node >= 0 ? node : addNode(p));
    }
    if (!ring.cornerNodes.empty())
        ring.cornerNodes.push_back(ring.cornerNodes.front());
}

// Splits the edges of `ring` at the corners of `other` that lie on them, away from their ends.
void BoundaryOverlay::splitAtCorners(Ring& ring, const Ring& other)
{
    for (int e = 0; e < ring.edgeCount(); ++e) {
        const Point2& a = ring.points[e];
        const Point2& b = ring.points[e + 1];
        for (int c = 0; c < other.edgeCount(); ++c) {
            const int node = other.cornerNodes[c];
            const Point2& p = nodes_[node];
            if (node == ring.cornerNodes[e] || node == ring.cornerNodes[e + 1] || equivalent(p, a, tol_) ||
                equivalent(p, b, tol_) || !isPointOnEdge(a, b, p, tol_))
                continue;
            ring.splits[e].push_back({fractionAlong(a, b, p), node});
            meet_ = true;
        }
    }
}

void BoundaryOverlay::splitAtCrossings()
{
    Ring& first = rings_[0];
    Ring& second = rings_[1];
    for (int i = 0; i < first.edgeCount(); ++i) {
        const Point2& p0 = first.points[i];
        const Point2& p1 = first.points[i + 1];
        const kpLinear::Range2d box(p0, p1);
        for (int j = 0; j < second.edgeCount(); ++j) {
            const Point2& q0 = second.points[j];
            const Point2& q1 = second.points[j + 1];
            double atFirst = 0;
            double atSecond = 0;
            if (!box.intersects(kpLinear::Range2d(q0, q1), tol_) || !crossProperly(p0, p1, q0, q1, atFirst, atSecond))
                continue;
            const Point2 x = p0 + atFirst * (p1 - p0);
            int node = nodeNear(x, first.splits[i]);
            if (node < 0)
                node = nodeNear(x, second.splits[j]);
            if (node < 0)
                node = addNode(x);
            first.splits[i].push_back({atFirst, node});
            second.splits[j].push_back({atSecond, node});
            meet_ = true;
        }
    }
}

bool BoundaryOverlay::crossProperly(
    const Point2& p0, const Point2& p1, const Point2& q0, const Point2& q1, double& atP, double& atQ) const
{
    // The offsets of c and d from the line ab, and where cd crosses it when they lie strictly on either side.
    const auto across = [&](const Point2& a, const Point2& b, const Point2& c, const Point2& d, double& fraction) {
        const double length = distance(a, b);
        if (!(length > 0))
            return false;
        const double dc = cross(b - a, c - a) / length;
        const double dd = cross(b - a, d - a) / length;
        if (!((dc > tol_ && dd < -tol_) || (dc < -tol_ && dd > tol_)))
            return false;
        fraction = dc / (dc - dd);
        return true;
    };
    return across(p0, p1, q0, q1, atQ) && across(q0, q1, p0, p1, atP);
}

int BoundaryOverlay::nodeNear(const Point2& p, const kp::vector<Split>& splits) const
{
    for (const Split& split : splits)
        if (equivalent(nodes_[split.node], p, tol_))
            return split.node;
    return -1;
}

kp::vector<Point2> BoundaryOverlay::commonBoundary() const
{
    const kp::vector<Piece> firstPieces = pieces(rings_[0]);
    kp::vector<Piece> secondPieces = pieces(rings_[1]);
    // Against a second polygon of the other orientation, its pieces are read backwards.
    if (signedArea(rings_[0].points) * signedArea(rings_[1].points) < 0) {
        std::reverse(secondPieces.begin(), secondPieces.end());
        for (Piece& piece : secondPieces)
            std::swap(piece.from, piece.to);
    }
    kp::vector<Piece> kept;
    keepBounding(firstPieces, secondPieces, rings_[1].points, true, kept);
    keepBounding(secondPieces, firstPieces, rings_[0].points, false, kept);
    if (kept.empty())
        return {};
    return traceLoop(kept, rings_[0].cornerNodes.front(), signedArea(rings_[0].points) < 0);
}

// The pieces of a ring in its order; pieces without length are left out.
kp::vector<BoundaryOverlay::Piece> BoundaryOverlay::pieces(const Ring& ring)
{
    kp::vector<Piece> result;
    for (int e = 0; e < ring.edgeCount(); ++e) {
        kp::vector<Split> splits = ring.splits[e];
        std::sort(splits.begin(), splits.end());
        int from = ring.cornerNodes[e];
        const auto extendTo = [&](int to) {
            if (to != from)
                result.push_back({from, to});
            from = to;
        };
        for (const Split& split : splits)
            extendTo(split.node);
        extendTo(ring.cornerNodes[e + 1]);
    }
    return result;
}

// Appends to `kept` the pieces of `own` that bound the common part: those inside the other ring, and those the
// two share running the same way. Shared pieces are taken from the first ring only, and so are pieces that run
// along the other boundary within tol without being shared.
void BoundaryOverlay::keepBounding(const kp::vector<Piece>& own, const kp::vector<Piece>& others,
    const kp::vector<Point2>& other, bool takesShared, kp::vector<Piece>& kept) const
{
    kp::vector<Piece> sorted = others;
    std::sort(sorted.begin(), sorted.end());
    const auto isOther = [&](int from, int to) {
        return std::binary_search(sorted.begin(), sorted.end(), Piece {from, to});
    };
    for (const Piece& piece : own) {
        if (isOther(piece.from, piece.to)) {
            if (takesShared)
                kept.push_back(piece);
            continue;
        }
        // Shared the other way round: the polygons lie on either side of it.
        if (isOther(piece.to, piece.from))
            continue;
        const Point2 mid = kpLinear::combine(0.5, nodes_[piece.from], 0.5, nodes_[piece.to]);
        pointPolygonRelation relation = ePointOutside;
        isPointInPolygon(mid, other, relation, tol_);
        if (relation == ePointInside || (takesShared && relation == ePointOnBoundary))
            kept.push_back(piece);
    }
}

// The loop of kept pieces from `preferredStart` when a kept piece leaves it, else from the first kept piece.
kp::vector<Point2> BoundaryOverlay::traceLoop(const kp::vector<Piece>& kept, int preferredStart, bool clockwise) const
{
    kp::vector<kp::vector<int>> leaving(nodes_.size());
    for (int k = 0; k < kept.size(); ++k)
        leaving[kept[k].from].push_back(k);
    int current = leaving[preferredStart].empty() ? 0 : leaving[preferredStart].front();
    const int start = kept[current].from;
    kp::vector<bool> used(kept.size(), false);
    kp::vector<Point2> loop;
    for (;;) {
        used[current] = true;
        loop.push_back(nodes_[kept[current].from]);
        const int at = kept[current].to;
        if (at == start)
            break;
        const int next = nextPiece(kept, leaving[at], used, current, clockwise);
        if (next < 0)
            break;
        current = next;
    }
    return loop;
}

// Where several kept pieces leave a node, the pieces of the common part touch there. The first one clockwise from
// the way back keeps a counter-clockwise walk on the boundary of one piece, which lies on its left; a clockwise
// walk takes the first one counter-clockwise.
int BoundaryOverlay::nextPiece(const kp::vector<Piece>& kept, const kp::vector<int>& candidates,
    const kp::vector<bool>& used, int arriving, bool clockwise) const
{
    const Vector2 back = nodes_[kept[arriving].from] - nodes_[kept[arriving].to];
    int best = -1;
    double bestTurn = 0;
    for (int k : candidates) {
        if (used[k])
            continue;
        const Vector2 out = nodes_[kept[k].to] - nodes_[kept[k].from];
        double turn = std::atan2(clockwise ? cross(back, out) : cross(out, back), dot(out, back));
        if (turn <= 0)
            turn += 2 * std::numbers::pi;
        if (best < 0 || turn < bestTurn) {
            best = k;
            bestTurn = turn;
        }
    }
    return best;
}

} // namespace kpGeom
