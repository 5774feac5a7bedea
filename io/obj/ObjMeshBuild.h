#pragma once

#include "ObjStreamParser.h"

#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// An indexed mesh of the content's vertices and faces: triangles when no face has more than three corners,
/// polygons (3-point ones included) otherwise.
CompactMesh objMesh(const ObjContent& content);

} // namespace kpGeom
