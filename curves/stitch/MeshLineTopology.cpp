/*
 * Runs the passes of the line topology and gives access to their result. The Impl constructor maps
 * each vertex to its strip and its position there, and TopologyAlg::compute then finds regions of
 * boundaries that run close together, pairs them as twins and links them into a graph. Edge and
 * Vertex are thin handles that read a region, so what they return follows the region's links.
 * EdgeIterator visits the edges boundary by boundary along those links.
 */
#include "LineTopologyImpl.h"

#include <kp/UnorderedSet.h>

#include <stdexcept>

namespace kpGeom {

using Topology = MeshLineTopology;

int Topology::Edge::getBoundary() const
{
    return region_->bnd1;
}

kp::Reference<Topology::Edge> Topology::Edge::getTwin() const
{
    // Null when the region has no twin.
    return region_->twin ? region_->twin->edge : kp::Reference<Edge>();
}

bool Topology::Edge::isTwinReversed() const
{
    return region_->sameDirection;
}

bool Topology::Edge::isCircular() const
{
    return region_->circular;
}

kp::Reference<Topology::Edge> Topology::Edge::getNextOnBoundary() const
{
    // Regions without an edge are passed over. When no other region has one, the edge itself comes
    // back, which is how EdgeIterator notices the end of a boundary with a single edge.
    for (const ProximityRegion* r = region_->next; r && r != region_; r = r->next)
        if (r->edge)
            return r->edge;
    return region_->edge;
}

kp::Reference<Topology::Edge> Topology::Edge::getPrevOnBoundary() const
{
    for (const ProximityRegion* r = region_->prev; r && r != region_; r = r->prev)
        if (r->edge)
            return r->edge;
    return region_->edge;
}

kp::Reference<Topology::Vertex> Topology::Edge::getFirstVertex() const
{
    // A circular seam runs round without ends, so it has no vertices to give, whatever the region
    // holds.
    return region_->circular ? kp::Reference<Vertex>() : region_->vertex1;
}

kp::Reference<Topology::Vertex> Topology::Edge::getSecondVertex() const
{
    return region_->circular ? kp::Reference<Vertex>() : region_->vertex2;
}

kp::Reference<Topology::Edge> Topology::Vertex::getFirstEdge() const
{
    return region_->edge;
}

// Keeps the mean of all points added so far without storing them. Points at 0, 3 and 6 on an axis
// give 0, then 1.5 with w = 1/2, then 1.5 * 2/3 + 6 * 1/3 = 3.
void Topology::Vertex::addVertexPoint(const kpLinear::Point& p)
{
    ++positions_;
    if (positions_ == 1) {
        position_ = p;
        return;
    }
    const double w = 1.0 / positions_;
    position_ = kpLinear::combine(1.0 - w, position_, w, p);
}

Topology::TopologyAlg::Impl::Impl(const CompactMesh& lineMesh)
    : mesh(&lineMesh), strips(&lineMesh.getLineStrips()), vertices(lineMesh.getVertices())
{
    const int numPoints = lineMesh.getNumLineStripPoints();
    const int numVerticesOfMesh = lineMesh.getNumVertices();
    // -1 marks a vertex that no strip has claimed; the checks below rely on it.
    boundaryOf.assign(numVerticesOfMesh, -1);
    positionOf.assign(numVerticesOfMesh, -1);
    for (int b = 0; b < strips->size(); ++b) {
        const auto points = (*strips)[b];
        for (int k = 0; k < static_cast<int>(points.size()); ++k) {
            const int v = points[k];
            if (v < 0 || v >= numVerticesOfMesh || v >= numPoints)
                throw std::invalid_argument("MeshLineTopology::TopologyAlg: a line-strip point is not a vertex");
            // This also refuses a vertex met twice in one strip, so a closed loop must list its
            // starting point once. Otherwise positionOf could not hold a single position for each
            // vertex.
            if (boundaryOf[v] >= 0)
                throw std::invalid_argument("MeshLineTopology::TopologyAlg: a vertex is a point of two line strips");
            boundaryOf[v] = b;
            positionOf[v] = k;
        }
    }
    const MeshLine* lines = lineMesh.getLines();
    // After this check boundaryOf is a valid strip index for both ends of every line, and the
    // passes use it as an index without testing it again.
    for (int l = 0; l < lineMesh.getNumLines(); ++l)
        for (int end = 0; end < 2; ++end)
            if (boundaryOf[lines[l][end]] < 0)
                throw std::invalid_argument("MeshLineTopology::TopologyAlg: a line ends at a vertex of no line strip");
    // buildRegions appends one list per strip, so with this room reserved the lists stay where
    // they are while it fills them.
    regions.reserve(strips->size());
}

int Topology::TopologyAlg::Impl::closestVertexOnBoundary(int v, int b) const
{
    return closestVertexOnBoundary(v, b, kpUtil::CircularRange(0, boundaryLength(b) - 1, boundaryLength(b)));
}

// Returns a vertex index, not a position, or -1 when no line of b near v has an end in `within`.
// The candidates are the ends of close lines, so the result can lie farther off than the
// tolerance: a long line may pass 0.5 from v with both ends 3 away. Of equal distances the first
// counts. It reads the proximity table, so findProximity must have run.
int Topology::TopologyAlg::Impl::closestVertexOnBoundary(int v, int b, const kpUtil::CircularRange& within) const
{
    const kpLinear::Point p = position(v);
    const MeshLine* lines = mesh->getLines();
    double best = std::numeric_limits<double>::max();
    int result = -1;
    for (const int l : proximity->closeLines(v)) {
        if (boundaryOf[lines[l][0]] != b)
            continue;
        for (int end = 0; end < 2; ++end) {
            const int w = lines[l][end];
            // A line that leaves its strip would give an index on another boundary.
            if (boundaryOf[w] != b || !within.contains(positionOf[w]))
                continue;
            const double d2 = kpLinear::distance2(p, position(w));
            if (d2 < best) {
                best = d2;
                result = w;
            }
        }
    }
    return result;
}

Topology::TopologyAlg::TopologyAlg(const CompactMesh& lineMesh) : impl_(new Impl(lineMesh)) { }

Topology::TopologyAlg::~TopologyAlg() = default;

bool Topology::TopologyAlg::compute(double tolerance)
{
    Impl& topology = *impl_;
    // The passes build on the regions of the one run; a second run reports the first.
    if (topology.computed)
        return topology.oriented;
    // The order matters: building regions looks up the proximity table, pruning pairs regions
    // across boundaries and so needs the lists of all of them, and the graph is then built from
    // paired regions alone.
    topology.findProximity(tolerance);
    topology.buildRegions();
    topology.pruneRegions();
    buildRegionGraph(topology, tolerance);
    positionVertices(topology, tolerance);
    // Set before the orientation is known, so a run that ends in false is also kept and not
    // repeated.
    topology.computed = true;
    topology.oriented = orientBoundaries(topology);
    return topology.oriented;
}

int Topology::TopologyAlg::getNumBoundaries() const
{
    return impl_->numBoundaries();
}

kp::Reference<Topology::Edge> Topology::TopologyAlg::getFirstEdgeOnBoundary(int boundary) const
{
    if (boundary < 0 || boundary >= impl_->numBoundaries())
        throw std::invalid_argument(
            "MeshLineTopology::TopologyAlg::getFirstEdgeOnBoundary: boundary is not a line strip of the mesh");
    // The lists appear only when compute builds them; until then a valid boundary simply has no
    // edge.
    if (boundary >= impl_->regions.size())
        return {};
    for (const ProximityRegion& region : impl_->regions[boundary])
        if (region.edge)
            return region.edge;
    return {};
}

int Topology::TopologyAlg::getNumEdges()
{
    Impl& topology = *impl_;
    // Counted on the first call and kept, with a negative value for not yet counted. A seam counts
    // twice when the regions on both its sides have an edge.
    if (topology.numEdges < 0) {
        topology.numEdges = 0;
        for (const Impl::RegionList& list : topology.regions)
            for (const ProximityRegion& region : list)
                topology.numEdges += region.edge ? 1 : 0;
    }
    return topology.numEdges;
}

int Topology::TopologyAlg::getNumVertices()
{
    Impl& topology = *impl_;
    if (topology.numVertices < 0) {
        // Several regions can refer to one vertex, so vertices are told apart by address and each
        // is counted once.
        kp::unordered_set<const Vertex*> seen;
        for (const Impl::RegionList& list : topology.regions)
            for (const ProximityRegion& region : list)
                if (!region.circular)
                    for (const Vertex* v : {region.vertex1.get(), region.vertex2.get()})
                        if (v)
                            seen.insert(v);
        topology.numVertices = seen.size();
    }
    return topology.numVertices;
}

const BitVector& Topology::TopologyAlg::getOrientation() const
{
    return impl_->orientation;
}

Topology::EdgeIterator::EdgeIterator(TopologyAlg& topology)
    : topology_(&topology), numBoundaries_(topology.getNumBoundaries())
{
    seek(0);
}

// Settles on the first boundary from the given one on that has an edge, and skips those without.
// When none is left, both references become null.
void Topology::EdgeIterator::seek(int boundary)
{
    for (boundary_ = boundary; boundary_ < numBoundaries_; ++boundary_) {
        first_ = topology_->getFirstEdgeOnBoundary(boundary_);
        if (first_) {
            current_ = first_;
            return;
        }
    }
    first_.reset();
    current_.reset();
}

// Coming back to first_ means the boundary is done. With edges e0 and e1 on boundary 0, none on 1
// and e2 on 2, the visits are e0, e1, e2: after e1 the walk meets e0 again and seek(1) passes on
// to boundary 2.
void Topology::EdgeIterator::next()
{
    if (!valid())
        return;
    current_ = current_->getNextOnBoundary();
    if (current_ == first_)
        seek(boundary_ + 1);
}

} // namespace kpGeom
