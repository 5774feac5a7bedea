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
    /// The same, with the vertices at each of `shared` (exactly) made one vertex: patches meshed apart that
    /// share corner vertices by index, so that their fans of triangles touch there.
    MeshRef mesh(const std::vector<kpLinear::Point>& shared) const;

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

/// Four unit squares of the plane z = 0 round (1, 1), each meshed apart on its own vertices, that share by index
/// the vertex at (1, 1) and the vertices at the middles of the outer sides, where two of them meet: every side
/// that two squares have in common runs between two vertices at which fans of both touch. Each common side has
/// the same cells on both squares (4, 5, 2 and 3 from the right of (0, 0) round), so its 14 sides pair up end to
/// end.
MeshRef squaresSharingCorners();

/// Patches of the plane z = 0 whose boundaries meet as those of a revolved surface's patches often do: the squares
/// [0, 1]² and [0, 1] × [1, 2], 3 × 3 cells each, share by index the vertices at (0, 1), (2/3, 1) and (1, 1), so
/// that they are joined along their common side's last cell and the rest of it is a slit in the loop round both,
/// which passes (0, 1) twice, in the fans of both squares there. Beside them the rectangle [-1, 0] × [0, 2] in 3 × 6
/// cells, meshed apart, runs past the slit's open end. Its side x = 0 pairs up with theirs end to end (6 sides), the
/// slit with itself (2).
MeshRef slitBesideARectangle();

/// Two unit squares of the plane z = 0 side by side, [0, 1]² in 4 × 4 cells and [1, 2] × [0, 1] in 6 × 4 (their
/// common side pairs up end to end), and an upright rectangle 0.6 wide and 0.5 high in 3 × 2 cells whose bottom
/// side lies in the plane and crosses the top side of the first square at (0.5, 1, 0), at `angle` radians to it.
MeshRef squaresAndACrossing(double angle);

/// One side of a boundary pair: the positions of its two ends, and the length of the shorter of the two loops
/// that the pair's sides lie on.
struct BoundarySide {
    kpLinear::Point from, to;
    double shorterLoop = 0;
};

/// The pairs of coincident boundary sides of a mesh: sides of exactly one triangle whose ends lie within the
/// tolerance of each other, end to end in either order. A boundary loop is followed fan by fan: at a vertex where
/// several fans of triangles touch, it goes on in the fan it came in by.
struct BoundaryPairs {
    /// One side of each pair whose sides lie on two different loops.
    std::vector<BoundarySide> between;
    /// The number of pairs whose sides lie on one loop.
    int within = 0;
};
BoundaryPairs coincidentBoundaryPairs(const kpGeom::CompactMesh& mesh, double tolerance);

/// How many of `sides` are still open in `mesh`: a boundary side of `mesh` lies along the side, both its ends
/// within `tolerance` of it.
int openSides(const kpGeom::CompactMesh& mesh, const std::vector<BoundarySide>& sides, double tolerance);

} // namespace kpTest
