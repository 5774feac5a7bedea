#pragma once

// Half-edge meshes for the tests of the half-edge tools: quadrilateral grids, flat or rolled into a tube or a
// torus, the half-edge copy of an indexed mesh, and the measures that tell whether a shell is closed and faces out.

#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>
#include <kpMesh/TwinLinking.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kpTest {

/// How a quadrilateral grid closes on itself.
enum class GridWrap { none, tube, torus };

/// Adds to `mesh` a grid of nu × nv quadrilaterals with linked twins and returns its vertices, vertex (i, j) at
/// j · columns + i. Cell (i, j) has the corners (i, j), (i+1, j), (i+1, j+1), (i, j+1), indices wrapping where the
/// grid closes. Flat: (i, j, 0), facing +z. Tube: around the z axis, radius 1, (cos 2πi/nu, sin 2πi/nu, j),
/// facing outward, two boundary loops. Torus: radii 3 and 1, closed and facing outward.
inline std::vector<kpGeom::TopoMeshVertex> quadGrid(kpGeom::TopoMesh& mesh, int nu, int nv, GridWrap wrap)
{
    const int columns = wrap == GridWrap::none ? nu + 1 : nu;
    const int rows = wrap == GridWrap::torus ? nv : nv + 1;
    std::vector<kpGeom::TopoMeshVertex> vertices;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const double u = 2 * std::numbers::pi * i / nu;
            const double v = 2 * std::numbers::pi * j / nv;
            kpLinear::Point p(i, j, 0);
            if (wrap == GridWrap::tube)
                p = kpLinear::Point(std::cos(u), std::sin(u), j);
            else if (wrap == GridWrap::torus)
                p = kpLinear::Point((3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v));
            vertices.push_back(mesh.allocVertex(p));
        }
    const auto at = [&](int i, int j) {
        return vertices[static_cast<std::size_t>((j % rows) * columns + i % columns)];
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            mesh.allocQuad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    kpGeom::meshTwin(mesh);
    return vertices;
}

/// Adds the triangles of `source` to `mesh` on one new vertex per vertex of `source`, links the twins and returns
/// the vertices in index order. A triangle with a repeated corner has no half-edge form and is left out.
inline std::vector<kpGeom::TopoMeshVertex> topoMeshOf(const kpGeom::CompactMesh& source, kpGeom::TopoMesh& mesh)
{
    std::vector<kpGeom::TopoMeshVertex> vertices;
    for (int v = 0; v < source.getNumVertices(); ++v)
        vertices.push_back(mesh.allocVertex(source.getVertices()[v].asPoint()));
    for (int t = 0; t < source.getNumTriangles(); ++t) {
        const kpGeom::MeshTriangle& triangle = source.getTriangles()[t];
        if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0])
            continue;
        mesh.allocTriangle(vertices[static_cast<std::size_t>(triangle[0])],
            vertices[static_cast<std::size_t>(triangle[1])], vertices[static_cast<std::size_t>(triangle[2])]);
    }
    kpGeom::meshTwin(mesh);
    return vertices;
}

/// The number of half-edges without a twin.
inline int boundaryHalfEdges(const kpGeom::TopoMesh& mesh)
{
    int count = 0;
    for (kpGeom::TopoMeshEdge e : mesh.edges())
        count += !e.twin();
    return count;
}

/// The volume enclosed by the faces, each fanned from its first corner: positive for a closed shell facing out.
inline double signedVolume(const kpGeom::TopoMesh& mesh)
{
    double volume = 0;
    for (kpGeom::TopoMeshFace f : mesh.faces()) {
        const kpLinear::Point& apex = f.edge().vertex().point();
        for (kpGeom::TopoMeshEdge e = f.edge().next(); e.next() != f.edge(); e = e.next()) {
            const kpLinear::Vector a(e.vertex().point());
            const kpLinear::Vector b(e.endVertex().point());
            volume += kpLinear::dot(kpLinear::Vector(apex), kpLinear::cross(a, b)) / 6;
        }
    }
    return volume;
}

} // namespace kpTest
