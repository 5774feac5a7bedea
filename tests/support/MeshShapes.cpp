/*
 * Builds the meshes that tests run on: regular surfaces, awkward cases such as degenerate
 * triangles, and one mesh with every kind of data filled in. Most shapes gather positions and
 * corner indices in a `Builder`, which makes the mesh at the end, and some then edit or fill that
 * mesh. Closed shapes reuse vertex indices at their seams instead of repeating positions. The
 * values that `fullyLoaded` writes follow formulas that `checkFollowsVertices` reads back, so the
 * two must change together.
 */
#include "MeshShapes.h"

#include <kpMesh/MeshAttributes.h>

#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace kpTest {

using kpGeom::CompactMesh;

namespace {

constexpr double pi = std::numbers::pi;

// Positions and triangles gathered before the mesh is made.
struct Builder {
    std::vector<float> positions;
    std::vector<int> indices;

    // Returns the index of the vertex it adds: the second vertex brings the size to 6, and 6 / 3 -
    // 1 is 1. Equal positions are not merged.
    int vertex(double x, double y, double z)
    {
        positions.insert(positions.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        return static_cast<int>(positions.size() / 3 - 1);
    }
    void triangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
    // Cell a, b, c, d (counter-clockwise seen from the side it faces) as the two triangles of every grid here.
    void cell(int a, int b, int c, int d)
    {
        // Both triangles have the diagonal a-c, in opposite directions, so they face the same way.
        // The strips and fans of `fullyLoaded` fit this diagonal and would stop matching the
        // triangles if it changed.
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // The cells of a grid whose (cellsX + 1) × (cellsY + 1) vertices were added row by row, from the first vertex.
    void gridCells(int cellsX, int cellsY);
    MeshRef mesh() const { return MeshRef(new CompactMesh(positions, indices)); }
};

// Vertex (i, j) of a grid of `columns` vertices per row.
int at(int i, int j, int columns)
{
    return j * columns + i;
}

// Relies on the row-by-row numbering: 3 cells per row make 4 columns, and cell (1, 1) then has the
// corners 5, 6, 10, 9.
void Builder::gridCells(int cellsX, int cellsY)
{
    const int columns = cellsX + 1;
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i)
            cell(at(i, j, columns), at(i + 1, j, columns), at(i + 1, j + 1, columns), at(i, j + 1, columns));
}

} // namespace

MeshRef grid(int cellsX, int cellsY)
{
    assert(cellsX >= 1 && cellsY >= 1);
    Builder shape;
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i)
            shape.vertex(double(i) / cellsX, double(j) / cellsY, 0.0);
    shape.gridCells(cellsX, cellsY);
    return shape.mesh();
}

