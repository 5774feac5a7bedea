#pragma once

#include <kpGeom/kernel/BoxIntersect.h>
#include <kpGeom/kernel/DepthFirstWalk.h>
#include <kpGeom/kernel/FrustumIntersect.h>
#include <kpGeom/kernel/Ray.h>
#include <kpGeom/kernel/Sphere.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Frustum.h>
#include <kpMesh/Octree.h>
#include <kpMesh/Quadtree.h>

#include <array>
#include <limits>
#include <optional>

// Iterators over the leaves of an octree or a quadtree that a query shape touches. Spatial queries look at the
// triangles or segments listed per leaf (`OctreeTris`, `OctreeLines`, keyed by `OctreeIterator::getLeafIndex`).
//
// Use: construct (with or without a shape), `reset` whenever the shape changes, then `get` and `next` while
// `valid`. Every iterator walks the tree depth first (`DepthFirstWalk`) and enters a node only when its box
// passes the shape's test, so it reports exactly the leaves that pass and whose ancestors all passed, never an
// inner node. An iterator keeps its own copy of the shape but only a pointer to the tree, which must outlive it
// and stay unchanged. Walking allocates nothing: the stack is reserved at construction (or reset, for the
// quadtree iterator) for the tree's depth, so one iterator serves any number of queries. One thread uses an
// iterator at a time; any number of iterators may walk one tree at once. `get` on an iterator that is not valid
// gives a default cursor, and `next` does nothing.

namespace kpGeom {

/// `Octree::getNodeOrdering` for the last direction asked for, kept: rays of one bundle share their direction, and
/// so their order.
class OctreeChildOrder {
public:
    const std::array<int, 8>& along(const kpLinear::Vector& direction)
    {
        if (!(direction == direction_)) {
            order_ = Octree::getNodeOrdering(direction);
            direction_ = direction;
        }
        return order_;
    }

private:
    kpLinear::Vector direction_ = kpLinear::Vector::zero;
    std::array<int, 8> order_ = Octree::getNodeOrdering(kpLinear::Vector::zero);
};

/// The test and the child order of each query shape of `OctreeShapeIntersectIt`.
template <class Shape> struct OctreeQuery;

/// Leaves whose box meets the box, children in the order of the x axis.
template <> struct OctreeQuery<BoundingBox> {
    static bool meets(const BoundingBox& node, const BoundingBox& box) { return box.intersects(node); }
    static kpLinear::Vector direction(const BoundingBox&) { return kpLinear::Vector::xAxis; }
};

/// Leaves whose box may meet the frustum (`intersects` of a box and a frustum, which is conservative), children
/// front to back along the viewing direction.
template <> struct OctreeQuery<Frustum> {
    static bool meets(const BoundingBox& node, const Frustum& frustum) { return intersects(node, frustum); }
    static kpLinear::Vector direction(const Frustum& frustum) { return frustum.getVector(); }
};

/// Leaves whose box the ray passes through ahead of its origin (parameters from 0 to the largest float), front to
/// back along the ray: a leaf that lies only behind the origin is not reported.
template <> struct OctreeQuery<Ray> {
    static bool meets(const BoundingBox& node, const Ray& ray)
    {
        return ray.intersects(node, 0.0f, std::numeric_limits<float>::max());
    }
    static kpLinear::Vector direction(const Ray& ray) { return ray.direction(); }
};

/// Leaves whose box comes within the radius of the centre, children in the order of the x axis.
template <> struct OctreeQuery<Sphere> {
    static bool meets(const BoundingBox& node, const Sphere& sphere) { return intersects(node, sphere); }
    static kpLinear::Vector direction(const Sphere&) { return kpLinear::Vector::xAxis; }
};

/// The leaves of an octree that a query shape touches, as `OctreeQuery<Shape>` decides, depth first with the
/// children of every node in the order `Octree::getNodeOrdering` gives for the shape's direction.
///
/// With the same octree and shape, two iterators report the same leaves in the same order. A reset in the middle
/// of a walk starts over from the root. Not valid before the first reset, nor when the shape misses the root.
template <class Shape> class OctreeShapeIntersectIt {
public:
    /// An iterator with no shape yet: not valid until `reset`.
    explicit OctreeShapeIntersectIt(const Octree& octree) : octree_(&octree), walk_(octree.getDepth()) { }
    OctreeShapeIntersectIt(const Octree& octree, const Shape& shape) : OctreeShapeIntersectIt(octree) { reset(shape); }

    /// Starts over from the root for this shape and moves to the first leaf it touches.
    void reset(const Shape& shape)
    {
        shape_ = shape;
        walk_.start(octree_->getRoot(), order_.along(OctreeQuery<Shape>::direction(*shape_)), Meets {&*shape_});
    }

    bool valid() const { return walk_.valid(); }
    /// The cursor of the current leaf.
    OctreeIterator get() const { return walk_.current(); }
    void next()
    {
        if (shape_)
            walk_.next(Meets {&*shape_});
    }

private:
    struct Meets {
        const Shape* shape;
        bool operator()(const BoundingBox& node) const { return OctreeQuery<Shape>::meets(node, *shape); }
    };

    const Octree* octree_;
    std::optional<Shape> shape_;
    OctreeChildOrder order_;
    DepthFirstWalk<OctreeIterator> walk_;
};

/// Leaves whose box meets a box, faces included.
using OctreeBBoxIntersectIt = OctreeShapeIntersectIt<BoundingBox>;
/// Leaves whose box may meet a view frustum.
using OctreeIntersectIt = OctreeShapeIntersectIt<Frustum>;
/// Leaves whose box a ray passes through ahead of its origin.
using OctreeRayIntersectIt = OctreeShapeIntersectIt<Ray>;
/// Leaves whose box comes within a sphere's radius of its centre.
using OctreeSphereIntersectIt = OctreeShapeIntersectIt<Sphere>;

/// Every leaf of an octree, exactly once, depth first with the children of every node in descending index order
/// (child 7 first). A copy continues independently from the same position.
class OctreeLeafIterator {
public:
    explicit OctreeLeafIterator(const Octree& octree) { reset(octree); }

