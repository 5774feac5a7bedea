/*
 * Blends two surface coordinates of a mesh into one: the two points are combined in space by their
 * weights, and the result is expressed on a triangle that both points touch. To find that
 * triangle, a small half-edge patch is built from the triangles around the corners of the two
 * given ones, so adjacency questions can be asked without converting the whole mesh. Rings must
 * all be entered before the patch is built, and the patch built before points are looked up in it.
 */
#include <kpGeom/core/MeshCoordInterpolate.h>

#include <kp/Map.h>
#include <kp/UnorderedMap.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TopoMeshPoint.h>
#include <kpMesh/TwinLinking.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

/// A half-edge copy of the triangles around the corners of a few triangles, made and dropped within one call.
class CoordPatch {
public:
    CoordPatch(const CompactMesh& mesh, const MeshAdjTris& adjacency) : mesh_(mesh), adjacency_(adjacency) { }

    /// Enters the triangles around each corner of `triangle`.
    void addRingsOf(int triangle)
    {
        // The triangle itself comes in through its own corners. One met from several corners, or
        // from both coordinates, is entered once, with a null face until build() makes it.
        for (int corner : mesh_.getTriangles()[triangle].v)
            for (int t : adjacency_.triangles(corner))
                faces_.try_emplace(t);
    }

    /// Makes the faces, in ascending triangle order, and links their twins.
    void build()
    {
        for (auto& [t, face] : faces_) {
            const MeshTriangle& triangle = mesh_.getTriangles()[t];
            // A triangle such as (4, 4, 7) gets no face, so its entry stays null and pointOf()
            // yields a point on the null face.
            if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0])
                continue;
            // Corners keep the triangle's order, because pointOf() passes the three weights on
            // unpermuted.
            face = patch_.allocTriangle(vertexOf(triangle[0]), vertexOf(triangle[1]), vertexOf(triangle[2]));
            triangles_[face] = t;
        }
        meshTwin(patch_);
    }

    TopoMeshPoint pointOf(const MeshCoord& c, double tolerance) const
    {
        const auto found = faces_.find(c.getTriangle());
        const TopoMeshFace face = found == faces_.end() ? TopoMeshFace() : found->second;
        return TopoMeshPoint(TopoMeshCoord(face, c.getWeight(0), c.getWeight(1), c.getWeight(2)), tolerance);
    }

    /// The triangle of a patch face; -1 for the null face.
    int triangleOf(TopoMeshFace face) const
    {
        const auto found = triangles_.find(face);
        return found == triangles_.end() ? -1 : found->second;
    }

private:
    TopoMeshVertex vertexOf(int v)
    {
        // One patch vertex per mesh vertex, so that neighbouring faces share vertices and their
        // half-edges can be paired as twins.
        const auto [entry, isNew] = vertices_.try_emplace(v);
        if (isNew)
            entry->second = patch_.allocVertex(mesh_.getVertices()[v].asPoint());
        return entry->second;
    }

    const CompactMesh& mesh_;
    const MeshAdjTris& adjacency_;
    TopoMesh patch_;
    kp::unordered_map<int, TopoMeshVertex> vertices_;
    // Ordered by triangle index, so the order in which faces are made does not depend on which
    // ring was entered first.
    kp::map<int, TopoMeshFace> faces_;
    kp::unordered_map<TopoMeshFace, int> triangles_;
};

void requireTriangle(const CompactMesh& mesh, const MeshCoord& c, const char* name)
{
    // Index -1 passes as the null coordinate, which the caller handles.
    if (c.getTriangle() < -1 || c.getTriangle() >= mesh.getNumTriangles())
        throw std::invalid_argument(std::string("meshCoordInterpolate: ") + name + " names no triangle of mesh");
}

} // namespace

MeshCoord meshCoordInterpolate(const CompactMesh& mesh, const MeshAdjTris& adjacency, double w0, const MeshCoord& c0,
    double w1, const MeshCoord& c1, double tolerance)
{
    if (adjacency.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("meshCoordInterpolate: adjacency is not the table of this mesh");
    requireTriangle(mesh, c0, "c0");
    requireTriangle(mesh, c1, "c1");
    MeshCoord result;
    // A null coordinate gives a null result here, before its -1 could index the triangle array.
    if (c0.getTriangle() < 0 || c1.getTriangle() < 0)
        return result;

    const MeshVertex* vertices = mesh.getVertices();
    const MeshTriangle* triangles = mesh.getTriangles();
    const kpLinear::Point blend =
        kpLinear::combine(w0, c0.evaluate(vertices, triangles), w1, c1.evaluate(vertices, triangles));

    CoordPatch patch(mesh, adjacency);
    patch.addRingsOf(c0.getTriangle());
    patch.addRingsOf(c1.getTriangle());
    patch.build();
    const TopoMeshFace shared = patch.pointOf(c0, tolerance).adjacent(patch.pointOf(c1, tolerance));
    // Without a shared face, triangleOf() hands on -1 as the triangle.
    result.setFromPoint(patch.triangleOf(shared), vertices, triangles, blend);
    return result;
}

} // namespace kpGeom
