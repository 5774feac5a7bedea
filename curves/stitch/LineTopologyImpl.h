#pragma once

// The working data of the line topology, shared by its passes: the proximity regions of every boundary and what
// they are read with.

#include <kp/List.h>
#include <kpGeom/curves/MeshLineProximity.h>
#include <kpGeom/curves/MeshLineTopology.h>

#include <memory>

namespace kpGeom {

class MeshLineTopology::TopologyAlg::Impl : public kp::ImplBase {
public:
    using Region = ProximityRegion;
    using RegionList = kp::list<Region>;

    explicit Impl(const CompactMesh& lineMesh);

    int numBoundaries() const { return strips->size(); }
    int boundaryLength(int b) const { return strips->length(b); }
    /// The mesh vertex at point k of boundary b.
    int pointVertex(int b, int k) const { return (*strips)[b][k]; }
    kpLinear::Point position(int vertex) const { return vertices[vertex].asPoint(); }

    /// The vertex of boundary b nearest v among the ends of v's close lines that lie on b; -1 when no close line
    /// of v lies on b. Ties keep the vertex found first.
    int closestVertexOnBoundary(int v, int b) const;
    /// The same among the ends whose point index on b lies in `within`.
    int closestVertexOnBoundary(int v, int b, const kpUtil::CircularRange& within) const;

    /// Pass 1: the close lines of every vertex.
    void findProximity(double tolerance);
    /// Pass 2: the regions of every boundary, grouped by the other boundary.
    void buildRegions();
    /// Pass 3: every region paired with its twin; those without one are dropped.
    void pruneRegions();

    const CompactMesh* mesh;
    const MeshSequence* strips;
    const MeshVertex* vertices;
    kp::Reference<const Octree> octree;
    kp::Reference<const OctreeLines> octreeLines;
    std::unique_ptr<MeshLineProximity> proximity;
    kp::vector<int> boundaryOf; // per vertex
    kp::vector<int> positionOf; // per vertex, its point index on its boundary
    kp::vector<RegionList> regions; // per boundary, the regions with bnd1 = b
    int numEdges = -1;
    int numVertices = -1;
    BitVector orientation;
    bool computed = false;
    bool oriented = true;

private:
    // Adds to lists[t] the regions of s near boundary t, and lists in `others` each t whose list it began.
    void findCloseRanges(int s, kp::vector<RegionList>& lists, kp::vector<int>& others);
    void closeRangeGaps(Region& region);
    // Appends to `list` the region, or where its domain runs close to several stretches of the other boundary, one
    // region for each stretch.
    void splitByRange(const Region& region, RegionList& list) const;
};

/// Selects the regions that become edges and builds the edges, vertices and points (the region graph).
void buildRegionGraph(MeshLineTopology::TopologyAlg::Impl& topology, double tolerance);
/// Gives every point its index on its boundary and every vertex its position and degree.
void positionVertices(MeshLineTopology::TopologyAlg::Impl& topology, double tolerance);
/// Sets the orientation bits; false when no choice of reversals orients every seam.
bool orientBoundaries(MeshLineTopology::TopologyAlg::Impl& topology);

} // namespace kpGeom