    /// Starts over at the first leaf of `octree`, which must outlive the walk.
    void reset(const Octree& octree)
    {
        walk_.reserve(octree.getDepth());
        walk_.start(octree.getRoot(), descendingIndex, everyNode);
    }

    bool valid() const { return walk_.valid(); }
    OctreeIterator get() const { return walk_.current(); }
    void next() { walk_.next(everyNode); }

private:
    static constexpr std::array<int, 8> descendingIndex = {7, 6, 5, 4, 3, 2, 1, 0};
    static bool everyNode(const BoundingBox&) { return true; }

    DepthFirstWalk<OctreeIterator> walk_;
};

/// The leaves of a quadtree whose box meets a box in x and y (whatever the z ranges), depth first with the
/// children of every node in index order 0 to 3.
class QuadtreeIntersectIt {
public:
    /// An iterator with no walk: not valid.
    QuadtreeIntersectIt() = default;
    QuadtreeIntersectIt(const Quadtree& quadtree, const BoundingBox& box) { reset(quadtree, box); }

    /// Starts over from the root of `quadtree`, which must outlive the walk, for this box.
    void reset(const Quadtree& quadtree, const BoundingBox& box)
    {
        box_ = box;
        walk_.reserve(quadtree.getDepth());
        walk_.start(quadtree.getRoot(), indexOrder, MeetsInPlan {&box_});
    }

    bool valid() const { return walk_.valid(); }
    QuadtreeIterator get() const { return walk_.current(); }
    void next() { walk_.next(MeetsInPlan {&box_}); }

private:
    static constexpr std::array<int, 4> indexOrder = {0, 1, 2, 3};

    struct MeetsInPlan {
        const BoundingBox* box;
        bool operator()(const BoundingBox& node) const { return box->intersects2D(node); }
    };

    BoundingBox box_;
    DepthFirstWalk<QuadtreeIterator> walk_;
};

} // namespace kpGeom
