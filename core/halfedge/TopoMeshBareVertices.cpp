/*
 * Separates candidates that lost only their stored half-edge from those no face uses.
 */
#include "TopoMeshBareVertices.h"

namespace kpGeom {

void deleteBareVertices(
    TopoMesh& mesh, const kp::vector<TopoMeshVertex>& candidates, kp::unordered_set<TopoMeshVertex>* removed)
{
    kp::unordered_set<TopoMeshVertex> bare;
    for (TopoMeshVertex v : candidates)
        if (!v.edge())
            bare.insert(v);
    if (bare.empty())
        return;
    // Each successful erase repairs one vertex, so whatever remains in the set starts no
    // half-edge.
    for (TopoMeshEdge e : mesh.edges())
        if (bare.erase(e.vertex()) > 0)
            mesh.setFirstEdge(e.vertex(), e);
    for (TopoMeshVertex v : bare) {
        if (removed)
            removed->insert(v);
        mesh.deleteVertex(v);
    }
}

} // namespace kpGeom
