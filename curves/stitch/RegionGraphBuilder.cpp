// From paired regions to the graph of the line topology: the selection of the regions that become seams, their
// edges, the vertices where seams end and the points where edges meet, and the placing of points and vertices.

#include "LineTopologyImpl.h"

#include <kp/UnorderedMap.h>

#include <algorithm>
#include <limits>

namespace kpGeom {

using Impl = MeshLineTopology::TopologyAlg::Impl;
using Region = Impl::Region;
using Edge = MeshLineTopology::Edge;
using Vertex = MeshLineTopology::Vertex;
using Point = MeshLineTopology::Point;
using kpUtil::CircularRange;

namespace {

constexpr double largestDouble = std::numeric_limits<double>::max();

// Arc lengths along one boundary, from its cumulative lengths.
class BoundaryLength {
public:
    BoundaryLength(const Impl& topology, int boundary)
    {
        const int n = topology.boundaryLength(boundary);
        cumulative_.resize(std::max(n, 1), 0.0);
        for (int k = 1; k < n; ++k)
            cumulative_[k] = cumulative_[k - 1] +
                kpLinear::distance(topology.position(topology.pointVertex(boundary, k - 1)),
                    topology.position(topology.pointVertex(boundary, k)));
    }

    // The open polyline from point 0 to the last point; the closing segment is not counted.
    double total() const { return cumulative_.back(); }

    double of(const CircularRange& r) const
    {
        if (r.empty())
            return 0;
        if (r.isWhole())
            return total();
        if (r.first() <= r.last())
            return cumulative_[r.last()] - cumulative_[r.first()];
        return total() - cumulative_[r.first()] + cumulative_[r.last()];
    }

private:
    kp::vector<double> cumulative_;
};

// Reference slots that must end up holding one object: joining two slots sets every slot of one class to the
// object of the other.
template <class T> class SlotUnion {
public:
    using Slot = kp::Reference<T>*;

    void join(Slot a, Slot b)
    {
        const int ca = classOf(a);
        const int cb = classOf(b);
        if (ca == cb)
            return;
        // The smaller class moves; all its slots take a's object either way.
        const auto [into, from] = classes_[ca].size() >= classes_[cb].size() ? std::pair(ca, cb) : std::pair(cb, ca);
        const kp::Reference<T> object = *a;
        for (Slot slot : classes_[into])
            *slot = object;
        for (Slot slot : classes_[from]) {
            *slot = object;
            classOf_[slot] = into;
            classes_[into].push_back(slot);
        }
        classes_[from].clear();
    }

private:
    int classOf(Slot slot)
    {
        const auto [it, added] = classOf_.try_emplace(slot, static_cast<int>(classes_.size()));
        if (added)
            classes_.emplace_back().push_back(slot);
        return it->second;
    }

    kp::unordered_map<Slot, int> classOf_;
    kp::vector<kp::vector<Slot>> classes_;
};

class RegionGraphBuilder {
public:
    RegionGraphBuilder(Impl& topology, double tolerance) : topology_(topology), tolerance_(tolerance)
    {
        for (int b = 0; b < topology.numBoundaries(); ++b)
            lengths_.emplace_back(topology, b);
        for (Impl::RegionList& list : topology.regions)
            for (auto it = list.begin(); it != list.end(); ++it)
                where_[&*it] = it;
    }

    void run()
    {
        scorePairs();
        dropShortPairs();
        claimBoundaries();
        keepCircularPairs();
        orderAndLink();
        makeEdges();
        joinNeighbouringSeams();
        sharePoints();
    }

private:
    template <class F> void forEachRegion(F f)
    {
        for (Impl::RegionList& list : topology_.regions)
            for (Region& region : list)
                f(region);
    }

    // The length of a region on its own boundary: its twin's stretch of that boundary.
    double lengthOnOwnBoundary(const Region& r) const { return lengths_[r.bnd1].of(r.twin->ranges.front()); }

