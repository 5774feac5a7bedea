// Opening a mesh along the edges that carry its curves, and triangulating the faces the insertions left.

#include "TopoMeshCut.h"

#include <kpGeom/kernel/PolygonTriangulation.h>

#include <iterator>

namespace kpGeom {

void MeshCut::collectCurveEdges(EdgeSet& edges, MeshCurveTopology& network) const
{
    for (const MeshCurveTopology::Curve& curve : network.getCurves())
        for (auto p = curve.begin(), q = std::next(p); q != curve.end(); p = q++) {
            if ((*p)->getKind() != TopoMeshPoint::Vertex || (*q)->getKind() != TopoMeshPoint::Vertex)
                continue;
            const TopoMeshVertex u = (*p)->getVertex();
            const TopoMeshVertex v = (*q)->getVertex();
            TopoMeshEdge e = TopoMesh::findEdge(u, v);
            if (!e)
                e = TopoMesh::findEdge(v, u);
            if (e)
                edges.insert(e);
        }
}

void MeshCut::splitAlongCurves(EdgeSet& edges)
{
    // From the boundary inward: opening an edge at the boundary puts the next curve vertex on the boundary for the
    // following pass. Passes end when one opens nothing more.
    for (int before = edges.size() + 1; edges.size() < before;) {
        before = edges.size();
        for (auto it = edges.begin(); it != edges.end();) {
            const TopoMeshEdge e = *it;
            const auto next = std::next(it);
            if (e.twin())
                splitCurveEdge(edges, e);
            if (!e.twin())
                edges.erase(it);
            it = next;
        }
    }
}

void MeshCut::splitCurveEdge(const EdgeSet& edges, TopoMeshEdge e)
{
    const TopoMeshVertex a = e.vertex();
    const TopoMeshVertex b = e.endVertex();
    const bool aOnBoundary = a.onBoundary();
    const bool bOnBoundary = b.onBoundary();
    if (aOnBoundary && bOnBoundary) {
        mesh_->splitEdge(e);
    } else if (aOnBoundary) {
        mesh_->splitVertex(a, e);
    } else if (bOnBoundary) {
        mesh_->splitVertex(b, e.twin());
    } else if (const TopoMeshEdge g = findPartnerEdge(edges, e)) {
        // The two edges in the order in which the first ends where the second starts.
        if (g.vertex() != b)
            mesh_->splitVertex(g, e);
        else
            mesh_->splitVertex(e, g);
    }
}

TopoMeshEdge MeshCut::findPartnerEdge(const EdgeSet& edges, TopoMeshEdge e) const
{
    const auto continues = [&](TopoMeshEdge g) { return g.twin() && !g.endVertex().onBoundary() && edges.contains(g); };
    for (TopoMeshEdge g : e.vertex().outgoing())
        if (g != e && continues(g))
            return g.twin();
    for (TopoMeshEdge g : e.endVertex().outgoing())
        if (g != e.twin() && continues(g))
            return g;
    return TopoMeshEdge();
}

void MeshCut::retriangulate()
{
    kp::vector<TopoMeshVertex> corners;
    kp::vector<kpLinear::Point> positions;
    kp::vector<int> triangles;
    // Faces made by the splits join the end of the list and are triangles.
    for (TopoMeshFace f = mesh_->firstFace(); f; f = f.listNext()) {
        if (f.numVertices() <= 3)
            continue;
        corners.clear();
        positions.clear();
        for (TopoMeshEdge e : f.edges()) {
            corners.push_back(e.vertex());
            positions.push_back(e.vertex().point());
        }
        triangulatePolygon(positions, triangles, nullptr, nullptr);
        for (int t = 0; t + 2 < triangles.size(); t += 3) {
            const TopoMeshVertex vi = corners[triangles[t]];
            const TopoMeshVertex vj = corners[triangles[t + 1]];
            const TopoMeshVertex vk = corners[triangles[t + 2]];
            ensureEdge(vi, vj);
            ensureEdge(vj, vk);
            ensureEdge(vk, vi);
        }
    }
}

void MeshCut::ensureEdge(TopoMeshVertex u, TopoMeshVertex w)
{
    if (TopoMesh::findEdge(u, w))
        return;
    for (TopoMeshEdge e : u.outgoing())
        if (e.face().adjacent(w)) {
            mesh_->subdivideFace(e.face(), u, w);
            return;
        }
}

} // namespace kpGeom
