#pragma once

#include <kpGeom/analysis/MeshVerify.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// What the readers' fuzz targets check of the meshes they read.

namespace kpFuzz {

inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

/// Every face loop visits each of its vertices once and names its face; with `twinnable`, no directed edge is
/// used twice either.
inline bool soundLoops(kpGeom::TopoMesh& mesh, bool twinnable)
{
    kpGeom::MeshVerify::Info info;
    info.cornerAngles = false;
    info.uniqueDirectedEdges = twinnable;
    info.vertexFaceIncidence = false;
    info.vertexFans = false;
    return kpGeom::MeshVerify()(mesh, info);
}

/// The faces of a half-edge mesh read into an empty one, as vertex positions in the vertex list.
inline std::vector<std::vector<int>> faceLoops(const kpGeom::TopoMesh& mesh)
{
    std::vector<std::vector<int>> loops;
    for (const kpGeom::TopoMeshFace f : mesh.faces()) {
        loops.emplace_back();
        for (const kpGeom::TopoMeshEdge e : f.edges())
            loops.back().push_back(int(e.vertex().id()) - 1);
    }
    return loops;
}

inline std::vector<double> coordinates(const kpGeom::TopoMesh& mesh)
{
    std::vector<double> xyz;
    for (const kpGeom::TopoMeshVertex v : mesh.vertices())
        xyz.insert(xyz.end(), {v.point().x, v.point().y, v.point().z});
    return xyz;
}

inline std::vector<double> coordinates(const kpGeom::CompactMesh& mesh)
{
    const auto xyz = mesh.vertexCoordinates();
    return {xyz.begin(), xyz.end()};
}

/// The same numbers bit for bit, NaNs of any payload alike.
inline bool identical(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    });
}

/// Positions written in some unit and read back: within 1e-5 of the mesh's size (the diagonal of the box of its
/// finite positions), a few float steps at its largest coordinate, and the smallest float step in the largest
/// unit. Coordinates that are not finite stay what they were; those so large that a unit's factor makes them
/// infinite are not compared.
inline bool writtenAndReadBack(const std::vector<double>& before, const std::vector<double>& after)
{
    constexpr double overflowing = 1e36;
    if (before.size() != after.size())
        return false;
    const auto compared = [&](double c) { return std::isfinite(c) && std::abs(c) < overflowing; };
    double low[3] = {INFINITY, INFINITY, INFINITY};
    double high[3] = {-INFINITY, -INFINITY, -INFINITY};
    double largest = 0.0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (compared(before[i])) {
            low[i % 3] = std::min(low[i % 3], before[i]);
            high[i % 3] = std::max(high[i % 3], before[i]);
            largest = std::max(largest, std::abs(before[i]));
        }
    double diagonal2 = 0.0;
    for (int c = 0; c < 3; ++c)
        if (high[c] >= low[c])
            diagonal2 += (high[c] - low[c]) * (high[c] - low[c]);
    const double tolerance = 1e-5 * std::sqrt(diagonal2) + std::ldexp(largest, -20) + std::ldexp(2e5, -149);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!std::isfinite(before[i])) {
            if (std::isnan(before[i]) ? !std::isnan(after[i]) : before[i] != after[i])
                return false;
        } else if (compared(before[i]) && !(std::abs(after[i] - before[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

} // namespace kpFuzz