    // How tightly the other boundary follows a region: the largest squared gap over the length.
    void scorePairs()
    {
        forEachRegion([&](Region& r) {
            if (r.scored)
                return;
            const CircularRange& range = r.ranges.front();
            double score = largestDouble;
            if (range.size() >= 2) {
                const int n = topology_.boundaryLength(r.bnd2);
                double worst = 0;
                for (int i = range.first(), steps = range.size(); steps > 0; i = (i + 1) % n, --steps) {
                    const int w = topology_.pointVertex(r.bnd2, i);
                    const int c = topology_.closestVertexOnBoundary(w, r.bnd1);
                    if (c >= 0)
                        worst = std::max(worst, kpLinear::distance2(topology_.position(c), topology_.position(w)));
                }
                // Coincident points give a stretch of no length: it orders last, not as a NaN.
                const double length = lengths_[r.bnd2].of(range);
                score = length > 0 ? worst / length : largestDouble;
            }
            r.score = r.twin->score = score;
            r.scored = r.twin->scored = true;
        });
    }

    void dropShortPairs()
    {
        kp::vector<Region*> shortPairs;
        kp::unordered_map<const Region*, bool> marked;
        forEachRegion([&](Region& r) {
            if (marked.find(&r) != marked.end())
                return;
            if (2 * tolerance_ > lengthOnOwnBoundary(r) || 2 * tolerance_ > lengthOnOwnBoundary(*r.twin)) {
                marked[&r] = marked[r.twin] = true;
                shortPairs.push_back(&r);
            }
        });
        for (Region* r : shortPairs)
            removeRegionPair(r);
    }

    // The pairs with the best scores claim boundary length first; a pair left with too little free length goes.
    void claimBoundaries()
    {
        forEachRegion([&](Region& r) { queued_[&r] = queue_.insert(queue_.end(), &r); });
        queue_.sort([](const Region* a, const Region* b) { return a->score < b->score; });
        free_.clear();
        for (int b = 0; b < topology_.numBoundaries(); ++b) {
            const int n = topology_.boundaryLength(b);
            free_.emplace_back();
            if (n > 0)
                free_.back().push_back(CircularRange(0, n - 1, n));
        }
        while (!queue_.empty()) {
            Region* r = queue_.front();
            const CircularRange& claim = r->twin->ranges.front();
            int freeExtent = 0;
            for (const CircularRange& f : free_[r->bnd1]) {
                CircularRange overlap = f;
                if (overlap.intersect(claim))
                    freeExtent += overlap.size();
            }
            const int n = topology_.boundaryLength(r->bnd1);
            // The free extent is measured as the length of the first points of the boundary, not along the free
            // points themselves.
            const bool fits = freeExtent > 0 &&
                lengths_[r->bnd1].of(CircularRange(0, std::min(freeExtent, n) - 1, n)) > 2 * tolerance_;
            if (fits) {
                kpUtil::subtract(free_[r->bnd1], claim);
                queued_.erase(r);
                queue_.pop_front();
            } else {
                removeRegionPair(r);
            }
        }
    }

    // Two boundaries glued along their whole lengths keep only that one pair.
    void keepCircularPairs()
    {
        for (Impl::RegionList& list : topology_.regions) {
            Region* whole = nullptr;
            for (Region& r : list)
                if (r.domain.isWhole() && r.twin->domain.isWhole()) {
                    whole = &r;
                    break;
                }
            if (!whole)
                continue;
            whole->circular = whole->twin->circular = true;
            kp::vector<Region*> others;
            for (Region& r : list)
                if (&r != whole)
                    others.push_back(&r);
            for (Region* r : others)
                removeRegionPair(r);
        }
    }