// One vertex at each pole and `slices` on each ring between them: 8 slices and 4 stacks give 26
// vertices and 48 triangles. With 2 stacks no cells are made and the two caps share the one ring.
MeshRef sphere(int slices, int stacks, double radius)
{
    assert(slices >= 3 && stacks >= 2);
    Builder shape;
    const int north = shape.vertex(0.0, 0.0, radius);
    for (int k = 1; k < stacks; ++k) {
        const double theta = pi * k / stacks;
        for (int j = 0; j < slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            shape.vertex(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                radius * std::cos(theta));
        }
    }
    const int south = shape.vertex(0.0, 0.0, -radius);
    // The remainder takes the last slice back to the first, so the surface closes without
    // duplicate vertices; the leading 1 skips the north pole.
    const auto ring = [&](int k, int j) { return 1 + (k - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; ++j) {
        shape.triangle(north, ring(1, j), ring(1, j + 1));
        // Going down a ring and round it are, in this order, a right-handed pair about the outward normal.
        for (int k = 1; k + 1 < stacks; ++k)
            shape.cell(ring(k, j), ring(k + 1, j), ring(k + 1, j + 1), ring(k, j + 1));
        shape.triangle(south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    }
    return shape.mesh();
}

// Open at both ends, as no caps are made. Each cell goes round first and then up, which makes it
// face outward; swapping the two would turn the surface inside out.
MeshRef cylinder(int slices, int stacks, double radius, double height)
{
    assert(slices >= 3 && stacks >= 1);
    Builder shape;
    for (int k = 0; k <= stacks; ++k)
        for (int j = 0; j < slices; ++j) {
            const double phi = 2.0 * pi * j / slices;
            shape.vertex(radius * std::cos(phi), radius * std::sin(phi), height * k / stacks);
        }
    const auto ring = [&](int k, int j) { return k * slices + (j % slices); };
    for (int k = 0; k < stacks; ++k)
        for (int j = 0; j < slices; ++j)
            shape.cell(ring(k, j), ring(k, j + 1), ring(k + 1, j + 1), ring(k + 1, j));
    return shape.mesh();
}

namespace {

// The cube of `cube(n)`, with or without its face z = 1.
MeshRef box(int n, bool top)
{
    assert(n >= 1);
    Builder shape;
    // Integer lattice points as keys let neighbouring faces share the vertices on their edges
    // without comparing rounded floats. For n = 2 the cube has 26 vertices, where six separate
    // faces would have 54.
    std::map<std::array<int, 3>, int> lattice;
    const auto vertex = [&](const std::array<int, 3>& p) {
        const auto [found, fresh] = lattice.try_emplace(p, 0);
        if (fresh)
            found->second = shape.vertex(double(p[0]) / n, double(p[1]) / n, double(p[2]) / n);
        return found->second;
    };
    // Each face: a corner and two lattice steps u, v with u × v the outward normal.
    struct Face {
        std::array<int, 3> origin, u, v;
    };
    const Face faces[] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, // z = 0
        {{0, 0, n}, {1, 0, 0}, {0, 1, 0}}, // z = 1
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, // y = 0
        {{0, n, 0}, {0, 0, 1}, {1, 0, 0}}, // y = 1
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, // x = 0
        {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // x = 1
    };
    for (const Face& face : faces) {
        // Just the face z = 1 starts at height n. Vertices are made on first use, so skipping it
        // also leaves out those strictly inside it: n = 2 gives 25 vertices instead of 26.
        if (!top && face.origin[2] == n)
            continue;
        const auto corner = [&](int s, int t) {
            std::array<int, 3> p;
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = face.origin[axis] + s * face.u[axis] + t * face.v[axis];
            return vertex(p);
        };
        for (int t = 0; t < n; ++t)
            for (int s = 0; s < n; ++s)
                shape.cell(corner(s, t), corner(s + 1, t), corner(s + 1, t + 1), corner(s, t + 1));
    }
    return shape.mesh();
}

} // namespace

MeshRef cube(int n)
{
    return box(n, true);
}

MeshRef openCube(int n)
{
    return box(n, false);
}

MeshRef doubledSquare()
{
    Builder shape;
    for (const auto& [x, y] : {std::pair(0, 0), std::pair(1, 0), std::pair(1, 1), std::pair(0, 1)})
        shape.vertex(x, y, 0.0);
    shape.cell(0, 1, 2, 3);
    // The back layer uses the diagonal 1-3. With the front's diagonal 0-2, four triangles would
    // meet at that side and each back triangle would be a front one reversed.
    shape.triangle(1, 0, 3);
    shape.triangle(1, 3, 2);
    return shape.mesh();
}

// The y coordinate rises to the middle row and returns: 4 cells give rows at 0, 0.25, 0.5, 0.25,
// 0. An even count puts a row on the crease. The layers coincide but have their own vertices,
// joined along the middle row.
MeshRef foldedGrid(int cells)
{
    assert(cells >= 2 && cells % 2 == 0);
    Builder shape;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            shape.vertex(double(i) / cells, double(std::min(j, cells - j)) / cells, 0.0);
    shape.gridCells(cells, cells);
    return shape.mesh();
}

MeshRef torus(int nu, int nv, Cells cells)
{
    assert(nu >= 3 && nv >= 3);
    Builder shape;
    for (int i = 0; i < nu; ++i) {
        const double u = 2.0 * pi * i / nu;
        for (int j = 0; j < nv; ++j) {
            const double v = 2.0 * pi * j / nv;
            // The tube's radius varies between 28 and 32. Whole multiples of u and v repeat after
            // a full turn, so the bumps match at the seams.
            const double r = 30.0 + 2.0 * std::sin(12.0 * u) * std::sin(8.0 * v);
            shape.vertex(
                (100.0 + r * std::cos(v)) * std::cos(u), (100.0 + r * std::cos(v)) * std::sin(u), r * std::sin(v));
        }
    }
    // Wraps in both directions, so the last row and column join the first. With 2 in a direction,
    // the neighbours before and after a vertex would be the same one.
    const auto index = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    if (cells == Cells::triangles) {
        shape.indices.reserve(6 * static_cast<std::size_t>(nu) * nv);
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j)
                shape.cell(index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1));
        return shape.mesh();
    }
    // Here the mesh has vertices but no triangles, and each cell becomes a polygon of four points:
    // cell q fills points 4q to 4q + 3.
    MeshRef mesh = shape.mesh();
    mesh->resizePolyArrays(4 * nu * nv, nu * nv);
    kpGeom::MeshSequence& polys = mesh->getPolys();
    kpGeom::Array<int>& points = polys.writePoints();
    kpGeom::Array<int>& lengths = polys.writeLengths();
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int q = i * nv + j;
            lengths[q] = 4;
            const int corners[] = {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)};
            std::copy(std::begin(corners), std::end(corners), points.begin() + 4 * q);
        }
    return mesh;
}

