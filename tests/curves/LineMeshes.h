#pragma once

// Line meshes for the line proximity and line topology tests: closed loops of points, one line strip each, with
// the closed segments of every strip as lines.

#include <MeshShapes.h>

#include <kpLinear/Point.h>

#include <vector>

namespace kpTest {

using Loop = std::vector<kpLinear::Point>;

inline MeshRef lineMesh(const std::vector<Loop>& loops)
{
    int total = 0;
    for (const Loop& loop : loops)
        total += static_cast<int>(loop.size());
    MeshRef mesh(new kpGeom::CompactMesh());
    mesh->resizeVertexArray(total);
    mesh->resizeLineStripArrays(total, static_cast<int>(loops.size()));
    mesh->resizeLineArray(total);
    kpGeom::MeshSequence& strips = mesh->getLineStrips();
    kpGeom::Array<int>& points = strips.writePoints();
    kpGeom::Array<int>& lengths = strips.writeLengths();
    int k = 0;
    for (std::size_t s = 0; s < loops.size(); ++s) {
        const int first = k;
        const int m = static_cast<int>(loops[s].size());
        lengths[static_cast<int>(s)] = m;
        for (int j = 0; j < m; ++j, ++k) {
            mesh->getVertices()[k].set(loops[s][static_cast<std::size_t>(j)]);
            points[k] = k;
            mesh->getLines()[k] = {{k, first + (j + 1) % m}};
        }
    }
    strips.invalidate();
    return mesh;
}

/// The outline of the rectangle [x0, x1] × [y0, y1] at height z, counter-clockwise seen from +z (clockwise when
/// `clockwise`), from its corner (x0, y0), with points at most `spacing` apart.
inline Loop rectangle(double x0, double y0, double x1, double y1, double spacing, bool clockwise = false, double z = 0)
{
    const kpLinear::Point corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    Loop loop;
    for (int side = 0; side < 4; ++side) {
        const kpLinear::Point a = corners[clockwise ? (4 - side) % 4 : side];
        const kpLinear::Point b = corners[clockwise ? (3 - side) % 4 : (side + 1) % 4];
        const int steps = static_cast<int>(std::ceil(kpLinear::distance(a, b) / spacing));
        for (int i = 0; i < steps; ++i)
            loop.push_back(kpLinear::combine(1.0 - double(i) / steps, a, double(i) / steps, b));
    }
    return loop;
}

} // namespace kpTest