    void orderAndLink()
    {
        for (Impl::RegionList& list : topology_.regions) {
            if (list.empty())
                continue;
            list.sort([](const Region& a, const Region& b) {
                return a.domain.first() != b.domain.first() ? a.domain.first() < b.domain.first()
                                                            : a.domain.size() < b.domain.size();
            });
            // The regions of a list form a ring.
            Region* previous = &list.back();
            for (Region& r : list) {
                previous->next = &r;
                r.prev = previous;
                previous = &r;
            }
        }
    }

    void removeRegionPair(Region* r)
    {
        Region* t = r->twin;
        for (Region* gone : {r, t}) {
            if (const auto q = queued_.find(gone); q != queued_.end()) {
                queue_.erase(q->second);
                queued_.erase(q);
            }
        }
        for (Region* gone : {r, t}) {
            const auto w = where_.find(gone);
            topology_.regions[gone->bnd1].erase(w->second);
            where_.erase(w);
        }
    }

    static void makeEdge(Region& r)
    {
        r.edge = kp::makeReference<Edge>(&r);
        *r.edge->getFirstPointPtr() = kp::makeReference<Point>();
        *r.edge->getSecondPointPtr() = kp::makeReference<Point>();
    }

    void makeEdges()
    {
        forEachRegion([&](Region& r) {
            if (r.edge)
                return;
            Region& t = *r.twin;
            makeEdge(r);
            makeEdge(t);
            if (r.circular) {
                for (Region* side : {&r, &t})
                    *side->edge->getFirstPointPtr() = side->edge->getSecondPoint();
                return;
            }
            for (Region* side : {&r, &t}) {
                side->vertex1 = kp::makeReference<Vertex>(side);
                side->vertex2 = kp::makeReference<Vertex>(side);
            }
            if (r.sameDirection) {
                vertices_.join(&r.vertex1, &t.vertex1);
                vertices_.join(&r.vertex2, &t.vertex2);
            } else {
                vertices_.join(&r.vertex1, &t.vertex2);
                vertices_.join(&r.vertex2, &t.vertex1);
            }
        });
    }

    // Whether the seam of r ends where the seam of the region after it on its boundary begins: the two overlap
    // there, or the gap between them is shorter than the tolerance.
    bool endsMeet(const Region& r, const Region& following) const
    {
        const CircularRange end = r.twin->ranges.front().secondHalf();
        const CircularRange start = following.twin->ranges.front().firstHalf();
        CircularRange overlap = end;
        const int n = topology_.boundaryLength(r.bnd1);
        return overlap.intersect(start) ||
            lengths_[r.bnd1].of(CircularRange(end.last(), start.first(), n)) < tolerance_;
    }

    // Two seams along one boundary that overlap, or end closer than the tolerance, end at one vertex.
    void joinNeighbouringSeams()
    {
        forEachRegion([&](Region& r) {
            Region* following = r.next;
            if (r.circular || !following || following == &r)
                return;
            if (endsMeet(r, *following))
                vertices_.join(&r.vertex2, &following->vertex1);
        });
    }

    // An edge that ends at the vertex where the next edge on its boundary begins ends at that edge's very Point,
    // when the two meet along the boundary. Seams can end at one vertex far apart along a boundary that passes one
    // place twice: each then keeps a Point of its own.
    void sharePoints()
    {
        SlotUnion<Point> points;
        forEachRegion([&](Region& r) {
            Region* following = r.next;
            if (r.circular || !following || following == &r)
                return;
            if (r.vertex2 == following->vertex1 && endsMeet(r, *following))
                points.join(r.edge->getSecondPointPtr(), following->edge->getFirstPointPtr());
        });
    }

    Impl& topology_;
    double tolerance_;
    kp::vector<BoundaryLength> lengths_;
    kp::unordered_map<Region*, Impl::RegionList::iterator> where_;
    kp::list<Region*> queue_;
    kp::unordered_map<Region*, kp::list<Region*>::iterator> queued_;
    kp::vector<kp::vector<CircularRange>> free_;
    SlotUnion<Vertex> vertices_;
};

// The span from `from` forward to `to` on a circle of n.
CircularRange span(int from, int to, int n)
{
    return CircularRange(from, to, n);
}

class VertexPositioner {
public:
    VertexPositioner(Impl& topology, double tolerance) : topology_(topology), tolerance_(tolerance) { }