// `n` counts vertices per side, not cells, and must be at least 2 to keep the divisor n - 1 from
// being 0: n = 3 gives 9 vertices and 8 triangles. The surface is 20 high at the middle and about
// 0.04 at the corners.
MeshRef cap(int n)
{
    assert(n >= 2);
    Builder shape;
    shape.positions.reserve(3 * static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = -50.0 + 100.0 * i / (n - 1), y = -50.0 + 100.0 * j / (n - 1);
            shape.vertex(x, y, 20.0 * std::exp(-(x * x + y * y) / 800.0));
        }
    shape.indices.reserve(6 * static_cast<std::size_t>(n - 1) * (n - 1));
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
            shape.cell(at(i, j, n), at(i + 1, j, n), at(i + 1, j + 1, n), at(i, j + 1, n));
    return shape.mesh();
}

namespace {

MeshRef isolatedVertices()
{
    Builder shape;
    shape.vertex(0, 0, 0);
    shape.vertex(1, 0, 0);
    shape.vertex(0, 1, 0);
    shape.vertex(5, 5, 5); // in no triangle
    shape.vertex(-3, 2, 1); // in no triangle
    shape.triangle(0, 1, 2);
    return shape.mesh();
}

MeshRef oneTriangle()
{
    Builder shape;
    shape.triangle(shape.vertex(0, 0, 0), shape.vertex(1, 0, 0), shape.vertex(0, 1, 0));
    return shape.mesh();
}

// Two fans of two triangles that share only their centre.
MeshRef twoFansOnOneVertex()
{
    Builder shape;
    const int centre = shape.vertex(0, 0, 0);
    const int a1 = shape.vertex(1, -1, 0), a2 = shape.vertex(1.5, 0, 0), a3 = shape.vertex(1, 1, 0);
    const int b1 = shape.vertex(-1, 1, 0), b2 = shape.vertex(-1.5, 0, 0), b3 = shape.vertex(-1, -1, 0);
    shape.triangle(centre, a1, a2);
    shape.triangle(centre, a2, a3);
    shape.triangle(centre, b1, b2);
    shape.triangle(centre, b2, b3);
    return shape.mesh();
}

// The first and last triangles both run from a to b, so the side is met twice one way and once the
// other, and no two-sided neighbour relation fits it.
MeshRef threeTrianglesOnOneEdge()
{
    Builder shape;
    const int a = shape.vertex(0, 0, 0), b = shape.vertex(1, 0, 0);
    const int up = shape.vertex(0.5, 1, 0), down = shape.vertex(0.5, -1, 0), out = shape.vertex(0.5, 0, 1);
    shape.triangle(a, b, up);
    shape.triangle(b, a, down);
    shape.triangle(a, b, out);
    return shape.mesh();
}

// A band of `segments` cells around a circle whose width turns half a turn on the way round: after the last
// cell the two rails meet swapped.
MeshRef moebiusStrip(int segments = 8)
{
    Builder shape;
    for (int k = 0; k < segments; ++k) {
        const double u = 2.0 * pi * k / segments;
        const double centre[] = {2.0 * std::cos(u), 2.0 * std::sin(u), 0.0};
        // The half angle reverses this direction after a full turn of u, so the rail that started
        // on the + side arrives where the - side began.
        const double across[] = {
            0.5 * std::cos(u / 2) * std::cos(u), 0.5 * std::cos(u / 2) * std::sin(u), 0.5 * std::sin(u / 2)};
        shape.vertex(centre[0] + across[0], centre[1] + across[1], centre[2] + across[2]);
        shape.vertex(centre[0] - across[0], centre[1] - across[1], centre[2] - across[2]);
    }
    for (int k = 0; k + 1 < segments; ++k)
        shape.cell(2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2);
    // Vertices 0 and 1 stand where the pattern of the other cells would have 1 and 0. The first
    // and last cells therefore run along the side 0-1 in the same direction, and the two rails
    // form a single boundary.
    shape.cell(2 * (segments - 1), 2 * (segments - 1) + 1, 0, 1);
    return shape.mesh();
}

MeshRef duplicateAndDegenerateTriangles()
{
    Builder shape;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i)
            shape.vertex(i, j, 0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            shape.cell(at(i, j, 3), at(i + 1, j, 3), at(i + 1, j + 1, 3), at(i, j + 1, 3));
    const int twin = shape.vertex(1, 1, 0); // at the position of vertex 4
    shape.triangle(0, 1, 4); // the same as triangle 0
    shape.triangle(1, 4, 0); // triangle 0 again, from another corner
    shape.triangle(4, 1, 0); // triangle 0 reversed
    shape.triangle(0, 0, 1); // two equal corners
    shape.triangle(0, 1, 2); // three corners on a line
    shape.triangle(4, twin, 5); // two corners at one position
    return shape.mesh();
}

MeshRef allVerticesCoincident()
{
    MeshRef mesh = grid(3, 3);
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        mesh->getVertices()[v].set(1.0f, 2.0f, 3.0f);
    return mesh;
}

// In 4 columns, vertex 5 is the inner vertex (1, 1), so the NaN reaches six triangles.
MeshRef nanVertex()
{
    MeshRef mesh = grid(3, 3);
    mesh->getVertices()[5].x = std::numeric_limits<float>::quiet_NaN();
    return mesh;
}

} // namespace

