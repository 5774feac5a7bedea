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

    TopoMeshCutResult cut(MeshCurveTopology& network);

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

    /// Conditions the cut; returns the vertices it may have touched that are still there.
    kp::set<TopoMeshVertex> improve(const kp::set<TopoMeshVertex>& boundaryBefore, double tolerance);
    /// Sets `CutFailed` unless every face is a triangle and the faces around what the cut touched are sound.
    void checkResult(MeshCurveTopology& network, kp::set<TopoMeshVertex> touched, std::uint32_t newestBefore,
        TopoMeshCutResult& result) const;
    /// Whether the faces around `touched` are sound triangles, and the vertices of `split` (a part of `touched`)
    /// each reach all their faces by the walk around them.
    bool soundAround(const kp::set<TopoMeshVertex>& touched, const kp::set<TopoMeshVertex>& split) const;

    TopoMesh* mesh_;
    kpRTB::SignalArg<TopoMeshVertex>* removed_;
    kp::map<TopoMeshFace, kpLinear::Normal> faceNormals_;
};

} // namespace kpGeom
