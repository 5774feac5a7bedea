#pragma once

#include <kpGeom/curves/MeshCurveTopology.h>
#include <kpGeom/curves/MeshCut.h>

#include <kp/Map.h>
#include <kp/Set.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/TopoMesh.h>
#include <kpRTB/Signal.h>

#include <cstdint>

namespace kpGeom {

/// One cut of a half-edge mesh along a curve network: the checks, the insertion of curve points and edges, the
/// opening along the curve edges, the triangulation of what the insertions left and the conditioning of the cut.
/// Lives for one call of `meshCut`.
class MeshCut : public kpRTB::SignalClient {
public:
    using Point = MeshCurveTopology::Point;
    using EdgeSet = kp::set<TopoMeshEdge>;

    MeshCut(TopoMesh& mesh, kpRTB::SignalArg<TopoMeshVertex>* removed);

    /// With `undoFailure`, a `CutFailed` puts the mesh and the network back as they were; without, it leaves them
    /// as the edits left them, for a caller that throws the mesh away then.
    TopoMeshCutResult cut(MeshCurveTopology& network, bool undoFailure);

    /// Passes a vertex that the conditioning is about to delete on to the caller's signal.
    void onVertexRemoved(TopoMeshVertex v);

private:
    bool checkCurveEnds(MeshCurveTopology& network, TopoMeshCutResult& result) const;
    bool checkCurveStretches(MeshCurveTopology& network, TopoMeshCutResult& result) const;
    void recordFaceNormals(MeshCurveTopology& network);

    void insertCurvePoints(MeshCurveTopology& network);
    void insertCurveEdges(MeshCurveTopology& network);
    void connectFaceEnd(MeshCurveTopology& network, const Point& end);
    void splitFaceAlongRun(const kp::vector<Point>& run);
    TopoMeshFace chooseFace(TopoMeshVertex a, TopoMeshVertex b, const kp::vector<Point>& interior) const;

    void collectCurveEdges(EdgeSet& edges, MeshCurveTopology& network) const;
    void splitAlongCurves(EdgeSet& edges);
    void splitCurveEdge(const EdgeSet& edges, TopoMeshEdge e);
    TopoMeshEdge findPartnerEdge(const EdgeSet& edges, TopoMeshEdge e) const;
    void retriangulate();
    void ensureEdge(TopoMeshVertex u, TopoMeshVertex w);

    void improve(const kp::set<TopoMeshVertex>& boundaryBefore, double tolerance);
    /// Sets `CutFailed` unless every face is a triangle and the faces around the curve vertices and the vertices
    /// made after `newestBefore` are sound; false then.
    bool checkResult(MeshCurveTopology& network, std::uint32_t newestBefore, TopoMeshCutResult& result) const;
    /// Whether the faces around `touched` are sound triangles and each vertex of `touched` reaches all its faces
    /// by the walk around it.
    bool soundAround(const kp::set<TopoMeshVertex>& touched) const;

    TopoMesh* mesh_;
    kpRTB::SignalArg<TopoMeshVertex>* removed_;
    kp::map<TopoMeshFace, kpLinear::Normal> faceNormals_;
};

/// `meshCut` for a caller that throws the mesh away when the cut fails: a `CutFailed` leaves the mesh as the edits
/// left it, which spares taking a checkpoint of the whole mesh.
TopoMeshCutResult meshCutDisposable(
    TopoMesh& mesh, MeshCurveTopology& network, kpRTB::SignalArg<TopoMeshVertex>* removed);

} // namespace kpGeom
