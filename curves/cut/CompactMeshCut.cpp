// The cut of an indexed mesh: its selected part is copied into a half-edge mesh, the curves are carried onto the
// copy and made a network, the copy is cut, and only a successful cut is written back.

#include "TopoMeshCut.h"

#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/curves/MeshCurveTopology.h>
#include <kpGeom/curves/MeshCut.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

class CompactMeshCut : public kpRTB::SignalClient {
public:
    CompactMeshCut(CompactMesh& mesh, const MeshAdjTris& adjacency, double tolerance)
        : rep_(mesh, adjacency), tolerance_(tolerance)
    {
    }

    CompactMeshCutResult cut(const std::deque<std::deque<MeshCoord>>& curves);

    void onVertexRemoved(TopoMeshVertex v) { rep_.removeVertex(v); }

private:
    // A coordinate on a triangle outside the copy, or with weights that are not finite, has no place on it.
    TopoMeshCoord onCopy(const MeshCoord& coord) const
    {
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(coord.getWeight(k)))
                return TopoMeshCoord();
        TopoMeshCoord out;
        rep_.copy(out, coord);
        return out;
    }

    MeshModifyRep rep_;
    double tolerance_;
};

CompactMeshCutResult CompactMeshCut::cut(const std::deque<std::deque<MeshCoord>>& curves)
{
    TopoMesh& topo = rep_.extract();
    MeshCurveTopology::Curves prepared;
    std::deque<TopoMeshCoord> coords;
    for (const std::deque<MeshCoord>& curve : curves) {
        coords.clear();
        for (const MeshCoord& coord : curve)
            coords.push_back(onCopy(coord));
        MeshCurveTopology::convert(prepared, coords, tolerance_);
    }
    MeshCurveTopology::extend(prepared, tolerance_);
    MeshCurveTopology network(topo, prepared, tolerance_);
    network.trimInteriorEndPoints();

    CompactMeshCutResult result;
    if (network.getIPoints().empty()) {
        result.setError(CompactMeshCutResult::CutNothingLeft);
        return result;
    }
    kpRTB::SignalArg<TopoMeshVertex> removed;
    removed.addCallback(
        new kpRTB::FunctionArgMember<TopoMeshVertex, CompactMeshCut>(this, &CompactMeshCut::onVertexRemoved), *this);
    // A failed cut is not written back, so its copy need not be put back as it was.
    const TopoMeshCutResult cut = meshCutDisposable(topo, network, &removed);
    if (!cut) {
        result.setError(static_cast<CompactMeshCutResult::Status>(cut.getStatus()), cut.getProblemPoint().evaluate());
        return result;
    }
    rep_.merge();
    return result;
}

} // namespace

CompactMeshCutResult meshCut(
    CompactMesh& mesh, const MeshAdjTris& adjacency, const std::deque<std::deque<MeshCoord>>& curves, double tolerance)
{
    if (!(tolerance >= 0) || !std::isfinite(tolerance))
        throw std::invalid_argument(
            "meshCut: the tolerance " + std::to_string(tolerance) + " is negative or not finite");
    const long long corners = 3LL * mesh.getNumTriangles();
    if (adjacency.numVertices() != mesh.getNumVertices() || adjacency.sets().numElements() != corners)
        throw std::invalid_argument("meshCut: the adjacency does not describe the mesh (" +
            std::to_string(adjacency.numVertices()) + " vertices for " + std::to_string(mesh.getNumVertices()) + ")");
    CompactMeshCut cutter(mesh, adjacency, tolerance);
    return cutter.cut(curves);
}

} // namespace kpGeom