    void run()
    {
        gatherRegions();
        findCandidateRanges();
        placePoints();
        positionVertices();
    }

private:
    template <class F> void forEachRegion(F f)
    {
        for (Impl::RegionList& list : topology_.regions)
            for (Region& region : list)
                f(region);
    }

    void gatherRegions()
    {
        forEachRegion([&](Region& r) {
            for (Vertex* v : {r.vertex1.get(), r.vertex2.get()}) {
                if (!v)
                    continue;
                auto& regions = regionsOf_[v];
                if (std::find(regions.begin(), regions.end(), &r) == regions.end())
                    regions.push_back(&r);
            }
        });
    }

    static std::uint64_t key(const Vertex* v, int boundary, const kp::unordered_map<const Vertex*, int>& ids)
    {
        return (static_cast<std::uint64_t>(ids.find(v)->second) << 32) | static_cast<std::uint32_t>(boundary);
    }

    // The stretch of each boundary in which a vertex's point is looked for: where its regions' ends overlap, or
    // the shorter span that joins them.
    void findCandidateRanges()
    {
        forEachRegion([&](Region& r) {
            for (Vertex* v : {r.vertex1.get(), r.vertex2.get()})
                if (v && ids_.find(v) == ids_.end())
                    ids_[v] = static_cast<int>(ids_.size());
        });
        forEachRegion([&](Region& r) {
            for (Vertex* v : {r.vertex1.get(), r.vertex2.get()}) {
                if (!v || done_.find(v) != done_.end())
                    continue;
                done_[v] = true;
                for (const Region* owner : regionsOf_[v]) {
                    const int b = owner->bnd1;
                    const int n = topology_.boundaryLength(b);
                    const CircularRange c =
                        v == owner->vertex1.get() ? owner->domain.firstHalf() : owner->domain.secondHalf();
                    auto [it, added] = candidates_.try_emplace(key(v, b, ids_), c);
                    if (added)
                        continue;
                    CircularRange& e = it->second;
                    CircularRange overlap = e;
                    if (overlap.intersect(c)) {
                        e = overlap;
                        continue;
                    }
                    const CircularRange across1 = span(e.last(), c.first(), n);
                    const CircularRange across2 = span(c.last(), e.first(), n);
                    const CircularRange across = across1.size() < across2.size() ? across1 : across2;
                    // Ends that lie apart along the boundary (it passes the vertex's place twice) are no one
                    // place to look in: each end is looked for in its own region's domain.
                    if (shorterThanTolerance(b, across))
                        e = across;
                    else
                        apart_[it->first] = true;
                }
            }
        });
    }

    // Whether the polyline of the range's points on boundary b is shorter than the tolerance.
    bool shorterThanTolerance(int b, const CircularRange& range) const
    {
        const int n = topology_.boundaryLength(b);
        double length = 0;
        for (int i = range.first(), steps = range.size() - 1; steps > 0; i = (i + 1) % n, --steps) {
            length += kpLinear::distance(topology_.position(topology_.pointVertex(b, i)),
                topology_.position(topology_.pointVertex(b, (i + 1) % n)));
            if (length >= tolerance_)
                return false;
        }
        return true;
    }

    void place(Point& point, int boundary, int index)
    {
        point.set(boundary, index, topology_.position(topology_.pointVertex(boundary, index)));
    }

