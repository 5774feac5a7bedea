#include <kpGeom/core/TopoMeshPrimitives.h>

#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

using kpLinear::Point;

void announce(TopoMesh& mesh)
{
    TopoMeshModification modification(mesh, 1);
    mesh.modified(modification);
}

void requireAxis(int axis, const char* operation)
{
    if (axis < 0 || axis > 2)
        throw std::invalid_argument(std::string(operation) + ": axis must be 0, 1 or 2");
}

/// One refinement: every face of k corners becomes k quadrilaterals (corner, edge midpoint, face centre, edge
/// midpoint). Each face is fanned about its centre, each edge split at its midpoint and joined to the centres on
/// both sides, and then the spokes to the old corners go, merging the two triangles at each corner. Returns the
/// new vertices in creation order: the centres, then the midpoints.
kp::vector<TopoMeshVertex> refineIntoQuads(TopoMesh& mesh)
{
    kp::vector<TopoMeshFace> faces;
    for (TopoMeshFace f : mesh.faces())
        faces.push_back(f);
    // One half of every edge: the earlier one in creation order.
    kp::vector<TopoMeshEdge> edges;
    for (TopoMeshEdge e : mesh.edges())
        if (!e.twin() || e < e.twin())
            edges.push_back(e);

    kp::vector<TopoMeshVertex> created;
    for (TopoMeshFace f : faces)
        created.push_back(mesh.subdivideFace(f, f.centroid()));
    kp::vector<TopoMeshEdge> spokes;
    for (TopoMeshVertex centre : created)
        for (TopoMeshEdge spoke : centre.outgoing())
            spokes.push_back(spoke);

    for (TopoMeshEdge e : edges) {
        // Both faces of the edge are triangles on a centre now: the centre is the corner before the edge.
        const TopoMeshEdge twin = e.twin();
        const TopoMeshFace side = e.face();
        const TopoMeshVertex centre = e.prev().vertex();
        const TopoMeshFace otherSide = twin ? twin.face() : TopoMeshFace();
        const TopoMeshVertex otherCentre = twin ? twin.prev().vertex() : TopoMeshVertex();
        const TopoMeshVertex midpoint =
            mesh.subdivideEdge(e, kpLinear::combine(0.5, e.vertex().point(), 0.5, e.endVertex().point()));
        created.push_back(midpoint);
        mesh.subdivideFace(side, centre, midpoint);
        if (twin)
            mesh.subdivideFace(otherSide, otherCentre, midpoint);
    }
    for (TopoMeshEdge spoke : spokes)
        mesh.deleteEdge(spoke);
    return created;
}

} // namespace

void constructQuadCube(const float v[2], TopoMesh& mesh)
{
    TopoMeshVertex corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = mesh.allocVertex(Point(v[i & 1 ? 1 : 0], v[i & 2 ? 1 : 0], v[i & 4 ? 1 : 0]));
    static constexpr int quads[6][4] = {
        {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& q : quads)
        mesh.allocQuad(corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]]);
    announce(mesh);
}

void constructRectangle(const float r1[2], const float r2[2], float height, int axis, TopoMesh& mesh)
{
    requireAxis(axis, "constructRectangle");
    const int i1 = (axis + 1) % 3;
    const int i2 = (axis + 2) % 3;
    TopoMeshVertex corners[4];
    for (int k = 0; k < 4; ++k) {
        Point p(0.0, 0.0, 0.0);
        p[axis] = height;
        p[i1] = r1[k & 1];
        p[i2] = r2[k >> 1];
        corners[k] = mesh.allocVertex(p);
    }
    // Around the cycle, as the indexed rectangle's triangles (0, 1, 2) and (3, 2, 1) wind.
    mesh.allocQuad(corners[0], corners[1], corners[3], corners[2]);
    announce(mesh);
}

void constructSquare(const float r[2], float height, int axis, TopoMesh& mesh)
{
    requireAxis(axis, "constructSquare");
    constructRectangle(r, r, height, axis, mesh);
}

TopoMesh* constructSubdividedOctahedron(const kpLinear::ParamPlane& frame, int levels, double radius)
{
    auto mesh = std::make_unique<TopoMesh>();
    const Point& o = frame.origin();
    const kpLinear::Vector n = frame.normal();
    const kpLinear::Normal u(frame.u());
    const kpLinear::Normal v(frame.v());
    const TopoMeshVertex p[6] = {mesh->allocVertex(o + radius * n), mesh->allocVertex(o - radius * n),
        mesh->allocVertex(o + radius * u), mesh->allocVertex(o - radius * u), mesh->allocVertex(o + radius * v),
        mesh->allocVertex(o - radius * v)};
    static constexpr int triangles[8][3] = {
        {2, 4, 0}, {4, 3, 0}, {3, 5, 0}, {5, 2, 0}, {4, 2, 1}, {2, 5, 1}, {5, 3, 1}, {3, 4, 1}};
    for (const auto& t : triangles)
        mesh->allocTriangle(p[t[0]], p[t[1]], p[t[2]]);
    // The refinement reads the neighbours across each edge from the twins, and the caller gets a linked mesh.
    meshTwin(*mesh);

    for (int level = 0; level < levels; ++level)
        for (TopoMeshVertex w : refineIntoQuads(*mesh))
            mesh->setPoint(w, o + radius * kpLinear::Normal(w.point() - o));
    return mesh.release();
}

} // namespace kpGeom
