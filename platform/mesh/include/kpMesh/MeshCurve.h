#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpMesh/MeshCoord.h>

#include <deque>

namespace kpGeom {

/// A curve on the surface of a mesh: a sequence of surface coordinates, open or closed. Shared through
/// `kp::Reference`. A closed curve runs from its last coordinate back to its first.
class KPGEOM_API MeshCurve : public kp::ReferenceCount {
public:
    /// A curve through a copy of `coords`; they are not checked against any mesh.
    MeshCurve(const std::deque<MeshCoord>& coords, bool closed);
    ~MeshCurve() override;

    /// The coordinates in curve order, and whether the curve is closed.
    const std::deque<MeshCoord>& getCoords() const { return coords_; }
    bool getClosed() const { return closed_; }

private:
    std::deque<MeshCoord> coords_;
    bool closed_;
};

} // namespace kpGeom