std::vector<NamedMesh> awkwardShapes()
{
    return {
        named("empty", MeshRef(new CompactMesh())),
        named("isolated vertices", isolatedVertices()),
        named("one triangle", oneTriangle()),
        named("two fans on one vertex", twoFansOnOneVertex()),
        named("three triangles on one edge", threeTrianglesOnOneEdge()),
        named("Moebius strip", moebiusStrip()),
        named("duplicate and degenerate triangles", duplicateAndDegenerateTriangles()),
        named("all vertices coincident", allVerticesCoincident()),
        named("a NaN vertex", nanVertex()),
    };
}

namespace {

// Lists {4, 5, 6} and {1, 2} become points 4, 5, 6, 1, 2 and lengths 3, 2. Both arrays are sized
// before they are written by index.
void writeSequences(kpGeom::MeshSequence& sequence, const std::vector<std::vector<int>>& lists)
{
    int total = 0;
    for (const auto& list : lists)
        total += static_cast<int>(list.size());
    kpGeom::Array<int>& points = sequence.writePoints();
    kpGeom::Array<int>& lengths = sequence.writeLengths();
    points.setSize(total);
    lengths.setSize(static_cast<int>(lists.size()));
    int next = 0;
    for (std::size_t s = 0; s < lists.size(); ++s) {
        lengths[static_cast<int>(s)] = static_cast<int>(lists[s].size());
        for (const int point : lists[s])
            points[next++] = point;
    }
}

} // namespace

