#pragma once

#include <kpMesh/MeshTypes.h>

#include <cstdint>

// Corner and fan tests shared by the cuts and the flattening: a triangle "oriented at v" has its corners rotated
// so that v comes first with the winding kept.

namespace kpGeom::fans {

/// The corner of `triangle` that is `v`, or -1.
inline int cornerOf(const MeshTriangle& triangle, int v)
{
    for (int k = 0; k < 3; ++k)
        if (triangle[k] == v)
            return k;
    return -1;
}

/// The corners rotated to start at the first corner that is `v`; from corner 2 when `v` is no corner.
inline MeshTriangle orientedAt(const MeshTriangle& triangle, int v)
{
    const int k = triangle[0] == v ? 0 : (triangle[1] == v ? 1 : 2);
    return {{triangle[k], triangle[(k + 1) % 3], triangle[(k + 2) % 3]}};
}

/// Whether the winding of `triangle` runs from `a` straight to `b`.
inline bool hasDirectedEdge(const MeshTriangle& triangle, int a, int b)
{
    for (int k = 0; k < 3; ++k)
        if (triangle[k] == a && triangle[(k + 1) % 3] == b)
            return true;
    return false;
}

/// Whether, around `v`, the surface goes on from `previous` to `next` across an edge on which the two are wound
/// consistently: `previous` oriented at v is (v, a, b) and `next` holds the directed edge v → b.
inline bool continuesInto(const MeshTriangle& previous, const MeshTriangle& next, int v)
{
    const MeshTriangle p = orientedAt(previous, v);
    return p[2] != v && hasDirectedEdge(next, v, p[2]);
}

/// A key for the directed edge a → b of non-negative vertex indices.
inline std::uint64_t directedEdgeKey(int a, int b)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

} // namespace kpGeom::fans
