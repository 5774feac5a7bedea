#pragma once

#include <kpMesh/MeshTypes.h>
#include <kpMesh/TopoMesh.h>

#include <algorithm>

namespace kpGeom {

// A face of a half-edge mesh written as triangles of an indexed mesh: the fan (c0, c1, c2), (c0, c2, c3), ...,
// (c0, c(n-2), c(n-1)) of its corners c0, c1, ... met from its first half-edge, which keeps the face's winding. A
// triangle gives itself; a face that is not convex gives triangles that fold.

/// The number of triangles of the face's fan: its corners less two.
inline int fanSize(TopoMeshFace f)
{
    return std::max(f.numVertices() - 2, 0);
}

/// Hands each triangle of the face's fan, in order, to `emit`, each corner through `number`; returns their number.
template <class Number, class Emit> int emitFan(TopoMeshFace f, const Number& number, Emit&& emit)
{
    const TopoMeshEdge first = f.edge();
    const int apex = number(first.vertex());
    int previous = number(first.next().vertex());
    int emitted = 0;
    for (TopoMeshEdge e = first.next().next(); e != first; e = e.next()) {
        const int corner = number(e.vertex());
        emit(MeshTriangle {{apex, previous, corner}});
        ++emitted;
        previous = corner;
    }
    return emitted;
}

/// Writes the face's fan at `out`, each corner through `number`, and returns the number of triangles written.
template <class Number> int writeFan(TopoMeshFace f, MeshTriangle* out, const Number& number)
{
    return emitFan(f, number, [&out](const MeshTriangle& t) { *out++ = t; });
}

} // namespace kpGeom
