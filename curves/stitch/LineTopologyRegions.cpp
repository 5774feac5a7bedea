// The first passes of the line topology: which stretches of each boundary run close to which other boundary
// (proximity regions), and which region of the other boundary describes the same seam (its twin).

#include "LineTopologyImpl.h"

#include <kpGeom/core/OctreePartition.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kpGeom {

using Impl = MeshLineTopology::TopologyAlg::Impl;
using Region = Impl::Region;
using kpUtil::CircularRange;

namespace {

// The search of pass 1 uses leaves of at most this many points.
constexpr int proximityLeafSize = 32;

// Joins b into a when both describe the same pair of boundaries and their domains overlap or touch.
bool tryMergeRegion(Region& a, const Region& b)
{
    if (a.bnd1 != b.bnd1 || a.bnd2 != b.bnd2)
        return false;
    if (!a.domain.merge(b.domain))
        return false;
    for (const CircularRange& range : b.ranges)
        kpUtil::merge(a.ranges, range);
    return true;
}

// Extends the last region of the list when the new one continues it; a stretch that has come round the end of
// the strip to meet its own beginning absorbs the list's first region.
void addRegion(Impl::RegionList& list, const Region& region)
{
    if (!list.empty() && tryMergeRegion(list.back(), region)) {
        if (list.size() >= 2 && tryMergeRegion(list.back(), list.front()))
            list.pop_front();
        return;
    }
    list.push_back(region);
}

bool isTwinCandidate(const Region& a, const Region& b)
{
    if (a.ranges.size() > 1 || b.ranges.size() > 1 || a.ranges.empty() || b.ranges.empty())
        return false;
    if (!a.domain.contains(b.ranges.front()) || !b.domain.contains(a.ranges.front()))
        return false;
    // A seam around a whole boundary is glued to a whole boundary.
    return a.domain.isWhole() == b.domain.isWhole();
}

} // namespace

void Impl::findProximity(double tolerance)
{
    // An octree centres its root on the box it is given, so a flat or axis-aligned boundary (patches of one plane,
    // halves split at a round coordinate) lies on split planes, where each segment is also listed in the large
    // empty leaf across the plane and every query near it scans them all. Built on a box stretched by odd fractions
    // of its size, the planes fall between such points.
    BoundingBox box;
    const int n = mesh->getNumVertices();
    for (int v = 0; v < n; ++v) {
        const kpLinear::PointFlt p(vertices[v].x, vertices[v].y, vertices[v].z);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            box.extend(p);
    }
    if (box.isValid()) {
        const float size = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
        box.min = box.min - kpLinear::VectorFlt(0.0071f, 0.0097f, 0.0113f) * size;
        box.max = box.max + kpLinear::VectorFlt(0.0173f, 0.0131f, 0.0157f) * size;
    }
    auto tree = kp::makeReference<Octree>(n, vertices, box, false, proximityLeafSize);
    auto lines = kp::makeReference<OctreeLines>();
    meshOctreeLines(*mesh, *tree, *lines);
    octree = tree;
    octreeLines = lines;
    proximity = std::make_unique<MeshLineProximity>(*mesh, *octree, *octreeLines);
    proximity->compute(tolerance);
}

void Impl::buildRegions()
{
    const int n = numBoundaries();
    kp::vector<RegionList> byOther(n);
    kp::vector<int> others;
    for (int s = 0; s < n; ++s) {
        findCloseRanges(s, byOther, others);
        // In the order of the other boundaries' indices; only those near s hold regions.
        std::sort(others.begin(), others.end());
        RegionList& list = regions.emplace_back();
        for (const int t : others) {
            for (Region& region : byOther[t]) {
                closeRangeGaps(region);
                splitByRange(region, list);
            }
            byOther[t].clear();
        }
    }
}

