#include "MeshedApart.h"

#include <cmath>
#include <numbers>

namespace kpTest {

using kpLinear::Point;
using kpLinear::Vector;

void Patchwork::addPatch(const Point& origin, const Vector& u, const Vector& v, int nu, int nv, bool reversed)
{
    const int first = static_cast<int>(positions_.size() / 3);
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const Point p = origin + (static_cast<double>(i) / nu) * u + (static_cast<double>(j) / nv) * v;
            positions_.insert(positions_.end(), {float(p.x), float(p.y), float(p.z)});
        }
    const auto at = [&](int i, int j) { return first + j * (nu + 1) + i; };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (reversed)
                indices_.insert(indices_.end(), {b, a, c, c, a, d});
            else
                indices_.insert(indices_.end(), {a, b, c, a, c, d});
        }
}

void Patchwork::add(const kpGeom::CompactMesh& mesh, bool reversed)
{
    const int first = static_cast<int>(positions_.size() / 3);
    const kpGeom::MeshVertex* vertices = mesh.getVertices();
    for (int k = 0; k < mesh.getNumVertices(); ++k)
        positions_.insert(positions_.end(), {vertices[k].x, vertices[k].y, vertices[k].z});
    const kpGeom::MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const int a = first + triangles[t][0], b = first + triangles[t][1], c = first + triangles[t][2];
        if (reversed)
            indices_.insert(indices_.end(), {b, a, c});
        else
            indices_.insert(indices_.end(), {a, b, c});
    }
}

MeshRef Patchwork::mesh() const
{
    return MeshRef(new kpGeom::CompactMesh(positions_, indices_));
}

MeshRef cubeFaces(const std::array<int, 6>& cells, double gap, const std::array<bool, 6>& reversed)
{
    // Origin and two sides of each face, ordered so that u × v points out of the cube.
    struct Face {
        Point origin;
        Vector u, v;
    };
    const Face faces[6] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    Patchwork patches;
    for (int k = 0; k < 6; ++k) {
        const Face& f = faces[k];
        // Pulled in by `gap` on each side: the patch spans [gap, 1 - gap] of the face.
        const Point origin = f.origin + gap * f.u + gap * f.v;
        patches.addPatch(origin, (1 - 2 * gap) * f.u, (1 - 2 * gap) * f.v, cells[k], cells[k], reversed[k]);
    }
    return patches.mesh();
}

MeshRef hemisphere(int slices, int rings, bool north)
{
    std::vector<float> positions;
    std::vector<int> indices;
    const double sign = north ? 1.0 : -1.0;
    positions.insert(positions.end(), {0.0f, 0.0f, float(sign)});
    for (int r = 1; r <= rings; ++r) {
        const double polar = std::numbers::pi / 2 * r / rings;
        for (int s = 0; s < slices; ++s) {
            const double azimuth = 2 * std::numbers::pi * s / slices;
            positions.insert(positions.end(),
                {float(std::sin(polar) * std::cos(azimuth)), float(std::sin(polar) * std::sin(azimuth)),
                    float(sign * std::cos(polar))});
        }
    }
    const auto at = [&](int r, int s) { return r == 0 ? 0 : 1 + (r - 1) * slices + (s % slices); };
    // Counter-clockwise seen from outside in the north; the south is its mirror image, wound the other way.
    const auto triangle = [&](int a, int b, int c) {
        if (north)
            indices.insert(indices.end(), {a, b, c});
        else
            indices.insert(indices.end(), {a, c, b});
    };
    for (int s = 0; s < slices; ++s)
        triangle(at(0, 0), at(1, s), at(1, s + 1));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < slices; ++s) {
            triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    return MeshRef(new kpGeom::CompactMesh(positions, indices));
}

} // namespace kpTest