    // Where three or more regions meet (or where the simple rule finds nothing), the point of the candidate range
    // that lies nearest all the other boundaries.
    int junctionIndex(const Region& r, Vertex* v)
    {
        const int b = r.bnd1;
        kp::vector<int> others;
        for (const Region* owner : regionsOf_[v])
            if (owner->bnd1 != b && std::find(others.begin(), others.end(), owner->bnd1) == others.end())
                others.push_back(owner->bnd1);
        // Where the candidate range meets the region's own end of its domain; where the boundary carries the
        // vertex's seam ends apart (it passes one place twice), in the region's own end alone.
        const CircularRange own = v == r.vertex1.get() ? r.domain.firstHalf() : r.domain.secondHalf();
        const std::uint64_t where = key(v, b, ids_);
        CircularRange range = candidates_.find(where)->second;
        if (apart_.find(where) != apart_.end() || !range.intersect(own))
            range = own;
        const int n = topology_.boundaryLength(b);
        double best = largestDouble;
        int bestIndex = range.empty() ? 0 : range.first();
        for (int i = range.first(), steps = range.size(); steps > 0; i = (i + 1) % n, --steps) {
            const int w = topology_.pointVertex(b, i);
            double cost = 0;
            for (const int o : others) {
                const int c = topology_.closestVertexOnBoundary(w, o);
                cost += c < 0 ? 2 * tolerance_ : kpLinear::distance2(topology_.position(w), topology_.position(c));
            }
            if (cost < best) {
                best = cost;
                bestIndex = i;
            }
        }
        return bestIndex;
    }

    void placePoint(const Region& r, Vertex* v, Point& point)
    {
        const std::size_t meeting = regionsOf_[v].size();
        // Where the seams of the vertex all lie between the same two boundaries (one passes the place twice), the
        // other boundary is near every point of the seams, and the junction rule's cost tells no end from another.
        const auto& regions = regionsOf_[v];
        const bool onePair = std::all_of(regions.begin(), regions.end(),
            [&r](const Region* owner) { return owner->bnd1 == r.bnd1 || owner->bnd1 == r.bnd2; });
        if (meeting == 2 || meeting == 3 || onePair) {
            const bool first = v == r.vertex1.get();
            const int m = first == r.sameDirection ? r.ranges.front().first() : r.ranges.back().last();
            const int c = topology_.closestVertexOnBoundary(topology_.pointVertex(r.bnd2, m), r.bnd1, r.domain);
            if (c >= 0) {
                place(point, r.bnd1, topology_.positionOf[c]);
                return;
            }
        }
        place(point, r.bnd1, junctionIndex(r, v));
    }

    void placePoints()
    {
        kp::unordered_map<const Point*, bool> placed;
        forEachRegion([&](Region& r) {
            if (r.circular) {
                place(*r.edge->getFirstPoint(), r.bnd1, 0);
                return;
            }
            const std::pair<Point*, Vertex*> ends[] = {
                {r.edge->getFirstPoint().get(), r.vertex1.get()}, {r.edge->getSecondPoint().get(), r.vertex2.get()}};
            for (const auto& [point, vertex] : ends)
                if (placed.try_emplace(point, true).second)
                    placePoint(r, vertex, *point);
        });
    }

    void positionVertices()
    {
        forEachRegion([&](Region& r) {
            if (r.circular)
                return;
            r.vertex1->addEdgePoint(r.edge->getFirstPoint()->getPosition());
            r.vertex2->addEdgePoint(r.edge->getSecondPoint()->getPosition());
        });
    }

    Impl& topology_;
    double tolerance_;
    kp::unordered_map<Vertex*, kp::vector<const Region*>> regionsOf_;
    kp::unordered_map<const Vertex*, int> ids_;
    kp::unordered_map<const Vertex*, bool> done_;
    kp::unordered_map<std::uint64_t, CircularRange> candidates_;
    kp::unordered_map<std::uint64_t, bool> apart_;
};

} // namespace

void buildRegionGraph(Impl& topology, double tolerance)
{
    RegionGraphBuilder(topology, tolerance).run();
}

void positionVertices(Impl& topology, double tolerance)
{
    VertexPositioner(topology, tolerance).run();
}

} // namespace kpGeom
