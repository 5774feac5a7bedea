#pragma once

#include <kp/Export.h>
#include <kp/ImplBase.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>
#include <kpUtil/CircularRange.h>

namespace kpGeom {

/// Where the closed boundary curves of a line mesh run along each other: the seams between them, as a small graph.
///
/// The line mesh's line strips are the boundaries, each a closed loop of points (boundary b is line strip b), and
/// its lines the segments that the proximity search looks at (see `MeshLineProximity`). A seam is a stretch where
/// two different boundaries stay within the tolerance of each other. It is represented by two twin edges, one on
/// each boundary; the ends of seams are vertices, shared by every seam that ends there; each edge ends in two
/// points, each a point index on its boundary; and one bit per boundary says whether it must be reversed so that
/// the two boundaries of every seam run in opposite directions.
///
///     MeshLineTopology::TopologyAlg topology(lineMesh);
///     const bool oriented = topology.compute(tolerance);
///     for (MeshLineTopology::EdgeIterator it(topology); it.valid(); it.next()) ...  // every edge once
///
/// Every object handed out is reference counted; the caller's references keep them alive, but edges and vertices
/// refer to their regions, which die with the `TopologyAlg`, so they are read only while it lives. Points stand
/// on their own. One thread at a time.
class MeshLineTopology {
public:
    class TopologyAlg;
    class Edge;
    class Vertex;
    class Point;
    class ProximityRegion;
    class EdgeIterator;

    MeshLineTopology() = delete;
};

/// A point index on one boundary: where an edge begins or ends. Two edges that meet at a vertex on the same
/// boundary share one Point.
class KPGEOM_API MeshLineTopology::Point : public kp::ReferenceCount {
public:
    /// A point not yet placed.
    Point() = default;

    /// The boundary (line strip) and the index of the point in it; -1 until the topology places the point.
    int getBoundary() const { return boundary_; }
    int getIndex() const { return index_; }
    /// The position of the line mesh's vertex at the point.
    const kpLinear::Point& getPosition() const { return position_; }

    /// Places the point; the topology does it once for every point it hands out.
    void set(int boundary, int index, const kpLinear::Point& position)
    {
        boundary_ = boundary;
        index_ = index;
        position_ = position;
    }

private:
    int boundary_ = -1;
    int index_ = -1;
    kpLinear::Point position_ {};
};

/// One side of a seam: the stretch of its boundary from the first point forward, in the boundary's point order,
/// to the second point. A linear edge has a vertex at each end; a circular edge covers its whole boundary, glued
/// to the whole of one other boundary, and its two points are one Point (index 0) with no vertex.
class KPGEOM_API MeshLineTopology::Edge : public kp::ReferenceCount {
public:
    /// The edge of one side of `region`, a region of the topology that makes it, without points yet.
    explicit Edge(ProximityRegion* region) : region_(region) { }

    /// The boundary the edge lies on.
    int getBoundary() const;
    /// The edge on the other boundary of the seam.
    kp::Reference<Edge> getTwin() const;
    /// True when the two boundaries of the seam run the same way along it: the twin's first point then lies at
    /// this edge's first vertex; false when the twin's first point lies at this edge's second vertex.
    bool isTwinReversed() const;
    /// Whether the edge covers its whole boundary (see above), and the contrary.
    bool isCircular() const;
    bool isLinear() const { return !isCircular(); }
    /// The next and previous edge along the same boundary, in circular order; the edge itself when it is the only
    /// one on its boundary.
    kp::Reference<Edge> getNextOnBoundary() const;
    kp::Reference<Edge> getPrevOnBoundary() const;

    /// The points where the edge begins and ends along its boundary; null until the topology sets them.
    kp::Reference<Point> getFirstPoint() const { return first_; }
    kp::Reference<Point> getSecondPoint() const { return second_; }
    /// The slots of the two points, through which the topology sets them and lets edges that meet share one.
    kp::Reference<Point>* getFirstPointPtr() { return &first_; }
    kp::Reference<Point>* getSecondPointPtr() { return &second_; }
    /// The vertices at the first and second point; null for a circular edge.
    kp::Reference<Vertex> getFirstVertex() const;
    kp::Reference<Vertex> getSecondVertex() const;

private:
    ProximityRegion* region_;
    kp::Reference<Point> first_;
    kp::Reference<Point> second_;
};

/// Where seams end: every edge end at it adds to its degree and to the mean of its position.
class KPGEOM_API MeshLineTopology::Vertex : public kp::ReferenceCount {
public:
    /// A vertex of degree 0 made for an edge of `region`.
    explicit Vertex(ProximityRegion* region) : region_(region) { }