// Where a loop passes one place twice (at a vertex that several fans of one patch touch, each fan's loop visits
// it), a stretch of another loop that runs through that place runs close to two stretches of the first, one on
// each side of it: two seams, which would otherwise be one region with two ranges and no twin. Each point of the
// domain goes with the stretch that its nearest point lies on; each part takes one point more on either side, so
// that the parts meet, and the parts find their twins among the regions of the other loop.
void Impl::splitByRange(const Region& region, RegionList& list) const
{
    if (region.ranges.size() < 2) {
        list.push_back(region);
        return;
    }
    const int n = boundaryLength(region.bnd1);
    const auto stretchOf = [&](int k) {
        const int c = closestVertexOnBoundary(pointVertex(region.bnd1, k), region.bnd2);
        for (int j = 0; c >= 0 && j < region.ranges.size(); ++j)
            if (region.ranges[j].contains(positionOf[c]))
                return j;
        return -1;
    };
    // Runs of points of one stretch along the domain; a point that lies on none goes with the run it is in.
    struct Run {
        int first, last, stretch;
    };
    kp::vector<Run> runs;
    for (int k = region.domain.first(), steps = region.domain.size(); steps > 0; k = (k + 1) % n, --steps) {
        const int j = stretchOf(k);
        if (runs.empty() || (j >= 0 && runs.back().stretch >= 0 && j != runs.back().stretch))
            runs.push_back({k, k, j});
        else {
            runs.back().last = k;
            if (runs.back().stretch < 0)
                runs.back().stretch = j;
        }
    }
    if (runs.size() < 2 || runs.back().stretch < 0) {
        list.push_back(region);
        return;
    }
    for (int r = 0; r < runs.size(); ++r) {
        const int first = r > 0 ? (runs[r].first - 1 + n) % n : runs[r].first;
        const int last = r + 1 < runs.size() ? (runs[r].last + 1) % n : runs[r].last;
        Region part(region.bnd1, CircularRange(first, last, n), region.bnd2, region.ranges[runs[r].stretch]);
        list.push_back(part);
    }
}

void Impl::findCloseRanges(int s, kp::vector<RegionList>& lists, kp::vector<int>& others)
{
    const int ns = boundaryLength(s);
    const MeshLine* lines = mesh->getLines();
    others.clear();
    // Per point of s, the nearest line end on each other boundary among the lines near it, in one pass over those
    // lines however many boundaries run there; the first of equal distances counts. A boundary is never matched
    // with itself, however close two of its stretches run.
    struct Nearest {
        int boundary;
        int vertex;
        double distance2;
    };
    kp::vector<Nearest> nearest;
    for (int k = 0; k < ns; ++k) {
        const int v = pointVertex(s, k);
        const kpLinear::Point p = position(v);
        nearest.clear();
        for (const int l : proximity->closeLines(v)) {
            const int t = boundaryOf[lines[l][0]];
            if (t == s)
                continue;
            auto slot = std::find_if(nearest.begin(), nearest.end(), [t](const Nearest& x) { return x.boundary == t; });
            if (slot == nearest.end()) {
                nearest.push_back({t, -1, std::numeric_limits<double>::max()});
                slot = nearest.end() - 1;
            }
            for (int end = 0; end < 2; ++end) {
                const int w = lines[l][end];
                // A line that leaves its strip would give an index on another boundary.
                if (boundaryOf[w] != t)
                    continue;
                const double d2 = kpLinear::distance2(p, position(w));
                if (d2 < slot->distance2) {
                    slot->distance2 = d2;
                    slot->vertex = w;
                }
            }
        }
        for (const Nearest& x : nearest) {
            if (x.vertex < 0)
                continue;
            const int t = x.boundary;
            const Region region(s, CircularRange(k, k, ns), t,
                CircularRange(positionOf[x.vertex], positionOf[x.vertex], boundaryLength(t)));
            if (lists[t].empty())
                others.push_back(t);
            addRegion(lists[t], region);
        }
    }
}

