#pragma once

// Surfaces made of patches that were meshed apart, each on its own vertices and at its own resolution: what boundary
// stitching is for. Every patch is a separate component of the mesh.

#include <MeshShapes.h>

#include <kpLinear/Point.h>

#include <array>
#include <vector>

namespace kpTest {

/// Gathers patches into one mesh.
class Patchwork {
public:
    /// The parallelogram origin + s·u + t·v (s, t in [0, 1]) in nu × nv cells of two triangles, facing u × v, or
    /// the other way when `reversed`.
    void addPatch(const kpLinear::Point& origin, const kpLinear::Vector& u, const kpLinear::Vector& v, int nu, int nv,
        bool reversed = false);
    /// The triangles of `mesh` on copies of its vertices, turned over when `reversed`.
    void add(const kpGeom::CompactMesh& mesh, bool reversed = false);

    MeshRef mesh() const;

private:
    std::vector<float> positions_;
    std::vector<int> indices_;
};

/// The six faces of the unit cube [0, 1]³ as separate square patches facing outward, face k in cells[k] × cells[k]
/// cells, each pulled by `gap` towards its centre (so neighbouring faces are about gap · √2 apart along their
/// common edge), the faces marked in `reversed` facing inward. Faces: x = 0, x = 1, y = 0, y = 1, z = 0, z = 1.
MeshRef cubeFaces(const std::array<int, 6>& cells, double gap, const std::array<bool, 6>& reversed = {});

/// The northern (z ≥ 0) or southern half of the unit sphere about the origin, facing outward: `slices` vertices
/// round each of `rings` rings from the pole to the equator, which is its boundary. Requires slices >= 3, rings >= 1.
MeshRef hemisphere(int slices, int rings, bool north);

} // namespace kpTest