    /// The number of seams that end here: edge ends added, halved (each seam has an end on both its edges).
    int getDegree() const { return edgeEnds_ / 2; }
    /// The edge of the region the vertex was made for.
    kp::Reference<Edge> getFirstEdge() const;
    /// The mean of the positions added.
    const kpLinear::Point& getPosition() const { return position_; }

    /// Counts one more edge end and adds its position to the mean.
    void addEdgePoint(const kpLinear::Point& p)
    {
        ++edgeEnds_;
        addVertexPoint(p);
    }
    void addVertexPoint(const kpLinear::Point& p);

private:
    ProximityRegion* region_;
    int edgeEnds_ = 0;
    int positions_ = 0;
    kpLinear::Point position_ {};
};

/// A stretch of boundary `bnd1` (its `domain`) that runs close to boundary `bnd2`, with the stretches of `bnd2` that
/// it runs close to (`ranges`): the working record of the topology, and the seam behind every edge.
class MeshLineTopology::ProximityRegion {
public:
    ProximityRegion(
        int boundary1, const kpUtil::CircularRange& domainRange, int boundary2, const kpUtil::CircularRange& firstRange)
        : bnd1(boundary1), bnd2(boundary2), domain(domainRange), ranges {firstRange}
    {
    }

    int bnd1;
    int bnd2;
    kpUtil::CircularRange domain;
    kp::vector<kpUtil::CircularRange> ranges;
    bool circular = false;
    bool scored = false;
    double score = 0;
    ProximityRegion* next = nullptr;
    ProximityRegion* prev = nullptr;
    kp::Reference<Edge> edge;
    kp::Reference<Vertex> vertex1;
    kp::Reference<Vertex> vertex2;
    bool sameDirection = false;
    bool paired = false;
    ProximityRegion* twin = nullptr;
};

/// The analysis itself: built over a line mesh, computed once with a tolerance, then read.
class KPGEOM_API MeshLineTopology::TopologyAlg {
public:
    /// Prepares the analysis of `lineMesh`, which must outlive this object unchanged. Every line-strip point must
    /// be a vertex of the mesh that no other strip point names, and every vertex that a line uses must be a strip
    /// point. Linear in the strip points.
    /// @throws std::invalid_argument if the strips or lines break these rules
    explicit TopologyAlg(const CompactMesh& lineMesh);
    /// Shares the implementation without owning it: the copy must not outlive this object.
    TopologyAlg(const TopologyAlg& other) = default;
    ~TopologyAlg();

    /// Finds the seams within `tolerance` (a distance), their edges, vertices and points, and the orientation.
    /// True when one choice of reversals makes the two boundaries of every seam run opposite ways; the graph is
    /// complete whatever the result, only the orientation bits are unreliable after false. Run once per object.
    /// Near linear in the mesh for boundaries that meet along few seams.
    bool compute(double tolerance);

    /// The number of line strips of the mesh.
    int getNumBoundaries() const;
    /// The first edge along `boundary` in point order; null when it has none or `compute` has not run.
    /// @throws std::invalid_argument if `boundary` is not a line strip of the mesh
    kp::Reference<Edge> getFirstEdgeOnBoundary(int boundary) const;
    /// The number of edges on all boundaries (each seam counts twice), counted on the first call and kept: ask only
    /// after `compute`.
    int getNumEdges();
    /// The number of distinct vertices of the linear edges, counted on the first call and kept like the edges.
    int getNumVertices();
    /// One bit per boundary; a set bit means the boundary is to be reversed. At most half the bits are set.
    const BitVector& getOrientation() const;

    /// The implementation, defined inside the library only.
    class Impl;

private:
    kp::ImplHolder<Impl> impl_;
};

/// Every edge of a computed topology once, boundary by boundary in increasing order, each boundary's edges in
/// their order along it; a seam is met twice, as an edge and later as its twin.
class KPGEOM_API MeshLineTopology::EdgeIterator {
public:
    /// Starts at the first edge of the first boundary that has one. `topology` must be computed, and must outlive
    /// the iterator unchanged.
    explicit EdgeIterator(TopologyAlg& topology);

    /// True while an edge is current.
    bool valid() const { return boundary_ < numBoundaries_; }
    /// Moves to the next edge; nothing once the iterator is not valid.
    void next();
    /// The current edge, and the boundary it lies on.
    const kp::Reference<Edge>& getEdge() const { return current_; }
    int getBoundary() const { return boundary_; }

private:
    // Moves to the first boundary from `boundary` on that has an edge.
    void seek(int boundary);

    TopologyAlg* topology_;
    int numBoundaries_;
    int boundary_ = 0;
    kp::Reference<Edge> first_;
    kp::Reference<Edge> current_;
};

} // namespace kpGeom
