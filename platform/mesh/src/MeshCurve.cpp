/*
 * Sets a curve's coordinates and closed flag from its constructor arguments.
 */
#include <kpMesh/MeshCurve.h>

namespace kpGeom {

MeshCurve::MeshCurve(const std::deque<MeshCoord>& coords, bool closed) : coords_(coords), closed_(closed) { }

MeshCurve::~MeshCurve() = default;

} // namespace kpGeom
