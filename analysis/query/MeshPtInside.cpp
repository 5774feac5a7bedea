/*
 * Classifies a point against a triangle mesh as inside, outside or on the surface, and finds where
 * a ray meets a mesh. Classification rejects points beyond the bounding box, then finds the
 * closest surface point and compares the direction to it with the normal blended there, so the
 * answer relies on vertex normals that point outwards. The ray search is independent of that
 * class: it visits the octree leaves a frustum meets and tests the triangles around the points in
 * them. Mesh, octree and adjacency must all describe the same state of the mesh.
 */
#include <kpGeom/analysis/MeshPtInside.h>

#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/kernel/BoxIntersect.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/Ray.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <stdexcept>

namespace kpGeom {

// Keeps a pointer to the mesh, which must outlive this object. The box is computed once here,
// while evaluate reads vertices and normals afresh, so vertices moved later no longer match box_.
// A mesh without normals is refused only if it has triangles: without any, no normal is ever
// looked up.
MeshPtInside::MeshPtInside(
    const CompactMesh& mesh, const Octree& octree, const OctreeTris& octreeTris, double tolerance)
    : mesh_(&mesh), closest_(mesh, octree, octreeTris), tolerance_(tolerance)
{
    if (!mesh.getNormals() && mesh.getNumTriangles() > 0)
        throw std::invalid_argument("MeshPtInside: the mesh has no vertex normals");
    meshBoundingBox(mesh, box_);
}

MeshPtInside::MeshPtInside(const MeshPtInside& other) noexcept
    : mesh_(other.mesh_), closest_(other.closest_), box_(other.box_), tolerance_(other.tolerance_)
{
}

// A move leaves the source as it was: both objects share its query state, as after a copy.
MeshPtInside::MeshPtInside(MeshPtInside&& other) noexcept
    : mesh_(other.mesh_), closest_(other.closest_), box_(other.box_), tolerance_(other.tolerance_)
{
}

MeshPtInside::~MeshPtInside() = default;

MeshPtInside::Result MeshPtInside::evaluate(const kpLinear::Point& p)
{
    const kpLinear::PointFlt pf {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    // The box test comes before the distance test, so the tolerance matters only to points that
    // the box contains.
    if (!contains(box_, pf))
        return Outside;
    MeshCoord c;
    const double distance = closest_.compute(p, &c);
    // The comparison is strict: with a tolerance of 0 even a point at distance 0 goes on to the
    // normal test.
    if (tolerance_ > distance)
        return OnSurface;
    // Without a valid closest point there is no triangle to index below, so this check must stay
    // ahead of the lookup.
    if (!c.valid())
        return Outside;
    const MeshTriangle& corners = mesh_->getTriangles()[c.getTriangle()];
    const MeshNormal* normals = mesh_->getNormals();
    // The corner normals are blended with the weights of the closest point, which gives a usable
    // direction on edges and corners too, where the face normals of neighbours may disagree. Only
    // the sign of the dot product counts, so the blend is not normalised.
    const kpLinear::Vector n = kpLinear::combine(c.getWeight(0), normals[corners[0]].asVector(), c.getWeight(1),
        normals[corners[1]].asVector(), c.getWeight(2), normals[corners[2]].asVector());
    // The vector runs from p to the surface. Under a top face at z = 1 with normal (0,0,1), a
    // point at z = 0.25 gives 0.75 and is Inside; one at z = 1.5 gives -0.5 and is Outside.
    // Exactly 0 counts as Inside.
    const double facing = dot(n, c.evaluate(mesh_->getVertices(), mesh_->getTriangles()) - p);
    return facing < 0 ? Outside : Inside;
}

// Writes hit only when it returns true. The origin is rounded to float to match the vertices,
// while the direction stays in double; the hit is evaluated on the original line and rounded last.
bool meshRayTriIntersect(const CompactMesh& mesh, int t, const kpLinear::Line& line, kpLinear::PointFlt& hit)
{
    const float origin[3] = {
        static_cast<float>(line.origin.x), static_cast<float>(line.origin.y), static_cast<float>(line.origin.z)};
    const double direction[3] = {line.direction.x(), line.direction.y(), line.direction.z()};
    const MeshVertex* vertices = mesh.getVertices();
    const MeshTriangle& corners = mesh.getTriangles()[t];
    double at = 0, u = 0, v = 0;
    if (!intersectRayTriangle(
            direction, origin, &vertices[corners[0]].x, &vertices[corners[1]].x, &vertices[corners[2]].x, at, u, v))
        return false;
    const kpLinear::Point p = line.eval(at);
    hit = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    return true;
}

// Goes through the float overload, so the result has float precision although its type is double.
bool meshRayTriIntersect(const CompactMesh& mesh, int t, const kpLinear::Line& line, kpLinear::Point& hit)
{
    kpLinear::PointFlt hitFlt;
    if (!meshRayTriIntersect(mesh, t, line, hitFlt))
        return false;
    hit = {hitFlt.x, hitFlt.y, hitFlt.z};
    return true;
}

// Returns the first hit met in leaf order and compares no distances between hits. On a miss, hit
// and triangle keep their former values; triangle may be null.
bool meshRayIntersect(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris, const Frustum& frustum,
    kpLinear::PointFlt& hit, int* triangle)
{
    // A point octree holds each vertex in one leaf, so only the triangles need marks.
    kpOS::StopWatch watch;
    BitVector tested(mesh.getNumTriangles());
    const kpLinear::Line ray = frustum.getRay();
    for (OctreeIntersectIt leaves(octree, frustum); leaves.valid(); leaves.next()) {
        const int leaf = leaves.get().getLeafIndex();
        const int* points = octree.firstPoint(leaf);
        for (int i = 0, n = octree.numPoints(leaf); i < n; ++i)
            for (const int t : adjTris.triangles(points[i])) {
                // A triangle comes up once for each of its corners in the visited leaves, up to
                // three times; the mark lets it be intersected only once.
                if (tested.test(t))
                    continue;
                tested.setBit(t);
                if (!meshRayTriIntersect(mesh, t, ray, hit))
                    continue;
                if (triangle)
                    *triangle = t;
                debugChannel().print(
                    "meshRayIntersect:  (%f,%f,%f) %f s\n", double(hit.x), double(hit.y), double(hit.z), watch.stop());
                return true;
            }
    }
    debugChannel().print("meshRayIntersect:  no intersection %f s\n", watch.stop());
    return false;
}

} // namespace kpGeom
