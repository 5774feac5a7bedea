#pragma once

// Generated meshes for the tests of every layer: regular shapes with known counts, areas and volumes, the two
// shapes of the benchmark, the awkward meshes that every operation must survive, and a mesh that carries every
// kind of array.

#include <kp/Reference.h>
#include <kpMesh/CompactMesh.h>

#include <string>
#include <vector>

namespace kpTest {

using MeshRef = kp::Reference<kpGeom::CompactMesh>;

/// A mesh with a name, for tables of cases: `for (const auto& [name, mesh] : {named("cube", cube()), ...})`.
struct NamedMesh {
    std::string name;
    MeshRef mesh;
};

inline NamedMesh named(std::string name, MeshRef mesh)
{
    return {std::move(name), std::move(mesh)};
}

/// The unit square [0, 1]² at z = 0 in cellsX × cellsY cells of two triangles, facing +z. Vertex (i, j), at
/// (i / cellsX, j / cellsY, 0), is vertex j (cellsX + 1) + i; cell (i, j) with corners a = (i, j), b = (i+1, j),
/// c = (i+1, j+1), d = (i, j+1) gives the triangles (a, b, c) and (a, c, d), cells row after row.
MeshRef grid(int cellsX, int cellsY);

/// A sphere of the given radius about the origin, closed and facing outward: the poles (0, 0, ±radius), vertex 0
/// the north one and the last the south one, and stacks - 1 rings of `slices` vertices between them.
/// 2 + slices (stacks - 1) vertices and 2 slices (stacks - 1) triangles. Requires slices >= 3, stacks >= 2.
MeshRef sphere(int slices, int stacks, double radius = 1.0);

/// An open tube around the z axis from z = 0 to z = height, facing outward: stacks + 1 rings of `slices`
/// vertices, ring k at z = height k / stacks, vertex k slices + j at angle 2πj / slices. Two boundary loops.
MeshRef cylinder(int slices, int stacks, double radius = 1.0, double height = 1.0);

/// The unit cube [0, 1]³ with n × n cells of two triangles on each face, closed and facing outward:
/// 6n² + 2 vertices and 12n² triangles.
MeshRef cube(int n = 1);
/// `cube(n)` without its face z = 1: an open box, one boundary loop.
MeshRef openCube(int n = 1);
/// The unit square at z = 0 as two sheets back to back, folded flat along its whole rim: the corners (0, 0, 0),
/// (1, 0, 0), (1, 1, 0), (0, 1, 0) and the triangles (0, 1, 2), (0, 2, 3) facing +z, (1, 0, 3), (1, 3, 2) facing -z.
MeshRef doubledSquare();
/// `grid(cells, cells)` with its upper half folded flat under its lower half along the row y = 0.5: vertex (i, j)
/// at (i / cells, min(j, cells - j) / cells, 0). Requires an even `cells`.
MeshRef foldedGrid(int cells);

/// What a torus cell becomes: two triangles, or one quadrilateral polygon (and no triangle).
enum class Cells { triangles, quads };

/// The torus of the benchmark: vertex i·nv + j at u = 2πi/nu, v = 2πj/nv, with r = 30 + 2·sin(12u)·sin(8v),
/// at ((100 + r cos v) cos u, (100 + r cos v) sin u, r sin v). Cell (i, j) with a = (i, j), b = (i+1, j),
/// c = (i+1, j+1), d = (i, j+1), wrapping, gives (a, b, c) and (a, c, d), or the quad (a, b, c, d). Closed and
/// facing outward. The standard mesh of the benchmark is `torus(1000, 500)`: a million triangles.
MeshRef torus(int nu, int nv, Cells cells = Cells::triangles);

/// The cap of the benchmark: n × n vertices over x, y in [-50, 50] (vertex j n + i at x = -50 + 100 i / (n - 1),
/// y = -50 + 100 j / (n - 1)), z = 20·exp(-(x² + y²)/800), two triangles to a cell as in `grid`, facing +z.
MeshRef cap(int n);

/// The meshes every operation must survive: empty, isolated vertices, one triangle, two fans on one vertex,
/// three triangles on one edge, a Moebius strip, duplicate and degenerate triangles, all vertices coincident and
/// a NaN vertex. Each is whole.
std::vector<NamedMesh> awkwardShapes();

/// The name of the channel of `fullyLoaded` that tells which original vertex a vertex is: vertex k holds k + 1,
/// so that a new, zero vertex is told apart.
inline constexpr const char* vertexIdName = "vertexIds";

/// A grid of cellsX × cellsY cells (as `grid`, at integer positions (i, j, 0)) with every kind of array, each
/// value telling the vertex or triangle it belongs to: normals, both texture coordinate sets, colours and
/// channels of 1 to 4 floats of its own (the `vertexIdName` channel among them), a vertex selection, triangle
/// normals, a triangle selection, lines, line strips, triangle strips and fans that stand for some of its
/// triangles, and polygons. Requires cellsX >= 4 and cellsY >= 3.
///
/// Value j of vertex k in the channel at index c is k + 1 + (4c + j + 1) / 64; the triangle normal of triangle t
/// is (t + 1, t + 1.25, t + 1.5). Vertex k is selected when k % 3 == 0, triangle t when t % 2 == 0.
MeshRef fullyLoaded(int cellsX = 5, int cellsY = 4);

} // namespace kpTest
