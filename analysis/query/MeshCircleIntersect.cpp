/*
 * Finds the points where a circle in space meets the triangles of a mesh. The circle is split into
 * arcs whose boxes select octree leaves, and each triangle listed there is cut at most once per
 * query. Cutting intersects the circle with the triangle's plane and keeps the crossings that lie
 * on the triangle within the tolerance. The public class forwards to an implementation object that
 * its copies share.
 */
#include <kpGeom/analysis/MeshCircleIntersect.h>

#include <kpGeom/kernel/CirclePlaneIntersect.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/TriangleIntersect.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/VisitStamps.h>

#include <array>

namespace kpGeom {

// Keeps pointers to the mesh, octree and leaf table, which must outlive it. A query changes the
// visit stamps, so two queries must not run on one object at the same time.
class CircleIntersectImpl {
public:
    CircleIntersectImpl(const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris, double tolerance)
        : mesh_(&mesh), octree_(&octree), octreeTris_(&octreeTris), tolerance_(tolerance), cut_(mesh.getNumTriangles())
    {
    }

    void intersect(const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points);

private:
    static constexpr int numArcs = 12;

    void cutTriangle(int t, const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points) const;

    const CompactMesh* mesh_;
    const Octree* octree_;
    const OctreeTris* octreeTris_;
    double tolerance_;
    VisitStamps cut_;
};

namespace {

kpLinear::PointFlt toFloat(const kpLinear::Point& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

} // namespace

void CircleIntersectImpl::intersect(const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points)
{
    const kpLinear::Vector axis = circle.normal.vector();
    const kpLinear::Vector across = axis.orthogonalVector();
    const double acrossLength = across.length();
    // Written so that a NaN length also returns here, with `points` untouched.
    if (!(acrossLength > 0))
        return;
    const kpLinear::Vector u = across * (radius / acrossLength);
    constexpr double step = 6.283185307179586 / numArcs;

    // Box i covers the chord from the (i-1)th to the ith point of the circle, made a cube so that it also
    // covers the arc between them.
    std::array<BoundingBox, numArcs> arcs;
    kpLinear::Point from = circle.point + u;
    for (int i = 1; i <= numArcs; ++i) {
        // Each point is rotated from u itself, so rounding does not build up around the circle.
        const kpLinear::Point to = circle.point + kpLinear::rotate(u, circle.normal, i * step);
        BoundingBox& box = arcs[i - 1];
        box.extend(toFloat(from));
        box.extend(toFloat(to));
        // A chord parallel to an axis has a flat box, yet its arc rises 1 − cos 15°, about 0.034
        // of the radius, above it.
        box.extendToCube();
        from = to;
    }

    // Starts a new round of stamps; without it triangles visited by the previous query would be
    // skipped.
    cut_.nextQuery();
    // Neighbouring boxes overlap and may reach the same leaf, hence the stamp test before cutting.
    for (const BoundingBox& box : arcs)
        for (OctreeBBoxIntersectIt leaves(*octree_, box); leaves.valid(); leaves.next())
            for (const int t : octreeTris_->triangles(leaves.get().getLeafIndex()))
                if (cut_.visit(t))
                    cutTriangle(t, circle, radius, points);
}

void CircleIntersectImpl::cutTriangle(
    int t, const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points) const
{
    const MeshVertex* vertices = mesh_->getVertices();
    const MeshTriangle* triangles = mesh_->getTriangles();
    const MeshTriangle& corners = triangles[t];
    const kpLinear::Point p0 = vertices[corners[0]].asPoint();
    const kpLinear::Plane plane(p0, triNormal(p0, vertices[corners[1]].asPoint(), vertices[corners[2]].asPoint()));
    kpLinear::Point crossings[2];
    const int count = circlePlaneIntersect(circle, radius, plane, crossings);
    for (int k = 0; k < count; ++k) {
        MeshCoord onTriangle;
        // The crossing itself is stored, not its projection, so the result stays on the circle. A
        // crossing on an edge shared by two triangles can be added by both; `points` is appended
        // to, never cleared.
        if (onTriangle.project(t, vertices, triangles, crossings[k]) &&
            kpLinear::equivalent(onTriangle.evaluate(vertices, triangles), crossings[k], tolerance_))
            points.push_back(crossings[k]);
    }
}

MeshCircleIntersect::MeshCircleIntersect(
    const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris, double tolerance)
    : ownImpl_(std::make_unique<CircleIntersectImpl>(mesh, octree, octreeTris, tolerance)), impl_(ownImpl_.get())
{
}

// The copy owns nothing and uses the other's implementation, visit stamps included. The object
// that owns it must outlive the copy, and the two must not be queried concurrently.
MeshCircleIntersect::MeshCircleIntersect(const MeshCircleIntersect& other) : impl_(other.impl_) { }

MeshCircleIntersect::~MeshCircleIntersect() = default;

void MeshCircleIntersect::operator()(const kpLinear::Plane& circle, double radius, kp::vector<kpLinear::Point>& points)
{
    impl_->intersect(circle, radius, points);
}

} // namespace kpGeom