// The minimum size comes from the fixed cells used below, which reach column 4 and row 3.
MeshRef fullyLoaded(int cellsX, int cellsY)
{
    assert(cellsX >= 4 && cellsY >= 3);
    const int columns = cellsX + 1;
    Builder shape;
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i)
            shape.vertex(i, j, 0);
    shape.gridCells(cellsX, cellsY);
    MeshRef mesh = shape.mesh();
    const auto v = [&](int i, int j) { return at(i, j, columns); };

    mesh->allocNormalArray();
    mesh->allocUVArray();
    mesh->allocSTArray();
    mesh->allocColourArray();
    mesh->allocAttributes(vertexIdName, 1);
    mesh->allocAttributes("pressure", 1);
    mesh->allocAttributes("flow", 2);
    mesh->allocAttributes("tangents", 3);
    mesh->allocAttributes("tints", 4);
    // Starts at 1 to leave the positions alone. Values outside the id channel add a fraction set
    // by channel and component: channel 2, component 1 of vertex 9 holds 10 + 10/64 = 10.15625.
    // None is 0, the value expected at new vertices, and sixty-fourths are exact in float at such
    // small sizes, so values can be compared with ==.
    for (int c = 1; kpGeom::MeshAttributes* channel = mesh->getAttributes(c); ++c) {
        const int width = channel->getNumComponents();
        for (int k = 0; k < mesh->getNumVertices(); ++k)
            for (int j = 0; j < width; ++j)
                channel->element(k)[j] =
                    channel->getName() == vertexIdName ? float(k + 1) : float(k + 1) + float(4 * c + j + 1) / 64.0f;
    }
    for (int k = 0; k < mesh->getNumVertices(); k += 3)
        mesh->getSelectedVertices().setBit(k);

    kpGeom::MeshNormal* triangleNormals = mesh->allocTriangleNormalArray();
    for (int t = 0; t < mesh->getNumTriangles(); ++t) {
        // Triangle 6 gets (7, 7.25, 7.5), from which `checkFollowsVertices` recovers the 6. Adding
        // 1 keeps triangle 0 apart from the zero normal of a new triangle.
        triangleNormals[t] = {float(t + 1), float(t) + 1.25f, float(t) + 1.5f};
        if (t % 2 == 0)
            mesh->getSelectedTriangles().setBit(t);
    }

    // The sides of rows 0 and 2 as lines, row 1 and column 3 as line strips.
    std::vector<kpGeom::MeshLine> lines;
    for (const int j : {0, 2})
        for (int i = 0; i < cellsX; ++i)
            lines.push_back({{v(i, j), v(i + 1, j)}});
    mesh->resizeLineArray(static_cast<int>(lines.size()));
    std::copy(lines.begin(), lines.end(), mesh->getLines());
    std::vector<int> row, column;
    for (int i = 0; i <= cellsX; ++i)
        row.push_back(v(i, 1));
    for (int j = 0; j <= cellsY; ++j)
        column.push_back(v(3, j));
    writeSequences(mesh->getLineStrips(), {row, column});

    // A strip climbing from cell (0, 0) to cell (1, 1), and a one-triangle strip; a whole fan around the
    // inner vertex (2, 2) and half a fan around (1, 1).
    writeSequences(mesh->getTriStrips(), {{v(0, 0), v(1, 0), v(1, 1), v(2, 1), v(2, 2)}, {v(3, 0), v(4, 0), v(4, 1)}});
    // The centre, its six neighbours and the first neighbour again to close the ring: 8 points, 6
    // triangles. The corners (i - 1, j + 1) and (i + 1, j - 1) are absent because no cell diagonal
    // joins them to the centre.
    const auto ringAround = [&](int i, int j) {
        return std::vector<int> {
            v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1), v(i - 1, j), v(i - 1, j - 1), v(i, j - 1), v(i + 1, j)};
    };
    std::vector<int> half = ringAround(1, 1);
    half.resize(4);
    writeSequences(mesh->getTriFans(), {ringAround(2, 2), half});

    // Two cells and a triangle as polygons.
    writeSequences(mesh->getPolys(),
        {{v(3, 0), v(4, 0), v(4, 1), v(3, 1)}, {v(0, 2), v(1, 2), v(1, 3), v(0, 3)}, {v(2, 2), v(3, 2), v(3, 3)}});
    return mesh;
}

} // namespace kpTest