void Impl::closeRangeGaps(Region& region)
{
    if (region.ranges.size() < 2)
        return;
    kp::vector<CircularRange> sorted = region.ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CircularRange& a, const CircularRange& b) {
        return a.first() != b.first() ? a.first() < b.first() : a.size() < b.size();
    });
    const int n = boundaryLength(region.bnd2);
    kp::vector<CircularRange> joined;
    for (int i = 0; i < sorted.size(); ++i) {
        const CircularRange& range = sorted[i];
        const CircularRange& following = sorted[(i + 1) % sorted.size()];
        kpUtil::merge(joined, range);
        const int first = (range.last() + 1) % n;
        const int last = (following.first() - 1 + n) % n;
        const CircularRange gap = (last + 1) % n == first ? CircularRange(0, n - 1, n) : CircularRange(first, last, n);
        bool close = true;
        for (int j = gap.first(), steps = gap.size(); close && steps > 0; j = (j + 1) % n, --steps) {
            const int c = closestVertexOnBoundary(pointVertex(region.bnd2, j), region.bnd1);
            close = c >= 0 && region.domain.contains(positionOf[c]);
        }
        if (close)
            kpUtil::merge(joined, gap);
    }
    region.ranges = std::move(joined);
}

namespace {

// The sides of a seam run along each other: most of their steps lie within 15 degrees of each other (where a
// seam turns a corner, the steps near it may not). Near a crossing at angle a, two boundaries stay within the
// tolerance for 2 tol / sin a, long enough to pass for a seam, but all their steps keep the angle of the crossing.
constexpr double seamAlignment = 0.9659258262890683; // cos(15 degrees)

// How the stretch of a's other boundary steps against a's own: whether the two run the same way along the seam
// (the vote), and how nearly parallel they are.
struct Directions {
    bool sameWay = false;
    bool parallel = true;
};

Directions compareDirections(const Impl& topology, const Region& a)
{
    const int s = a.bnd1;
    const int t = a.bnd2;
    const int ns = topology.boundaryLength(s);
    const int nt = topology.boundaryLength(t);
    int votes = 0;
    int steps = 0;
    int aligned = 0;
    for (const CircularRange& range : a.ranges)
        for (int j = range.first(); j != range.last(); j = (j + 1) % nt) {
            const int w1 = topology.pointVertex(t, j);
            const int w2 = topology.pointVertex(t, (j + 1) % nt);
            const int c = topology.closestVertexOnBoundary(w1, s);
            if (c < 0)
                continue;
            const int i = topology.positionOf[c];
            if (!a.domain.contains(i) || i == a.domain.last())
                continue;
            const int c2 = topology.pointVertex(s, (i + 1) % ns);
            const kpLinear::Vector stepT = topology.position(w2) - topology.position(w1);
            const kpLinear::Vector stepS = topology.position(c2) - topology.position(c);
            const double along = kpLinear::dot(stepT, stepS);
            votes += along < 0 ? -1 : 1;
            // Coincident samples step nowhere and say nothing about the angle.
            const double lengths = stepT.length() * stepS.length();
            if (lengths > 0) {
                ++steps;
                aligned += std::abs(along) >= seamAlignment * lengths ? 1 : 0;
            }
        }
    return {votes > 0, 2 * aligned >= steps};
}

} // namespace

void Impl::pruneRegions()
{
    for (int s = 0; s < numBoundaries(); ++s) {
        for (Region& a : regions[s]) {
            if (a.paired)
                continue;
            // A pair whose sides are not nearly parallel is no seam.
            const Directions directions = compareDirections(*this, a);
            if (!directions.parallel)
                continue;
            for (Region& b : regions[a.bnd2])
                if (b.bnd2 == a.bnd1 && !b.paired && isTwinCandidate(a, b)) {
                    a.twin = &b;
                    b.twin = &a;
                    a.paired = b.paired = true;
                    a.sameDirection = b.sameDirection = directions.sameWay;
                    break;
                }
        }
        RegionList& list = regions[s];
        for (auto it = list.begin(); it != list.end();)
            it = it->paired ? std::next(it) : list.erase(it);
    }
}

} // namespace kpGeom
