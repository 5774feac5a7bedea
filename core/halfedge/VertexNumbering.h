#pragma once

#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>

#include <algorithm>
#include <cstdint>

namespace kpGeom {

/// A number for each vertex of a half-edge mesh, kept in a table by the vertex's creation order: the numbering that
/// a conversion writes face corners through. Creation orders are dense within a mesh, so the table holds one int
/// per vertex the mesh ever made and a look-up costs one read, where a map of handles costs a bisection per corner.
class VertexNumbering {
public:
    /// Room for every listed vertex of `mesh`, none numbered yet.
    explicit VertexNumbering(const TopoMesh& mesh)
    {
        std::uint32_t highest = 0;
        for (const TopoMeshVertex v : mesh.vertices())
            highest = std::max(highest, v.id());
        numbers_.assign(static_cast<int>(highest) + 1, unnumbered);
    }

    /// Gives `v`, a listed vertex of the mesh, the number `number`.
    void set(TopoMeshVertex v, int number) { numbers_[static_cast<int>(v.id())] = number; }

    /// The number of `v`; -1 when it has none.
    int operator()(TopoMeshVertex v) const
    {
        const auto id = static_cast<int>(v.id());
        return id < numbers_.size() ? numbers_[id] : unnumbered;
    }

private:
    static constexpr int unnumbered = -1;
    kp::vector<int> numbers_;
};

} // namespace kpGeom
