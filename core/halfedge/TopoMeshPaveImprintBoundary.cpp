/*
 * Keeps none of its constructor arguments; the call operator leaves the mesh alone and returns
 * true.
 */
#include <kpGeom/core/TopoMeshPaveImprintBoundary.h>

namespace kpGeom {

TopoMeshPaveImprintBoundary::TopoMeshPaveImprintBoundary(
    const kp::vector<TopoMeshVertex>&, const kp::map<TopoMeshVertex, kpLinear::Normal>&)
{
}

bool TopoMeshPaveImprintBoundary::operator()(TopoMesh&, int)
{
    return true;
}

} // namespace kpGeom
