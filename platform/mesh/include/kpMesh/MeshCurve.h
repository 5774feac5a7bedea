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
    MeshCurve(const std::deque<MeshCoord>& coords, bool closed);
    ~MeshCurve() override;

    const std::deque<MeshCoord>& getCoords() const { return coords_; }
    bool getClosed() const { return closed_; }

private:
    std::deque<MeshCoord> coords_;
    bool closed_;
};

} // namespace kpGeom
