#pragma once

#include <kpLinear/Point.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// Puts a new vertex at `p` on the edge of `e` and keeps the faces on the edge triangles: `TopoMesh::subdivideEdge`
/// inserts the vertex, then each face that gained it is cut from the new vertex to its corner opposite the edge.
/// `e` keeps its start and now ends at the new vertex; on a boundary the half-edge after it, from the new vertex
/// to the old end, is the next boundary half-edge. Returns the new vertex. Constant time.
inline TopoMeshVertex splitEdgeKeepTriangles(TopoMesh& mesh, TopoMeshEdge e, const kpLinear::Point& p)
{
    const TopoMeshEdge twin = e.twin();
    const TopoMeshFace side = e.face();
    const TopoMeshVertex opposite = e.prev().vertex();
    const TopoMeshFace otherSide = twin ? twin.face() : TopoMeshFace();
    const TopoMeshVertex otherOpposite = twin ? twin.prev().vertex() : TopoMeshVertex();
    const TopoMeshVertex created = mesh.subdivideEdge(e, p);
    mesh.subdivideFace(side, created, opposite);
    if (twin)
        mesh.subdivideFace(otherSide, created, otherOpposite);
    return created;
}

} // namespace kpGeom
