#pragma once

#include <kp/Export.h>
#include <kp/Map.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/TopoMesh.h>

namespace kpGeom {

/// A boundary to imprint on a half-edge mesh, given as a loop of vertices with a normal for each. There is no
/// imprinting behind it: calling it changes nothing and reports success, and it keeps nothing of its arguments.
class KPGEOM_API TopoMeshPaveImprintBoundary {
public:
    TopoMeshPaveImprintBoundary(
        const kp::vector<TopoMeshVertex>& loop, const kp::map<TopoMeshVertex, kpLinear::Normal>& normals);

    /// Changes nothing, in `mesh` or elsewhere, and returns true. The second argument is not read.
    bool operator()(TopoMesh& mesh, int);
};

} // namespace kpGeom
