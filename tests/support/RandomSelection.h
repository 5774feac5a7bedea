#pragma once

// Random selections of a mesh's triangles and vertices, for tests that must hold for any selection.

#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

#include <random>

namespace kpTest {

struct Selection {
    kpGeom::BitVector triangles;
    kpGeom::BitVector vertices;
};

/// Each triangle with a chance of `percent` in a hundred, with its corners, and besides each vertex with a chance
/// of one in `vertexOneIn`, so that some selected vertices are isolated or lie on unselected triangles only. The
/// same seed gives the same selection.
inline Selection randomSelection(const kpGeom::CompactMesh& mesh, unsigned seed, int percent, int vertexOneIn)
{
    std::mt19937 random(seed);
    Selection selection {kpGeom::BitVector(mesh.getNumTriangles()), kpGeom::BitVector(mesh.getNumVertices())};
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        if (static_cast<int>(random() % 100) < percent) {
            selection.triangles.setBit(t);
            for (const int v : mesh.getTriangles()[t].v)
                selection.vertices.setBit(v);
        }
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        if (random() % vertexOneIn == 0)
            selection.vertices.setBit(v);
    return selection;
}

} // namespace kpTest
