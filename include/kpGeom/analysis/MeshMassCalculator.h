#pragma once

#include <kp/Export.h>
#include <kp/List.h>
#include <kp/Reference.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Measures a list of triangle meshes as one body: surface area, enclosed volume, surface centroid, and the
/// first and second moments of the enclosed volume about the origin.
///
/// Volume and moments are sums over the triangles of the exact flux of one coordinate field (the divergence
/// theorem): right for closed, outward-facing meshes, negated for inward-facing ones, and the bare flux sums for
/// open ones. Sums are in double; per-triangle coordinate products of the moments are formed in float, as the
/// vertices are. Every operation is linear in the triangles, reads the meshes only, and keeps its sums in the
/// call: the meshes must not change during a call.
class KPGEOM_API MeshMassCalculator {
public:
    /// The coordinate whose flux the moment integrals use; every choice gives the same moments of a closed mesh.
    /// Other values add nothing: the outputs are 0.
    enum Axis : int { X = 0, Y = 1, Z = 2 };

    /// Shares the listed meshes (a copy of the list).
    explicit MeshMassCalculator(const kp::list<kp::Reference<CompactMesh>>& meshes);
    /// Copies share the meshes; a move copies too, and the source keeps its list.
    MeshMassCalculator(const MeshMassCalculator& other);
    MeshMassCalculator& operator=(const MeshMassCalculator& other);
    ~MeshMassCalculator();

    /// The total surface area of all meshes (each measured in single precision, then summed).
    double calculateArea() const;
    /// The enclosed volume: positive for outward-facing closed meshes, negative for inward-facing ones; 0 for
    /// an empty list.
    double calculateVolume() const;
    /// The plain average over the meshes of each mesh's area-weighted surface centroid: every mesh counts once,
    /// whatever its size. Hosts rely on this, so it is kept so. NaN components for an empty list or when a mesh
    /// has no area.
    void calculateCentroid(double& x, double& y, double& z) const;
    /// The first moments ∫x dV, ∫y dV, ∫z dV, through the flux along `axis`.
    void calculateFirstMom(double& mx, double& my, double& mz, Axis axis) const;
    /// The second moments ∫x² dV, ∫y² dV, ∫z² dV (no products of inertia), through the flux along `axis`.
    void calculateSecondMom(double& mxx, double& myy, double& mzz, Axis axis) const;

private:
    kp::list<kp::Reference<CompactMesh>> meshes_;
};

} // namespace kpGeom
